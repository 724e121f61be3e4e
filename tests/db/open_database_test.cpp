// Opening a survey database through the whole routine: backup and compaction, every
// refusal with its message and code, the read-only copy, the structure upgrade of an older
// file, and injected failures of the file steps that must leave the file untouched.
#include "db/engine/error.h"
#include "db/engine/recordset.h"
#include "db/engine/structure.h"
#include "db/open_database.h"
#include "db/upgrade.h"
#include "opening_helpers.h"
#include "support/fake_host.h"
#include "support/fake_shell.h"
#include "support/survey_fixture.h"

#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace opening_helpers;
using testing::Contains;
using testing::HasSubstr;
using testing_support::FakeHost;
using testing_support::FakeShell;
using testing_support::SurveyFixture;

// Runs the current folder somewhere else for one test.
class CurrentFolder
{
public:
    // Saves the current path before changing it. The destructor restores it even when an ASSERT
    // leaves the test early.
    explicit CurrentFolder(const fs::path& folder) : previous_(fs::current_path()) { fs::current_path(folder); }
    ~CurrentFolder() { fs::current_path(previous_); }

private:
    fs::path previous_;
};

TEST(OpenDatabase, KeepsABackupAndOpensTheCompactedFile)
{
    SurveyFixture fixture;
    const std::string path = survey_file(fixture, "survey.MDB");
    const std::string before = contents(path);
    db::Session session;
    FakeHost host;
    FakeShell shell;
    // The routine returns 0 and sets open_status to 0 on success.
    ASSERT_EQ(db::open_database_file(session, host, shell, db::OpenMode::survey, path), 0);
    ASSERT_EQ(session.open_status, 0);
    ASSERT_TRUE(session.database_open);
    // The backup keeps the file's stem and folder with a .bak extension (see BackupNames).
    const std::string backup = fixture.folder().file("survey.bak");
    EXPECT_NO_THROW(db::check_database_file(backup));
    EXPECT_EQ(count_in(backup, "SELECT Count(*) FROM [D:Readings]"), SurveyFixture::readings)
        << "the backup holds the file as it was";
    EXPECT_EQ(count(*session.database, "SELECT Count(*) FROM [D:Readings]"), SurveyFixture::readings);
    EXPECT_EQ(session.tables[db::KeptTable::location].record_count(), SurveyFixture::locations);
    EXPECT_EQ(session.names.countries.name(1), "Australia");
    // EXPECT_EQ on the whole vector requires exactly these steps in this order: the backup is made
    // before compaction, and the lookup lists come last before "Ready".
    const std::vector<std::string> statuses = {"Checking file attributes",
                                               "Making a backup copy of the database",
                                               "Compacting the database",
                                               "Opening the database",
                                               "Opening Quoravel Database",
                                               "Checking Quoravel Structure",
                                               "Opening Quoravel Tables",
                                               "Generating the lookup tables",
                                               "Ready"};
    EXPECT_EQ(host.statuses, statuses);
    EXPECT_TRUE(host.messages.empty());
    // The last recorded screen and menu state are 1 after a successful open. Refusals record 0.
    EXPECT_EQ(shell.screens.back(), 1);
    EXPECT_EQ(shell.menu_states.back(), 1);
    // The caption is a fixed prefix followed by the path, and the path is added to the recent
    // list.
    EXPECT_EQ(shell.captions.back(), "Quoravel Database " + path);
    EXPECT_EQ(shell.recent.back(), path);
    EXPECT_TRUE(shell.window_enabled);

    // A second open replaces the backup with the file as it is now.
    session.database->execute("INSERT INTO [LookUp:Sources] (Source) VALUES ('second')");
    // Closing clears database_open, so the same path can be opened again through the full routine.
    db::close_gravity_database(session);
    EXPECT_FALSE(session.database_open);
    ASSERT_EQ(db::open_database_file(session, host, shell, db::OpenMode::survey, path), 0);
    // The new backup holds 2 sources, the fixture's one plus 'second', so it was made from the
    // file as it stood at the second open.
    EXPECT_EQ(count_in(backup, "SELECT Count(*) FROM [LookUp:Sources]"), 2);
    EXPECT_EQ(count(*session.database, "SELECT Count(*) FROM [LookUp:Sources]"), 2);
    // Only the database and its backup remain; no temporary or compacted copy is left in the
    // folder.
    for (const auto& entry : fs::directory_iterator(fixture.folder().path()))
        EXPECT_THAT(entry.path().filename().string(), testing::AnyOf("survey.MDB", "survey.bak"));
}

TEST(OpenDatabase, BackupNames)
{
    // Only the extension of the last path part is replaced, in any case. The `.mdb` folder name
    // survives, and "a.mdb.mdb" loses both extensions.
    EXPECT_EQ(db::backup_name("/data/Survey.mdb"), "/data/Survey.bak");
    EXPECT_EQ(db::backup_name("/data/x.MDB"), "/data/x.bak");
    EXPECT_EQ(db::backup_name("/old.mdb/survey.mdb"), "/old.mdb/survey.bak");
    EXPECT_EQ(db::backup_name("/data/a.mdb.mdb"), "/data/a.bak");
    EXPECT_EQ(db::backup_name("/data/trail.mdb "), "/data/trail.bak") << "a trailing blank stays out of the folder";
    EXPECT_EQ(db::backup_name("trail.mdb "), "trail.bak");
}

// One refused path together with the message and open_status it must produce.
struct Refusal
{
    const char* name;
    std::string file;
    const char* message;
    int code;
};

TEST(OpenDatabase, RefusesBadFilesWithTheirMessagesAndCodes)
{
    SurveyFixture fixture;
    const std::string good = survey_file(fixture, "survey.mdb");
    const auto folder = fixture.folder().path();
    // A working database under a .dat name, so the refusal rests on the extension alone.
    fs::copy_file(good, folder / "survey.dat");
    fs::create_directory(folder / "folder.mdb");
    const Refusal refusals[] = {
        {"wrong extension", (folder / "survey.dat").string(), "Database filename extension must be MDB", -4},
        {"missing file", (folder / "gone" / "nothing.mdb").string(), "The specified database file no longer exists",
         -5},
        {"a directory", (folder / "folder.mdb").string(),
         "The selected file is a directory, please select another file", -6},
    };
    for (const auto& row : refusals) {
        SCOPED_TRACE(row.name);
        db::Session session;
        FakeHost host;
        FakeShell shell;
        db::open_database_file(session, host, shell, db::OpenMode::survey, row.file);
        EXPECT_EQ(session.open_status, row.code);
        // Exactly one message is shown, and it is this one.
        EXPECT_EQ(host.messages, std::vector<std::string> {row.message});
        EXPECT_FALSE(session.database_open);
        // The shell records only screen 0 and menu state 0, so nothing switches to the open state.
        EXPECT_EQ(shell.screens, std::vector<int> {0});
        EXPECT_EQ(shell.menu_states, std::vector<int> {0});
    }
}

TEST(OpenDatabase, FallsBackToTheSameNameInTheCurrentFolder)
{
    SurveyFixture fixture;
    const std::string good = survey_file(fixture, "survey.Mdb");
    // Makes the fixture's folder current. The path below names a folder that does not exist, and
    // the open succeeds by finding the same file name here.
    CurrentFolder here(fixture.folder().path());
    db::Session session;
    FakeHost host;
    FakeShell shell;
    db::open_database_file(session, host, shell, db::OpenMode::survey, "/removed/folder/survey.Mdb");
    EXPECT_EQ(session.open_status, 0);
    EXPECT_TRUE(session.database_open);
    // equivalent compares the files themselves, so a resolved name that differs in form from
    // `good` still passes.
    EXPECT_TRUE(fs::equivalent(session.database_name, good));
}

TEST(OpenDatabase, ACancelledDialogChangesNothing)
{
    db::Session session;
    FakeHost host;
    FakeShell shell;
    // The file dialog is answered with nothing, as a cancel. The blank name makes the routine ask
    // for a file.
    shell.answer_file(std::nullopt);
    db::open_database_file(session, host, shell, db::OpenMode::survey, "  ");
    // A cancel ends with status -999, shows no message and returns the status bar to "Ready".
    EXPECT_EQ(session.open_status, -999);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(shell.dialog_titles, std::vector<std::string> {"Enter Quoravel Database File"});
    EXPECT_EQ(host.statuses.back(), "Ready");
    EXPECT_FALSE(session.database_open); // the opening screen the menu caller left stays
}

TEST(OpenDatabase, FieldModeRefusesTheOpenSurveyFileAndStopsAfterTheChecks)
{
    SurveyFixture fixture;
    const std::string survey = survey_file(fixture, "survey.mdb");
    db::Session session;
    // The session is set up as if the survey were already open, and the dialog then returns that
    // same file to the field-mode open.
    session.database_name = survey;
    FakeHost host;
    FakeShell shell;
    shell.answer_file(survey);
    db::open_database_file(session, host, shell, db::OpenMode::field, "");
    EXPECT_EQ(session.open_status, -3);
    EXPECT_EQ(host.messages.front(),
              "The selected file is the currently open Quoravel database, please select another file");
    EXPECT_EQ(shell.dialog_titles.front(), "Enter Brackfell Database File to import");
}

TEST(OpenDatabase, ReadOnlyFileIsOpenedThroughAWritableCopy)
{
    // Each case holds the answer to the copy question, the copy's name, whether it exists
    // beforehand, the answer to any overwrite question, the expected message and the code.
    struct Case
    {
        const char* name;
        core::Answer answer;
        std::optional<std::string> target; // relative to the folder
        bool target_exists;
        std::optional<core::Answer> overwrite;
        const char* message; // "" = none
        int code;
    };
    const Case cases[] = {
        {"No refuses", core::Answer::no, std::nullopt, false, std::nullopt, "Please select another file", -7},
        {"Cancel refuses", core::Answer::cancel, std::nullopt, false, std::nullopt, "Please select another file", -7},
        {"copy gets a wrong extension", core::Answer::yes, "copy.txt", false, std::nullopt,
         "Database file  name extension must be MDB", -8},
        {"no copy name ends quietly", core::Answer::yes, "", false, std::nullopt, "", -9},
        {"copy onto itself", core::Answer::yes, "survey.mdb", true, std::nullopt,
         "The selected file name is identical to the original one, please select another file", -10},
        {"existing copy kept", core::Answer::yes, "copy.mdb", true, core::Answer::no, "Please selecte another file",
         -12},
        {"existing copy overwritten", core::Answer::yes, "copy.mdb", true, core::Answer::yes, "", 0},
        {"new copy", core::Answer::yes, "copy.mdb", false, std::nullopt, "", 0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        SurveyFixture fixture;
        const std::string original = survey_file(fixture, "survey.mdb");
        const auto folder = fixture.folder().path();
        // Places a dummy file at an existing target, except when the target is the original
        // itself, which already exists.
        if (row.target_exists && row.target && *row.target != "survey.mdb")
            std::ofstream(folder / *row.target) << "old copy";
        // Makes the original read-only, which triggers the copy question. Owner write is added
        // back at the end of each case.
        fs::permissions(original, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
        const std::string before = contents(original);
        db::Session session;
        FakeHost host;
        FakeShell shell;
        // Answers are queued and used in order: first the copy question, then the overwrite
        // question if a case has one.
        host.answer_yes_no_cancel(row.answer);
        // The dialog is answered only after a yes. An empty target name is passed as "", meaning
        // no name was given.
        if (row.answer == core::Answer::yes)
            shell.answer_file(row.target->empty() ? "" : (folder / *row.target).string());
        if (row.overwrite)
            host.answer_yes_no_cancel(*row.overwrite);
        db::open_database_file(session, host, shell, db::OpenMode::survey, original);
        EXPECT_EQ(session.open_status, row.code);
        // An empty expected message means no message may be shown at all.
        if (*row.message) {
            EXPECT_THAT(host.messages, Contains(std::string(row.message)));
        } else {
            EXPECT_TRUE(host.messages.empty());
        }
        EXPECT_EQ(contents(original), before) << "the read-only file is never changed";
        // On success the session runs on copy.mdb with all readings, and the last dialog asked for
        // the copy's name.
        if (row.code == 0) {
            EXPECT_EQ(session.database_name, (folder / "copy.mdb").string());
            EXPECT_EQ(count(*session.database, "SELECT Count(*) FROM [D:Readings]"), SurveyFixture::readings);
            EXPECT_EQ(shell.dialog_titles.back(), "Enter File Name and location in which to create copy database");
        }
        // Closed in every case, including refusals, before write access is restored.
        db::close_gravity_database(session);
        fs::permissions(original, fs::perms::owner_write, fs::perm_options::add);
    }
}

TEST(OpenDatabase, FilesWithoutTheSurveyFormAreRefused)
{
    SurveyFixture fixture;
    survey_file(fixture, "survey.mdb");
    const auto folder = fixture.folder().path();
    {
        // A database with only five of the survey tables, so it lacks the required form.
        auto few = db::Database::create((folder / "few.mdb").string());
        for (const char* table : {"D:Location", "D:Readings", "M:Valid", "LookUp:Maps", "LookUp:CoordSys"})
            db::TableDefs(*few).append(db::schema::survey_table(table));
    }
    {
        // Drops CoordSys from the fixture's file and renames it, so the file passes the form check
        // but fails later.
        auto missing = db::Database::open(fixture.path());
        missing->execute("DROP TABLE [LookUp:CoordSys]");
        missing->close();
        fs::rename(fixture.path(), folder / "nocoordsys.mdb");
    }
    {
        // Unrelated tables with free pages, which a compaction would remove.
        auto unrelated = db::Database::create((folder / "unrelated.mdb").string());
        // Six 4000-byte blobs are inserted and then deleted, which leaves free pages behind.
        for (const char* sql :
             {"CREATE TABLE Notes (Line TEXT)", "CREATE TABLE Pictures (Data BLOB)", "CREATE TABLE Scratch (Data BLOB)",
              "INSERT INTO Scratch SELECT zeroblob(4000) FROM (SELECT 1 UNION SELECT 2 UNION "
              "SELECT 3 UNION SELECT 4 UNION SELECT 5 UNION SELECT 6)",
              "DELETE FROM Scratch"})
            unrelated->execute_native(sql);
    }
    std::ofstream(folder / "text.mdb") << std::string(5000, 'q');
    const struct
    {
        const char* name;
        const char* file;
        const char* message;
        int code;
        bool untouched; // refused before its backup and compaction
    } cases[] = {
        {"too few tables", "few.mdb", "This database does not have the required form", -14, true},
        {"unrelated tables", "unrelated.mdb", "This database does not have the required form", -14, true},
        {"not a database", "text.mdb", "An error occurred while opening the Quoravel database : Unrecognized", 1000,
         true},
        {"no coordinate systems", "nocoordsys.mdb",
         "An error occurred while opening the Quoravel database : no such table: LookUp:CoordSys", 2012, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const std::string path = (folder / row.file).string();
        // A placeholder backup is written each time, so each case can show whether the refusal
        // left it in place.
        const std::string backup = db::backup_name(path);
        std::ofstream(backup) << "previous backup";
        const std::string before = contents(path);
        db::Session session;
        FakeHost host;
        FakeShell shell;
        db::open_database_file(session, host, shell, db::OpenMode::survey, path);
        EXPECT_EQ(session.open_status, row.code);
        ASSERT_FALSE(host.messages.empty());
        EXPECT_THAT(host.messages.front(), HasSubstr(row.message));
        EXPECT_FALSE(session.database_open);
        // The menu state never becomes 1 on a refusal.
        EXPECT_THAT(shell.menu_states, testing::Not(Contains(1)));
        // The CoordSys case is refused after its backup and compaction, with code 2012 instead of
        // -14, so its file and backup are not compared.
        if (row.untouched) {
            EXPECT_EQ(contents(path), before) << "a refused file is neither compacted nor changed";
            EXPECT_EQ(contents(backup), "previous backup") << "a refused file leaves the previous backup";
        }
    }
}

TEST(OpenDatabase, OlderFilesGainTheMissingTablesAndFields)
{
    SurveyFixture fixture;
    auto& database = fixture.database();
    // Dropping three tables and two columns imitates an older file.
    for (const char* table : {"Version", "QueryDefinitions", "Polygons"})
        database.execute(std::string("DROP TABLE ") + table);
    database.execute("ALTER TABLE [D:Readings] DROP COLUMN IsLevelled");
    database.execute("ALTER TABLE [D:Readings] DROP COLUMN MeterHeight");
    const std::string path = survey_file(fixture, "older.mdb");
    db::Session session;
    FakeHost host;
    FakeShell shell;
    db::open_database_file(session, host, shell, db::OpenMode::survey, path);
    ASSERT_EQ(session.open_status, 0);
    EXPECT_THAT(host.statuses, Contains("Adding the Version Table"));
    EXPECT_THAT(host.statuses, Contains("Adding the Query definitions Table"));
    EXPECT_THAT(host.statuses, Contains("Adding the polygon definitions Table"));
    auto& opened = *session.database;
    EXPECT_EQ(db::read_database_version(opened), session.program_version);
    EXPECT_TRUE(opened.has_table("QueryDefinitions"));
    EXPECT_TRUE(opened.has_table("Polygons"));
    // Every reading gets IsLevelled = Yes and MeterHeight = 0 in the added columns.
    EXPECT_EQ(count(opened, "SELECT Count(*) FROM [D:Readings] WHERE IsLevelled = Yes AND MeterHeight = 0"),
              SurveyFixture::readings);
}

// A Version table without its row (left by a run that never finished its upgrade) is taken
// as the oldest version: the upgrade runs and writes the version.
TEST(OpenDatabase, AnEmptyVersionTableIsUpgradedAndGetsItsRow)
{
    SurveyFixture fixture;
    fixture.database().execute("DELETE * FROM Version");
    const std::string path = survey_file(fixture, "survey.mdb");
    db::Session session;
    FakeHost host;
    FakeShell shell;
    db::open_database_file(session, host, shell, db::OpenMode::survey, path);
    // The host messages are printed when the status check fails.
    EXPECT_EQ(session.open_status, 0) << testing::PrintToString(host.messages);
    EXPECT_THAT(host.statuses, Contains("Finished upgrading the database"));
    EXPECT_EQ(db::read_database_version(*session.database), session.program_version);
    // The upgrade leaves exactly one version row.
    EXPECT_EQ(count(*session.database, "SELECT Count(*) FROM Version"), 1);
}

// Fails one file step as a full disk would.
class FailingFiles : public db::FileOperations
{
public:
    // Each override throws only when its step name matches `step_`; otherwise it calls the base
    // step, so exactly one step fails per case.
    explicit FailingFiles(std::string step) : step_(std::move(step)) { }
    void back_up(db::DatabaseMaintenance& database, const std::string& to, bool compacted) override
    {
        fail_at("back up");
        db::FileOperations::back_up(database, to, compacted);
    }
    void sync(db::TempFile& file) override
    {
        fail_at("sync");
        db::FileOperations::sync(file);
    }
    void check(const std::string& path) override
    {
        fail_at("check");
        db::FileOperations::check(path);
    }
    void replace(const std::string& from, const std::string& to) override
    {
        fail_at("replace backup");
        db::FileOperations::replace(from, to);
    }
    void compact(db::DatabaseMaintenance& database, const std::string& compacted_copy) override
    {
        fail_at("compact");
        db::FileOperations::compact(database, compacted_copy);
    }

private:
    void fail_at(const std::string& step)
    {
        // The thrown description is the text the cases expect to find inside the host message.
        if (step == step_)
            throw db::Error("No space left on device");
    }
    std::string step_;
};

// A backup or compaction that cannot be made (a full disk) opens the file as it is with a
// warning; a copy that fails its check refuses the open. Either way the file and the previous
// backup are never lost.
TEST(OpenDatabase, FailingFileStepsLeaveTheFileAndThePreviousBackupUntouched)
{
    // Each case has the step to fail, the resulting open_status, a part of the single message, and
    // whether the new backup is complete.
    const struct
    {
        const char* step;
        int open_status;
        const char* message;
        bool backup_written;
    } cases[] = {
        {"back up", 0, "could not be backed up: No space left on device\nIt is opened as it is", false},
        {"sync", 0, "could not be backed up: No space left on device\nIt is opened as it is", false},
        {"replace backup", 0, "could not be backed up: No space left on device\nIt is opened; the previous backup",
         false},
        {"check", -14, "so it has not been opened; the file and its previous backup are unchanged", false},
        {"compact", 0, "could not be compacted: No space left on device\nIt is opened as it is", true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.step);
        SurveyFixture fixture;
        const std::string path = survey_file(fixture, "survey.mdb");
        {
            // Free pages, so that the open compacts the file.
            auto database = db::Database::open(path);
            for (const char* sql :
                 {"CREATE TABLE Scratch (Data BLOB)",
                  "INSERT INTO Scratch SELECT zeroblob(40000) FROM (SELECT 1 UNION SELECT 2)", "DELETE FROM Scratch"})
                database->execute_native(sql);
        }
        const std::string backup = fixture.folder().file("survey.bak");
        std::ofstream(backup) << "previous backup";
        const std::string before = contents(path);
        db::Session session;
        FakeHost host;
        FakeShell shell;
        FailingFiles files(row.step);
        // The `files` argument replaces the default file operations for this open.
        db::open_database_file(session, host, shell, db::OpenMode::survey, path, files);
        EXPECT_EQ(session.open_status, row.open_status);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_THAT(host.messages[0], HasSubstr(row.message));
        // The database is open exactly when the status is 0.
        EXPECT_EQ(session.database_open, row.open_status == 0);
        if (row.backup_written) {
            EXPECT_EQ(count_in(backup, "SELECT Count(*) FROM [D:Readings]"), SurveyFixture::readings);
        } else {
            EXPECT_EQ(contents(backup), "previous backup") << "the old backup stays until a new one is complete";
        }
        db::close_gravity_database(session);
        // A refused file must be unchanged byte for byte. An opened one may have been written, so
        // it is only checked for its readings below.
        if (row.open_status != 0) {
            EXPECT_EQ(contents(path), before);
        }
        // In every case the file still opens with all of its readings.
        EXPECT_EQ(count_in(path, "SELECT Count(*) FROM [D:Readings]"), SurveyFixture::readings);
        // No temporary file bearing that marker may be left in the folder.
        for (const auto& entry : fs::directory_iterator(fixture.folder().path()))
            EXPECT_THAT(entry.path().string(), testing::Not(HasSubstr(".quoravel-tmp-")));
    }
}

TEST(OpenDatabase, NewDatabaseIsCreatedAndOpened)
{
    testing_support::TempDir folder;
    db::Session session;
    FakeHost host;
    FakeShell shell;
    EXPECT_EQ(db::create_new_database(session, host, shell, folder.file("new.mdb")), 0);
    EXPECT_TRUE(session.database_open);
    // A new database has no readings and an empty countries list.
    EXPECT_EQ(session.tables[db::KeptTable::readings].record_count(), 0);
    EXPECT_EQ(session.names.countries.count, 0);
    db::Session other;
    FakeHost other_host;
    // A second create with the same name returns -1 and reports that the file already exists.
    EXPECT_EQ(db::create_new_database(other, other_host, shell, folder.file("new.mdb")), -1);
    EXPECT_THAT(other_host.messages.front(), HasSubstr("already exists"));
}

} // namespace
