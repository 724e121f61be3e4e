// The main window's database operations on the offscreen platform: a completion message only
// after a routine that succeeded, with the window at rest ("Ready", no progress bar) under it;
// "&Open Database ..." and "&New Database ..." keeping the open database until a file has been
// chosen and checked; the new database's name and the replacement of an existing file; the
// caption following what is open. File dialogs are answered as a user would.
#include "app/window/main_menus.h"
#include "app/window/main_panel.h"
#include "app/window/mainform.h"
#include "db/engine/database.h"
#include "db/engine/file_lock.h"
#include "db/open_database.h"
#include "mainform_fixture.h"
#include "support/survey_fixture.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using testing_app::frame_names;
using testing_app::write_text;

class MainformDatabaseTest : public testing_app::MainformFixture
{
protected:
    // A survey with locations and readings (the sample of the database tests).
    std::string sample_survey(const char* name) const
    {
        const std::string path = folder.file(name);
        const testing_support::SurveyFixture sample;
        fs::copy_file(sample.path(), path);
        return path;
    }

    // While on, the engine refuses every change to the readings and locations of the open
    // database (a trigger of this connection only; the file is not changed).
    void refuse_updates(bool on)
    {
        db::Database& database = *form->session().database;
        for (const char* table : {"D:Readings", "D:Location"}) {
            const std::string trigger = std::string("[refuse ") + table + "]";
            if (on)
                database.execute("CREATE TEMP TRIGGER " + trigger + " BEFORE UPDATE ON [" + table +
                                 "] BEGIN SELECT RAISE(ABORT, 'updates refused'); END");
            else
                database.execute("DROP TRIGGER temp." + trigger);
        }
    }

    // The status text as it was when the message box with `text` came up.
    std::string status_under(const std::string& text) const
    {
        std::string shown = "(none)";
        for (const std::string& event : user.events) {
            if (event == "message: " + text)
                return shown;
            if (event.rfind("status: ", 0) == 0)
                shown = event.substr(8);
        }
        return "(no such message)";
    }

    // The window shows `path` as the open database on the main buttons.
    void expect_open(const std::string& path) const
    {
        EXPECT_TRUE(form->session().database_open);
        EXPECT_EQ(form->database_name().toStdString(), path);
        EXPECT_EQ(form->windowTitle().toStdString(), "Quoravel Database " + path);
        EXPECT_EQ(visible_frame().toStdString(), "Frame_main");
        EXPECT_TRUE(form->menus().database_menu->menuAction()->isEnabled());
        EXPECT_EQ(status(), "Ready");
    }

    bool progress_shown() const { return child<QProgressBar>("ProgressBar_mainform")->isVisible(); }

    // The next message box (the file dialog's question) is answered with `button`; its text is
    // kept in `text`.
    static void answer_box(QMessageBox::StandardButton button, QString& text)
    {
        QTimer::singleShot(0, [button, &text] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) {
                ADD_FAILURE() << "no question is asked";
                return;
            }
            text = box->text();
            box->button(button)->click();
        });
    }
};

struct RecalculationRow
{
    const char* action;
    const char* failure; // the start of the routine's own error message
    const char* done;
};

TEST_F(MainformDatabaseTest, ARecalculationSaysItIsDoneOnlyWhenItSucceeded)
{
    const RecalculationRow rows[] = {
        // The levelled step before the raw one, which brings the levelled values up to date with
        // it and would leave the levelled step nothing to write.
        {"menu_levelled_bouguer",
         "An error occurred while calculating the levelled Bouguer: ", "Levelled Bouguer has been recalculated"},
        {"menu_complete_bouguer",
         "An error occurred while calculating the complete Bouguer: ", "Complete Bouguer has been recalculated"},
        {"menu_raw_bouguer",
         "An error occurred while calculating the Bouguer value: ", "Raw Bouguer has been recalculated"},
        {"menu_duplicates_and_repeats", "An error occurred while determining the duplicate records\n",
         "Duplicate counts have been recalculated"},
    };
    start();
    form->open_database(QString::fromStdString(sample_survey("sample.mdb")));
    ASSERT_TRUE(form->session().database_open);
    for (const RecalculationRow& row : rows) {
        SCOPED_TRACE(row.action);
        auto* action = child<QAction>(row.action);
        ASSERT_NE(action, nullptr);

        refuse_updates(true);
        user.messages.clear();
        action->trigger();
        ASSERT_EQ(user.messages.size(), 1u) << testing::PrintToString(user.messages);
        EXPECT_EQ(user.messages[0].rfind(row.failure, 0), 0u) << user.messages[0];
        EXPECT_EQ(status(), "Ready");
        EXPECT_FALSE(progress_shown());

        refuse_updates(false);
        user.messages.clear();
        user.events.clear();
        action->trigger();
        // The raw step's message goes on with what it kept and what it could not compute.
        ASSERT_EQ(user.messages.size(), 1u) << testing::PrintToString(user.messages);
        EXPECT_EQ(user.messages[0].rfind(row.done, 0), 0u) << user.messages[0];
        EXPECT_EQ(status_under(user.messages[0]), "Ready");
        EXPECT_EQ(status(), "Ready");
        EXPECT_FALSE(progress_shown());
    }
}

TEST_F(MainformDatabaseTest, TheStatusIsReadyUnderTheGeographicCompletionMessage)
{
    start();
    form->open_database(QString::fromStdString(survey_file("survey.mdb")));
    user.events.clear();
    form->menus().geographic_coordinates->trigger();
    EXPECT_EQ(user.messages, std::vector<std::string> {"Geographic coordinates have been recalculated"});
    EXPECT_EQ(status_under("Geographic coordinates have been recalculated"), "Ready");
    EXPECT_FALSE(progress_shown());
}

// "Check Derived Values" reads only: it lists the stale values of the sample, and after the
// recalculations finds nothing.
TEST_F(MainformDatabaseTest, TheCheckOfDerivedValuesListsWhatIsStaleUntilTheRecalculations)
{
    start();
    form->open_database(QString::fromStdString(sample_survey("sample.mdb")));
    ASSERT_TRUE(form->session().database_open);
    user.messages.clear();
    form->menus().check_derived->trigger();
    ASSERT_EQ(user.messages.size(), 1u) << testing::PrintToString(user.messages);
    EXPECT_THAT(user.messages[0], testing::HasSubstr("values differ from what their inputs give"));
    EXPECT_EQ(status(), "Ready");
    for (QAction* action : {form->menus().geographic_coordinates, form->menus().raw_bouguer,
                            form->menus().levelled_bouguer, form->menus().averaged_bouguer})
        action->trigger();
    user.messages.clear();
    form->menus().check_derived->trigger();
    ASSERT_EQ(user.messages.size(), 1u) << testing::PrintToString(user.messages);
    EXPECT_THAT(user.messages[0], testing::HasSubstr("Every derived value agrees with its inputs."));
}

struct DialogRow
{
    const char* name;
    bool create; // "&New Database ..." rather than "&Open Database ..."
    const char* chosen; // the file chosen or the name typed; nullptr cancels the dialog
    const char* message; // the refusal; nullptr: none
};

// The open database stays open, as it was, whenever no other file can take its place.
TEST_F(MainformDatabaseTest, ACancelledDialogOrARefusedFileLeavesTheOpenDatabaseAsItWas)
{
    const DialogRow rows[] = {
        {"open cancelled", false, nullptr, nullptr},
        {"new cancelled", true, nullptr, nullptr},
        {"open a .dat file", false, "readings.dat", "Database filename extension must be MDB"},
        {"new with another extension", true, "notes.txt", "Database filename extension must be MDB"},
    };
    start();
    const std::string current = survey_file("current.mdb");
    write_text(folder.file("readings.dat"), "not a database");
    form->open_database(QString::fromStdString(current));
    for (const DialogRow& row : rows) {
        SCOPED_TRACE(row.name);
        user.messages.clear();
        const std::string chosen = row.chosen ? folder.file(row.chosen) : std::string();
        answer_file_dialog([&](QFileDialog& dialog) {
            if (row.chosen)
                choose_in_dialog(dialog, chosen);
            else
                dialog.reject();
        });
        (row.create ? form->menus().new_database : form->menus().open_database)->trigger();
        EXPECT_EQ(user.messages, row.message ? std::vector<std::string> {row.message} : std::vector<std::string> {});
        expect_open(current);
        if (row.create) {
            EXPECT_FALSE(fs::exists(chosen)) << "nothing is written for a refused name";
        }
    }

    // From another screen: it stays, with its own status text.
    form->show_screen(6);
    answer_file_dialog([](QFileDialog& dialog) { dialog.reject(); });
    form->menus().open_database->trigger();
    EXPECT_EQ(visible_frame().toStdString(), frame_names[6]);
    EXPECT_EQ(status(), "Modify Lookup Tables");
}

struct PathRow
{
    const char* name;
    std::string path;
    std::string message;
};

// A recent item or the command line names a file that cannot be opened.
TEST_F(MainformDatabaseTest, AFileThatCannotBeOpenedLeavesTheOpenDatabaseAsItWas)
{
    start();
    const std::string current = survey_file("current.mdb");
    fs::create_directories(folder.path() / "folder.mdb");
    const std::string elsewhere = survey_file("elsewhere.mdb");
    db::FileLock other_window;
    ASSERT_TRUE(other_window.try_lock(elsewhere));
    const PathRow rows[] = {
        {"open in another window", elsewhere,
         "The database " + elsewhere +
             " is already open in another Quoravel window; it can be open in one window only."},
        {"gone", folder.file("gone/missing.mdb"), "The specified database file no longer exists"},
        {"a folder", folder.file("folder.mdb"), "The selected file is a directory, please select another file"},
        {"not a database name", folder.file("current.MDX"), "Database filename extension must be MDB"},
    };
    form->open_database(QString::fromStdString(current));
    for (const PathRow& row : rows) {
        SCOPED_TRACE(row.name);
        user.messages.clear();
        form->open_database(QString::fromStdString(row.path));
        EXPECT_EQ(user.messages, std::vector<std::string> {row.message});
        expect_open(current);
    }
}

TEST_F(MainformDatabaseTest, OpenDatabaseOpensTheChosenFileInPlaceOfTheOpenOne)
{
    start();
    const std::string current = survey_file("current.mdb");
    const std::string other = survey_file("other.mdb");
    form->open_database(QString::fromStdString(current));
    answer_file_dialog([&](QFileDialog& dialog) { choose_in_dialog(dialog, other); });
    form->menus().open_database->trigger();
    expect_open(other);
    EXPECT_TRUE(user.messages.empty());
    EXPECT_EQ(recent_captions().front(), "&1 " + other);
}

TEST_F(MainformDatabaseTest, NewDatabaseAddsTheExtensionToANameWithoutOne)
{
    start();
    const std::string current = survey_file("current.mdb");
    form->open_database(QString::fromStdString(current));
    answer_file_dialog([&](QFileDialog& dialog) { choose_in_dialog(dialog, folder.file("fresh")); });
    form->menus().new_database->trigger();
    const std::string created = folder.file("fresh.mdb");
    EXPECT_TRUE(user.messages.empty()) << testing::PrintToString(user.messages);
    expect_open(created);
    EXPECT_FALSE(fs::exists(folder.file("fresh"))) << "no file without the extension";
    EXPECT_EQ(recent_captions().front(), "&1 " + created);
    EXPECT_FALSE(fs::exists(folder.file("fresh.bak"))) << "a new file has nothing to back up";
}

struct ReplaceRow
{
    const char* name;
    const char* typed; // as typed into the dialog
    QMessageBox::StandardButton answer;
    bool open_elsewhere; // another window has the existing file open
};

// The dialog asks once; after Yes the old file is kept as its backup and the new, empty
// database takes its name. After No, or when the old file is open in another window, nothing
// changes.
TEST_F(MainformDatabaseTest, NewDatabaseReplacesAnExistingFileOnlyAfterTheDialogsQuestion)
{
    const ReplaceRow rows[] = {
        {"yes, typed without the extension", "old", QMessageBox::Yes, false},
        {"yes, typed with it", "old.mdb", QMessageBox::Yes, false},
        {"no", "old", QMessageBox::No, false},
        {"yes, but open in another window", "old", QMessageBox::Yes, true},
    };
    start();
    const std::string current = survey_file("current.mdb");
    const std::string old = folder.file("old.mdb");
    const std::string backup = folder.file("old.bak");
    for (const ReplaceRow& row : rows) {
        SCOPED_TRACE(row.name);
        form->open_database(QString::fromStdString(current));
        fs::remove(old);
        fs::remove(backup);
        db::Database::create(old)->execute("CREATE TABLE Marker (Name TEXT)");
        db::FileLock other_window;
        if (row.open_elsewhere) {
            ASSERT_TRUE(other_window.try_lock(old));
        }
        user.messages.clear();
        user.events.clear();
        QString question;
        answer_file_dialog([&](QFileDialog& dialog) {
            answer_box(row.answer, question);
            choose_in_dialog(dialog, folder.file(row.typed));
            if (dialog.isVisible())
                dialog.reject(); // after No the dialog stays open: the user cancels it
        });
        form->menus().new_database->trigger();
        EXPECT_TRUE(question.contains(QStringLiteral("old.mdb already exists"))) << question.toStdString();
        EXPECT_TRUE(user.events.end() ==
                    std::find_if(user.events.begin(), user.events.end(),
                                 [](const std::string& event) { return event.rfind("yes_no", 0) == 0; }))
            << "asked a second time";
        const bool replaced = row.answer == QMessageBox::Yes && !row.open_elsewhere;
        EXPECT_EQ(user.messages,
                  row.open_elsewhere ? std::vector<std::string> {"The database " + old +
                                                                 " is already open in another Quoravel window; it "
                                                                 "can be open in one window only."}
                                     : std::vector<std::string> {});
        if (replaced) {
            expect_open(old);
            ASSERT_TRUE(form->session().database);
            EXPECT_FALSE(form->session().database->has_table("Marker"));
            ASSERT_TRUE(fs::exists(backup));
            EXPECT_TRUE(db::Database::open(backup)->has_table("Marker")) << "the old file is its backup";
        } else {
            expect_open(current);
            EXPECT_TRUE(db::Database::open(old)->has_table("Marker"));
            EXPECT_FALSE(fs::exists(backup));
        }
    }
}

// The caption names the open database and nothing else.
TEST_F(MainformDatabaseTest, TheCaptionReturnsToTheProgramsNameWhenNothingIsOpen)
{
    start();
    EXPECT_EQ(form->windowTitle(), "Quoravel");
    const std::string current = survey_file("current.mdb");
    const std::string not_a_database = folder.file("text.mdb");
    write_text(not_a_database, "a text file with the extension of a database\n");
    const struct
    {
        const char* name;
        std::function<void()> close;
    } rows[] = {
        {"Close Database", [&] { form->menus().close_database->trigger(); }},
        {"Done", [&] { child<QPushButton>("Command_done_main")->click(); }},
        {"a failed open", [&] { form->open_database(QString::fromStdString(not_a_database)); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        form->open_database(QString::fromStdString(current));
        expect_open(current);
        row.close();
        EXPECT_FALSE(form->session().database_open);
        EXPECT_EQ(form->windowTitle(), "Quoravel");
        EXPECT_EQ(visible_frame().toStdString(), frame_names[0]);
        EXPECT_EQ(status(), "Ready");
    }
}

} // namespace
