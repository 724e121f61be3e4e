// The text import screen on the offscreen platform: entering each kind (caption, pattern, lists,
// survey year, mask), the checks of "Import Data" in their order, a reduced-data and an XYZ
// import run from the screen (the log, the progress bar, the rows stored), and the column
// dialog's page flow and checks.
#include "app/dialogs/xyz_import_dialog.h"
#include "app/screens/import_screen.h"
#include "app/window/main_panel.h"
#include "app/window/mainform.h"
#include "db/engine/database.h"
#include "db/engine/recordset.h"
#include "import/xyz_mapping.h"
#include "import/xyz_mapping_file.h"
#include "mainform_fixture.h"
#include "support/survey_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using testing_app::write_text;

std::string fixture_text(const std::string& name)
{
    std::ifstream file(std::string(QUORAVEL_IMPORT_FIXTURES) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string fixture_file_text(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

class ImportScreenTest : public testing_app::MainformFixture
{
protected:
    // The window on the main buttons with the sample survey open; the survey's folder holds
    // the files to import.
    void open_sample()
    {
        start();
        const std::string path = folder.file("survey/sample.mdb");
        fs::create_directories(fs::path(path).parent_path());
        const testing_support::SurveyFixture sample;
        fs::copy_file(sample.path(), path);
        form->open_database(QString::fromStdString(path));
        ASSERT_TRUE(form->session().database_open);
        data_folder = fs::path(path).parent_path();
    }

    void enter(int kind)
    {
        child<QPushButton>(("Command_import_xyz_" + std::to_string(kind)).c_str())->click();
        ASSERT_EQ(visible_frame().toStdString(), "Frame_import_reduced_data");
    }

    QStringList listed_files() const
    {
        QStringList names;
        auto* files = child<QListWidget>("File_reduced_data");
        for (int row = 0; row < files->count(); ++row)
            names << files->item(row)->text();
        return names;
    }

    void select_files(const QStringList& names)
    {
        auto* files = child<QListWidget>("File_reduced_data");
        files->clearSelection();
        for (const QString& name : names) {
            const auto found = files->findItems(name, Qt::MatchExactly);
            ASSERT_EQ(found.size(), 1) << name.toStdString();
            found.first()->setSelected(true);
        }
    }

    // Chooses the entry with this text in a selection list.
    void choose(const char* list, const char* text)
    {
        auto* combo = child<QComboBox>(list);
        const int index = combo->findText(QString::fromLatin1(text));
        ASSERT_GE(index, 0) << list << " has no " << text;
        combo->setCurrentIndex(index);
    }

    void choose_all_lists()
    {
        choose("Combo_reduced_source", "Field survey");
        choose("Combo_reduced_country", "New Zealand");
        choose("Combo_reduced_map", "Ballarat");
        choose("Combo_reduced_coordsys", "GDA94 / MGA zone 55");
        choose("Combo_reduced_operator", "O'Brien");
    }

    void press_import() { child<QPushButton>("Command_import_reduced_data")->click(); }

    long long count(const std::string& from_where)
    {
        auto rows =
            form->session().database->open_recordset("SELECT COUNT(*) FROM " + from_where, db::RecordsetType::snapshot);
        return rows->value(0).as_int();
    }

    fs::path data_folder;
};

TEST_F(ImportScreenTest, EachKindShowsItsCaptionPatternAndControls)
{
    open_sample();
    // Six files with mixed case and extensions; only their names matter, so each holds one line.
    for (const char* name : {"LINE12.DAT", "line13.dat", "a.xyz", "B.XYZ", "notes.txt", "noextension"})
        write_text(data_folder / name, "x\n");
    // Recorded so set_folder can be checked further down for leaving the process's working folder
    // unchanged.
    const fs::path working_folder = fs::current_path();
    // One row per kind that enter() takes. The expected lists are in case-insensitive alphabetical
    // order, so the list comparison also checks the order. Only kind 2 lists files of any
    // extension, including the survey's own sample.mdb and sample.bak.
    const struct
    {
        int kind;
        const char* caption;
        const char* status;
        QStringList files;
        bool year_shown;
        bool mask_shown;
    } kinds[] = {
        {0, "Import xyz data files", "XYZ file import", {"a.xyz", "B.XYZ"}, true, false},
        {1, "Import reduced data files", "Reduced data file import", {"LINE12.DAT", "line13.dat"}, false, false},
        {2,
         "Import gravity corrections",
         "Gravity corrections import",
         {"a.xyz", "B.XYZ", "LINE12.DAT", "line13.dat", "noextension", "notes.txt", "sample.bak", "sample.mdb"},
         false,
         true},
    };
    for (const auto& kind : kinds) {
        // Labels any failure in this pass with the kind number.
        SCOPED_TRACE(kind.kind);
        enter(kind.kind);
        EXPECT_EQ(child<QLabel>("Label_import_caption")->text().toStdString(), kind.caption);
        EXPECT_EQ(status().toStdString(), kind.status);
        EXPECT_EQ(listed_files(), kind.files) << "patterns match without regard to case";
        EXPECT_EQ(child<QLineEdit>("Text_survey_year")->isVisible(), kind.year_shown);
        EXPECT_EQ(child<QWidget>("Frame_import_mask")->isVisible(), kind.mask_shown);
        EXPECT_FALSE(child<QWidget>("Text_reduced_data_errors")->isVisible());
        EXPECT_FALSE(child<QWidget>("ProgressBar_xyz_import")->isVisible());
        auto* sources = child<QComboBox>("Combo_reduced_source");
        EXPECT_EQ(sources->currentIndex(), -1) << "no selection on entering";
        // Done returns to the main buttons, so the next pass enters its kind from there with fresh
        // lists.
        child<QPushButton>("Command_done_import_reduced_data")->click();
        EXPECT_EQ(visible_frame().toStdString(), "Frame_main");
    }
    // The lists hold the lookup tables' names in table order, each with its row's ID.
    enter(1);
    auto* countries = child<QComboBox>("Combo_reduced_country");
    // Two rows in the sample's country table. The text of entry 0 and the ID stored as item data
    // on entry 1 show that the name and the row's ID travel together.
    ASSERT_EQ(countries->count(), 2);
    EXPECT_EQ(countries->itemText(0).toStdString(), "Australia");
    EXPECT_EQ(countries->itemData(1).toInt(), 2);
    // Another folder lists its files; the process's working folder stays where it was.
    write_text(folder.path() / "other" / "LINE99.DAT", "x\n");
    // set_folder reports true for a folder that exists and refills the file list from it.
    ASSERT_TRUE(form->panel()->import_screen()->set_folder(QString::fromStdString((folder.path() / "other").string())));
    EXPECT_EQ(listed_files(), QStringList {"LINE99.DAT"});
    EXPECT_EQ(fs::current_path(), working_folder);
    // A missing folder makes set_folder return false, and the list keeps the previous folder's
    // files.
    EXPECT_FALSE(form->panel()->import_screen()->set_folder(QStringLiteral("/no/such/folder")));
    EXPECT_EQ(listed_files(), QStringList {"LINE99.DAT"}) << "a folder that does not exist changes nothing";
}

TEST_F(ImportScreenTest, ImportDataChecksRunInOrderAndStopAtTheFirstRefusal)
{
    open_sample();
    write_text(data_folder / "a.xyz", "x\n");
    // Taken before any Import press so the end can show that no refused press wrote readings.
    const long long readings_before = count("[D:Readings]");
    enter(0);
    // Nothing is chosen yet, so the first check, the data source, refuses. Each press yields
    // exactly one message, because the checks stop at the first refusal.
    press_import();
    choose("Combo_reduced_source", "Field survey");
    choose("Combo_reduced_country", "New Zealand");
    // Source and country now pass, so the map sheet is the next refusal.
    press_import();
    choose("Combo_reduced_map", "Ballarat");
    choose("Combo_reduced_coordsys", "GDA94 / MGA zone 55");
    choose("Combo_reduced_operator", "O'Brien");
    // 1900 itself is refused: the year must be strictly greater, so 1901 below is the first year
    // that passes.
    child<QLineEdit>("Text_survey_year")->setText(QStringLiteral("1900"));
    press_import();
    child<QLineEdit>("Text_survey_year")->setText(QStringLiteral("1901"));
    // Every list and the year now pass, and no file is selected, so the file check is the last
    // refusal.
    press_import();
    const std::vector<std::string> expected = {"You must select a data source", "You must select a map sheet",
                                               "The survey year must be greater than 1900",
                                               "You must select at least one file to import"};
    EXPECT_EQ(user.messages, expected);
    EXPECT_EQ(count("[D:Readings]"), readings_before) << "nothing imported";

    // Gravity corrections ask for a file only.
    user.messages.clear();
    // For gravity corrections the lists and the year are not checked. The only refusal, with
    // nothing chosen, is the missing file.
    enter(2);
    press_import();
    EXPECT_EQ(user.messages, std::vector<std::string> {"You must select at least one file to import"});
}

TEST_F(ImportScreenTest, AReducedDataImportFromTheScreenWritesTheLogAndTheRows)
{
    open_sample();
    // The fixture text is copied into the survey folder under the same name so the screen lists
    // it.
    write_text(data_folder / "LINE12.DAT", fixture_text("LINE12.DAT"));
    enter(1);
    choose_all_lists();
    select_files({"LINE12.DAT"});
    const long long readings_before = count("[D:Readings]");
    press_import();
    auto* log = child<QPlainTextEdit>("Text_reduced_data_errors");
    EXPECT_TRUE(log->isVisible());
    EXPECT_NE(log->toPlainText().indexOf(QStringLiteral("LINE12.DAT")), -1) << log->toPlainText().toStdString();
    // The LINE12.DAT fixture adds four readings.
    EXPECT_EQ(count("[D:Readings]"), readings_before + 4);
    // The source file is stored by its name without the extension.
    EXPECT_EQ(count("[D:SourceFiles] WHERE FileName = 'LINE12'"), 1);
    // After the run, the status line returns to Ready.
    EXPECT_EQ(status(), "Ready");
    EXPECT_TRUE(child<QWidget>("Frame_import_reduced_data")->isEnabled()) << "the screen is usable again";
    // The selections stay for another import; a new folder hides the log.
    EXPECT_GE(child<QComboBox>("Combo_reduced_source")->currentIndex(), 0);
    // Pointing the screen at another folder hides the log that the import showed.
    form->panel()->import_screen()->set_folder(QString::fromStdString(folder.path().string()));
    EXPECT_FALSE(log->isVisible());
}

// Clicks through the column dialog of the next file: `on_names` on the first page, then Next,
// then `on_columns` on the column page, then Done.
void answer_column_dialog(std::function<void(QDialog&)> on_names, std::function<void(QDialog&)> on_columns,
                          int passes_left = 1000)
{
    // A zero-delay timer runs only once the event loop turns. That happens inside the modal dialog
    // that the following press_import opens, so the answer is queued before the click that shows
    // the dialog.
    QTimer::singleShot(0, [=]() mutable {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // The lambda is mutable and holds its captures by value. While no modal dialog, or a
        // different one, is active, it queues itself again with one pass fewer; after 1000 empty
        // passes it records a failure instead of waiting forever.
        if (!dialog || dialog->objectName() != QStringLiteral("Form_xyz_import")) {
            if (passes_left > 0)
                answer_column_dialog(on_names, on_columns, passes_left - 1);
            else
                ADD_FAILURE() << "no column dialog is shown";
            return;
        }
        on_names(*dialog);
        // Next leaves the names page; on_columns then works on the column page that Next shows.
        dialog->findChild<QPushButton*>(QStringLiteral("Command_next"))->click();
        on_columns(*dialog);
        // Done is pressed last, so the mapping set by on_columns decides how the file is read.
        dialog->findChild<QPushButton*>(QStringLiteral("Command_done"))->click();
    });
}

TEST_F(ImportScreenTest, AnXyzImportGoesThroughTheColumnDialog)
{
    open_sample();
    // The kept base-station table is closed and reopened so that it includes the row just inserted
    // into the database.
    form->session().database->execute("INSERT INTO [D:BaseStations] (BSName) VALUES ('Unknown')");
    form->session().tables.close(db::KeptTable::base_stations);
    form->session().tables.open(*form->session().database, db::KeptTable::base_stations);
    write_text(data_folder / "STN1.XYZ", fixture_text("STN1.XYZ"));
    enter(0);
    choose_all_lists();
    // 1987 passes the check that the year be greater than 1900.
    child<QLineEdit>("Text_survey_year")->setText(QStringLiteral("1987"));
    select_files({"STN1.XYZ"});
    QStringList offered;
    // On the names page the first data line is moved from the default 2 to 3.
    answer_column_dialog(
        [](QDialog& dialog) { dialog.findChild<QLineEdit*>(QStringLiteral("Text_data_line"))->setText("3"); },
        [&offered](QDialog& dialog) {
            auto* bouguer = dialog.findChild<QComboBox*>(QStringLiteral("Combo_xyz_bouguer"));
            for (int i = 0; i < bouguer->count(); ++i)
                offered << bouguer->itemText(i);
            // Combo entries map to 1-based file columns. Index 5 is BOUG, the sixth name, so the
            // mapping stores column 6, as checked further down.
            bouguer->setCurrentIndex(5); // BOUG
        });
    const long long readings_before = count("[D:Readings]");
    press_import();
    // The Bouguer list offers the eight names of the file's name line, in file order.
    EXPECT_EQ(offered, (QStringList {"STATION", "EASTING", "NORTHING", "ELEV", "GRAV", "BOUG", "FREEAIR", "LEVEL"}));
    // The message count is printed on failure so that refusals shown during the run are visible.
    EXPECT_EQ(count("[D:Readings]"), readings_before + 5) << user.messages.size();
    // Bouguer is compared within a tolerance rather than exactly, since it is a stored
    // floating-point value.
    EXPECT_EQ(count("[D:Readings] WHERE StationNumber = 202 AND ABS(Bouguer - 12.6) < 1e-9"), 1);
    EXPECT_TRUE(child<QWidget>("Text_reduced_data_errors")->isVisible());
    // The mapping lives outside the dialog, so the column chosen for this file stays for the next
    // one.
    EXPECT_EQ(import::xyz_mapping().column(import::XyzVariable::bouguer), 6) << "the mapping is kept for the next file";
    // Closing the database resets the mapping.
    form->close_databases();
    EXPECT_EQ(import::xyz_mapping().column(import::XyzVariable::bouguer), 0);
}

// Corrections without a position apply to the data file chosen on the screen, never to every file.
TEST_F(ImportScreenTest, CorrectionsWithoutAPositionGoToTheChosenDataFile)
{
    open_sample();
    // A name line followed by two rows, each with a station and a levelling factor and no position
    // columns.
    write_text(data_folder / "FACTORS.DAT", "STATION LEVELLING_FACTOR\n101 0.40\n104 -0.20\n");
    enter(2);
    auto* corrected = child<QComboBox>("Combo_corrected_file");
    // Entry 0 means each line is matched by its position; the sample survey supplies the single
    // data file after it.
    ASSERT_EQ(corrected->count(), 2);
    EXPECT_EQ(corrected->itemText(0), QStringLiteral("(each line found by its position)"));
    EXPECT_EQ(corrected->itemText(1), QStringLiteral("LOOP01.DAT"));
    // Choosing LOOP01.DAT sends the corrections to that file rather than placing each line by its
    // position.
    corrected->setCurrentIndex(1);
    select_files({"FACTORS.DAT"});
    answer_column_dialog(
        [](QDialog&) {},
        [](QDialog& dialog) {
            // Easting is cleared because the file has no position column.
            dialog.findChild<QComboBox*>(QStringLiteral("Combo_xyz_easting"))->setCurrentIndex(-1);
            // Index 1 is the second name, LEVELLING_FACTOR, which is file column 2.
            dialog.findChild<QComboBox*>(QStringLiteral("Combo_xyz_levellingfactor"))->setCurrentIndex(1);
        });
    press_import();
    // Station 101 gets 0.4 in data file ID 1. The recorded messages are printed if the row is
    // missing.
    EXPECT_EQ(count("[D:Readings] WHERE StationNumber = 101 AND FileNameID = 1 AND LevellingFactor = 0.4"), 1)
        << testing::PrintToString(user.messages);
    EXPECT_EQ(count("[D:Readings] WHERE StationNumber = 104 AND LevellingFactor = -0.2"), 1);
}

class ColumnDialogTest : public testing::Test
{
protected:
    // The mapping is shared by every dialog, so it is reset here to keep earlier tests' columns
    // out of this test. The folder member already exists when this body runs, because members are
    // built before the constructor body.
    ColumnDialogTest()
    {
        import::reset_xyz_mapping();
        write_text(folder.path() / "STN1.XYZ", fixture_text("STN1.XYZ"));
    }

    // The dialog is built for the test's STN1.XYZ with the shared mapping and the fake host, which
    // records every message. It is never executed, so the test drives its buttons directly.
    std::unique_ptr<app::XyzImportDialog> open(import::XyzKind kind = import::XyzKind::xyz_data)
    {
        return std::make_unique<app::XyzImportDialog>((folder.path() / "STN1.XYZ").string(), kind,
                                                      import::xyz_mapping(), user);
    }

    // Finds a child widget by object name at any depth and records a failure naming it when none
    // is found.
    template <typename T>
    static T* in(QWidget& dialog, const char* name)
    {
        T* found = dialog.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    testing_support::TempDir folder;
    testing_support::FakeHost user;
};

TEST_F(ColumnDialogTest, NextChecksTheLineNumbersThenOffersTheNamedColumns)
{
    auto dialog = open();
    auto* preview = in<QPlainTextEdit>(*dialog, "Text_xyz_file");
    // The preview shows the file from its first line, which is the name line.
    EXPECT_TRUE(preview->toPlainText().startsWith(QStringLiteral("/ STATION EASTING")));
    EXPECT_EQ(in<QLineEdit>(*dialog, "Text_name_line")->text(), QStringLiteral("1"));
    EXPECT_EQ(in<QLineEdit>(*dialog, "Text_data_line")->text(), QStringLiteral("2"));
    // The name line may be 0 but not negative; the first data line must be at least 1. Each row
    // breaks exactly one of these rules, and each press should give only its own message.
    const struct
    {
        const char* names;
        const char* data;
        const char* message;
    } refusals[] = {
        {"one", "2", "The number of the line containing the data names must be numeric"},
        {"-1", "2", "The number of the line containing the data names must be non-negative"},
        {"1", "", "The number of the first line containing the data values must be numeric"},
        {"1", "0", "The number of the first line containing the data values must be positive"},
    };
    // The names frame's parent is the page stack: page 0 holds the line numbers and page 1 the
    // column lists.
    auto* pages = in<QWidget>(*dialog, "Frame_specify_names")->parentWidget();
    for (const auto& refusal : refusals) {
        user.messages.clear();
        in<QLineEdit>(*dialog, "Text_name_line")->setText(QString::fromLatin1(refusal.names));
        in<QLineEdit>(*dialog, "Text_data_line")->setText(QString::fromLatin1(refusal.data));
        in<QPushButton>(*dialog, "Command_next")->click();
        EXPECT_EQ(user.messages, std::vector<std::string> {refusal.message});
        EXPECT_EQ(qobject_cast<QStackedWidget*>(pages)->currentIndex(), 0) << "still on the first page";
    }
    in<QLineEdit>(*dialog, "Text_name_line")->setText(QStringLiteral("1"));
    in<QLineEdit>(*dialog, "Text_data_line")->setText(QStringLiteral("3"));
    in<QPushButton>(*dialog, "Command_next")->click();
    EXPECT_EQ(qobject_cast<QStackedWidget*>(pages)->currentIndex(), 1);
    auto* station = in<QComboBox>(*dialog, "Combo_xyz_station");
    EXPECT_EQ(station->count(), 8);
    EXPECT_EQ(station->currentText(), QStringLiteral("STATION"));
    EXPECT_EQ(in<QLineEdit>(*dialog, "Text_xyz_station")->text(), QStringLiteral("201"));
    auto* gravity = in<QComboBox>(*dialog, "Combo_xyz_gabs");
    EXPECT_EQ(gravity->currentIndex(), -1) << "an unmapped variable has no selection";
    gravity->setCurrentIndex(4);
    EXPECT_EQ(in<QLineEdit>(*dialog, "Text_xyz_gabs")->text(), QStringLiteral("979901.25"));
    // Esc in a list clears its choice and its sample, and leaves the dialog open.
    gravity->setFocus();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // sendEvent delivers the key at once, so the checks below see its effect.
    QApplication::sendEvent(gravity, &escape);
    EXPECT_EQ(gravity->currentIndex(), -1);
    EXPECT_TRUE(in<QLineEdit>(*dialog, "Text_xyz_gabs")->text().isEmpty());
    // Esc in a list does not cancel the dialog, so the shared mapping stays uncancelled.
    EXPECT_FALSE(import::xyz_mapping().cancelled);
}

TEST_F(ColumnDialogTest, DoneChecksTheColumnsInOrderAndStoresTheMapping)
{
    auto dialog = open();
    in<QPushButton>(*dialog, "Command_next")->click();
    auto* easting = in<QComboBox>(*dialog, "Combo_xyz_easting");
    auto* density = in<QLineEdit>(*dialog, "Text_bouguerdensity");
    // The density box starts at 2.6.
    EXPECT_EQ(density->text(), QStringLiteral("2.6"));
    easting->setCurrentIndex(-1);
    density->setText(QStringLiteral("0"));
    // The easting and density checks both fail, but only the easting message comes, because Done
    // stops at the first refusal.
    in<QPushButton>(*dialog, "Command_done")->click();
    easting->setCurrentIndex(1);
    // With easting set, the density of 0 is now the first refusal.
    in<QPushButton>(*dialog, "Command_done")->click();
    density->setText(QStringLiteral("2.67"));
    // Index 6 is FREEAIR. It is refused while neither absolute nor Bouguer gravity is mapped.
    in<QComboBox>(*dialog, "Combo_xyz_freeair")->setCurrentIndex(6);
    in<QPushButton>(*dialog, "Command_done")->click();
    const std::vector<std::string> expected = {
        "No easting column has been selected", "The specified density must be positive",
        "You can only import the free air value if you are also importing absolute or Bouguer gravity values"};
    EXPECT_EQ(user.messages, expected);
    EXPECT_EQ(import::xyz_mapping().column(import::XyzVariable::free_air), 0) << "nothing stored before Done passes";

    // Mapping Bouguer, index 5 and column 6, lets the free-air choice pass.
    in<QComboBox>(*dialog, "Combo_xyz_bouguer")->setCurrentIndex(5);
    in<QPushButton>(*dialog, "Command_done")->click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    const import::XyzMapping& mapping = import::xyz_mapping();
    // Each column is the combo index plus one: FREEAIR 6 becomes 7 and BOUG 5 becomes 6.
    EXPECT_EQ(mapping.column(import::XyzVariable::free_air), 7);
    EXPECT_EQ(mapping.column(import::XyzVariable::bouguer), 6);
    // An exact comparison, because the stored value is the typed text read as a number.
    EXPECT_EQ(mapping.bouguer_density, 2.67) << "the density as typed";
    EXPECT_FALSE(mapping.cancelled);
}

TEST_F(ColumnDialogTest, CancelOnEitherPageAndTheWindowFrameAreCancel)
{
    for (const char* way : {"Command_cancel_0", "Command_cancel_1", "frame"}) {
        import::xyz_mapping().cancelled = false;
        auto dialog = open();
        // The second page's Cancel is shown only after Next.
        if (std::string(way) == "Command_cancel_1")
            in<QPushButton>(*dialog, "Command_next")->click();
        if (std::string(way) == "frame")
            dialog->reject();
        else
            in<QPushButton>(*dialog, way)->click();
        EXPECT_TRUE(import::xyz_mapping().cancelled) << way;
        EXPECT_EQ(dialog->result(), QDialog::Rejected) << way;
    }
}

} // namespace

namespace {

TEST_F(ColumnDialogTest, AMappingSavedFromTheColumnPageLoadsIntoAnotherFilesDialog)
{
    auto dialog = open();
    // next() is called directly to move to the column page without a click.
    dialog->next();
    // The first five variables get indexes 0 to 4, which are file columns 1 to 5.
    const std::pair<const char*, int> chosen[] = {{"Combo_xyz_station", 0},
                                                  {"Combo_xyz_easting", 1},
                                                  {"Combo_xyz_northing", 2},
                                                  {"Combo_xyz_elevation", 3},
                                                  {"Combo_xyz_gabs", 4}};
    for (const auto& [name, index] : chosen)
        in<QComboBox>(*dialog, name)->setCurrentIndex(index);
    in<QLineEdit>(*dialog, "Text_bouguerdensity")->setText(QStringLiteral("2.67"));
    const QString saved = QString::fromStdString((folder.path() / "stn1.map").string());
    ASSERT_TRUE(dialog->save_mapping(saved));
    // The saved file is read back with the same parser used for loading. An empty problem means it
    // parsed.
    const auto text = import::parse_xyz_mapping_file(fixture_file_text(folder.path() / "stn1.map"));
    ASSERT_EQ(text.problem, "");
    // Columns 1 to 5 are the chosen indexes plus one; the other seven variables are 0, which means
    // unmapped.
    EXPECT_EQ(text.columns, (std::array<int, import::xyz_variable_count> {1, 2, 3, 4, 5, 0, 0, 0, 0, 0, 0, 0}));
    // Compared as float so that the decimal text written for the density still matches 2.67.
    EXPECT_FLOAT_EQ(static_cast<float>(*text.bouguer_density), 2.67f);

    import::reset_xyz_mapping();
    auto other = open();
    ASSERT_TRUE(other->load_mapping(saved));
    for (const auto& [name, index] : chosen)
        EXPECT_EQ(in<QComboBox>(*other, name)->currentIndex(), index) << name;
    EXPECT_EQ(in<QLineEdit>(*other, "Text_bouguerdensity")->text(), QStringLiteral("2.67"));
    EXPECT_TRUE(user.messages.empty());

    // "height" is not a variable name, so the load refuses it.
    write_text(folder.path() / "bad.map", "station = 1\nheight = 2\n");
    EXPECT_FALSE(other->load_mapping(QString::fromStdString((folder.path() / "bad.map").string())));
    // The load gives exactly one message, and that message names the unknown variable.
    ASSERT_EQ(user.messages.size(), 1u);
    EXPECT_NE(user.messages[0].find("\"height\" is not one of the variables"), std::string::npos) << user.messages[0];
}

} // namespace
