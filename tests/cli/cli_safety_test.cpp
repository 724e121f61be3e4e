// quoravel-cli on files it must not harm: commands that read never write (an older file is read
// as it is, or refused when reading needs the newer structure), the exit status of each kind of
// end (locked, partly done), triggers the program did not create, temporary files left by killed
// runs, and IDs that would pass 32 bits.
#include "cli_runner.h"
#include "db/engine/database.h"
#include "db/engine/file_lock.h"
#include "db/engine/query.h"
#include "support/older_survey.h"
#include "support/survey_fixture.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using cli_testing::CliRun;
using cli_testing::CliTest;
using cli_testing::read_file;

// Works like number_of but returns text, and an empty string when the query returns no row.
std::string text_of(const std::string& path, const std::string& sql)
{
    auto database = db::Database::open_for_reading(path);
    db::Query query(*database, sql);
    const std::string value = query.next() ? query.value(0).as_text() : "";
    while (query.next()) { }
    return value;
}

class CliSafetyTest : public CliTest
{
protected:
    // A survey with the five stations of STN1.XYZ, as a file of this program's structure whose
    // version row still says 2.05.
    std::string survey_saying_2_05(const std::string& name)
    {
        // The import runs on a fresh file, and then the version row is set back with native SQL.
        const std::string path = set_up_survey(name);
        EXPECT_EQ(cli(import_xyz(path)).exit, 0);
        db::Database::open(path)->execute_native("UPDATE Version SET QuoravelVersion = '2.05'");
        // Removes any backup the writes so far left behind, so a backup found later can only come
        // from the commands under test.
        fs::remove(db_backup(path));
        return path;
    }
    // A file of the older structure (no Version or projection-definition table).
    std::string older_structure(const std::string& name)
    {
        testing_support::SurveyFixture fixture(false);
        const std::string path = dir.file(name);
        fs::copy_file(testing_support::older_survey_file(fixture, false), path);
        return path;
    }
    // survey.mdb becomes survey.bak in the same folder.
    static std::string db_backup(const std::string& path) { return fs::path(path).replace_extension(".bak").string(); }
};

TEST_F(CliSafetyTest, CommandsThatReadNeverWriteTheFile)
{
    const std::string current = survey_saying_2_05("current.mdb");
    const std::string older = older_structure("older.mdb");
    // Six commands, each expected only to read the file it is given.
    const auto reading_commands = [&](const std::string& db) {
        return std::vector<std::vector<std::string>> {
            {"info", db},
            {"query", db, "--table", "readings", "--count"},
            {"output", db, "--table", "readings", "--variables", "Longitude", "-o", dir.file("out.csv"), "--overwrite"},
            {"lookup", "list", db, "operator"},
            {"coordsys", "list", db},
            {"meter", "list", db},
        };
    };
    const struct
    {
        std::string file;
        int exit;
        const char* in_err;
    } files[] = {
        {current, 0, ""}, // read as it is
        {older, 1, "This file needs an upgrade: open it once for writing"},
    };
    for (const auto& file : files) {
        // The bytes are taken once for each file and compared after every command.
        const std::string bytes = read_file(file.file);
        for (const auto& arguments : reading_commands(file.file)) {
            SCOPED_TRACE(arguments[0] + " " + file.file);
            const CliRun run = cli(arguments);
            EXPECT_EQ(run.exit, file.exit) << run.err;
            // An empty in_err is found at position 0 of any text, so for the current file only the
            // exit status, the bytes and the backup are checked.
            EXPECT_NE(run.err.find(file.in_err), std::string::npos) << run.err;
            EXPECT_TRUE(read_file(file.file) == bytes) << "the file was changed";
            EXPECT_FALSE(fs::exists(db_backup(file.file))) << "a reading command wrote a backup";
        }
    }
    // The version row still holds the value set by hand, so no reading command upgraded it.
    EXPECT_EQ(text_of(current, "SELECT QuoravelVersion FROM Version"), "2.05");
    EXPECT_EQ(cli({"query", current, "--table", "readings", "--count"}).out, "5\n");

    // A command that writes upgrades both, after their backups.
    for (const std::string& db : {current, older}) {
        SCOPED_TRACE(db);
        // recalc writes, so it upgrades each file after making its backup; both end at 2.08
        // whichever structure they started with.
        const CliRun run = cli({"recalc", db, "--repeats"});
        EXPECT_EQ(run.exit, 0) << run.err;
        EXPECT_TRUE(fs::exists(db_backup(db)));
        EXPECT_EQ(text_of(db, "SELECT QuoravelVersion FROM Version"), "2.08");
        EXPECT_NE(cli({"info", db}).out.find("Structure version: 2.08"), std::string::npos);
    }
}

TEST_F(CliSafetyTest, EachKindOfEndHasItsExitStatus)
{
    const std::string db = set_up_survey("survey.mdb");
    // A second survey with readings, used below as the source of an output run.
    const std::string other = set_up_survey("other.mdb");
    ASSERT_EQ(cli(import_xyz(other)).exit, 0);
    std::string bad = read_file(cli_testing::stn1);
    // Only the line starting with 201 changes: its station number becomes 9999999999, above
    // 2147483647.
    bad.replace(bad.find("\n201 "), 5, "\n9999999999 ");
    std::ofstream(dir.file("BAD.XYZ")) << bad;

    // BAD.XYZ follows STN1.XYZ in the same run, so the first file is imported before the second
    // one fails.
    const CliRun partly = cli(import_xyz(db, {dir.file("BAD.XYZ")}));
    EXPECT_EQ(partly.exit, 4) << partly.err;
    EXPECT_NE(partly.err.find("was done in part"), std::string::npos) << partly.err;
    EXPECT_EQ(text_of(db, "SELECT Count(*) FROM [D:Readings]"), "5") << "the first file stays imported";

    const CliRun help = cli({"--help"});
    EXPECT_NE(help.out.find("4 partly done"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("3 the database is locked by another program"), std::string::npos) << help.out;

    {
        // This process holds the file lock itself while each command runs in a process of its own.
        db::FileLock window; // another Quoravel window has the file open
        ASSERT_TRUE(window.try_lock(db));
        const std::string bytes = read_file(db);
        // The third command reads the other survey but names the locked database as its output
        // file, so it too must stop with status 3.
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string> {"info", db},
              {"recalc", db},
              {"output", other, "--table", "locations", "--variables", "Longitude", "-o", db, "--overwrite"}}) {
            SCOPED_TRACE(arguments[0]);
            const CliRun run = cli(arguments);
            EXPECT_EQ(run.exit, 3) << run.err;
            EXPECT_NE(run.err.find("already open in another Quoravel window"), std::string::npos) << run.err;
        }
        // No command replaced the locked file, the output run included.
        EXPECT_TRUE(read_file(db) == bytes) << "the open database was replaced";
    }
    {
        auto holder = db::Database::open(db); // another program writing the file
        // An exclusive SQLite transaction is held open in this process; the command is refused
        // with a message of its own, distinct from the one for the window lock.
        holder->execute_native("BEGIN EXCLUSIVE");
        const CliRun run = cli({"info", db});
        EXPECT_EQ(run.exit, 3) << run.err;
        EXPECT_NE(run.err.find("is locked by another program"), std::string::npos) << run.err;
        // Ends the transaction before holder is destroyed.
        holder->execute_native("ROLLBACK");
    }
}

TEST_F(CliSafetyTest, TriggersTheProgramDidNotCreateStopEveryWriteUntilDropped)
{
    const std::string db = set_up_survey("survey.mdb");
    ASSERT_EQ(cli(import_xyz(db)).exit, 0);
    const std::string triggers = "SELECT Count(*) FROM sqlite_master WHERE type = 'trigger'";
    // The triggers the program made itself, counted before the foreign one is added.
    const std::string own_triggers = text_of(db, triggers);
    // The name holds a bracket, a semicolon and a comment marker; the trigger would set every
    // elevation to 0 whenever a reading is updated.
    db::Database::open(db)->execute_native("CREATE TRIGGER \"zero]; --\" AFTER UPDATE ON [D:Readings] BEGIN "
                                           "UPDATE [D:Location] SET Elevation = 0; END");
    const std::string elevations = "SELECT Sum(Elevation) FROM [D:Location]";
    // The elevation sum and the file's bytes are used later to show that the trigger never ran.
    const std::string before = text_of(db, elevations);
    const std::string bytes = read_file(db);

    const CliRun recalc = cli({"recalc", db});
    EXPECT_EQ(recalc.exit, 1) << recalc.err;
    EXPECT_NE(recalc.err.find("quoravel-cli check --drop-foreign-triggers"), std::string::npos) << recalc.err;
    // The trigger is named as it was created, followed by its table.
    EXPECT_NE(recalc.err.find("zero]; -- (on D:Readings)"), std::string::npos) << recalc.err;
    EXPECT_TRUE(read_file(db) == bytes) << "the refused command changed the file";

    const CliRun listed = cli({"check", db});
    EXPECT_EQ(listed.exit, 1);
    // check on its own lists the trigger on standard output and ends with status 1.
    EXPECT_NE(listed.out.find("Trigger not created by Quoravel: zero]; -- (on D:Readings)"), std::string::npos);

    const CliRun dropped = cli({"check", db, "--drop-foreign-triggers"});
    EXPECT_EQ(dropped.exit, 0) << dropped.err;
    EXPECT_NE(dropped.out.find("Dropped 1 triggers"), std::string::npos) << dropped.out;
    EXPECT_EQ(cli({"check", db}).exit, 0);
    EXPECT_EQ(text_of(db, "SELECT Count(*) FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'zero%'"), "0");
    // Only the foreign trigger was dropped; the count of the program's own triggers is as before.
    EXPECT_EQ(text_of(db, triggers), own_triggers) << "the relations' own triggers stay";
    EXPECT_EQ(cli({"recalc", db}).exit, 0);
    // recalc now updates readings with the trigger gone, so the elevation sum is unchanged.
    EXPECT_EQ(text_of(db, elevations), before);
}

TEST_F(CliSafetyTest, TemporaryFilesOfKilledRunsGoAtTheNextOpenOfAnyKind)
{
    const std::string db = set_up_survey("survey.mdb");
    // Names with the temporary suffix beside a backup, an output file and a converted file, none
    // of them held by a live run.
    const std::vector<std::string> leftovers = {"survey.bak.quoravel-tmp-Ab12Cd", "out.csv.quoravel-tmp-Xy34Zw",
                                                "converted.mdb.quoravel-tmp-4242"};
    for (const std::string& name : leftovers)
        std::ofstream(dir.file(name)) << "left by a killed run";
    // A TempFile held for the whole test, as a run that is still writing would hold it; its name
    // shares the survey.bak prefix.
    const db::TempFile live(dir.file("survey.bak.quoravel-tmp-"), db); // a run still writing
    std::ofstream(dir.file("notes.txt")) << "the user's own file";

    // info only reads, yet it still removes the leftovers.
    EXPECT_EQ(cli({"info", db}).exit, 0);
    for (const std::string& name : leftovers)
        EXPECT_FALSE(fs::exists(dir.file(name))) << name;
    EXPECT_TRUE(fs::exists(live.path())) << "a temporary file a live run holds stays";
    EXPECT_TRUE(fs::exists(dir.file("notes.txt")));
}

TEST_F(CliSafetyTest, IdsStopAtTheLastWholeNumberOf32Bits)
{
    const std::string db = set_up_survey("survey.mdb");
    // The largest signed 32-bit number, written straight into the table.
    db::Database::open(db)->execute_native("INSERT INTO [LookUp:Operators] (ID, Operator) VALUES (2147483647, 'Last')");
    // The next ID would be 2147483648, so the add is refused with status 1 and nothing is written.
    const CliRun run = cli({"lookup", "add", db, "operator", "One Too Many"});
    EXPECT_EQ(run.exit, 1) << run.err;
    EXPECT_NE(run.err.find("has used every ID up to 2147483647"), std::string::npos) << run.err;
    EXPECT_EQ(text_of(db, "SELECT Count(*) FROM [LookUp:Operators] WHERE Operator = 'One Too Many'"), "0");
    EXPECT_EQ(text_of(db, "SELECT Max(ID) FROM [LookUp:Operators]"), "2147483647");
}

} // namespace

namespace {

TEST_F(CliSafetyTest, NamesAndInputsAreTakenAsGiven)
{
    const std::string db = set_up_survey("survey.mdb");
    // Each argument after source becomes one name, with its brackets, comma and quote kept.
    const CliRun added = cli({"lookup", "add", db, "source", "[br]", "a,b", "x'; DROP TABLE Version; --"});
    EXPECT_EQ(added.exit, 0) << added.err;
    const CliRun listed = cli({"lookup", "list", db, "source"});
    // Each listed name follows a tab and appears exactly as it was given.
    EXPECT_NE(listed.out.find("\t[br]\n"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("\ta,b\n"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("\tx'; DROP TABLE Version; --\n"), std::string::npos) << listed.out;

    // Status 2 marks a command line that cannot be used: first a missing name, then an unknown
    // option.
    EXPECT_EQ(cli({"lookup", "add", db, "source"}).exit, 2) << "a name is required";
    EXPECT_EQ(cli({"lookup", "add", db, "source", "Name", "--bogus"}).exit, 2);

    // A named pipe with a database's extension; info refuses it with status 1 because it is not a
    // regular file.
    ASSERT_EQ(mkfifo(dir.file("pipe.mdb").c_str(), 0600), 0);
    const CliRun piped = cli({"info", dir.file("pipe.mdb")});
    EXPECT_EQ(piped.exit, 1);
    EXPECT_NE(piped.err.find("is not a regular file"), std::string::npos) << piped.err;
}

} // namespace
