// The main window on the offscreen platform: start-up, the screen switch and its status texts,
// the buttons' hints, the menus and their enabling, the recent list, the preferences file at
// start-up (first start, invalid, damaged, unwritable) and the window size it restores.
#include "app/help/help_window.h"
#include "app/parts/qt_host.h"
#include "app/screens/import_screen.h"
#include "app/window/main_panel.h"
#include "app/window/mainform.h"
#include "db/schema.h"
#include "mainform_fixture.h"
#include "support/fake_host.h"
#include "support/temp_dir.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QtTest/QTest>

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

using app::Mainform;
using testing_support::FakeHost;

using testing_app::frame_names;
using testing_app::read_text;
using testing_app::write_text;

// Uses the fixture unchanged; each test builds its form through start or make_form.
class MainformTest : public testing_app::MainformFixture
{ };

TEST_F(MainformTest, StartUpEndsOnTheOpeningScreenWithTheDatabaseMenusDisabled)
{
    start();
    // These four texts must come first and in this order, and "Ready" must come last; other status
    // texts may appear in between.
    const std::vector<std::string> steps {"Creating Oasis connection", "Initialising system resources",
                                          "Reading preferences", "Initialising program"};
    // The +1 leaves room for the final "Ready" after the four steps.
    ASSERT_GE(user.statuses.size(), steps.size() + 1);
    EXPECT_EQ(std::vector<std::string>(user.statuses.begin(), user.statuses.begin() + 4), steps);
    EXPECT_EQ(user.statuses.back(), "Ready");
    EXPECT_EQ(status(), "Ready");
    EXPECT_EQ(visible_frame(), "Frame_open");
    EXPECT_EQ(child<QLabel>("Label_version")->text(), "Version 2.08 November 2001");
    EXPECT_FALSE(form->menus().database_menu->menuAction()->isEnabled());
    EXPECT_FALSE(form->menus().save_database->isEnabled());
    EXPECT_FALSE(form->menus().close_database->isEnabled());
    EXPECT_TRUE(form->menus().open_database->isEnabled());
    EXPECT_FALSE(child<QProgressBar>("ProgressBar_mainform")->isVisible());
    EXPECT_FALSE(child<QWidget>("Frame_whats_new")->isVisible());
    EXPECT_TRUE(form->isEnabled());
    EXPECT_TRUE(user.messages.empty());
}

struct ScreenRow
{
    int screen;
    int import_kind; // -1: leave it
    const char* frame; // nullptr: the frame shown before stays
    const char* status;
};

TEST_F(MainformTest, ShowScreenShowsExactlyOneFrameWithItsStatusText)
{
    // Screens 8 and -1 have no frame; their rows expect the frame and status set just before
    // (Frame_store and "before") to stay.
    const ScreenRow rows[] = {
        {0, -1, "Frame_open", "Ready"},
        {1, -1, "Frame_main", "Ready"},
        {2, -1, "Frame_store", "Brackfell Import"},
        {3, 0, "Frame_import_reduced_data", "XYZ file import"},
        {3, 1, "Frame_import_reduced_data", "Reduced data file import"},
        {3, 2, "Frame_import_reduced_data", "Gravity corrections import"},
        {4, -1, "Frame_statistics", "Database Statistics"},
        {5, -1, "Frame_query_database", "Query Database"},
        {6, -1, "Frame_modify_lookup", "Modify Lookup Tables"},
        {7, -1, "Frame_modify_data", "Modify Data Tables"},
        {8, -1, nullptr, nullptr},
        {-1, -1, nullptr, nullptr},
    };
    start();
    for (const ScreenRow& row : rows) {
        SCOPED_TRACE(testing::Message() << "screen " << row.screen << ", import kind " << row.import_kind);
        form->show_screen(2); // a known frame and a marker status before each row
        // The marker status tells a status left untouched apart from one set to "Ready".
        form->host().show_status(QStringLiteral("before"));
        // The import kind is set before the switch because screen 3's status text and extra fields
        // depend on it.
        if (row.import_kind >= 0)
            form->panel()->import_screen()->set_import_kind(row.import_kind);
        form->show_screen(row.screen);
        EXPECT_EQ(visible_frame().toStdString(), row.frame ? row.frame : "Frame_store");
        EXPECT_EQ(status().toStdString(), row.status ? row.status : "before");
        if (row.screen == 3) {
            // Only kind 0 shows the survey year, and only kind 2 shows the import mask.
            EXPECT_EQ(child<QLineEdit>("Text_survey_year")->isVisible(), row.import_kind == 0);
            EXPECT_EQ(child<QLabel>("Label_survey_year")->isVisible(), row.import_kind == 0);
            EXPECT_EQ(child<QWidget>("Frame_import_mask")->isVisible(), row.import_kind == 2);
        }
    }
}

struct HintRow
{
    const char* button;
    const char* caption;
    const char* hint;
};

TEST_F(MainformTest, MainButtonsPutTheirHintsIntoTheStatusTextOnHover)
{
    // Row order matters: "Done" has no hint and is checked against the hint of the row before it.
    const HintRow rows[] = {
        {"Command_statistics", "View Database Statistics",
         "Examine statistics and locations for data stored in the database"},
        {"Command_query", "Query Database", "Select a subset of the data stored in the database"},
        {"Command_duplicates", "View Duplicate Readings", "View a list of duplicate readings stored in the database"},
        {"Command_meters", "View Meters", "View a list of the Meter configurations in the database"},
        {"Command_lookup", "Modify LookUp Tables", "Modify the Lookup tables stored in the database"},
        {"Command_modify_data", "Modify Data", "Modify readings and locations stored in the database"},
        {"Command_brackfell_0", "Upload Brackfell Data", "Import gravity data stored in a Brackfell database"},
        {"Command_import_xyz_1", "Import Reduced Data", "Import locations and gravity data from a converted dump file"},
        {"Command_brackfell_1", "Download Tables to Brackfell",
         "Copy the current meter and lookup tables into a Brackfell database"},
        {"Command_import_xyz_0", "Import XYZ Data", "Import locations and gravity data from a text file"},
        {"Command_import_xyz_2", "Import Gravity Corrections",
         "Import gravity corrections for readings already stored in the database"},
        {"Command_done_main", "Done", nullptr},
    };
    start();
    form->show_screen(1);
    // Starts as the main screen's status, in case the first row has no hint.
    std::string previous = status().toStdString();
    for (const HintRow& row : rows) {
        SCOPED_TRACE(row.button);
        auto* button = child<QPushButton>(row.button);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text().toStdString(), row.caption);
        hover(button);
        // A button without a hint leaves the status text as the last hint set it.
        const std::string expected = row.hint ? row.hint : previous;
        EXPECT_EQ(status().toStdString(), expected);
        previous = expected;
    }
}

TEST_F(MainformTest, AHintLeavesTheStatusTextWithThePointer)
{
    start();
    form->show_screen(1);
    auto* upload = child<QPushButton>("Command_brackfell_0");
    auto* reduced = child<QPushButton>("Command_import_xyz_1");
    hover(upload);
    EXPECT_EQ(status(), "Import gravity data stored in a Brackfell database");
    leave(upload);
    // Leaving a button puts "Ready" back.
    EXPECT_EQ(status(), "Ready");
    hover(reduced);
    // Moving onto the next button without a leave in between must still end at "Ready" after a
    // single leave.
    hover(upload); // from one button straight onto the next
    leave(upload);
    EXPECT_EQ(status(), "Ready");

    // A status that an operation set while the pointer was on the button stays.
    auto* lookup = child<QPushButton>("Command_lookup");
    hover(lookup);
    lookup->click();
    leave(lookup);
    EXPECT_EQ(status(), "Modify Lookup Tables");
}

// Every editor button is wired to its work: none falls back to saying it is not built. With no
// database open the editors return at once, so each button can be pressed here.
TEST_F(MainformTest, NoEditorButtonSaysItIsNotBuilt)
{
    start();
    // With no database open, the editors return at once, so clicking each button does not block
    // the test.
    const char* const main_buttons[] = {"Command_duplicates", "Command_meters"};
    std::vector<QPushButton*> buttons;
    for (const char* name : main_buttons)
        buttons.push_back(child<QPushButton>(name));
    for (const char* screen : {"Frame_modify_lookup", "Frame_modify_data"})
        for (QPushButton* button : child<QWidget>(screen)->findChildren<QPushButton*>())
            if (!button->objectName().startsWith(QStringLiteral("Command_done")))
                buttons.push_back(button);
    // Twelve buttons are expected: the two main ones and ten from the two editor screens. A change
    // in that count fails before any click.
    ASSERT_EQ(buttons.size(), 2u + 7u + 3u);
    for (QPushButton* button : buttons) {
        SCOPED_TRACE(button->objectName().toStdString());
        user.messages.clear();
        button->click();
        // Only this one text is looked for; any other message a click gives is allowed.
        for (const std::string& message : user.messages)
            EXPECT_EQ(message.find("is not part of this version"), std::string::npos) << message;
    }
}

struct MenuRow
{
    const char* action;
    const char* caption;
};

TEST_F(MainformTest, MenusCarryTheirCaptionsAndAccessKeys)
{
    const MenuRow rows[] = {
        {"menu_open_database", "&Open Database ..."},
        {"menu_save_database", "&Save Database"},
        {"menu_close_database", "&Close Database"},
        {"menu_opening_picture", "Opening Picture"},
        {"menu_exit", "E&xit"},
        {"menu_gravity_reductions", "Gravity &Reductions"},
        {"menu_geographic_coordinates", "&Geographic Coordinates"},
        {"menu_duplicates_and_repeats", "&Duplicates and Repeats"},
        {"menu_raw_bouguer", "Ra&w Bouguer"},
        {"menu_levelled_bouguer", "&Levelled Bouguer"},
        {"menu_averaged_bouguer", "&Averaged Bouguer"},
        {"menu_complete_bouguer", "&Complete Bouguer"},
        {"menu_check_derived", "C&heck Derived Values"},
        {"menu_load_polygon_file", "&Load Polygon File"},
        {"menu_whats_new", "&What's New"},
        {"menu_search_for_help", "&Search for Help"},
        {"menu_about", "&About Quoravel"},
    };
    start();
    for (const MenuRow& row : rows) {
        SCOPED_TRACE(row.action);
        auto* action = child<QAction>(row.action);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text().toStdString(), row.caption);
    }
    EXPECT_EQ(form->menus().file_menu->title(), "&File");
    EXPECT_EQ(form->menus().database_menu->title(), "&Database");
    EXPECT_EQ(form->menus().recalculate_menu->title(), "&Recalculate");
    EXPECT_EQ(form->menus().preferences_menu->title(), "Preferences");
    EXPECT_EQ(form->menus().help_menu->title(), "&Help");
    // F1 is the shortcut of the help item; F1OpensTheGuide presses it on a button.
    EXPECT_EQ(form->menus().search_for_help->shortcut(), QKeySequence(Qt::Key_F1));
}

TEST_F(MainformTest, SetDatabaseMenusEnablesOnOneDisablesOnZeroAndIgnoresOtherStates)
{
    start();
    const struct
    {
        int state;
        bool enabled;
    } rows[] = {{1, true}, {2, true}, {0, false}, {-1, false}, {1, true}, {0, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.state);
        form->set_database_menus(row.state);
        EXPECT_EQ(form->menus().database_menu->menuAction()->isEnabled(), row.enabled);
        EXPECT_EQ(form->menus().save_database->isEnabled(), row.enabled);
        EXPECT_EQ(form->menus().close_database->isEnabled(), row.enabled);
        // Open stays enabled in every state, since opening needs no open database.
        EXPECT_TRUE(form->menus().open_database->isEnabled());
    }
}

struct ButtonRow
{
    const char* button;
    int screen;
    const char* status;
    bool database_menus;
};

TEST_F(MainformTest, ScreenButtonsSwitchScreensAndDoneReturns)
{
    // Rows run in order, each starting where the row before left the window. The last column is
    // the database menu's state after each click: off on the lookup screen and on the opening
    // screen, on for the rest.
    const ButtonRow rows[] = {
        {"Command_lookup", 6, "Modify Lookup Tables", false},
        {"Command_done_lookup", 1, "Ready", true},
        {"Command_modify_data", 7, "Modify Data Tables", true},
        {"Command_done_data", 1, "Ready", true},
        {"Command_import_xyz_2", 3, "Gravity corrections import", true},
        {"Command_done_import_reduced_data", 1, "Ready", true},
        {"Command_import_xyz_0", 3, "XYZ file import", true},
        {"Command_done_import_reduced_data", 1, "Ready", true},
        {"Command_done_main", 0, "Ready", false},
    };
    start();
    form->show_screen(1);
    for (const ButtonRow& row : rows) {
        SCOPED_TRACE(row.button);
        auto* button = child<QPushButton>(row.button);
        ASSERT_NE(button, nullptr);
        // QTest sends a real press and release through the event system rather than calling
        // click().
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(visible_frame().toStdString(), frame_names[row.screen]);
        EXPECT_EQ(status().toStdString(), row.status);
        EXPECT_EQ(form->menus().database_menu->menuAction()->isEnabled(), row.database_menus);
    }
}

TEST_F(MainformTest, RecentListFollowsItsRulesInTheFileMenu)
{
    start();
    EXPECT_TRUE(recent_captions().empty());
    const std::string w = survey_file("w.mdb");
    const std::string x = survey_file("x.mdb");
    const std::string upper_x = survey_file("X.MDB");
    const std::string survey = survey_file("Survey.mdb");
    const std::string z = survey_file("z.mdb");
    // Captions are numbered from 1 with an access key, for example "&1 /path", in list order.
    const auto captions = [](std::initializer_list<std::string> paths) {
        std::vector<std::string> result;
        int i = 0;
        for (const auto& path : paths)
            result.push_back("&" + std::to_string(++i) + " " + path);
        return result;
    };
    // Each open puts its file at the top, so after these four opens the list runs from z back to
    // w.
    for (const auto& path : {w, x, survey, z})
        form->open_database(QString::fromStdString(path));
    EXPECT_EQ(recent_captions(), captions({z, survey, x, w}));

    // Reopening a listed file moves it to the top instead of adding a second entry.
    form->open_database(QString::fromStdString(survey)); // the second again: to the top
    EXPECT_EQ(recent_captions(), captions({survey, z, x, w}));

    // A path that differs from x only in case takes x's place and moves to the top; w stays
    // fourth.
    form->open_database(QString::fromStdString(upper_x)); // differs from entry 3 only in case
    EXPECT_EQ(recent_captions(), captions({upper_x, survey, z, w}));

    // recent[3] is the fourth slot; opening w through it moves w to the top.
    form->menus().recent[3]->trigger(); // choosing item 4 opens entry 4
    EXPECT_EQ(recent_captions(), captions({w, upper_x, survey, z}));
    EXPECT_EQ(form->database_name().toStdString(), w);
    EXPECT_TRUE(user.messages.empty());

    form->open_database(QString::fromStdString(folder.file("missing.mdb"))); // a failed open adds nothing
    EXPECT_EQ(recent_captions(), captions({w, upper_x, survey, z}));

    form->close_databases(); // the list is written at every close
    const std::string text = read_text(preferences_file());
    // The file keeps the same order as the menu, one "File n: path" line per slot.
    EXPECT_NE(text.find("File 1: " + w + "\nFile 2: " + upper_x + "\nFile 3: " + survey + "\nFile 4: " + z + "\n"),
              std::string::npos)
        << text;
}

TEST_F(MainformTest, AnOpenSurveyShowsTheMainScreenAndRecalculates)
{
    start();
    const std::string path = survey_file("survey.mdb");
    // Opening shows the main screen, enables the database menus and puts the path into the
    // caption.
    form->open_database(QString::fromStdString(path));
    EXPECT_EQ(visible_frame().toStdString(), "Frame_main");
    EXPECT_TRUE(form->menus().database_menu->menuAction()->isEnabled());
    EXPECT_TRUE(form->menus().close_database->isEnabled());
    EXPECT_EQ(form->windowTitle().toStdString(), "Quoravel Database " + path);
    EXPECT_TRUE(form->session().database_open);

    const struct
    {
        QAction* action;
        const char* message;
    } items[] = {
        {form->menus().raw_bouguer, "Raw Bouguer has been recalculated"},
        {form->menus().levelled_bouguer, "Levelled Bouguer has been recalculated"},
        {form->menus().averaged_bouguer, "Averaged Bouguer has been recalculated"},
        {form->menus().complete_bouguer, "Complete Bouguer has been recalculated"},
        {form->menus().duplicates_and_repeats, "Duplicate counts have been recalculated"},
    };
    // Each recalculation gives exactly one message, its own, and leaves the status at "Ready".
    for (const auto& item : items) {
        SCOPED_TRACE(item.message);
        user.messages.clear();
        item.action->trigger();
        EXPECT_EQ(user.messages, std::vector<std::string> {item.message});
        EXPECT_EQ(status().toStdString(), "Ready");
    }

    user.messages.clear();
    form->menus().gravity_reductions->trigger(); // no data files: nothing to do, nothing said
    EXPECT_TRUE(user.messages.empty());

    form->menus().save_database->trigger(); // the same file again
    EXPECT_TRUE(form->session().database_open);
    EXPECT_EQ(visible_frame().toStdString(), "Frame_main");

    form->menus().close_database->trigger();
    EXPECT_FALSE(form->session().database_open);
    EXPECT_EQ(visible_frame().toStdString(), "Frame_open");
    EXPECT_FALSE(form->menus().database_menu->menuAction()->isEnabled());
}

// The window manager places the window (the program never moves it); the first window takes
// two thirds of the screen.
TEST_F(MainformTest, FirstStartWritesTheShortFileAndOpensAtAComfortableSizeWhereTheWindowManagerPutsIt)
{
    // Reading preferences from an empty config folder writes the new file. form.reset destroys
    // that form, so start builds a fresh one that reads the file.
    make_form().read_preferences();
    EXPECT_EQ(read_text(preferences_file()), app::new_preferences_text());
    form.reset();

    start();
    const QSize screen = form->screen()->availableGeometry().size();
    // The size check only means something if two thirds of the screen is larger than the minimum
    // size; otherwise the minimum would decide the size.
    ASSERT_GT(screen.width() * 2 / 3, form->minimumWidth()) << "the test screen is too small to tell";
    ASSERT_GT(screen.height() * 2 / 3, form->minimumHeight()) << "the test screen is too small to tell";
    // Both sides are scaled; for example, 1920x1080 available gives 1280x720.
    EXPECT_EQ(form->size(), screen * 2 / 3);
    // WA_Moved stays false as long as nothing has called move on the window.
    EXPECT_FALSE(form->testAttribute(Qt::WA_Moved));
    const std::string text = read_text(preferences_file());
    // After start the file holds empty recent slots, an empty picture and then the size, whose
    // numbers depend on the screen. Only the text up to "Form Width : " is compared.
    EXPECT_EQ(
        text.rfind(
            "Quoravel user preferences\n\nFile 1: \nFile 2: \nFile 3: \nFile 4: \n\nOpening picture: \n\nForm Width : ",
            0),
        0u)
        << text;
    EXPECT_TRUE(user.messages.empty());
}

TEST_F(MainformTest, InvalidFileSaysSoAndIsRewrittenEmpty)
{
    // A file without the expected first line is refused whole, even though its "File 1" line has
    // the right form.
    write_text(preferences_file(), "Some other program's settings\n\nFile 1: /s/a.mdb\n");
    start();
    EXPECT_EQ(user.messages, (std::vector<std::string> {"Preference file is invalid"}));
    EXPECT_TRUE(recent_captions().empty());
    // Nothing from the refused file is kept, not even the first recent path.
    EXPECT_TRUE(form->preferences().recent[0].empty());
    form->close_databases();
    // The close writes the file again, starting with the text of a new file.
    EXPECT_EQ(read_text(preferences_file()).rfind(app::new_preferences_text(), 0), 0u);
}

TEST_F(MainformTest, RestoresTheWindowSizeOfTheFile)
{
    // 680 x 480 pixels at 15 twips per pixel.
    write_text(preferences_file(),
               "Quoravel user preferences\n\nFile 1: /s/a.mdb\nFile 2: \nFile 3: \nFile 4: \n\n"
               "Opening picture: \n\nForm Width : 10200\nForm Height : 7200\n");
    start();
    // The panel size is the stored twips divided by this scale: 10200/15 = 680 and 7200/15 = 480.
    // The test stops if the scale is not 15.
    ASSERT_DOUBLE_EQ(form->twips_per_pixel_x(), 15);
    EXPECT_EQ(form->panel()->size(), QSize(680, 480));
    EXPECT_EQ(recent_captions(), (std::vector<std::string> {"&1 /s/a.mdb"}));
    form->close();
    const std::string text = read_text(preferences_file());
    // Closing writes the size back in twips, unchanged after the round trip.
    EXPECT_NE(text.find("Form Width : 10200\nForm Height : 7200\n"), std::string::npos) << text;
}

struct BadFileRow
{
    const char* name;
    std::string text;
    // True when the row expects the single "Preference file is invalid" message.
    bool invalid;
};

std::string huge_file()
{
    // After a good header, the second recent slot is filled with 20 MiB of 'q' and the file has no
    // final newline.
    std::string text = "Quoravel user preferences\n\nFile 1: /s/a.mdb\nFile 2: ";
    text += std::string(20u << 20, 'q');
    return text;
}

TEST_F(MainformTest, DamagedFilesNeverStopStartUp)
{
    std::string binary;
    // 65536 generated bytes, the same on every run.
    for (int i = 0; i < 65536; ++i)
        binary += static_cast<char>((i * 7919) % 256);
    // Only the rows without the header line (binary and empty) count as invalid. A good header
    // followed by junk, a cut-off line, commas or out-of-range sizes must be read without any
    // message.
    const BadFileRow rows[] = {
        {"binary", binary, true},
        {"binary after a good header", "Quoravel user preferences\n" + binary, false},
        {"huge", huge_file(), false},
        {"truncated", "Quoravel user preferences\n\nFile 1: /s/a.m", false},
        {"empty", "", true},
        {"commas in paths", "Quoravel user preferences\n\nFile 1: /s/a,b,c.mdb\nFile 2: ,,,\n\nOpening picture: ,\n",
         false},
        {"enormous sizes", "Quoravel user preferences\n\n\n\n\n\n\n\n\nForm Width : 1e300\nForm Height : -1e300\n",
         false},
        {"sizes of zero", "Quoravel user preferences\n\n\n\n\n\n\n\n\nForm Width : 0\nForm Height : 0\n", false},
    };
    for (const BadFileRow& row : rows) {
        SCOPED_TRACE(row.name);
        write_text(preferences_file(), row.text);
        // Each row gets its own form and user, so messages and state from one row do not reach the
        // next; the file is rewritten before each row.
        FakeHost row_user;
        Mainform row_form({QString::fromStdString(config_folder().string()), &row_user});
        row_form.start_up();
        EXPECT_EQ(row_form.panel()->currentIndex(), 0);
        EXPECT_EQ(row_form.host().status_text(), "Ready");
        // Even with sizes of zero or 1e300, the window is at least its minimum size.
        EXPECT_GE(row_form.width(), row_form.minimumWidth());
        EXPECT_GE(row_form.height(), row_form.minimumHeight());
        EXPECT_EQ(row_user.messages,
                  row.invalid ? std::vector<std::string> {"Preference file is invalid"} : std::vector<std::string> {});
        // Whatever was read, the file is good again afterwards.
        app::Preferences reread;
        // Whatever start-up read, the file it leaves behind must parse.
        EXPECT_TRUE(app::parse_preferences(read_text(preferences_file()), reread));
    }
}

TEST_F(MainformTest, AFolderThatCannotBeWrittenIsReportedOnce)
{
    // A plain file named "config" blocks creation of the config folder, so every write fails.
    // close_databases and close both write, yet exactly one message is expected.
    write_text(folder.path() / "config", "a file where the folder should be");
    start();
    form->close_databases();
    form->close();
    ASSERT_EQ(user.messages.size(), 1u);
    EXPECT_EQ(
        user.messages[0].rfind("The preferences file " + preferences_file().string() + " could not be written (", 0),
        0u)
        << user.messages[0];
    // The failure does not move the window off the opening screen.
    EXPECT_EQ(form->panel()->currentIndex(), 0);
}

TEST_F(MainformTest, AFolderInPlaceOfTheFileIsInvalidAndReportedOnce)
{
    // A folder at the file's own path makes reading invalid and writing fail, giving two messages
    // in that order.
    std::filesystem::create_directories(preferences_file());
    start();
    form->close();
    ASSERT_EQ(user.messages.size(), 2u);
    EXPECT_EQ(user.messages[0], "Preference file is invalid");
    EXPECT_EQ(user.messages[1].rfind("The preferences file ", 0), 0u) << user.messages[1];
}

TEST_F(MainformTest, OpeningPictureIsShownKeptAndRestored)
{
    // The name contains a comma and a space, which the preferences must keep whole.
    const QString red = QString::fromStdString((folder.path() / "red, picture.png").string());
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(red));
    const QString text_file = QString::fromStdString((folder.path() / "notes.png").string());
    write_text(text_file.toStdString(), "not a picture");

    start();
    // A file with an image extension but no image in it is refused and leaves the stored picture
    // empty.
    EXPECT_FALSE(form->set_opening_picture(text_file));
    EXPECT_TRUE(form->preferences().picture.empty());
    EXPECT_TRUE(form->set_opening_picture(red));
    EXPECT_EQ(form->preferences().picture, red.toStdString());
    // Closing writes the picture's path to the preferences; form.reset lets the next start read
    // it.
    form->close();
    form.reset();

    start(); // the next start shows it again
    const QPixmap shown = child<QLabel>("Picture_open")->pixmap();
    ASSERT_FALSE(shown.isNull());
    const QImage pixels = shown.toImage();
    // The centre pixel checks the picture's content, not merely that some pixmap is set.
    EXPECT_EQ(pixels.pixelColor(pixels.width() / 2, pixels.height() / 2), QColor(Qt::red));
}

TEST_F(MainformTest, WhatsNewOverlaysThePanelUntilDoneOrHelp)
{
    start();
    auto* frame = child<QWidget>("Frame_whats_new");
    form->menus().whats_new->trigger();
    EXPECT_TRUE(frame->isVisible());
    // At (0,0) the frame lies over the panel instead of taking a place in its layout.
    EXPECT_EQ(frame->pos(), QPoint(0, 0));
    EXPECT_EQ(child<QLabel>("Label_whats_new")->text(), "Updates to Quoravel");
    QTest::mouseClick(child<QPushButton>("Command_done_whats_new"), Qt::LeftButton);
    EXPECT_FALSE(frame->isVisible());

    form->menus().whats_new->trigger();
    // Closing databases hides the overlay as well.
    form->close_databases();
    EXPECT_FALSE(frame->isVisible());

    form->menus().whats_new->trigger();
    // Opening help hides the overlay and shows the guide window.
    form->menus().search_for_help->trigger();
    EXPECT_FALSE(frame->isVisible());
    ASSERT_NE(form->help_window(), nullptr);
    EXPECT_TRUE(form->help_window()->isVisible());
    QTextDocument* guide = form->help_window()->browser()->document();
    EXPECT_EQ(guide->metaInformation(QTextDocument::DocumentTitle), "Quoravel User Guide");
    // The guide includes the text of the invalid-preferences message.
    EXPECT_TRUE(guide->toPlainText().contains(QStringLiteral("Preference file is invalid")));
}

TEST_F(MainformTest, ExitWritesThePreferencesAndClosesTheWindow)
{
    start();
    const std::string last = survey_file("last.mdb");
    form->open_database(QString::fromStdString(last));
    // Processing events after the resize lets the layout settle, so the panel size read next is
    // current.
    form->resize(700, 520);
    QCoreApplication::processEvents();
    const QSize panel = form->panel()->size();
    form->menus().exit->trigger();
    EXPECT_FALSE(form->isVisible());
    const std::string text = read_text(preferences_file());
    EXPECT_NE(text.find("File 1: " + last + "\n"), std::string::npos) << text;
    // The size is written as the panel's size, not the window's, times 15 twips per pixel.
    const std::string size = "Form Width : " + std::to_string(panel.width() * 15) +
        "\nForm Height : " + std::to_string(panel.height() * 15) + "\n";
    EXPECT_NE(text.find(size), std::string::npos) << text;
}

TEST_F(MainformTest, AboutItemOpensTheAboutBoxModally)
{
    start();
    // What's New is shown first so the test can check that opening About hides it.
    form->menus().whats_new->trigger();
    QString title;
    QString version;
    // The About box is modal and blocks inside trigger. This timer runs in the box's own event
    // loop, records its title and version and closes it, so trigger returns.
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        if (auto* label = box->findChild<QLabel*>(QStringLiteral("label_version")))
            version = label->text();
        box->close();
    });
    form->menus().about->trigger();
    EXPECT_EQ(title, "About Quoravel");
    EXPECT_EQ(version, "Version 2.08 November 2001");
    EXPECT_FALSE(child<QWidget>("Frame_whats_new")->isVisible());
}

} // namespace

namespace {

TEST_F(MainformTest, F1OpensTheGuide)
{
    start();
    form->show_screen(1);
    // F1 pressed on a main-screen button opens the guide at its contents address.
    QTest::keyClick(child<QPushButton>("Command_query"), Qt::Key_F1);
    ASSERT_NE(form->help_window(), nullptr);
    EXPECT_TRUE(form->help_window()->isVisible());
    EXPECT_EQ(form->help_window()->browser()->source(), QUrl(QString::fromLatin1(app::help_contents_url)));
}

} // namespace
