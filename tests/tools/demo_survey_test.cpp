// The demo survey reduces cleanly: every file forms loops, and the reduction recovers the
// field its readings were built from, meter heights and repeated station numbers included.
#include "core/clock.h"
#include "db/engine/recordset.h"
#include "db/open_database.h"
#include "demo_import_files.h"
#include "demo_survey.h"
#include "derived/bouguer.h"
#include "derived/geographic_coordinates.h"
#include "import/import.h"
#include "reduction/reduction.h"
#include "support/fake_host.h"
#include "support/fake_shell.h"
#include "support/reference_tables.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

// The demo survey built in a folder of its own, with the import files beside it when asked for,
// and opened as the window opens it.
class DemoSurvey : public testing::Test
{
protected:
    void open_demo(bool with_import_files = false)
    {
        build_demo_survey(path, tables.connection);
        if (with_import_files)
            add_demo_import_files(path, tables.folder.path().string());
        db::open_database_file(session, host, shell, db::OpenMode::survey, path);
    }

    testing_support::ReferenceTables tables;
    const std::string path = tables.folder.file("Demo.mdb");
    db::Session session;
    testing_support::FakeHost host;
    testing_support::FakeShell shell;
};

TEST_F(DemoSurvey, ReducesToTheFieldItWasBuiltFrom)
{
    open_demo();
    ASSERT_EQ(session.open_status, 0) << testing::PrintToString(host.messages);

    reduction::ReductionContext context {session, tables.connection, host, {}};
    reduction::reduce_all_files(context);
    const auto folder = std::filesystem::path(tables.folder.path()) / "Demo reductions";
    EXPECT_EQ(host.messages,
              std::vector<std::string> {"Gravity reductions: 3 data files reduced, 0 with problems.\n"
                                        "The loop databases, the station lists and Gravity_Formulas "
                                        "are in the folder\n" +
                                        folder.string()});
    EXPECT_TRUE(std::filesystem::exists(folder / "DEMO03_loop8.gdb"));
    EXPECT_EQ(derived::recalc_levelled_bouguer(session, host), 0);
    EXPECT_EQ(derived::recalc_averaged_bouguer(session, host), 0);

    auto readings = session.database->open_recordset(
        "SELECT * FROM [D:Readings] INNER JOIN [D:Location] ON [D:Readings].LocationID = [D:Location].LocationID "
        "WHERE StationNumber > 0 AND StationNumber <> 9999",
        db::RecordsetType::snapshot);
    ASSERT_EQ(readings->record_count(), 288);
    double worst = 0;
    for (; !readings->eof(); readings->move_next()) {
        // The reduction's slab is each reading's density, the demo field's demo_density.
        const double expected =
            demo_anomaly(readings->value("Easting").as_double(), readings->value("Northing").as_double());
        worst = std::max(worst, std::abs(readings->value("[D:Readings].Bouguer").as_double() - expected));
    }
    EXPECT_LT(worst, 0.001) << "mGal";
}

// The demo's XYZ file imports through the XYZ import as a user would bring it in: every grid
// station a location and a reading, at the values of the demo field.
TEST_F(DemoSurvey, ItsXyzFileImportsEveryGridStation)
{
    struct FileColumns : import::XyzColumnDialog
    {
        void choose_columns(const std::string&, import::XyzKind, import::XyzMapping& mapping) override
        {
            mapping.names_line = 1;
            mapping.first_data_line = 3;
            mapping.columns = {1, 2, 3, 4, 0, 5, 0, 0, 0, 0, 0, 0};
            mapping.bouguer_density = 2.67;
            mapping.cancelled = false;
        }
    } columns;
    open_demo(true);
    ASSERT_EQ(session.open_status, 0) << testing::PrintToString(host.messages);
    auto count = [&](const std::string& sql) {
        return session.database->open_recordset(sql, db::RecordsetType::snapshot)->value(0).as_double();
    };
    const double readings_before = count("SELECT COUNT(*) FROM [D:Readings]");

    import::TextImportLog log;
    core::FixedClock clock(45000.5);
    import::ImportContext context {session, tables.connection, host, log, clock};
    import::ImportSelections selections {1, 1, 1, 1, 1};
    ASSERT_EQ(import::import_xyz_data(context, import::XyzKind::xyz_data, selections, 2024,
                                      {tables.folder.path().string(), {demo_xyz_file_name}}, columns),
              0)
        << log.text();
    EXPECT_EQ(count("SELECT COUNT(*) FROM [D:Readings]") - readings_before, demo_grid_side * demo_grid_side);
    // The grid's centre, E 752000 N 5845000, is station 5001 + 10 rows of 21 + 10: by hand, its
    // Bouguer anomaly is -18 + 0.0004 * 15000 + 9 = -3 mGal and its elevation
    // 420 + 35 sin(2) + 20 cos(15 / 9) = 449.91 m.
    EXPECT_NEAR(count("SELECT Bouguer FROM [D:Readings] WHERE StationNumber = 5221"), -3.0, 1e-9);
    EXPECT_NEAR(count("SELECT L.Elevation FROM [D:Location] AS L INNER JOIN [D:Readings] AS R ON L.LocationID = "
                      "R.LocationID WHERE R.StationNumber = 5221"),
                449.91, 1e-9);
    session.tables.close_all();
}

// The demo's grid positions are true for the coordinate system they are stored under: after the
// program's own geographic recalculation the survey lies around Ballarat (about 143.85 E,
// 37.56 S). The base "Ballarat Airport", E 748500 N 5838200 in MGA zone 54, is 143.813728 E
// 37.569734 S by the transverse Mercator series of Snyder's "Map Projections: A Working
// Manual" (USGS PP 1395, eq. 8-17 to 8-25) worked by hand on GRS 1980.
TEST_F(DemoSurvey, ItsStationsLieAroundBallaratAfterTheGeographicRecalculation)
{
    open_demo();
    ASSERT_EQ(session.open_status, 0) << testing::PrintToString(host.messages);
    ASSERT_EQ(derived::recalc_geographic_coordinates(session, tables.connection, host), 0)
        << testing::PrintToString(host.messages);

    auto base = session.database->open_recordset(
        "SELECT L.Longitude, L.Latitude FROM [D:Location] AS L INNER JOIN [D:Readings] AS R ON L.LocationID = "
        "R.LocationID WHERE R.FileNameID = 1 AND R.StationNumber = 9999",
        db::RecordsetType::snapshot);
    ASSERT_FALSE(base->eof());
    EXPECT_NEAR(base->value(0).as_double(), 143.813728, 1e-5) << "degrees, about a metre";
    EXPECT_NEAR(base->value(1).as_double(), -37.569734, 1e-5) << "degrees, about a metre";

    auto extent = session.database->open_recordset(
        "SELECT MIN(Longitude), MAX(Longitude), MIN(Latitude), MAX(Latitude) FROM [D:Location]",
        db::RecordsetType::snapshot);
    const double ballarat_longitude = 143.85;
    const double ballarat_latitude = -37.56;
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(extent->value(i).as_double(), ballarat_longitude, 0.3) << "longitude " << i;
        EXPECT_NEAR(extent->value(2 + i).as_double(), ballarat_latitude, 0.3) << "latitude " << i;
    }
    session.tables.close_all();
}

} // namespace
