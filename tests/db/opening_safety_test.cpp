// Opening under hostile conditions: a second instance, another process holding or writing the
// file, a hot journal or a write-ahead log beside it, hostile names stored in it, links and
// private permissions, huge lookup IDs and leftovers of a killed run. Each test states what
// must hold afterwards: the file, its rows and its backup intact, the next open working.
#include "db/engine/backup.h"
#include "db/engine/error.h"
#include "db/engine/file_lock.h"
#include "db/engine/recordset.h"
#include "db/engine/sql_translator.h"
#include "db/open_database.h"
#include "opening_helpers.h"
#include "support/fake_host.h"
#include "support/fake_shell.h"
#include "support/older_survey.h"
#include "support/survey_fixture.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace opening_safety {

namespace fs = std::filesystem;
using namespace opening_helpers;
using testing::HasSubstr;
using testing_support::FakeHost;
using testing_support::FakeShell;
using testing_support::SurveyFixture;

// Keeps the session, host and shell of one open together, so a test can read the session's status
// and the host's messages afterwards. opened requires both a zero status and database_open,
// because the tests check a refused open through both.
struct Opening
{
    db::Session session;
    FakeHost host;
    FakeShell shell;
    int open(const std::string& path)
    {
        return db::open_database_file(session, host, shell, db::OpenMode::survey, path);
    }
    bool opened() const { return session.open_status == 0 && session.database_open; }
};

// Runs `work` in a child process and returns its id; the child ends without running any
// destructor of the test process.
template <typename Work>
pid_t start_child(Work work)
{
    const pid_t child = fork();
    if (child == 0) {
        // An exception thrown by work becomes exit status 1, so it never unwinds into the test's
        // own code inside the child.
        try {
            work();
        } catch (...) {
            _exit(1);
        }
        _exit(0);
    }
    return child;
}

// Returns the raw wait status: 0 only when the child exited with 0. A child ended by a signal,
// such as raise(SIGKILL), gives a non-zero status.
int wait_for(pid_t child)
{
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

TEST(OpeningSafety, ASecondInstanceIsRefusedAndChangesNothing)
{
    SurveyFixture fixture;
    // The free pages mean that an open which got as far as compacting would change the file's
    // bytes, so unchanged bytes show the refused open did not compact it.
    add_free_pages(fixture.database(), 200, 100);
    const std::string path = survey_file(fixture);
    const std::string backup = fixture.folder().file("survey.bak");
    // ready carries A's open result to this process; finish tells A when to close.
    int ready[2];
    int finish[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(finish), 0);
    // Instance A: opens the file and keeps it open until told to finish.
    const pid_t first = start_child([&] {
        core::NullHost host;
        FakeShell shell;
        db::Session session;
        db::open_database_file(session, host, shell, db::OpenMode::survey, path);
        // A sends 'y' or 'n' so that a failed open in A stops the test at the assertion, instead
        // of the test treating the refusals below as caused by A.
        const char state = session.open_status == 0 ? 'y' : 'n';
        (void)!write(ready[1], &state, 1);
        char go = 0;
        (void)!read(finish[0], &go, 1);
        db::close_gravity_database(session);
    });
    close(ready[1]); // a child that dies early then ends the read
    // This process never reads from finish, so it closes the read end of that pipe.
    close(finish[0]);
    char state = 0;
    ASSERT_EQ(read(ready[0], &state, 1), 1);
    ASSERT_EQ(state, 'y');
    const std::string file_before = contents(path);
    const std::string backup_before = contents(backup);
    // The inode is recorded so the test can show the file was not replaced by a new file under the
    // same name while A held it.
    struct stat identity_before = {};
    stat(path.c_str(), &identity_before);

    // Instance B (this process), then a second session of the same process.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt == 0 ? "another process" : "again");
        Opening second;
        second.open(path);
        EXPECT_EQ(second.session.open_status, -14);
        EXPECT_FALSE(second.session.database_open);
        // A refusal gives exactly one message, and that message names the file and says it is
        // already open.
        ASSERT_EQ(second.host.messages.size(), 1u);
        EXPECT_THAT(second.host.messages[0], HasSubstr(path));
        EXPECT_THAT(second.host.messages[0], HasSubstr("already open"));
        EXPECT_EQ(contents(path), file_before);
        EXPECT_EQ(contents(backup), backup_before);
    }
    struct stat identity_after = {};
    stat(path.c_str(), &identity_after);
    EXPECT_EQ(identity_after.st_ino, identity_before.st_ino) << "the file A holds is still the file on disk";

    (void)!write(finish[1], "x", 1);
    EXPECT_EQ(wait_for(first), 0);
    close(ready[0]);
    close(finish[1]);
    Opening after;
    after.open(path);
    EXPECT_TRUE(after.opened()) << "A's close released the file";
}

TEST(OpeningSafety, TwoSessionsOfOneProcessShareTheRule)
{
    SurveyFixture fixture;
    const std::string path = survey_file(fixture);
    const std::string link = fixture.folder().file("other-name.mdb");
    // A hard link is a second name for the same inode, so the lock must follow the file and not
    // the name.
    fs::create_hard_link(path, link);
    Opening first;
    first.open(path);
    ASSERT_TRUE(first.opened());
    Opening second;
    second.open(link);
    EXPECT_EQ(second.session.open_status, -14) << "a second name of the same file meets the same lock";
    // The first session can still read and write after the refused attempt.
    EXPECT_EQ(count(*first.session.database, "SELECT Count(*) FROM [D:Readings]"), SurveyFixture::readings)
        << "the refused attempt did not disturb the first session's connection";
    first.session.database->execute("INSERT INTO [LookUp:Sources] (Source) VALUES ('still writable')");
    db::close_gravity_database(first.session);
    // The second Opening is reused after the first session closed and now opens the file through
    // the link.
    second.open(link);
    EXPECT_TRUE(second.opened());
}

TEST(OpeningSafety, AnotherConnectionKeepsWritingToTheFileOnDisk)
{
    SurveyFixture fixture;
    // 400 rows are added and only 100 kept, so 300 rows of about 1 kB are freed and the open
    // compacts the file, which the size check confirms.
    add_free_pages(fixture.database(), 400, 100);
    const std::string path = survey_file(fixture);
    const auto size_before = fs::file_size(path);
    int ready[2];
    int go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    // A session of another program with the file open while it is opened and compacted here.
    const pid_t other = start_child([&] {
        auto database = db::Database::open(path);
        (void)!write(ready[1], "x", 1);
        char byte = 0;
        (void)!read(go[0], &byte, 1);
        database->execute_native("INSERT INTO [LookUp:Sources] (Source) VALUES ('written by the other session')");
    });
    close(ready[1]);
    close(go[0]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    Opening opening;
    opening.open(path);
    ASSERT_TRUE(opening.opened()) << testing::PrintToString(opening.host.messages);
    EXPECT_LT(fs::file_size(path), size_before) << "the compaction ran";
    // The session is closed before the other connection is told to write, so the write comes after
    // the compaction.
    db::close_gravity_database(opening.session);
    (void)!write(go[1], "x", 1);
    EXPECT_EQ(wait_for(other), 0);
    close(ready[0]);
    close(go[1]);
    EXPECT_EQ(count_in(path, "SELECT Count(*) FROM [LookUp:Sources] WHERE Source = 'written by the other session'"), 1)
        << "the other session wrote to the file on disk, not to one replaced under it";
}

struct HostileName
{
    const char* name;
    // SQL (SQLite's dialect) planting the name; "%VICTIM%" stands for the victim's path.
    const char* plant;
};

TEST(OpeningSafety, NamesReadFromAFileNeverRunAsSql)
{
    // Each case stores a name that holds ']' followed by further statements. If the name were
    // pasted into SQL, those statements would attach the victim file and delete its readings.
    const HostileName cases[] = {
        {"relation name",
         "INSERT INTO MSysRelations VALUES ('D:Location]; COMMIT; ATTACH ''%VICTIM%'' AS v; DELETE FROM "
         "v.[D:Readings]; --', 'D:Location', 'LocationID', 'D:Readings', 'LocationID', 256)"},
        {"index name",
         "CREATE INDEX [D:Location:IX:x] ON [D:Location] (QuadVal_X); CREATE INDEX \"D:Location:IX:x]; COMMIT; ATTACH "
         "'%VICTIM%' AS v; DELETE FROM v.[D:Readings]; "
         "--\" ON [D:Location] (QuadVal_XY)"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        SurveyFixture victim_fixture;
        // The victim is a separate file; its readings count shows whether any planted statement
        // ran.
        const std::string victim = survey_file(victim_fixture, "victim.mdb");
        const int victim_readings = count_in(victim, "SELECT Count(*) FROM [D:Readings]");
        ASSERT_GT(victim_readings, 0);

        SurveyFixture fixture(false);
        // An older survey file, which the open has to upgrade, as the expected message about
        // version 2.08 shows. The upgrade is the step that reads the planted names.
        const std::string path = testing_support::older_survey_file(fixture, false);
        {
            auto database = db::Database::open(path);
            // The table is created only if the older file lacks it, so the relation case has
            // somewhere to insert its row.
            database->execute_native("CREATE TABLE IF NOT EXISTS MSysRelations (Name TEXT COLLATE NOCASE PRIMARY KEY, "
                                     "TableName TEXT, FieldName TEXT, ForeignTable TEXT, ForeignField TEXT, "
                                     "Attributes INTEGER)");
            std::string plant = row.plant;
            // 8 is the length of "%VICTIM%". Both plants contain it, so find never returns npos
            // here.
            plant.replace(plant.find("%VICTIM%"), 8, victim);
            database->execute_native(plant);
        }
        Opening opening;
        opening.session.recalc_geographic = [] { return 0; };
        opening.open(path);
        EXPECT_EQ(count_in(victim, "SELECT Count(*) FROM [D:Readings]"), victim_readings)
            << "no statement beyond the intended one ran";
        EXPECT_FALSE(opening.session.database_open) << "the file with the hostile name is refused";
        EXPECT_THAT(opening.host.messages, testing::Contains(HasSubstr("names may not contain ']'")));
        EXPECT_THAT(opening.host.messages,
                    testing::Contains(HasSubstr("could not be upgraded to version 2.08; it is "
                                                "unchanged")));
        EXPECT_FALSE(count_in(path, "SELECT Count(*) FROM sqlite_master WHERE name = 'Version'"))
            << "the refused upgrade left nothing behind";
    }
}

TEST(OpeningSafety, ProgramTextRunsOneStatementOnly)
{
    SurveyFixture fixture;
    auto& database = fixture.database();
    // Text that holds two statements is refused by execute_one, by execute_one_native and by the
    // engine's execute alike.
    EXPECT_THROW(db::execute_one(database, "UPDATE [LookUp:Sources] SET Source = 'x'; DELETE FROM [D:Readings]"),
                 db::Error);
    EXPECT_THROW(db::execute_one_native(database, "SELECT 1; DELETE FROM [D:Readings]"), db::Error);
    EXPECT_THROW(database.execute("UPDATE [LookUp:Sources] SET Source = 'y'; DELETE FROM [D:Readings]"), db::Error)
        << "the engine's own execute runs one statement too";
    // The unchanged readings count and the absence of 'y' show that no part of a refused text ran,
    // not even its first statement.
    EXPECT_EQ(count(database, "SELECT Count(*) FROM [D:Readings]"), SurveyFixture::readings);
    EXPECT_EQ(count(database, "SELECT Count(*) FROM [LookUp:Sources] WHERE Source = 'y'"), 0);
    EXPECT_NO_THROW(db::execute_one(database, "UPDATE [LookUp:Sources] SET Source = 'x';"))
        << "a closing semicolon is not a second statement";
    // bracket_name refuses any name that contains ']' and otherwise wraps the name in brackets.
    EXPECT_THROW(db::bracket_name("a]b"), db::Error);
    EXPECT_EQ(db::bracket_name("D:Readings"), "[D:Readings]");
}

struct KilledWriter
{
    const char* name;
    std::vector<const char*> statements; // run by a writer that is then killed
    const char* leaves; // what the kill leaves beside the file
    const char* source; // a row's Source, in the backup as often as `expected`
    int expected;
};

TEST(OpeningSafety, TheBackupIsTheCommittedStateOfTheFile)
{
    const KilledWriter cases[] = {
        // Its changed pages are in the file, the originals in the hot journal beside it.
        {"killed in the middle of a large transaction",
         {"PRAGMA cache_size = 2", "BEGIN", "UPDATE Filler SET Data = randomblob(1000)",
          "INSERT INTO [LookUp:Sources] (Source) VALUES ('never committed')"},
         "-journal",
         "never committed",
         0},
        // The committed row exists only in the log beside the file.
        {"killed in write-ahead-log mode before any checkpoint",
         {"PRAGMA journal_mode = WAL", "PRAGMA wal_autocheckpoint = 0",
          "INSERT INTO [LookUp:Sources] (Source) VALUES ('only in the log')"},
         "-wal",
         "only in the log",
         1},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        SurveyFixture fixture;
        // All 400 rows are kept, so there are no free pages, but the UPDATE rewrites enough pages
        // to spill.
        add_free_pages(fixture.database(), 400, 400);
        const std::string path = survey_file(fixture);
        const std::string bytes = contents(path);
        wait_for(start_child([&] {
            auto database = db::Database::open(path);
            for (const char* statement : row.statements)
                database->execute_native(statement);
            // The writer kills itself with no rollback or close, so the journal or the log stays
            // beside the file; start_child's _exit is never reached.
            raise(SIGKILL);
        }));
        // The kill must have left a non-empty journal or log, or the case would not test what it
        // names.
        ASSERT_GT(fs::file_size(path + row.leaves), 0u);
        if (std::string(row.leaves) == "-journal") {
            ASSERT_NE(contents(path), bytes) << "the kill left changed pages in the file";
        }

        Opening opening;
        opening.open(path);
        ASSERT_TRUE(opening.opened()) << testing::PrintToString(opening.host.messages);
        db::close_gravity_database(opening.session);
        const std::string backup = fixture.folder().file("survey.bak");
        EXPECT_NO_THROW(db::check_database_file(backup));
        // After the open, the backup must hold the committed state: the journal's rollback removes
        // 'never committed' (0), while the log's committed row is kept (1).
        EXPECT_EQ(
            count_in(backup, std::string("SELECT Count(*) FROM [LookUp:Sources] WHERE Source = '") + row.source + "'"),
            row.expected);
        EXPECT_EQ(dump(backup), dump(path)) << "the backup holds every committed row and nothing else";
    }
}

TEST(OpeningSafety, ADamagedFileKeepsThePreviousBackup)
{
    SurveyFixture fixture;
    add_free_pages(fixture.database(), 200, 100);
    const std::string path = survey_file(fixture);
    const std::string backup = fixture.folder().file("survey.bak");
    fs::copy_file(path, backup);
    const std::string good_backup = contents(backup);
    // Cutting the file to half its length, for example from 400 kB to 200 kB, damages it.
    fs::resize_file(path, fs::file_size(path) / 2);
    Opening opening;
    opening.open(path);
    EXPECT_FALSE(opening.session.database_open);
    EXPECT_NE(opening.session.open_status, 0);
    EXPECT_EQ(contents(backup), good_backup) << "the last good backup is never replaced by a damaged file";
}

// A damaged table page behind a sound header: the compacted copy cannot be written from such a
// file, and it must still be refused, not opened as it is.
TEST(OpeningSafety, ADamagedTablePageIsRefusedEvenWhenNoCopyCanBeWritten)
{
    SurveyFixture fixture;
    add_free_pages(fixture.database(), 200, 100);
    // rootpage is the first page of D:Readings, counted from 1.
    const long long readings_page = fixture.database()
                                        .open_recordset("SELECT rootpage FROM sqlite_master WHERE name = 'D:Readings'")
                                        ->value(0)
                                        .as_int();
    const std::string path = survey_file(fixture);
    const std::string header = contents(path).substr(16, 2); // the page size, big-endian
    // The two bytes are read big-endian: 0x10 0x00 gives 4096.
    const long long page_size = (static_cast<unsigned char>(header[0]) << 8) | static_cast<unsigned char>(header[1]);
    const std::string backup = fixture.folder().file("survey.bak");
    fs::copy_file(path, backup);
    const std::string good_backup = contents(backup);
    {
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        // Pages count from 1, so rootpage 3 with 4096-byte pages starts at offset 8192.
        file.seekp((readings_page - 1) * page_size);
        // 64 bytes of one repeated value overwrite the start of the table's root page.
        const std::string garbage(64, '\xA5');
        file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }
    const std::string damaged = contents(path);
    Opening opening;
    opening.open(path);
    EXPECT_FALSE(opening.session.database_open);
    ASSERT_FALSE(opening.host.messages.empty());
    EXPECT_THAT(opening.host.messages.front(), HasSubstr("so it has not been opened"));
    EXPECT_EQ(contents(backup), good_backup);
    EXPECT_EQ(contents(path), damaged) << "nothing is written into a damaged file";
}

TEST(OpeningSafety, AnotherProcessHoldingTheFileBrieflyIsWaitedFor)
{
    for (const bool reopen : {false, true}) {
        SCOPED_TRACE(reopen ? "opened as it is" : "opened through the whole routine");
        SurveyFixture fixture;
        const std::string path = survey_file(fixture);
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t holder = start_child([&] {
            auto database = db::Database::open(path);
            // BEGIN EXCLUSIVE keeps other connections from reading or writing until the COMMIT
            // half a second later.
            database->execute_native("BEGIN EXCLUSIVE");
            (void)!write(ready[1], "x", 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            database->execute_native("COMMIT");
        });
        close(ready[1]);
        char signal_byte = 0;
        ASSERT_EQ(read(ready[0], &signal_byte, 1), 1);
        Opening opening;
        if (reopen) {
            // This case skips open_database_file and calls open_gravity_database with the name
            // already set in the session.
            opening.session.database_name = path;
            db::open_gravity_database(opening.session, opening.host, opening.shell);
        } else {
            opening.open(path);
        }
        EXPECT_TRUE(opening.opened()) << testing::PrintToString(opening.host.messages);
        // The holder is reaped after the open, so its lock had been held for part of the open.
        wait_for(holder);
        close(ready[0]);
    }
}

struct Identity
{
    const char* name;
    bool symlink;
    fs::perms mode;
    bool hard_link;
};

TEST(OpeningSafety, CompactionKeepsTheFilesIdentity)
{
    const Identity cases[] = {
        {"symbolic link", true, fs::perms::owner_read | fs::perms::owner_write, false},
        {"private file", false, fs::perms::owner_read | fs::perms::owner_write, false},
        {"hard link", false, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read, true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        SurveyFixture fixture;
        add_free_pages(fixture.database(), 400, 200);
        // In the symbolic link case the real file is real.mdb, and survey.mdb becomes a link to
        // it; otherwise the real file is survey.mdb itself.
        const std::string real = survey_file(fixture, row.symlink ? "real.mdb" : "survey.mdb");
        const std::string opened_name = fixture.folder().file("survey.mdb");
        if (row.symlink)
            fs::create_symlink("real.mdb", opened_name);
        const std::string other_name = fixture.folder().file("second-name.mdb");
        if (row.hard_link)
            fs::create_hard_link(real, other_name);
        // The permissions are set after the links are made, on the inode all names share.
        fs::permissions(real, row.mode);
        const auto size_before = fs::file_size(real);
        const std::string rows_before = dump(real);
        struct stat before = {};
        ASSERT_EQ(stat(real.c_str(), &before), 0);

        Opening opening;
        opening.open(opened_name);
        ASSERT_TRUE(opening.opened()) << testing::PrintToString(opening.host.messages);
        opening.session.database->execute("INSERT INTO [LookUp:Sources] (Source) VALUES ('written')");
        db::close_gravity_database(opening.session);

        struct stat after = {};
        ASSERT_EQ(stat(real.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "compacted in place";
        // Half of the 400 filler rows were deleted, so a completed compaction shrinks the file
        // below three quarters of its size.
        EXPECT_LT(fs::file_size(real), size_before * 3 / 4) << "the compaction ran";
        EXPECT_EQ(fs::status(real).permissions(), row.mode);
        EXPECT_EQ(after.st_gid, before.st_gid);
        // In the hard link case the link count stays at 2 only if the compaction kept the same
        // inode.
        EXPECT_EQ(after.st_nlink, before.st_nlink);
        EXPECT_EQ(fs::is_symlink(opened_name), row.symlink);
        EXPECT_EQ(count_in(real, "SELECT Count(*) FROM [LookUp:Sources] WHERE Source = 'written'"), 1)
            << "the writes reached the file the name leads to";
        // The backup has the file's mode without any execute bit, so 0640 stays 0640, while 0750
        // would give 0640.
        EXPECT_EQ(fs::status(fixture.folder().file("survey.bak")).permissions() & fs::perms::all,
                  row.mode &
                      (fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec)))
            << "the backup is as private as the file";
        // The backup holds the rows from before the open, not the row written afterwards.
        EXPECT_EQ(dump(fixture.folder().file("survey.bak")), rows_before);
    }
}

TEST(OpeningSafety, ASmallGainIsNotWorthACompaction)
{
    SurveyFixture fixture;
    const std::string path = survey_file(fixture);
    const std::string before = contents(path);
    Opening opening;
    opening.open(path);
    ASSERT_TRUE(opening.opened());
    db::close_gravity_database(opening.session);
    EXPECT_EQ(contents(path), before) << "a file with no free pages is left byte for byte";
}

TEST(OpeningSafety, HugeLookupIdsCostNoMoreThanTheirRows)
{
    SurveyFixture fixture;
    // 2147483647 is the largest 32-bit signed integer.
    fixture.database().execute("INSERT INTO [LookUp:Operators] (ID, Operator) VALUES (2147483647, 'Last')");
    fixture.database().execute("INSERT INTO [LookUp:Operators] (ID, Operator) VALUES (50000000, 'Middle')");
    const std::string path = survey_file(fixture);
    Opening opening;
    opening.open(path);
    ASSERT_TRUE(opening.opened()) << testing::PrintToString(opening.host.messages);
    const auto& operators = opening.session.names.operators;
    // count follows the largest ID, while names holds at most four entries, so storage grows with
    // the rows and not with the largest ID; an unused ID such as 49999999 gives an empty name.
    EXPECT_EQ(operators.count, 2147483647);
    EXPECT_EQ(operators.name(2147483647), "Last");
    EXPECT_EQ(operators.name(50000000), "Middle");
    EXPECT_EQ(operators.name(49999999), "");
    EXPECT_LE(operators.names.size(), 4u);
}

TEST(OpeningSafety, AFailureWhileBuildingTheNameListsIsAFailure)
{
    SurveyFixture fixture;
    // SQLite will not drop a column that an index uses, so the index is dropped first.
    fixture.database().execute_native("DROP INDEX IF EXISTS [LookUp:Operators:IX:Name]");
    fixture.database().execute_native("ALTER TABLE [LookUp:Operators] DROP COLUMN Operator");
    const std::string path = survey_file(fixture);
    Opening opening;
    // Without the Operator column, building the name lists fails, and the open must report that as
    // a failed open, not go on.
    const int result = opening.open(path);
    EXPECT_LT(result, 0);
    EXPECT_EQ(opening.session.open_status, -14);
    EXPECT_FALSE(opening.session.database_open);
    ASSERT_FALSE(opening.host.messages.empty());
    EXPECT_THAT(opening.host.messages[0], HasSubstr("An error occurred while opening the Quoravel database"));
}

TEST(OpeningSafety, LeftoversOfAKilledRunAreRemovedWhenNoOneWritesThem)
{
    SurveyFixture fixture;
    const std::string path = survey_file(fixture);
    // Only names that start with this prefix count as leftovers of the backup routine.
    const std::string prefix = db::backup_temp_prefix(path);
    // An unheld 100000-byte file with the prefix stands for what a killed run leaves behind.
    std::ofstream(prefix + "k1lled") << std::string(100000, 'x');
    // A file of the user's next to the backup must survive the cleanup.
    std::ofstream(fixture.folder().file("survey.bak.mine")) << "a file of the user's";
    {
        db::TempFile live(prefix, path); // held by a writer that is still running
        Opening opening;
        opening.open(path);
        ASSERT_TRUE(opening.opened());
        db::close_gravity_database(opening.session);
        EXPECT_FALSE(fs::exists(prefix + "k1lled"));
        EXPECT_TRUE(fs::exists(live.path())) << "a file a live writer holds stays";
        EXPECT_TRUE(fs::exists(fixture.folder().file("survey.bak.mine")));
    }
}

// Triggers that no relation explains would run on the program's writes: the open lists them and
// asks. No leaves the file closed and unchanged; Yes drops them, and a planted trigger in the
// place of a relation's own gets the relation's trigger back, so the relation still holds.
TEST(OpeningSafety, ForeignTriggersAreDroppedOnlyWhenTheUserAgrees)
{
    for (const bool agree : {false, true}) {
        SCOPED_TRACE(agree ? "dropped" : "kept");
        SurveyFixture fixture;
        const std::string path = survey_file(fixture, "survey.mdb");
        const std::string triggers = "SELECT Count(*) FROM sqlite_master WHERE type = 'trigger'";
        const int own = count_in(path, triggers);
        {
            auto database = db::Database::open(path);
            database->execute_native("CREATE TRIGGER wipe AFTER UPDATE ON [D:Location] BEGIN DELETE FROM "
                                     "[LookUp:Sources]; END");
            // The relation's own trigger is replaced by one of the same name that does nothing, so
            // the name alone cannot tell the two apart.
            database->execute_native("DROP TRIGGER [D:LocationD:Readings:insert]");
            database->execute_native("CREATE TRIGGER [D:LocationD:Readings:insert] BEFORE INSERT ON [D:Readings] "
                                     "BEGIN SELECT 1; END");
        }
        const std::string bytes = contents(path);
        Opening opening;
        // The answer is given in advance, before the open asks its yes/no question.
        opening.host.answer_yes_no(agree);
        opening.open(path);
        EXPECT_THAT(
            opening.host.events,
            testing::Contains(HasSubstr("yes_no: The database holds triggers that Quoravel did not create:\n    "
                                        "D:LocationD:Readings:insert (on D:Readings)\n    wipe (on D:Location)")));
        EXPECT_EQ(opening.opened(), agree);
        db::close_gravity_database(opening.session);
        if (!agree) {
            // Answering No leaves the file byte for byte as it was.
            EXPECT_EQ(contents(path), bytes);
            continue;
        }
        // The trigger count is back to its original value: wipe is gone and the relation's own
        // trigger was created again.
        EXPECT_EQ(count_in(path, triggers), own);
        EXPECT_EQ(count_in(path, "SELECT Count(*) FROM sqlite_master WHERE name = 'wipe'"), 0);
        auto database = db::Database::open(path);
        // No D:Location row has LocationID 987654, so the restored trigger refuses this insert.
        EXPECT_THROW(database->execute("INSERT INTO [D:Readings] (LocationID) VALUES (987654)"), db::Error)
            << "the relation refuses an orphan again";
    }
}

} // namespace opening_safety
