// What kept recordsets hold through the life of a database: rollbacks and savepoints,
// requery, snapshots that stay as they were, deletes and adds over a join, positions with
// deleted rows, and finds that walk their matches.
#include "db/engine/error.h"
#include "db/engine/query.h"
#include "db/engine/recordset.h"
#include "support/survey_fixture.h"

#include <gtest/gtest.h>
#include <random>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using testing_support::SurveyFixture;

std::vector<std::string> source_names(db::Recordset& sources)
{
    std::vector<std::string> names;
    for (sources.move_first(); !sources.eof(); sources.move_next())
        names.push_back(sources.value("Source").as_text());
    return names;
}

void add_source(db::Recordset& sources, const std::string& name)
{
    sources.add_new();
    sources.set_value("Source", name);
    sources.update();
}

// Each way of undoing writes leaves a kept recordset with exactly the rows that exist.
struct UndoCase
{
    const char* name;
    void (*begin)(db::Database&);
    void (*undo)(db::Database&);
};

const UndoCase undo_cases[] = {
    {"rollback", [](db::Database& d) { d.begin_transaction(); }, [](db::Database& d) { d.rollback(); }},
    {"savepoint", [](db::Database& d) { d.savepoint("import"); },
     [](db::Database& d) {
         d.rollback_to_savepoint("import");
         d.release_savepoint("import");
     }},
    {"savepoint inside a transaction",
     [](db::Database& d) {
         d.begin_transaction();
         d.savepoint("file");
     },
     [](db::Database& d) {
         d.rollback_to_savepoint("file");
         d.release_savepoint("file");
         d.commit_transaction();
     }},
};

TEST(RecordsetState, UndoneWritesLeaveKeptRecordsetsWithTheRowsThatExist)
{
    for (const auto& undo : undo_cases) {
        SCOPED_TRACE(undo.name);
        SurveyFixture fixture;
        auto& database = fixture.database();
        auto sources = database.open_recordset("SELECT * FROM [LookUp:Sources]");
        add_source(*sources, "Airborne"); // committed before the undone writes
        undo.begin(database);
        add_source(*sources, "Borehole");
        sources->move_first();
        sources->remove(); // "Field survey" goes, then comes back
        undo.undo(database);
        EXPECT_EQ(source_names(*sources), (std::vector<std::string> {"Field survey", "Airborne"}));
        EXPECT_EQ(sources->record_count(), 2);
        // The auto-increment value of the undone row is given again: listed once.
        add_source(*sources, "Regional compilation");
        EXPECT_EQ(source_names(*sources),
                  (std::vector<std::string> {"Field survey", "Airborne", "Regional compilation"}));
        auto check = database.open_recordset("SELECT Count(*) AS N FROM [LookUp:Sources]");
        EXPECT_EQ(check->value("N").as_int(), 3);
    }
}

TEST(RecordsetState, CurrentRowStaysCurrentThroughARollbackWhenItExists)
{
    SurveyFixture fixture;
    auto& database = fixture.database();
    auto readings = database.open_recordset("SELECT * FROM [D:Readings] ORDER BY ReadingTime DESC");
    readings->find_first("StationNumber = 103");
    database.begin_transaction();
    database.execute("DELETE FROM [D:Readings] WHERE StationNumber = 104");
    readings->find_first("StationNumber = 101"); // found on the rows before the statement
    database.rollback();
    EXPECT_EQ(readings->value("StationNumber").as_int(), 101);
    EXPECT_EQ(readings->record_count(), 6);
    readings->find_first("StationNumber = 104");
    EXPECT_FALSE(readings->no_match()) << "the deleted reading is back";
}

TEST(RecordsetState, RequeryShowsRowsWrittenByStatements)
{
    SurveyFixture fixture;
    auto& database = fixture.database();
    auto countries = database.open_recordset("LookUp:Countries"); // a bare table name is a source
    auto bracketed = database.open_recordset("[LookUp:Countries]");
    EXPECT_EQ(countries->record_count(), 2);
    EXPECT_EQ(bracketed->record_count(), 2);
    countries->move_last();
    database.execute("INSERT INTO [LookUp:Countries] (Country) VALUES ('Fiji')");
    database.execute("INSERT INTO [LookUp:Countries] (Country) VALUES ('Samoa')");
    database.execute("DELETE FROM [LookUp:Countries] WHERE Country = 'Fiji'");
    EXPECT_EQ(countries->record_count(), 2) << "rows written by statements wait for a requery";
    countries->requery();
    EXPECT_EQ(countries->record_count(), 3);
    EXPECT_EQ(countries->value("Country").as_text(), "Australia") << "requery makes the first row current";
    countries->move_last();
    EXPECT_EQ(countries->value("Country").as_text(), "Samoa");
}

TEST(RecordsetState, SnapshotKeepsTheRowsItWasOpenedWith)
{
    SurveyFixture fixture;
    auto& database = fixture.database();
    auto snapshot = database.open_recordset("SELECT ReadingID, Reading FROM [D:Readings] WHERE Use = Yes",
                                            db::RecordsetType::snapshot);
    EXPECT_EQ(snapshot->record_count(), 5);
    snapshot->move_next();
    database.execute("DELETE FROM [D:Readings] WHERE ReadingID = 3");
    database.execute("UPDATE [D:Readings] SET Reading = 0");
    database.execute("INSERT INTO [D:Readings] (LocationID, StationNumber, Use) VALUES (1, 200, Yes)");
    EXPECT_EQ(snapshot->value("ReadingID").as_int(), 2) << "the current row stays where it was";
    std::vector<double> readings;
    for (snapshot->move_first(); !snapshot->eof(); snapshot->move_next())
        readings.push_back(snapshot->value("Reading").as_double());
    EXPECT_EQ(readings, (std::vector<double> {1000.0, 1001.5, 1001.6, 1003.0, 1003.1}));
    EXPECT_THROW(snapshot->edit(), db::Error);
}

TEST(RecordsetState, DeleteAndAddOverAJoinWorkOnTheFirstTable)
{
    SurveyFixture fixture;
    auto& database = fixture.database();
    auto joined = database.open_recordset("SELECT * FROM [D:Readings] INNER JOIN [D:Location] ON "
                                          "[D:Readings].LocationID = [D:Location].LocationID");
    ASSERT_EQ(joined->record_count(), 6);
    joined->find_first("StationNumber = 101");
    joined->remove();
    EXPECT_EQ(joined->record_count(), 5);
    auto count = [&](const std::string& sql) { return database.open_recordset(sql)->value(0).as_int(); };
    EXPECT_EQ(count("SELECT Count(*) FROM [D:Readings] WHERE StationNumber = 101"), 0);
    EXPECT_EQ(count("SELECT Count(*) FROM [D:Location]"), 3) << "the location stays";

    joined->add_new();
    joined->set_value("[D:Readings].LocationID", 2);
    joined->set_value("StationNumber", 301);
    EXPECT_THROW(joined->set_value("Elevation", 5.0), db::Error) << "a location field is not the first table's";
    joined->update();
    EXPECT_EQ(joined->record_count(), 6);
    joined->move_to_bookmark(joined->last_modified());
    EXPECT_EQ(joined->value("StationNumber").as_int(), 301);
    EXPECT_EQ(joined->value("Elevation").as_double(), 432.0) << "the added reading shows its location";
    EXPECT_EQ(count("SELECT Count(*) FROM [D:Readings] WHERE StationNumber = 301 AND LocationID = 2"), 1);
}

// AbsolutePosition and setting it, checked against a plain list of the live rows while rows
// are deleted and added in random order.
TEST(RecordsetState, PositionsCountOnlyLiveRows)
{
    SurveyFixture fixture(false);
    auto& database = fixture.database();
    auto sources = database.open_recordset("SELECT * FROM [LookUp:Sources]");
    std::vector<std::string> live;
    {
        db::BulkScope bulk(database);
        for (int i = 0; i < 300; ++i) {
            live.push_back("s" + std::to_string(i));
            add_source(*sources, live.back());
        }
    }
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        const auto rank = static_cast<long long>(random() % live.size());
        sources->set_absolute_position(rank);
        ASSERT_EQ(sources->value("Source").as_text(), live[static_cast<size_t>(rank)]);
        ASSERT_EQ(sources->absolute_position(), rank);
        if (round % 3 == 2) {
            live.push_back("added" + std::to_string(round));
            add_source(*sources, live.back());
        } else {
            sources->remove();
            live.erase(live.begin() + rank);
        }
        ASSERT_EQ(sources->record_count(), static_cast<long long>(live.size()));
    }
    sources->move_last();
    EXPECT_EQ(sources->absolute_position(), static_cast<long long>(live.size()) - 1);
    EXPECT_EQ(sources->value("Source").as_text(), live.back());
}

TEST(RecordsetState, FindNextWalksTheMatchesInOrderAndSeesWrites)
{
    SurveyFixture fixture;
    auto& database = fixture.database();
    auto readings = database.open_recordset("SELECT * FROM [D:Readings] ORDER BY ReadingTime DESC");
    std::vector<int> stations;
    for (readings->find_first("LocationID = 1"); !readings->no_match(); readings->find_next("LocationID = 1"))
        stations.push_back(readings->value("StationNumber").as_int());
    EXPECT_EQ(stations, (std::vector<int> {102, 101, 9999}));
    // A write between two finds is seen by the next one.
    readings->find_first("LocationID = 1");
    database.execute("UPDATE [D:Readings] SET LocationID = 2 WHERE StationNumber = 101");
    readings->find_next("LocationID = 1");
    EXPECT_EQ(readings->value("StationNumber").as_int(), 9999);
    // Criteria with quoted text of either kind and numbers share a prepared form.
    readings->find_first("ReadingTime = CDate(\"2024-03-12 10:30:00\") AND StationNumber = 103");
    EXPECT_FALSE(readings->no_match());
    readings->find_first("ReadingTime = CDate('2024-03-12 11:00:00') AND StationNumber = 104");
    EXPECT_EQ(readings->value("ReadingID").as_int(), 5);
}

TEST(RecordsetState, AggregatesOfADateKeepTheDateType)
{
    SurveyFixture fixture;
    auto range = fixture.database().open_recordset(
        "SELECT MIN(ReadingTime) AS First, Max([D:Readings].ReadingTime) AS Latest, Count(*) AS N FROM [D:Readings]");
    EXPECT_EQ(range->field_type(0), db::FieldType::date);
    EXPECT_EQ(range->value("First").as_text(), "2024-03-12 08:00:00");
    EXPECT_EQ(range->value("Latest").as_text(), "2024-03-12 12:00:00");
    EXPECT_EQ(range->value("N").as_int(), 6);
}

TEST(RecordsetState, YesNoFieldsAreNeverEmpty)
{
    SurveyFixture fixture;
    auto& database = fixture.database();
    database.execute("INSERT INTO [D:Readings] (LocationID, StationNumber) VALUES (1, 400)");
    auto added = database.open_recordset("SELECT Use AS No FROM [D:Readings] WHERE StationNumber = 400");
    EXPECT_EQ(added->field_name(0), "No") << "an alias is a name, never a value";
    EXPECT_FALSE(added->value("No").is_null());
    EXPECT_FALSE(added->value("No").as_bool());
    auto unused = database.open_recordset("SELECT Count(*) AS N FROM [D:Readings] WHERE Use = No");
    EXPECT_EQ(unused->value("N").as_int(), 2);
    EXPECT_THROW(database.execute("UPDATE [D:Readings] SET Use = NULL"), db::Error);
    auto readings = database.open_recordset("SELECT * FROM [D:Readings]");
    readings->edit();
    EXPECT_THROW(readings->set_value("Use", db::Value()), db::Error);
}

// Every natural key the program finds rows by, one line of input at a time, is served by
// an index: the plan of the find never scans the table.
TEST(RecordsetState, NaturalKeyFindsUseAnIndex)
{
    struct Find
    {
        const char* table;
        const char* criterion;
    };
    const Find finds[] = {
        {"D:Location", "QuadVal_XY = '25CD6508779A'"},
        {"D:Location", "LocationID = 3"},
        {"D:Readings",
         "StationNumber = 104 AND LineNumber = 0 AND GridNumber = 0 AND ReadingTime = "
         "CDate('2024-03-12 11:00:00')"},
        {"D:Readings", "ReadingTime = CDATE(\"2024-03-12 11:00:00\") AND StationNumber = 104"},
        {"D:Readings", "StationNumber = 104"},
        {"D:Readings", "BaseStation = 1"},
        {"D:Readings", "LocationID = 2"},
        {"D:Readings", "FileNameID = 1"},
        {"D:SourceFiles", "FileName = 'LOOP01.DAT'"},
        {"M:Valid", "SerialNo = 417 AND DriftCorrDate = CDATE(\"2024-02-01\")"},
        {"D:BaseStations", "BSName = 'Ballarat Base'"},
        {"LookUp:CoordSys", "CoordSystemName = 'GDA94 geographic'"},
        {"LookUp:CoordParam", "ProjectionName = 'Geographic'"},
        {"LookUp:Sources", "Source = 'Field survey'"},
        {"LookUp:Operators", "Operator = 'O''Brien'"},
        {"LookUp:Countries", "Country = 'Fiji'"},
        {"LookUp:Maps", "MapName = 'Ballarat'"},
        {"LookUp:Licences", "LName = 'EL 5432'"},
        {"LookUp:Sources", "ID = 1"},
    };
    SurveyFixture fixture;
    auto& database = fixture.database();
    for (const auto& find : finds) {
        SCOPED_TRACE(find.criterion);
        db::Query plan(database,
                       "EXPLAIN QUERY PLAN SELECT rowid FROM [" + std::string(find.table) + "] WHERE (" +
                           find.criterion + ")");
        std::string steps;
        while (plan.next())
            steps += plan.value(3).as_text() + "; ";
        EXPECT_EQ(steps.find("SCAN"), std::string::npos) << steps;
        EXPECT_NE(steps.find("SEARCH"), std::string::npos) << steps;
    }
}

// A single edit outside any bulk work is on disk when Update returns: a process that ends
// right after it (as a crash would) loses nothing. Inside a bulk scope the writes are
// grouped, and what the scope wrote is on disk when it ends.
TEST(RecordsetState, SingleEditsAreOnDiskWhenUpdateReturns)
{
    SurveyFixture fixture;
    fixture.database().close();
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        auto database = db::Database::open(fixture.path());
        auto readings = database->open_recordset("SELECT * FROM [D:Readings] WHERE ReadingID = 4");
        readings->edit();
        readings->set_value("Reading", 2222.5);
        readings->update();
        {
            db::BulkScope bulk(*database);
            database->execute("UPDATE [D:Readings] SET Reading = 3333.5 WHERE ReadingID = 5");
        }
        database->execute("UPDATE [D:Readings] SET Reading = 4444.5 WHERE ReadingID = 6");
        _exit(0); // no close, no destructors
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    auto database = db::Database::open(fixture.path());
    auto readings =
        database->open_recordset("SELECT Reading FROM [D:Readings] WHERE ReadingID >= 4 ORDER BY ReadingID");
    std::vector<double> values;
    for (; !readings->eof(); readings->move_next())
        values.push_back(readings->value(0).as_double());
    EXPECT_EQ(values, (std::vector<double> {2222.5, 3333.5, 4444.5}));
}

} // namespace
