// The Polygons table: the corner list texts, the import of a polygon file with conversion to
// longitude and latitude, replacing a polygon, the loaded list and its order.
#include "db/engine/query.h"
#include "db/engine/recordset.h"
#include "polygons/polygon_store.h"
#include "support/fake_host.h"
#include "support/reference_tables.h"
#include "support/survey_fixture.h"

#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using polygons::Corner;
using testing::HasSubstr;
using testing_support::FakeHost;

// Flinders Peak (GDA94 / MGA zone 55), from the Geodetic Datum of Australia technical manual,
// and the origin of zone 55 (central meridian 147 degrees on the equator).
constexpr double flinders_easting = 273741.297;
constexpr double flinders_northing = 5796489.777;
// Converts degrees, minutes and seconds to decimal degrees.
const double flinders_longitude = 144 + 25.0 / 60 + 29.5244 / 3600;
// Southern latitudes are negative.
const double flinders_latitude = -(37 + 57.0 / 60 + 3.7203 / 3600);
constexpr int mga55 = 1; // the sample database's first coordinate system

struct Store
{
    // `coordinate_systems` is declared after `fixture`, so the database exists when this recordset
    // is opened. One recordset serves every import.
    Store() : coordinate_systems(database().open_recordset("SELECT * FROM [LookUp:CoordSys]")) { }
    db::Database& database() { return fixture.database(); }
    std::string write(const std::string& name, const std::string& text)
    {
        const std::string path = fixture.folder().file(name);
        // Binary mode keeps "\r\n" line ends in the file exactly as written.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Every import rewrites the same file, areas.ply, and reads it back.
    int import(const std::string& text, int system = mga55, polygons::PolygonImport* result = nullptr)
    {
        return polygons::load_polygon_file(database(), tables.connection, *coordinate_systems, host,
                                           write("areas.ply", text), system, result);
    }
    long long rows() { return db::count_rows(database(), "Polygons"); }
    int number(const std::string& sql)
    {
        db::Query query(database(), sql);
        const int value = query.next() ? static_cast<int>(query.integer(0)) : -1;
        while (query.next()) { }
        return value;
    }
    std::vector<std::string> names()
    {
        polygons::LoadedPolygons loaded;
        EXPECT_EQ(polygons::load_polygons(database(), host, loaded), 0);
        std::vector<std::string> result;
        for (const auto& polygon : loaded.polygons)
            result.push_back(polygon.name);
        return result;
    }

    testing_support::SurveyFixture fixture;
    testing_support::ReferenceTables tables;
    FakeHost host;
    std::unique_ptr<db::Recordset> coordinate_systems;
};

TEST(PolygonStore, CornerListTexts)
{
    const std::vector<Corner> corners {{753100.26, 5831100.04}, {-12.5, 0}, {143.8510004, -37.5590006}};
    // Each corner is stored as "number, tab, x, tab, y, CR", using the given format. With "0.0",
    // 753100.26 becomes 753100.3 and 143.8510004 becomes 143.9.
    EXPECT_EQ(polygons::format_corner_list(corners, "0.0"), "1\t753100.3\t5831100.0\r2\t-12.5\t0.0\r3\t143.9\t-37.6\r");
    EXPECT_EQ(polygons::format_corner_list(corners, "0.000000"),
              "1\t753100.260000\t5831100.040000\r2\t-12.500000\t0.000000\r3\t143.851000\t-37.559001\r");
    std::vector<Corner> read;
    // The count must match the corners found. The final CR is optional.
    ASSERT_TRUE(polygons::parse_corner_list("1\t753100.3\t5831100.0\r2\t-12.5\t0.0\r3\t143.9\t-37.6", 3, read))
        << "the last corner needs no carriage return";
    EXPECT_EQ(read, (std::vector<Corner> {{753100.3, 5831100.0}, {-12.5, 0}, {143.9, -37.6}}));
    EXPECT_FALSE(polygons::parse_corner_list("1\t1\t2\r", 2, read)) << "fewer corners than counted";
    EXPECT_FALSE(polygons::parse_corner_list("1\tx\t2\r", 1, read)) << "a corner that is no number";
}

TEST(PolygonStore, ImportConvertsStoresAndReportsWhatItSkipped)
{
    Store store;
    const std::string long_name(65, 'L');
    polygons::PolygonImport result;
    ASSERT_EQ(store.import("POLY\n#Flinders ; survey block\n"
                           "273741.297 5796489.777\n500000,10000000\n500000 5800000\n300000.25, 5700000.04\n"
                           "POLY\n#Pair\n1 1\n2 2\n"
                           "POLY\n#" +
                               long_name +
                               "\n1 1\n2 2\n3 1\n"
                               "POLY\n#\n1 1\n2 2\n3 1\n",
                           mga55, &result),
              0);
    EXPECT_EQ(result.stored, 1);
    ASSERT_EQ(store.host.messages.size(), 1u);
    // All skips arrive in one message: a count line, then one line per skipped polygon in file
    // order.
    EXPECT_EQ(store.host.messages[0],
              "Import complete\n1 polygon stored, 3 skipped\nPair: only 2 corners\n" + long_name +
                  ": the name is longer than 64 characters\n"
                  "the polygon of line 16: the polygon has no name");
    ASSERT_EQ(store.rows(), 1);

    auto row = store.database().open_recordset("SELECT * FROM Polygons", db::RecordsetType::snapshot);
    EXPECT_EQ(row->value("Name").as_text(), "Flinders");
    EXPECT_EQ(row->value("CoordinateSystem").as_int(), mga55);
    EXPECT_EQ(row->value("NumCorners").as_int(), 4);
    // Native corners are kept with one decimal: 300000.25 becomes 300000.3 and 5700000.04 becomes
    // 5700000.0.
    EXPECT_EQ(row->value("Corners").as_text(),
              "1\t273741.3\t5796489.8\r2\t500000.0\t10000000.0\r3\t500000.0\t5800000.0\r4\t300000.3\t5700000.0\r");
    polygons::CurrentPolygon polygon;
    ASSERT_EQ(polygons::read_polygon_row(*row, polygon), 0);
    ASSERT_EQ(polygon.geo_corners.size(), 4u);
    // Six decimals are stored: the published values to within half a unit of the sixth decimal.
    EXPECT_NEAR(polygon.geo_corners[0].x, flinders_longitude, 5.1e-7);
    EXPECT_NEAR(polygon.geo_corners[0].y, flinders_latitude, 5.1e-7);
    // In this southern zone, 500000 E and 10000000 N is the equator on the central meridian.
    EXPECT_EQ(polygon.geo_corners[1].x, 147.0) << "the zone's origin";
    EXPECT_EQ(polygon.geo_corners[1].y, 0.0);
    EXPECT_EQ(polygon.geo_corners[2].x, 147.0) << "on the central meridian";
    EXPECT_EQ(polygon.corners[0], (Corner {273741.3, 5796489.8})) << "native corners keep one decimal";
    // The extents come from the unrounded longitudes and latitudes.
    EXPECT_NEAR(row->value("LonMin").as_double(), flinders_longitude, 1e-8);
    EXPECT_EQ(row->value("LonMax").as_double(), 147.0);
    EXPECT_LT(row->value("LatMin").as_double(), -38.0) << "300000, 5700000 lies south of Flinders Peak";
    // LatMax comes from the equator corner.
    EXPECT_NEAR(row->value("LatMax").as_double(), 0.0, 1e-9);
}

TEST(PolygonStore, AReimportedPolygonReplacesItsRowAndMovesToTheEnd)
{
    Store store;
    const std::string file = "POLY\n#North\n500000 6000000\n510000 6000000\n510000 6010000\n"
                             "POLY\n#South\n500000 5000000\n510000 5000000\n510000 5010000\n";
    ASSERT_EQ(store.import(file), 0);
    EXPECT_EQ(store.names(), (std::vector<std::string> {"North", "South"}));
    // "north" replaces "North". The old row is deleted and a new one added, so the polygon moves
    // after "South" and keeps the newly read spelling.
    ASSERT_EQ(store.import("POLY\n#north\n500000 6000000\n520000 6000000\n520000 6010000\n500000 6010000\n"), 0);
    EXPECT_EQ(store.rows(), 2) << "names compare without regard to case";
    EXPECT_EQ(store.names(), (std::vector<std::string> {"South", "north"}));
    // The stored name is "north", and this equality still finds it. The 4 corners confirm it is
    // the replacing polygon.
    EXPECT_EQ(store.number("SELECT NumCorners FROM Polygons WHERE Name = 'North'"), 4);
}

TEST(PolygonStore, PolygonsThatCannotBeConvertedAreRefused)
{
    Store store;
    polygons::PolygonImport result;
    // An unknown coordinate system skips the polygon but not the import, which still returns 0.
    ASSERT_EQ(store.import("POLY\n#Nowhere\n1 1\n2 2\n3 1\n", 99, &result), 0);
    EXPECT_EQ(result.stored, 0);
    ASSERT_EQ(result.skipped.size(), 1u);
    EXPECT_THAT(result.skipped[0], HasSubstr("Nowhere: there is no coordinate system with the ID 99"));
    EXPECT_EQ(store.rows(), 0) << "never stored with missing-value corners";

    // With the reference connection stopped, no corner can be converted.
    store.tables.connection.stop();
    ASSERT_EQ(store.import("POLY\n#Offline\n1 1\n2 2\n3 1\n", mga55, &result), 0);
    // Checking the first entry expects each import to refill `result`, not append to the previous
    // one.
    EXPECT_THAT(result.skipped.at(0), HasSubstr("reference tables are not available"));
    EXPECT_EQ(store.rows(), 0);
}

TEST(PolygonStore, AFailedStoreKeepsTheOldPolygon)
{
    Store store;
    ASSERT_EQ(store.import("POLY\n#Block\n500000 6000000\n510000 6000000\n510000 6010000\n"), 0);
    // The trigger aborts any insert of a four-corner polygon, so the replacing insert fails after
    // the old row's delete.
    store.database().execute("CREATE TRIGGER refuse_new BEFORE INSERT ON Polygons WHEN NEW.NumCorners = 4 "
                             "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END");
    store.host.messages.clear();
    EXPECT_EQ(store.import("POLY\n#Block\n1 1\n2 2\n3 1\n4 4\n"), -1);
    ASSERT_EQ(store.host.messages.size(), 1u);
    EXPECT_THAT(store.host.messages[0], HasSubstr("An error occurred while storing the polygon Block: "));
    ASSERT_EQ(store.rows(), 1) << "the delete was rolled back with the refused insert";
    // The surviving row is the first Block, with 3 corners.
    EXPECT_EQ(store.number("SELECT NumCorners FROM Polygons"), 3);
}

TEST(PolygonStore, LoadedPolygonsAreTheRowsWithMoreThanTwoCornersInRowOrder)
{
    Store store;
    auto& database = store.database();
    database.execute("INSERT INTO Polygons (Name, CoordinateSystem, NumCorners, Corners, GeoCorners) VALUES "
                     "('Line', 1, 2, '1\t0.0\t0.0\r2\t1.0\t1.0\r', '1\t0.0\t0.0\r2\t1.0\t1.0\r')");
    database.execute("INSERT INTO Polygons (Name, CoordinateSystem, NumCorners, Corners, GeoCorners) VALUES "
                     "('Zeta', 2, 3, '1\t0.0\t0.0\r2\t1.0\t0.0\r3\t1.0\t1.0\r', "
                     "'1\t140.0\t-30.0\r2\t141.0\t-30.0\r3\t141.0\t-29.0\r')");
    database.execute("INSERT INTO Polygons (Name, CoordinateSystem, NumCorners, Corners, GeoCorners) VALUES "
                     "('Broken', 2, 3, '1\t0.0\t0.0\r', '1\t0.0\t0.0\r')");
    database.execute("INSERT INTO Polygons (Name, CoordinateSystem, NumCorners, Corners, GeoCorners) VALUES "
                     "('Alpha', 2, 3, '1\t5.0\t5.0\r2\t6.0\t5.0\r3\t6.0\t6.0\r', "
                     "'1\t150.0\t-30.0\r2\t151.0\t-30.0\r3\t151.0\t-29.0\r')");
    polygons::LoadedPolygons loaded;
    std::vector<std::string> notes;
    // "Line" has only 2 corners and is left out without a note. "Broken" claims 3 corners but its
    // texts hold 1, so it gets the one note.
    ASSERT_EQ(polygons::load_polygons(database, store.host, loaded, &notes), 0);
    ASSERT_EQ(loaded.count(), 2);
    EXPECT_EQ(loaded.polygons[0].name, "Zeta") << "row order, not name order";
    EXPECT_EQ(loaded.polygons[1].name, "Alpha");
    // Name lookup ignores case and returns a 1-based position. A name not in the list, such as
    // "Line", gives 0.
    EXPECT_EQ(loaded.number_of("ALPHA"), 2);
    EXPECT_EQ(loaded.number_of("Line"), 0);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_THAT(notes[0], HasSubstr("Broken"));
    // Alpha's triangle lies on and below the edge y = x - 180. At x = 150.9, y = -29.9 is inside
    // it. At x = 150.1, the edge is at -29.9, so y = -29.1 is outside.
    EXPECT_TRUE(loaded.polygons[1].test->covers(150.9, -29.9));
    EXPECT_FALSE(loaded.polygons[1].test->covers(150.1, -29.1));

    polygons::CurrentPolygon current;
    // Position 1 counts from 0, so this selects Alpha. Both its native and its geographic corners
    // are copied.
    polygons::select_current_polygon(loaded, 1, current);
    EXPECT_EQ(current.corners, (std::vector<Corner> {{5, 5}, {6, 5}, {6, 6}}));
    EXPECT_EQ(current.geo_corners.front(), (Corner {150, -30}));
    polygons::select_current_polygon(loaded, -1, current);
    polygons::select_current_polygon(loaded, 2, current);
    EXPECT_EQ(current.corners.front(), (Corner {5, 5})) << "positions outside the list change nothing";

    database.execute("DELETE FROM Polygons");
    // Loading into a used list replaces its contents, leaving zero polygons.
    ASSERT_EQ(polygons::load_polygons(database, store.host, loaded), 0);
    EXPECT_EQ(loaded.count(), 0);
}

TEST(PolygonStore, NamesThatCannotBeUsed)
{
    EXPECT_EQ(polygons::polygon_name_problem("Area 1"), "");
    EXPECT_EQ(polygons::polygon_name_problem("O'Brien"), "") << "quoted where it meets SQL";
    EXPECT_EQ(polygons::polygon_name_problem(std::string(64, 'x')), "");
    EXPECT_EQ(polygons::polygon_name_problem(std::string(65, 'x')), "the name is longer than 64 characters");
    // A name of only blanks counts as no name.
    EXPECT_EQ(polygons::polygon_name_problem("  "), "the polygon has no name");
    EXPECT_EQ(polygons::polygon_name_problem("A;B"), "the name holds a semicolon");
}

TEST(PolygonStore, AFileThatCannotBeOpened)
{
    Store store;
    // A missing file returns -1 with a message, before any polygon is read.
    EXPECT_EQ(polygons::load_polygon_file(store.database(), store.tables.connection, *store.coordinate_systems,
                                          store.host, store.fixture.folder().file("missing.ply"), mga55),
              -1);
    ASSERT_EQ(store.host.messages.size(), 1u);
    EXPECT_THAT(store.host.messages[0], HasSubstr("could not be opened"));
}

} // namespace
