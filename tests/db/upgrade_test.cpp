// Upgrading a file of an older version: coordinate systems of the older form become
// projection definitions and current coordinate systems with remapped IDs, relations and
// location indexes are put in place, and the geographic recalculation runs once.
#include "db/engine/recordset.h"
#include "db/engine/structure.h"
#include "db/open_database.h"
#include "opening_helpers.h"
#include "support/fake_host.h"
#include "support/fake_shell.h"
#include "support/older_survey.h"
#include "support/survey_fixture.h"

#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace {

using testing::Contains;
using testing_support::FakeHost;
using testing_support::FakeShell;

struct Opened
{
    db::Session session;
    FakeHost host;
    FakeShell shell;
    int recalculations = 0;

    explicit Opened(const std::string& path)
    {
        session.recalc_geographic = [this] { return ++recalculations, 0; };
        db::open_database_file(session, host, shell, db::OpenMode::survey, path);
    }
    std::string text(const std::string& sql)
    {
        return session.database->open_recordset(sql, db::RecordsetType::snapshot)->value(0).as_text();
    }
};

TEST(Upgrade, OlderCoordinateSystemsBecomeProjectionDefinitions)
{
    testing_support::SurveyFixture fixture(false);
    Opened opened(testing_support::older_survey_file(fixture, false));
    ASSERT_EQ(opened.session.open_status, 0) << testing::PrintToString(opened.host.messages);
    EXPECT_EQ(opened.recalculations, 1);
    for (const char* status :
         {"Removing redundant relationships from the database", "Upgrading the projection definition tables",
          "Adding required relationships to the database", "Recalculating the geographic coordinates",
          "Finished upgrading the database"})
        EXPECT_THAT(opened.host.statuses, Contains(status));

    const struct
    {
        const char* name;
        const char* expected; // P1 P2 P5 P6 P7 of the projection, as SQLite writes reals
    } projections[] = {
        {"*UTM55", "0.0 147.0 0.9996 500000.0 10000000.0"},
        {"*Ballarat local", "-37.5 143.5 1.0 20000.0 40000.0"},
        {"*AMG54", "0.0 141.0 0.9996 500000.0 10000000.0"},
    };
    for (const auto& row : projections) {
        SCOPED_TRACE(row.name);
        const std::string where = " FROM [LookUp:CoordParam] WHERE ProjectionName = '" + std::string(row.name) + "'";
        EXPECT_EQ(opened.text("SELECT P1 || ' ' || P2 || ' ' || P5 || ' ' || P6 || ' ' || P7" + where), row.expected);
        EXPECT_EQ(opened.text("SELECT ProjectionType" + where), "Transverse Mercator");
    }
    EXPECT_EQ(opened.text("SELECT Count(*) FROM [LookUp:CoordParam]"), "3") << "equal names share one projection";
    EXPECT_EQ(opened.text("SELECT Count(*) FROM [LookUp:CoordSys]"), "3");
    EXPECT_EQ(opened.text("SELECT DatumName || '|' || LocalDatumTransform || '|' || ProjectionName FROM "
                          "[LookUp:CoordSys] WHERE CoordSystemName = 'UTM55'"),
              "*Hayford|<unknown>|*UTM55");
    const std::string utm = opened.text("SELECT ID FROM [LookUp:CoordSys] WHERE CoordSystemName = 'UTM55'");
    const std::string local = opened.text("SELECT ID FROM [LookUp:CoordSys] WHERE CoordSystemName = 'Ballarat local'");
    EXPECT_EQ(opened.text("SELECT CoordinateSystem FROM [D:Location] WHERE QuadVal_XY = 'A'"), utm);
    EXPECT_EQ(opened.text("SELECT CoordinateSystem FROM [D:Location] WHERE QuadVal_XY = 'B'"), local);
    EXPECT_EQ(opened.text("SELECT CoordinateSystem FROM [D:Location] WHERE QuadVal_XY = 'C'"), utm);
    EXPECT_EQ(opened.text("SELECT CoordinateSystem FROM [D:BaseStations]"), local);
    EXPECT_EQ(db::Relations(*opened.session.database).count(), 7);
    const auto indexes = db::TableDefs(*opened.session.database).item("D:Location").indexes;
    EXPECT_TRUE(std::none_of(indexes.begin(), indexes.end(), [](const auto& i) { return i.name == "Extra"; }))
        << "without the location relation the location indexes are rebuilt";
    EXPECT_EQ(opened.session.names.coord_systems.name(std::stoi(utm)), "UTM55");

    // The Version table now holds this version: the next open skips the conversion.
    db::close_gravity_database(opened.session);
    Opened again(fixture.path());
    EXPECT_EQ(again.session.open_status, 0);
    EXPECT_EQ(again.recalculations, 0);
}

TEST(Upgrade, AnExistingLocationRelationKeepsTheLocationIndexes)
{
    testing_support::SurveyFixture fixture(false);
    Opened opened(testing_support::older_survey_file(fixture, true));
    ASSERT_EQ(opened.session.open_status, 0) << testing::PrintToString(opened.host.messages);
    const auto indexes = db::TableDefs(*opened.session.database).item("D:Location").indexes;
    EXPECT_TRUE(std::any_of(indexes.begin(), indexes.end(), [](const auto& i) { return i.name == "Extra"; }));
    EXPECT_EQ(db::Relations(*opened.session.database).count(), 7);
}

// A file of this version made before the readings' natural keys had indexes, with a Yes/No
// field that could be empty: opening adds the indexes and sets the empty fields to No.
TEST(Upgrade, OpeningAddsMissingSearchIndexesAndFillsEmptyYesNoFields)
{
    testing_support::SurveyFixture fixture(true);
    {
        auto& database = fixture.database();
        db::TableDefs tables(database);
        for (const char* index : {"StationTime", "BaseStation", "LocationID"})
            tables.remove_index("D:Readings", index);
        tables.remove_index("LookUp:Sources", "Name");
        database.execute("CREATE TABLE Legacy (Flag YESNO)");
        database.execute("INSERT INTO Legacy (Flag) VALUES (NULL)");
        database.close();
    }
    Opened opened(fixture.path());
    ASSERT_EQ(opened.session.open_status, 0) << testing::PrintToString(opened.host.messages);
    db::TableDefs tables(*opened.session.database);
    const std::pair<const char*, std::vector<std::string>> searched[] = {
        {"D:Readings", {"StationNumber", "ReadingTime"}},
        {"D:Readings", {"BaseStation"}},
        {"D:Readings", {"LocationID"}},
        {"LookUp:Sources", {"Source"}},
    };
    for (const auto& [table, fields] : searched) {
        SCOPED_TRACE(fields.front());
        const auto indexes = tables.item(table).indexes;
        EXPECT_TRUE(std::any_of(indexes.begin(), indexes.end(), [&](const auto& i) { return i.fields == fields; }));
    }
    EXPECT_EQ(opened.text("SELECT Flag IS NULL FROM Legacy"), "0");
    EXPECT_EQ(opened.text("SELECT Flag FROM Legacy"), "False");
}

// The version row decides the steps: an older one (or text that is no version) gets them once
// and then says this version; a newer one (a file from a later program) is left as it is.
TEST(Upgrade, AnOlderVersionRowIsUpgradedOnceAndANewerOneIsKept)
{
    const struct
    {
        const char* stored;
        int recalculations_first;
        const char* after;
    } cases[] = {
        {"2.05", 1, "2.08"}, {"2.06", 1, "2.08"}, {"not a version", 1, "2.08"}, {"2.07", 0, "2.08"},
        {"2.08", 0, "2.08"}, {"2.8", 0, "2.8"},   {"3.00", 0, "3.00"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.stored);
        testing_support::SurveyFixture fixture(true);
        fixture.database().execute(std::string("UPDATE Version SET QuoravelVersion = '") + row.stored + "'");
        fixture.database().close();
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run);
            Opened opened(fixture.path());
            EXPECT_EQ(opened.session.open_status, 0) << testing::PrintToString(opened.host.messages);
            EXPECT_EQ(opened.recalculations, run == 0 ? row.recalculations_first : 0);
            EXPECT_EQ(opened.text("SELECT QuoravelVersion FROM Version"), row.after);
            EXPECT_EQ(opened.text("SELECT Count(*) FROM Version"), "1");
        }
    }
}

// A file of version 2.07 learns where each reading's free air and Bouguer came from: the
// readings of a text import (whose stored file name keeps its extension) from their file, the
// others from the program; and every reading gets a density.
TEST(Upgrade, VersionTwoZeroEightRecordsWhereTheValuesCameFrom)
{
    testing_support::SurveyFixture fixture(true);
    auto& database = fixture.database();
    database.execute("UPDATE Version SET QuoravelVersion = '2.07'");
    database.execute("UPDATE [D:SourceFiles] SET FileName = 'LOOP01'"); // a field logger's file
    database.execute("INSERT INTO [D:SourceFiles] (FileName) VALUES ('REGIONAL.XYZ')");
    database.execute("UPDATE [D:Readings] SET Provenance = NULL");
    database.execute("UPDATE [D:Readings] SET FileNameID = (SELECT ID FROM [D:SourceFiles] WHERE FileName = "
                     "'REGIONAL.XYZ') WHERE ReadingID IN (2, 3)");
    database.execute("UPDATE [D:Readings] SET BouguerDensity = NULL WHERE ReadingID = 4");
    database.execute("UPDATE [D:Readings] SET BouguerDensity = -99999 WHERE ReadingID = 5");
    database.close();

    Opened opened(fixture.path());
    ASSERT_EQ(opened.session.open_status, 0) << testing::PrintToString(opened.host.messages);
    EXPECT_EQ(opened.text("SELECT QuoravelVersion FROM Version"), "2.08");
    EXPECT_EQ(opened.text("SELECT COUNT(*) FROM [D:Readings] WHERE Provenance = 'file'"), "2");
    EXPECT_EQ(opened.text("SELECT COUNT(*) FROM [D:Readings] WHERE Provenance = 'file' AND ReadingID IN (2, 3)"), "2");
    EXPECT_EQ(opened.text("SELECT COUNT(*) FROM [D:Readings] WHERE Provenance = 'computed'"),
              opened.text("SELECT COUNT(*) - 2 FROM [D:Readings]"));
    EXPECT_EQ(opened.text("SELECT COUNT(*) FROM [D:Readings] WHERE BouguerDensity = 2.6 AND ReadingID IN (4, 5)"), "2");
    EXPECT_EQ(opened.text("SELECT COUNT(*) FROM [D:Readings] WHERE BouguerDensity = 2.67"),
              opened.text("SELECT COUNT(*) - 2 FROM [D:Readings]"))
        << "a density a reading has stays";
}

// A failure in any step (here the geographic recalculation) rolls the whole upgrade back: the
// file is as it was, the previous backup stays, and the next open upgrades it.
TEST(Upgrade, AFailedStepLeavesTheFileAsItWasAndTheNextOpenUpgrades)
{
    testing_support::SurveyFixture fixture(false);
    const std::string path = testing_support::older_survey_file(fixture, false);
    const std::string backup = fixture.folder().file(std::filesystem::path(db::backup_name(path)).filename());
    std::ofstream(backup) << "previous backup";
    const std::string before = opening_helpers::dump(path);
    {
        db::Session session;
        FakeHost host;
        FakeShell shell;
        session.recalc_geographic = [] { return -1; };
        db::open_database_file(session, host, shell, db::OpenMode::survey, path);
        EXPECT_NE(session.open_status, 0);
        EXPECT_FALSE(session.database_open);
        EXPECT_THAT(host.messages,
                    Contains(testing::HasSubstr("could not be upgraded to version 2.08; it is unchanged")));
    }
    EXPECT_EQ(opening_helpers::dump(path), before);
    EXPECT_EQ(opening_helpers::contents(backup), "previous backup") << "a refused upgrade keeps the previous backup";

    Opened opened(path);
    ASSERT_EQ(opened.session.open_status, 0) << testing::PrintToString(opened.host.messages);
    EXPECT_EQ(opened.recalculations, 1);
    EXPECT_EQ(opened.text("SELECT QuoravelVersion FROM Version"), "2.08");
    EXPECT_EQ(opened.text("SELECT Count(*) FROM [LookUp:CoordParam]"), "3");
    EXPECT_EQ(opening_helpers::dump(db::backup_name(path)), before)
        << "the new backup holds the file before the upgrade";
}

} // namespace
