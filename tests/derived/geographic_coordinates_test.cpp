// The geographic recalculation of locations and base stations, and the removal of
// locations without readings.
#include "db/engine/recordset.h"
#include "db/location_key.h"
#include "derived/geographic_coordinates.h"
#include "support/fake_host.h"
#include "support/reference_tables.h"
#include "support/survey_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using testing::Contains;
using testing_support::FakeHost;

// Flinders Peak (GDA94 / MGA zone 55), from the Geodetic Datum of Australia technical manual.
constexpr double flinders_easting = 273741.297;
constexpr double flinders_northing = 5796489.777;
const double flinders_longitude = 144 + 25.0 / 60 + 29.5244 / 3600;
const double flinders_latitude = -(37 + 57.0 / 60 + 3.7203 / 3600);

struct OpenSurvey
{
    OpenSurvey()
    {
        auto& database = fixture.database();
        database.execute("INSERT INTO [LookUp:CoordParam] (ProjectionName, ProjectionType) VALUES ('Nowhere', "
                         "'Transverse Mercator')");
        database.execute("INSERT INTO [LookUp:CoordSys] (CoordSystemName, DatumName, LocalDatumTransform, "
                         "ProjectionName) VALUES ('Broken', 'GDA94', '<unknown>', 'Nowhere')");
        database.execute("UPDATE [D:Location] SET Easting = " + std::to_string(flinders_easting) +
                         ", Northing = " + std::to_string(flinders_northing) + " WHERE LocationID = 1");
        database.execute("UPDATE [D:Location] SET CoordinateSystem = 3 WHERE LocationID = 2");
        database.execute("UPDATE [D:Location] SET Easting = NULL WHERE LocationID = 3");
        database.execute("UPDATE [D:BaseStations] SET Easting = " + std::to_string(flinders_easting) +
                         ", Northing = " + std::to_string(flinders_northing));
        database.close();
        session.database = db::Database::open(fixture.path());
        session.database_open = true;
        session.tables.open_all(*session.database, session.open_status);
    }
    db::Value value(const std::string& sql)
    {
        return session.database->open_recordset(sql, db::RecordsetType::snapshot)->value(0);
    }

    testing_support::SurveyFixture fixture;
    testing_support::ReferenceTables tables;
    db::Session session;
};

TEST(GeographicCoordinates, ConvertsEachSystemAndLeavesTheOthersAlone)
{
    OpenSurvey survey;
    FakeHost host;
    // The system whose projection cannot be built is reported, and the whole is a failure (no
    // completion message follows); the other systems are converted all the same.
    ASSERT_EQ(derived::recalc_geographic_coordinates(survey.session, survey.tables.connection, host), -1);
    EXPECT_NEAR(survey.value("SELECT Longitude FROM [D:Location] WHERE LocationID = 1").as_double(), flinders_longitude,
                1e-8);
    EXPECT_NEAR(survey.value("SELECT Latitude FROM [D:Location] WHERE LocationID = 1").as_double(), flinders_latitude,
                1e-8);
    const auto key = db::make_location_key(flinders_longitude, flinders_latitude);
    EXPECT_EQ(survey.value("SELECT QuadVal_XY FROM [D:Location] WHERE LocationID = 1").as_text(), key.quad_val_xy());
    EXPECT_EQ(survey.value("SELECT QuadVal_X FROM [D:Location] WHERE LocationID = 1").as_text(), key.quad_val_x);

    // A projection that cannot be built: the rows keep their values, never raw eastings.
    EXPECT_EQ(survey.value("SELECT Longitude FROM [D:Location] WHERE LocationID = 2").as_double(), 143.852);
    EXPECT_EQ(survey.value("SELECT QuadVal_XY FROM [D:Location] WHERE LocationID = 2").as_text(), "111111222222");
    // An empty easting is no position: the location keeps the one it has, and is counted.
    EXPECT_EQ(survey.value("SELECT Longitude FROM [D:Location] WHERE LocationID = 3").as_double(), 143.853);
    EXPECT_EQ(survey.value("SELECT QuadVal_XY FROM [D:Location] WHERE LocationID = 3").as_text(), "0A0A0A0B0B0B");

    EXPECT_NEAR(survey.value("SELECT Longitude FROM [D:BaseStations]").as_double(), flinders_longitude, 1e-8);
    EXPECT_THAT(host.statuses, Contains("Calculating the geographic coordinates for [D:Location]"));
    EXPECT_THAT(host.statuses, Contains("Projecting data in GDA94 / MGA zone 55"));
    EXPECT_THAT(host.statuses, Contains("Determining repeat and duplicate readings"));
    EXPECT_THAT(
        host.messages,
        Contains("1 row of [D:Location] without a usable easting and northing kept its longitude and latitude."));
    EXPECT_EQ(host.messages.size(), 2u) << "the broken projection is reported once, for the locations";
    EXPECT_TRUE(survey.session.tables.is_open(db::KeptTable::location));
}

TEST(GeographicCoordinates, RowsWithoutACoordinateSystemAreNeverWritten)
{
    OpenSurvey survey;
    survey.session.database->execute("UPDATE [D:Location] SET CoordinateSystem = NULL, Longitude = 12.5");
    FakeHost host;
    derived::CoordinateFields fields {"[D:Location]"};
    fields.write_location_key = true;
    EXPECT_EQ(derived::project_table_coordinates(*survey.session.database, survey.tables.connection, host,
                                                 survey.session.tables[db::KeptTable::coord_sys], fields),
              0);
    EXPECT_EQ(survey.value("SELECT Count(*) FROM [D:Location] WHERE Longitude = 12.5").as_int(), 3);
}

TEST(GeographicCoordinates, LocationsWithoutReadingsAreRemoved)
{
    OpenSurvey survey;
    survey.session.database->execute("DELETE * FROM [D:Readings] WHERE LocationID = 3");
    derived::remove_orphan_locations(survey.session);
    EXPECT_EQ(survey.value("SELECT Count(*) FROM [D:Location]").as_int(), 2);
    EXPECT_EQ(survey.value("SELECT Count(*) FROM [D:Location] WHERE LocationID = 3").as_int(), 0);
}

} // namespace
