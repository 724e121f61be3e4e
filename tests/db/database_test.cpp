// Opening files, bad input, dates in criteria, write grouping, transactions across two
// databases, compaction and the integrity check.
#include "core/dates.h"
#include "db/engine/error.h"
#include "db/engine/query.h"
#include "db/engine/recordset.h"
#include "db/engine/sql_translator.h"
#include "db/engine/workspace.h"
#include "db/schema.h"
#include "support/survey_fixture.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>

namespace {

using testing::HasSubstr;
using testing_support::SurveyFixture;
using testing_support::TempDir;
namespace fs = std::filesystem;

// Opens the SQL as a snapshot recordset and reads column 0 of the current row as an int. The
// statement must therefore return at least one row whose first value converts to an integer. Every
// caller here passes a Count(*) or a single-value SELECT.
int count(db::Database& database, const std::string& sql)
{
    return database.open_recordset(sql, db::RecordsetType::snapshot)->value(0).as_int();
}

// Binary mode writes the text byte for byte. The stream is a temporary, so it is flushed and
// closed at the end of the statement, before any later open of the same path.
void write_file(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Returns the error's description, or the word "opened" when the open succeeds. A success then
// shows up as a failed substring match in the caller, not as an uncaught exception, and the opened
// database is discarded.
std::string open_failure(const std::string& path)
{
    try {
        db::Database::open(path);
    } catch (const db::Error& error) {
        return error.description();
    }
    return "opened";
}

TEST(Database, BadFilesGiveClearErrors)
{
    TempDir folder;
    // A non-empty file of filler text, so the open fails on its content rather than on its size.
    write_file(folder.file("text.mdb"), std::string(4096, 'x'));
    fs::create_directory(folder.file("folder.mdb"));
    SurveyFixture read_only;
    // The fixture's own connection is closed first, so the only open attempted on this file is the
    // one made in open_failure.
    read_only.database().close();
    // Clears the write bits for owner, group and others. EXPECT_THAT does not return early on
    // failure, so the loop always finishes and the restore below always runs.
    fs::permissions(read_only.path(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const struct
    {
        const char* name;
        std::string path;
        const char* message;
    } cases[] = {
        {"missing file", folder.file("missing.mdb"), "Could not find file"},
        {"not a database", folder.file("text.mdb"), "file is not a database"},
        {"a folder", folder.file("folder.mdb"), "is a folder"},
        {"read-only file", read_only.path(), "read-only"},
    };
    // Each case checks only a substring of the description, so the wording around the key phrase
    // can change without breaking the test.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_THAT(open_failure(row.path), HasSubstr(row.message));
    }
    fs::permissions(read_only.path(), fs::perms::owner_write, fs::perm_options::add);
}

TEST(Database, LockedFileIsReported)
{
    SurveyFixture fixture;
    // A second connection to the same file. Its open transaction holds an uncommitted UPDATE,
    // which the fixture's own connection then tries to overwrite.
    auto second = db::Database::open(fixture.path());
    second->begin_transaction();
    second->execute("UPDATE [D:Readings] SET Reading = 1"); // holds the write lock
    try {
        fixture.database().execute("UPDATE [D:Readings] SET Reading = 2");
        FAIL() << "a locked database was written";
    } catch (const db::Error& error) {
        EXPECT_THAT(error.description(), HasSubstr("locked"));
    }
    // Undoing the second connection's UPDATE releases its lock and leaves Reading unchanged in the
    // file.
    second->rollback();
}

// A stop request (Esc, Ctrl-C) ends a long statement while it runs, and the writes that follow
// it, with the stop's own description; the transaction is undone; once cleared, work goes on.
TEST(Database, AStopRequestEndsTheRunningStatementAndTheWritesAfterIt)
{
    SurveyFixture fixture;
    auto& database = fixture.database();
    // The stop is set and cleared through free functions, not through this database. It is
    // therefore cleared first, in case an earlier test left it set.
    db::clear_stop_request();
    // Counted before the transaction, so the count after the rollback can show that the DELETE was
    // undone.
    const long long readings = db::count_rows(database, "[D:Readings]");
    // The recursive CTE has no end condition, so only a stop request can end it.
    const char* endless = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT Max(i) FROM n";
    database.begin_transaction();
    database.execute("DELETE FROM [D:Readings]");
    // The 100 ms sleep lets the statement start running before the stop is requested, so the stop
    // lands mid-statement rather than before it.
    std::thread stopper([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        db::request_stop();
    });
    try {
        db::Query query(database, endless);
        // Stepping runs the endless statement. The catch expects the exact stop description, not
        // just any error.
        query.next();
        ADD_FAILURE() << "the endless statement ended on its own";
    } catch (const db::Error& error) {
        EXPECT_EQ(error.description(), db::stopped_description);
    }
    // A joinable std::thread must be joined before it is destroyed, or std::terminate is called.
    stopper.join();
    // The stop is still set here, so a write after the stopped statement is refused too.
    EXPECT_THROW(database.execute("INSERT INTO [LookUp:Sources] (Source) VALUES ('after the stop')"), db::Error);
    // The stop may already have ended the transaction, so the rollback is done only if one is
    // still open. The test accepts either outcome.
    if (database.in_transaction())
        database.rollback();
    // The rollback comes before the clear. Only after the clear do the count and the insert below
    // run normally.
    db::clear_stop_request();
    EXPECT_EQ(db::count_rows(database, "[D:Readings]"), readings) << "the stopped transaction was undone";
    database.execute("INSERT INTO [LookUp:Sources] (Source) VALUES ('after the clear')");
    EXPECT_EQ(db::count_rows(database, "[LookUp:Sources] WHERE Source = 'after the clear'"), 1);
}

TEST(Database, MalformedStatementsAreErrorsThatWriteNothing)
{
    SurveyFixture fixture;
    auto& database = fixture.database();
    // Four ways to fail: a SET with no column, a misspelled keyword, an unknown table and an
    // unclosed string literal.
    for (const char* sql : {"UPDATE [D:Readings] SET = 3", "SELEC * FROM [D:Readings]", "DELETE * FROM [No:Table]",
                            "UPDATE [D:Readings] SET Reading = 'open"}) {
        SCOPED_TRACE(sql);
        try {
            database.execute(sql);
            ADD_FAILURE() << "no error";
        } catch (const db::Error& error) {
            EXPECT_FALSE(error.description().empty());
            // The error carries the exact statement text that failed.
            EXPECT_EQ(error.sql(), sql);
        }
    }
    // The recordset path reports an incomplete WHERE as an error just as execute does.
    EXPECT_THROW(database.open_recordset("SELECT * FROM [D:Readings] WHERE"), db::Error);
    // The count stays at 6, showing that none of the failed UPDATEs changed any reading.
    EXPECT_EQ(count(database, "SELECT Count(*) FROM [D:Readings] WHERE Reading >= 1000"), 6);
}

// A program function can be defined, removed and defined again while another statement is
// part-way through its rows (as a kept recordset is), and a removed one is an error, never a
// call into a function that is gone.
TEST(Database, FunctionsComeAndGoWhileAStatementIsActive)
{
    SurveyFixture fixture;
    auto& database = fixture.database();
    // Stepped once and left open, so this statement stays part-way through its rows while
    // functions are defined and removed below.
    db::Query active(database, "SELECT ReadingID FROM [D:Readings]");
    ASSERT_TRUE(active.next());
    // Two rounds with different offsets show that a redefinition uses the new callback: round one
    // gives 40 + 1 = 41, round two gives 40 + 2 = 42.
    for (const double offset : {1.0, 2.0}) {
        // The callback receives an array holding one optional argument per declared parameter. A
        // null argument gives a null result instead of a sum.
        database.define_function("plus_offset", 1, [offset](const std::optional<double>* arguments) {
            return arguments[0] ? std::optional<double>(*arguments[0] + offset) : std::nullopt;
        });
        EXPECT_EQ(count(database, "SELECT plus_offset(40) FROM [D:Readings] WHERE ReadingID = 1"),
                  40 + static_cast<int>(offset));
        database.remove_function("plus_offset", 1);
        // Once the function is removed, using its name must throw. Had the call gone through, this
        // UPDATE would have changed every Reading.
        EXPECT_THROW(database.execute("UPDATE [D:Readings] SET Reading = plus_offset(Reading)"), db::Error);
    }
    EXPECT_TRUE(active.next()) << "the active statement goes on";
    EXPECT_EQ(count(database, "SELECT Count(*) FROM [D:Readings] WHERE Reading >= 1000"), 6);
}

TEST(Database, QuotedTextWithApostrophesRoundTrips)
{
    SurveyFixture fixture;
    auto& database = fixture.database();
    // The name mixes single and doubled apostrophes, a semicolon and a DROP TABLE statement.
    // quote_text must turn all of it into one literal.
    const std::string name = "D'Entrecasteaux ''Point'' ; DROP TABLE [D:Readings]";
    database.execute("INSERT INTO [LookUp:Operators] (Operator) VALUES (" + db::quote_text(name) + ")");
    auto operators = database.open_recordset("SELECT * FROM [LookUp:Operators]");
    // The same quoting is used inside a find criterion, not just inside SQL.
    operators->find_first("Operator = " + db::quote_text(name));
    ASSERT_FALSE(operators->no_match());
    EXPECT_EQ(operators->value("Operator").as_text(), name);
    // The table still exists, so the text after the semicolon never ran as a statement.
    EXPECT_TRUE(database.has_table("D:Readings"));
}

TEST(Database, DateWrittenAsTextFindsTheStoredValue)
{
    SurveyFixture fixture;
    auto& database = fixture.database();
    // A time with a fraction of a millisecond and a binary rounding error is stored normalised.
    const double stored = core::make_day_number({2024, 3, 14}, {23, 59, 59, 0}) + 0.4 / 86400000.0;
    auto readings = database.open_recordset("SELECT * FROM [D:Readings] WHERE ReadingID = 4");
    readings->edit();
    readings->set_value("ReadingTime", db::Value::date(stored));
    readings->update();
    // Formats the value read back from the recordset, not `stored`, so the text reflects what the
    // database kept.
    const std::string text = core::format_general_date(readings->value("ReadingTime").as_date());
    EXPECT_EQ(text, "2024-03-14 23:59:59");
    auto all = database.open_recordset("SELECT * FROM [D:Readings]");
    // A match shows that the kept value equals the date parsed back from whole-second text, so the
    // sub-millisecond fraction was not stored.
    all->find_first("StationNumber = 103 AND ReadingTime = CDate('" + text + "')");
    EXPECT_FALSE(all->no_match());
    // The same check with a double-quoted string and CDATE in capitals, through SQL rather than
    // find_first.
    EXPECT_EQ(count(database, "SELECT Count(*) FROM [D:Readings] WHERE ReadingTime = CDATE(\"" + text + "\")"), 1);
    // An impossible day, the 31st of February, is an error rather than a date rolled over into
    // March.
    EXPECT_THROW(database.execute("UPDATE [D:Readings] SET ReadingTime = CDATE('31-02-2024')"), db::Error);
}

TEST(Database, ImplicitWritesAreGroupedAndKept)
{
    SurveyFixture fixture;
    auto& database = fixture.database();
    auto sources = database.open_recordset("SELECT * FROM [LookUp:Sources]");
    // Ten rows more than one group, so at least one full group commits inside the scope and a
    // partial group of ten is left pending.
    const long long rows = db::Database::implicit_group_rows + 10;
    // A separate connection sees only rows that have been committed.
    auto reader = db::Database::open(fixture.path());
    {
        db::BulkScope bulk(database);
        for (long long i = 0; i < rows; ++i) {
            sources->add_new();
            sources->set_value("Source", "source " + std::to_string(i));
            sources->update();
        }
        // The upper bound rows + 1 counts the fixture's one existing source plus every added row.
        // A value below it means some rows are still uncommitted.
        const int committed = count(*reader, "SELECT Count(*) FROM [LookUp:Sources]");
        EXPECT_GE(committed, db::Database::implicit_group_rows) << "full groups are committed as they fill";
        EXPECT_LT(committed, rows + 1) << "the last group waits for the end of the operation";
        reader->end_read();
    }
    // The scope's destructor commits the last partial group.
    EXPECT_EQ(count(*reader, "SELECT Count(*) FROM [LookUp:Sources]"), rows + 1) << "the scope's end commits";
    // The reader and the recordset are closed before reopen, which checks that the rows reached
    // the file.
    reader->close();
    sources->close();
    fixture.reopen();
    EXPECT_EQ(count(fixture.database(), "SELECT Count(*) FROM [LookUp:Sources]"), rows + 1);
}

TEST(Database, TransactionsSpanBothDatabases)
{
    SurveyFixture survey;
    // A second database file, placed in the survey fixture's folder and given the field schema.
    auto field = db::Database::create(survey.folder().file("field.mdb"));
    db::schema::create_field_database(*field);
    // Both databases join one workspace, so begin_trans, rollback and commit_trans act on the two
    // of them together.
    db::Workspace workspace;
    workspace.add(survey.database());
    workspace.add(*field);

    workspace.begin_trans();
    survey.database().execute("INSERT INTO [LookUp:Sources] (Source) VALUES ('rolled back')");
    field->execute("INSERT INTO [LookUp:Sources] (Source) VALUES ('rolled back')");
    workspace.rollback();
    // The survey keeps only its one original source and the field database stays empty, so the
    // rollback undid both inserts.
    EXPECT_EQ(count(survey.database(), "SELECT Count(*) FROM [LookUp:Sources]"), 1);
    EXPECT_EQ(count(*field, "SELECT Count(*) FROM [LookUp:Sources]"), 0);

    workspace.begin_trans();
    survey.database().execute("INSERT INTO [LookUp:Sources] (Source) VALUES ('kept')");
    field->execute("INSERT INTO [LookUp:Sources] (Source) VALUES ('kept')");
    workspace.commit_trans();
    // Only the survey is reopened. The field database is read through the same connection after
    // the commit.
    survey.reopen();
    EXPECT_EQ(count(survey.database(), "SELECT Count(*) FROM [LookUp:Sources] WHERE Source = 'kept'"), 1);
    EXPECT_EQ(count(*field, "SELECT Count(*) FROM [LookUp:Sources] WHERE Source = 'kept'"), 1);
}

TEST(Database, CompactionCopiesEveryRow)
{
    SurveyFixture fixture;
    // Closed so that compaction reads a file no connection holds.
    fixture.database().close();
    const std::string copy = fixture.folder().file("copy.mdb");
    db::compact_database(fixture.path(), copy);
    auto compacted = db::Database::open(copy);
    EXPECT_EQ(count(*compacted, "SELECT Count(*) FROM [D:Readings]"), SurveyFixture::readings);
    EXPECT_EQ(count(*compacted, "SELECT Count(*) FROM [D:Location]"), SurveyFixture::locations);
    // The target already exists from the first compaction, so a second compaction onto it must
    // throw.
    EXPECT_THROW(db::compact_database(fixture.path(), copy), db::Error) << "an existing file is never overwritten";
    EXPECT_NO_THROW(db::repair_database(copy));
}

TEST(Database, DamagedFileFailsTheIntegrityCheck)
{
    SurveyFixture fixture;
    fixture.database().close();
    {
        // Opening in and out mode overwrites bytes in place without truncating the file.
        std::fstream file(fixture.path(), std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(4096 * 3 + 8); // inside a table page, past the header
        const std::string garbage(2000, '\x7f');
        // 2000 copies of a single byte value overwrite part of the page.
        file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }
    // The damage must be reported as an error, not repaired silently.
    EXPECT_THROW(db::repair_database(fixture.path()), db::Error);
}

} // namespace

namespace {

TEST(Database, LongStatementsCallBackSoTheWindowCanRepaint)
{
    SurveyFixture fixture;
    int calls = 0;
    // The recursion stops at 300000, so the statement ends on its own but runs long enough for the
    // callback to fire.
    const char* long_statement = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300000) "
                                 "SELECT Count(*) FROM n";
    {
        // The braces limit the callback's lifetime. It is destroyed before the second query runs.
        db::LongStatementCallback callback(fixture.database(), [&calls] { ++calls; });
        db::Query query(fixture.database(), long_statement);
        ASSERT_TRUE(query.next());
        EXPECT_EQ(query.integer(0), 300000);
    }
    EXPECT_GT(calls, 0);
    // Calls are counted once the callback is gone, to compare against the second run.
    const int after = calls;
    db::Query again(fixture.database(), long_statement);
    again.next();
    EXPECT_EQ(calls, after) << "no calls once the callback is gone";
}

} // namespace
