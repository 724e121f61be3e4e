// An older file opened with the real geographic recalculation: after the upgrade every
// location has a longitude, latitude and key from its converted coordinate system.
#include "db/engine/recordset.h"
#include "db/location_key.h"
#include "db/open_database.h"
#include "derived/geographic_coordinates.h"
#include "support/fake_host.h"
#include "support/fake_shell.h"
#include "support/older_survey.h"
#include "support/reference_tables.h"

#include <gtest/gtest.h>

namespace {

TEST(UpgradeGeographic, EveryLocationGetsCoordinatesAndAKey)
{
    testing_support::SurveyFixture fixture(false);
    const std::string path = testing_support::older_survey_file(fixture, false);
    testing_support::ReferenceTables tables;
    db::Session session;
    testing_support::FakeHost host;
    testing_support::FakeShell shell;
    session.recalc_geographic = [&] {
        return derived::recalc_geographic_after_upgrade(session, tables.connection, host);
    };
    db::open_database_file(session, host, shell, db::OpenMode::survey, path);
    ASSERT_EQ(session.open_status, 0) << testing::PrintToString(host.messages);
    // The older file's base station has no grid position: it keeps the one it has, and says so.
    EXPECT_EQ(host.messages,
              std::vector<std::string> {"1 row of [D:BaseStations] without a usable easting and "
                                        "northing kept its longitude and latitude."});
    EXPECT_GE(tables.connection.table("transform").search("*UTM55"), 0) << "the file's projections joined the table";

    const struct
    {
        int location;
        double longitude;
        double latitude;
        double tolerance; // degrees
    } expected[] = {
        // The older systems are on the International 1924 ellipsoid; Flinders Peak's MGA
        // coordinates are on GRS 1980, so the position moves by the ellipsoid change, which
        // stays well inside 0.001 degree (about 100 m) at these latitudes.
        {1, 144.4248679, -37.9510334, 1e-3},
        {2, 143.5, -37.5, 1e-9}, // the false origin of the system with its own origin
    };
    auto locations =
        session.database->open_recordset("SELECT * FROM [D:Location] ORDER BY LocationID", db::RecordsetType::snapshot);
    for (const auto& row : expected) {
        SCOPED_TRACE(row.location);
        locations->find_first("LocationID = " + std::to_string(row.location));
        ASSERT_FALSE(locations->no_match());
        const double longitude = locations->value("Longitude").as_double();
        const double latitude = locations->value("Latitude").as_double();
        EXPECT_NEAR(longitude, row.longitude, row.tolerance);
        EXPECT_NEAR(latitude, row.latitude, row.tolerance);
        EXPECT_EQ(locations->value("QuadVal_XY").as_text(), db::make_location_key(longitude, latitude).quad_val_xy());
    }
    EXPECT_TRUE(session.tables.is_open(db::KeptTable::location)) << "the kept recordsets are open after the upgrade";
}

} // namespace
