// The Bouguer chain on the sample survey database: worked values, -99999 propagation,
// missing inputs giving missing values without stopping, statuses, kept recordsets reopened,
// and the error paths.
#include "db/engine/recordset.h"
#include "db/engine/structure.h"
#include "derived/bouguer.h"
#include "support/fake_host.h"
#include "support/survey_fixture.h"

#include <cmath>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>

namespace {

using testing::Contains;
using testing::HasSubstr;
using testing_support::FakeHost;
using testing_support::SurveyFixture;

// A session on the sample database with its kept recordsets open.
struct OpenSurvey
{
    // Opens the fixture's file directly and then opens the kept recordsets. open_all reports into
    // open_status, which the later checks expect the tests to leave at success.
    OpenSurvey()
    {
        session.database = db::Database::open(fixture.path());
        session.database_open = true;
        session.tables.open_all(*session.database, session.open_status);
    }
    // Closes the kept recordsets while the database and the fixture still exist.
    ~OpenSurvey() { session.tables.close_all(); }
    // Reads the first column of the first row as a double, through a snapshot so that the read
    // does not disturb the kept recordsets.
    double number(const std::string& sql)
    {
        return session.database->open_recordset(sql, db::RecordsetType::snapshot)->value(0).as_double();
    }

    // Declared before session, so it is built before the constructor body uses fixture.path() and
    // destroyed after the session.
    SurveyFixture fixture;
    db::Session session;
};

// Worked case: at latitude 0 the sine is 0, so normal gravity is exactly 978031.846. With AbsG
// equal to that value, FreeAir is 0.308596 * 100 = 30.8596, and Bouguer is 30.8596 - 0.0419088 *
// 2.6 * 100 = 19.963312.
TEST(Bouguer, RawValuesFromTheLocation)
{
    OpenSurvey survey;
    auto& database = *survey.session.database;
    // Reading 2 lies at location 1, so these latitude and elevation values feed its result.
    database.execute("UPDATE [D:Location] SET Latitude = 0, Elevation = 100 WHERE LocationID = 1");
    database.execute("UPDATE [D:Readings] SET AbsG = 978031.846, BouguerDensity = 2.6, FreeAir = 5, Bouguer = 5");
    database.execute("UPDATE [D:Readings] SET AbsG = 978031.846, BouguerDensity = 2.6, FreeAir = 5, Bouguer = 5");
    FakeHost host;
    ASSERT_EQ(derived::recalc_raw_bouguer(survey.session, host), 0) << testing::PrintToString(host.messages);
    EXPECT_NEAR(survey.number("SELECT FreeAir FROM [D:Readings] WHERE ReadingID = 2"), 30.8596, 1e-6);
    EXPECT_NEAR(survey.number("SELECT Bouguer FROM [D:Readings] WHERE ReadingID = 2"), 19.963312, 1e-6);
    // The base readings started with FreeAir and Bouguer at 5, so -99999 here shows that the step
    // overwrites them, not just that it leaves them alone.
    for (const char* base : {"1", "6"})
        for (const char* field : {"FreeAir", "Bouguer", "LevelledBouguer"})
            EXPECT_EQ(survey.number(std::string("SELECT ") + field + " FROM [D:Readings] WHERE ReadingID = " + base),
                      -99999)
                << "station 9999 and negative station numbers are base readings, which carry no anomaly: " << base
                << " " << field;
    // The step must leave the kept readings recordset open, so later code can keep using it.
    EXPECT_TRUE(survey.session.tables.is_open(db::KeptTable::readings));
    EXPECT_TRUE(host.messages.empty());
}

// Each step keeps the next step's field of the same row in step with what it wrote, and a
// step run again writes nothing (every row is already right).
TEST(Bouguer, StepsKeepTheNextFieldOfTheRowCurrent)
{
    OpenSurvey survey;
    auto& database = *survey.session.database;
    database.execute("UPDATE [D:Location] SET Latitude = 0, Elevation = 100, NearZone = 0.25, FarZone = 0.5, "
                     "BouguerDensity = 2.0");
    database.execute("UPDATE [D:Readings] SET AbsG = 978031.846, BouguerDensity = 2.6, LevellingFactor = 1.5, "
                     "LevelledBouguer = 0, Use = Yes");
    FakeHost host;
    // The raw step also writes LevelledBouguer as the new Bouguer plus LevellingFactor, so the
    // next field of the row is already current before the levelled step runs.
    ASSERT_EQ(derived::recalc_raw_bouguer(survey.session, host), 0);
    // 19.963312 (the worked value) + 1.5 before the levelled step runs.
    EXPECT_NEAR(survey.number("SELECT LevelledBouguer FROM [D:Readings] WHERE ReadingID = 2"), 21.463312, 1e-6);
    EXPECT_EQ(survey.number("SELECT LevelledBouguer FROM [D:Readings] WHERE ReadingID = 6"), -99999)
        << "a base reading carries no levelled Bouguer either";
    ASSERT_EQ(derived::recalc_levelled_bouguer(survey.session, host), 0);
    EXPECT_EQ(survey.number("SELECT LevelledBouguer FROM [D:Readings] WHERE ReadingID = 6"), -99999);
    // Averaging three equal values gives 21.463312. The complete value is then 21.463312 + 2.0 *
    // (0.25 + 0.5) = 22.963312.
    ASSERT_EQ(derived::recalc_averaged_bouguer(survey.session, host), 0);
    // Location 1: three readings of 21.463312; complete = averaged + 2.0 * (0.25 + 0.5).
    EXPECT_NEAR(survey.number("SELECT Bouguer FROM [D:Location] WHERE LocationID = 1"), 21.463312, 1e-6);
    EXPECT_NEAR(survey.number("SELECT CompleteBouguer FROM [D:Location] WHERE LocationID = 1"), 22.963312, 1e-6)
        << "the averaged step sets the complete Bouguer of the location with it";
    // Each step is taken as a plain function pointer with the same signature, and rows_affected is
    // read right after it, so it reflects only that step's last statement.
    for (auto step : {derived::recalc_raw_bouguer, derived::recalc_levelled_bouguer, derived::recalc_averaged_bouguer,
                      derived::recalc_complete_bouguer}) {
        ASSERT_EQ(step(survey.session, host), 0);
        EXPECT_EQ(database.rows_affected(), 0) << "a second run finds every row already right";
    }
}

TEST(Bouguer, RawValuesOfAReadingWithoutLocationAreEmpty)
{
    OpenSurvey survey;
    auto& database = *survey.session.database;
    // The relation is dropped first so that reading 5 can point at location 999, which does not
    // exist.
    db::Relations(database).remove("D:LocationD:Readings");
    database.execute("UPDATE [D:Readings] SET AbsG = 979000, LocationID = 999 WHERE ReadingID = 5");
    database.execute("UPDATE [D:Readings] SET AbsG = 979000, BouguerDensity = 2.67");
    FakeHost host;
    // The return value is not checked; only the missing values written for the orphan reading
    // matter here.
    derived::recalc_raw_bouguer(survey.session, host);
    EXPECT_EQ(survey.number("SELECT FreeAir FROM [D:Readings] WHERE ReadingID = 5"), -99999);
    EXPECT_EQ(survey.number("SELECT Bouguer FROM [D:Readings] WHERE ReadingID = 5"), -99999);
}

// The raw values worked by hand: 1967 normal gravity, free-air gradient, slab at the density.
struct RawValues
{
    double free_air, bouguer;
};

// The latitude is turned from degrees into radians for std::sin. The free-air value is the
// measured gravity minus normal gravity plus the elevation term, and the Bouguer value subtracts
// the slab term, which grows with density times elevation.
RawValues raw_values(double abs_g, double latitude, double elevation, double density)
{
    const double s = std::sin(latitude / 57.29578);
    const double free_air =
        abs_g - 978031.846 * (1 + 0.005278895 * s * s + 0.000023462 * s * s * s * s) + 0.308596 * elevation;
    return {free_air, free_air - 0.0419088 * density * elevation};
}

TEST(Bouguer, RawMissingInputsGiveMissingValuesAndThePassGoesOn)
{
    constexpr double missing = -99999;
    const struct
    {
        const char* name;
        const char* sql; // makes one input of reading 3 (location 1) missing
        bool free_air_present;
    } cases[] = {
        {"AbsG empty", "UPDATE [D:Readings] SET AbsG = NULL WHERE ReadingID = 3", false},
        {"AbsG -99999", "UPDATE [D:Readings] SET AbsG = -99999 WHERE ReadingID = 3", false},
        {"density empty", "UPDATE [D:Readings] SET BouguerDensity = NULL WHERE ReadingID = 3", true},
        {"density -99999", "UPDATE [D:Readings] SET BouguerDensity = -99999 WHERE ReadingID = 3", true},
        {"latitude empty", "UPDATE [D:Location] SET Latitude = NULL WHERE LocationID = 1", false},
        {"latitude -99999", "UPDATE [D:Location] SET Latitude = -99999 WHERE LocationID = 1", false},
        {"elevation empty", "UPDATE [D:Location] SET Elevation = NULL WHERE LocationID = 1", false},
        {"elevation -99999", "UPDATE [D:Location] SET Elevation = -99999 WHERE LocationID = 1", false},
    };
    // Each case gets a fresh survey, so a missing input from one case cannot leak into the next.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        OpenSurvey survey;
        auto& database = *survey.session.database;
        // Setting AbsG to 979000 + ReadingID gives reading 3 the value 979003 and reading 5 the
        // value 979005, which are the values raw_values is given below.
        database.execute("UPDATE [D:Readings] SET AbsG = 979000 + ReadingID, BouguerDensity = 2.67, FreeAir = 5, "
                         "Bouguer = 5");
        database.execute(row.sql);
        FakeHost host;
        ASSERT_EQ(derived::recalc_raw_bouguer(survey.session, host), 0) << testing::PrintToString(host.messages);
        EXPECT_TRUE(host.messages.empty());
        const auto value = [&survey](const char* field, int reading) {
            return survey.number("SELECT " + std::string(field) +
                                 " FROM [D:Readings] WHERE ReadingID = " + std::to_string(reading));
        };
        // Reading 3 at location 1 (latitude -37.559, elevation 431).
        const RawValues at_three = raw_values(979003, -37.559, 431, 2.67);
        // A missing density removes only the Bouguer value, while a missing AbsG, latitude or
        // elevation removes both values.
        if (row.free_air_present)
            EXPECT_NEAR(value("FreeAir", 3), at_three.free_air, 1e-6);
        else
            EXPECT_EQ(value("FreeAir", 3), missing);
        EXPECT_EQ(value("Bouguer", 3), missing);
        // Reading 5, after it in table order, at location 3 (latitude -37.557, elevation 433).
        const RawValues at_five = raw_values(979005, -37.557, 433, 2.67);
        // Reading 5 comes after the faulty reading and still gets worked values, which shows that
        // the missing input neither stops the pass nor raises a message.
        EXPECT_NEAR(value("FreeAir", 5), at_five.free_air, 1e-6) << "the pass does not stop";
        EXPECT_NEAR(value("Bouguer", 5), at_five.bouguer, 1e-6);
    }
}

TEST(Bouguer, CompleteWithoutADensityKeepsTheAveragedValue)
{
    OpenSurvey survey;
    auto& database = *survey.session.database;
    database.execute("UPDATE [D:Location] SET Bouguer = 12.5, NearZone = 0.1, FarZone = 0.2");
    database.execute("UPDATE [D:Location] SET BouguerDensity = -99999 WHERE LocationID = 1");
    database.execute("UPDATE [D:Location] SET BouguerDensity = NULL WHERE LocationID = 2");
    FakeHost host;
    ASSERT_EQ(derived::recalc_complete_bouguer(survey.session, host), 0);
    EXPECT_NEAR(survey.number("SELECT CompleteBouguer FROM [D:Location] WHERE LocationID = 1"), 12.5, 1e-9)
        << "the terrain term cannot be worked without a density";
    EXPECT_NEAR(survey.number("SELECT CompleteBouguer FROM [D:Location] WHERE LocationID = 2"), 12.5, 1e-9);
    // Location 3 keeps a density, taken as 2.67, so its complete value adds 2.67 * (0.1 + 0.2) to
    // 12.5.
    EXPECT_NEAR(survey.number("SELECT CompleteBouguer FROM [D:Location] WHERE LocationID = 3"), 12.5 + 2.67 * 0.3,
                1e-9);
}

TEST(Bouguer, LevelledAveragedAndCompleteChain)
{
    OpenSurvey survey;
    FakeHost host;
    ASSERT_EQ(derived::recalc_levelled_bouguer(survey.session, host), 0);
    // The expected values show that only readings 2 and 5 receive a levelled value; every other
    // reading, base reading or not, is left at -99999.
    const struct
    {
        int reading;
        double levelled;
    } levelled[] = {{1, -99999}, {2, 13.0}, {3, -99999}, {4, -99999}, {5, 8.0}, {6, -99999}};
    // Readings 1 (station 9999) and 6 (below 0) are base readings: no anomaly, and no part of
    // their location's average.
    for (const auto& row : levelled) {
        SCOPED_TRACE(row.reading);
        EXPECT_NEAR(
            survey.number("SELECT LevelledBouguer FROM [D:Readings] WHERE ReadingID = " + std::to_string(row.reading)),
            row.levelled, 1e-9);
    }
    // The statuses are compared as an exact sequence, so any added, removed or reordered status
    // message fails the test.
    EXPECT_EQ(
        host.statuses,
        (std::vector<std::string> {"Reset the levelled Bouguer to null", "Calculate the levelled Bouguer", "Ready"}));
    for (int run = 0; run < 2; ++run) { // the second run finds AvgBoug already there
        SCOPED_TRACE(run);
        ASSERT_EQ(derived::recalc_averaged_bouguer(survey.session, host), 0);
        EXPECT_NEAR(survey.number("SELECT Bouguer FROM [D:Location] WHERE LocationID = 1"), 13.0, 1e-9);
        // Location 2 has no reading in use, so its average is missing rather than zero.
        EXPECT_EQ(survey.number("SELECT Bouguer FROM [D:Location] WHERE LocationID = 2"), -99999)
            << "all readings out of use";
        EXPECT_NEAR(survey.number("SELECT Bouguer FROM [D:Location] WHERE LocationID = 3"), 8.0, 1e-9);
    }
    // Making location 3's near-zone term missing makes its terrain correction unavailable for the
    // complete step.
    survey.session.database->execute("UPDATE [D:Location] SET NearZone = -99999 WHERE LocationID = 3");
    ASSERT_EQ(derived::recalc_complete_bouguer(survey.session, host), 0);
    // With the fixture's own terrain terms and density, location 1 gets 13.0 + 2.67 * 0.3 =
    // 13.801.
    EXPECT_NEAR(survey.number("SELECT CompleteBouguer FROM [D:Location] WHERE LocationID = 1"), 13.0 + 2.67 * 0.3,
                1e-9);
    // A missing averaged value carries through, so the complete value is missing as well.
    EXPECT_EQ(survey.number("SELECT CompleteBouguer FROM [D:Location] WHERE LocationID = 2"), -99999);
    EXPECT_NEAR(survey.number("SELECT CompleteBouguer FROM [D:Location] WHERE LocationID = 3"), 8.0, 1e-9)
        << "without a terrain correction the complete value is the averaged one";
    EXPECT_THAT(host.statuses, Contains("Add the terrain corrections"));
    // The complete step must leave the kept location recordset open.
    EXPECT_TRUE(survey.session.tables.is_open(db::KeptTable::location));
    EXPECT_TRUE(host.messages.empty());
}

TEST(Bouguer, EngineErrorsAreReported)
{
    OpenSurvey survey;
    // The trigger makes every update of LevelledBouguer abort with the given text. The step must
    // return -1 and report one message: its own prefix followed by that engine text.
    survey.session.database->execute("CREATE TRIGGER refuse BEFORE UPDATE OF LevelledBouguer ON [D:Readings] BEGIN "
                                     "SELECT RAISE(ABORT, 'disk I/O error'); END");
    FakeHost host;
    EXPECT_EQ(derived::recalc_levelled_bouguer(survey.session, host), -1);
    EXPECT_EQ(host.messages,
              std::vector<std::string> {"An error occurred while calculating the levelled Bouguer: disk I/O error"});
    // Even after the failure, the kept readings recordset must still be open.
    EXPECT_TRUE(survey.session.tables.is_open(db::KeptTable::readings));
    // The averaging step reports its failure too, so that no completion message follows it.
    FakeHost averaging;
    // A separate FakeHost keeps the averaging step's messages and statuses apart from those of the
    // levelled step.
    survey.session.database->execute("CREATE TRIGGER refuse_location BEFORE UPDATE OF Bouguer ON [D:Location] BEGIN "
                                     "SELECT RAISE(ABORT, 'disk I/O error'); END");
    EXPECT_EQ(derived::recalc_averaged_bouguer(survey.session, averaging), -1);
    EXPECT_EQ(averaging.messages,
              std::vector<std::string> {"An error occurred while calculating the averaged Bouguer: disk I/O error"});
    // Even on failure the last status is "Ready", so the status line is reset.
    EXPECT_EQ(averaging.statuses.back(), "Ready");
    EXPECT_TRUE(survey.session.tables.is_open(db::KeptTable::location));
}

} // namespace
