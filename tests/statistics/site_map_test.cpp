// The site map: the zoom bar's extents, the fit, panning, the graticule, the points of a file
// choice, the visible-area query against a plain filter of every row, picking with the 0.01 degree
// rule and base-station precedence, the picked reading's details and the polygon under a click.
#include "db/engine/query.h"
#include "polygons/polygon_test.h"
#include "statistics/map_points.h"
#include "statistics/map_raster.h"
#include "statistics/site_map_view.h"
#include "support/survey_fixture.h"

#include <cmath>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using statistics::MapPoints;
using statistics::PickIndex;
using statistics::SiteMapView;
using Kind = statistics::PickIndex::Pick::Kind;

TEST(SiteMapView, ZoomBarGivesTheViewHeight)
{
    // 1.585 ^ 5 = 10.0034 and 1.585 ^ 10 = 100.067 (worked out by hand to six figures).
    const struct
    {
        int zoom;
        double height;
    } cases[] = {{0, 0.1}, {-5, 1.00034}, {10, 0.000999326}, {-10, 10.0067}, {1, 0.1 / 1.585}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.zoom);
        SiteMapView view;
        view.fit_requested = false;
        view.zoom = row.zoom;
        view.centre_longitude = 143.85;
        view.centre_latitude = -37.56;
        view.lay_out(600, 400);
        EXPECT_NEAR(view.latitude_extent(), row.height, row.height * 1e-4);
        EXPECT_NEAR(view.longitude_extent(), row.height * 1.5, row.height * 1.5e-4);
        EXPECT_NEAR(view.latitude_min, -37.56 - row.height / 2, row.height * 1e-4);
        EXPECT_NEAR(view.pixels_per_degree, 400 / row.height, 400 / row.height * 1e-4);
        // The spans become the view's extents.
        EXPECT_NEAR(view.latitude_span, view.latitude_extent(), row.height * 1e-9);
    }
}

TEST(SiteMapView, FitShowsBothSpansWhole)
{
    const struct
    {
        const char* name;
        double longitude_span, latitude_span;
        int width, height;
        int zoom;
    } cases[] = {
        // 0.3 degree high: -log10(3) / log10(1.585) = -2.386, floor -3 (0.398 degree; -2 gives 0.251).
        {"latitudes decide", 0.2, 0.3, 600, 400, -3},
        // 0.6 degree wide in a 3:2 picture needs 0.4 degree of height: -3.01, floor -4.
        {"longitudes decide through the aspect", 0.6, 0.05, 600, 400, -4},
        {"tall picture", 0.6, 0.05, 400, 600, -5},
        {"one point", 0, 0, 600, 400, 0},
        {"a north-south line", 0, 0.02, 600, 400, 3},
        {"beyond the bar", 80, 40, 600, 400, -10},
        {"closer than the bar", 0.00001, 0.00001, 600, 400, 10},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const int zoom = SiteMapView::fit_zoom(row.longitude_span, row.latitude_span, row.width, row.height);
        EXPECT_EQ(zoom, row.zoom);
        // A second formulation: the view at that step holds both spans, one step closer does not.
        const auto holds = [&](int step) {
            const double height = SiteMapView::latitude_extent_at(step);
            return height >= row.latitude_span && height / row.height * row.width >= row.longitude_span;
        };
        if (zoom > statistics::bar_minimum) {
            EXPECT_TRUE(holds(zoom));
        }
        if (zoom < statistics::bar_maximum && (row.longitude_span > 0 || row.latitude_span > 0)) {
            EXPECT_FALSE(holds(zoom + 1));
        }
    }
}

TEST(SiteMapView, PanMovesATenthOfTheView)
{
    SiteMapView view;
    view.centre_longitude = 150.0;
    view.centre_latitude = -30.0;
    view.fit_requested = false;
    view.lay_out(600, 400); // 0.1 degree high, 0.15 wide
    view.pan_east_west(3);
    view.pan_north_south(2);
    view.lay_out(600, 400);
    EXPECT_NEAR(view.centre_longitude, 150.045, 1e-12);
    EXPECT_NEAR(view.centre_latitude, -30.02, 1e-12);
    EXPECT_NEAR(view.longitude_min, 150.045 - 0.075, 1e-12);
    view.pan_east_west(-10);
    EXPECT_NEAR(view.centre_longitude, 150.045 - 0.15, 1e-12);
}

TEST(SiteMapView, DrawingUnitsAndBack)
{
    SiteMapView view;
    view.centre_longitude = 150.0;
    view.centre_latitude = -30.0;
    view.fit_requested = false;
    view.lay_out(600, 400);
    // The view's south-west corner is the picture's bottom left, north-east its top right.
    EXPECT_NEAR(view.x_of(149.925), 0, 1e-9);
    EXPECT_NEAR(view.y_of(-30.05), 400, 1e-9);
    EXPECT_NEAR(view.x_of(150.075), 600, 1e-9);
    EXPECT_NEAR(view.y_of(-29.95), 0, 1e-9);
    EXPECT_NEAR(view.longitude_at(300), 150.0, 1e-12);
    EXPECT_NEAR(view.latitude_at(100), -29.975, 1e-12);
    EXPECT_TRUE(view.shows(150.0, -30.0));
    EXPECT_FALSE(view.shows(149.925, -30.0)); // the limit itself is outside
}

TEST(SiteMapView, GraticuleAtHalfDegrees)
{
    using statistics::graticule_lines;
    EXPECT_THAT(graticule_lines(143.3, 144.6), testing::ElementsAre(143.5, 144.0, 144.5));
    EXPECT_THAT(graticule_lines(-38.2, -37.1), testing::ElementsAre(-38.0, -37.5));
    EXPECT_THAT(graticule_lines(144.0, 144.0), testing::ElementsAre(144.0));
    EXPECT_TRUE(graticule_lines(144.1, 144.4).empty());
    EXPECT_TRUE(graticule_lines(1, 0).empty());
}

// A survey around 150 E, 30 S: base station B1 at (150.000, -30.000) and B2 at (150.02, -30.02);
// location 1 at (150.007, -30.004) with readings of files 1 and 2, location 2 at (150.0, -30.055)
// with a reading of file 2, location 3 without a position.
struct MapSurvey
{
    MapSurvey()
    {
        auto& db = fixture.database();
        for (const char* sql : {
                 "INSERT INTO [D:SourceFiles] (FileName) VALUES ('A.DAT')",
                 "INSERT INTO [D:SourceFiles] (FileName) VALUES ('B.DAT')",
                 "INSERT INTO [M:Valid] (SerialNo) VALUES (417)",
                 "INSERT INTO [LookUp:Operators] (Operator) VALUES ('O''Brien')",
                 "INSERT INTO [LookUp:Licences] (LName) VALUES ('EL 5432')",
                 "INSERT INTO [D:BaseStations] (BSName, Longitude, Latitude) VALUES ('B1', 150.0, -30.0)",
                 "INSERT INTO [D:BaseStations] (BSName, Longitude, Latitude) VALUES ('B2', 150.02, -30.02)",
                 "INSERT INTO [D:Location] (QuadVal_XY, Longitude, Latitude, LicenceID) VALUES "
                 "('L1', 150.007, -30.004, 1)",
                 "INSERT INTO [D:Location] (QuadVal_XY, Longitude, Latitude) VALUES ('L2', 150.0, -30.055)",
                 "INSERT INTO [D:Location] (QuadVal_XY, Longitude, Latitude) VALUES ('L3', -99999, -99999)",
                 // Reading 1: file 2 at L1; 2: file 1 at L1 (base station B2); 3: file 2 at L2; 4: file 1 at L3.
                 "INSERT INTO [D:Readings] (LocationID, FileNameID, StationNumber, Grav, BaseStation, MeterID, "
                 "Operator) VALUES (1, 2, 5, 979100.25, 1, 1, 1)",
                 "INSERT INTO [D:Readings] (LocationID, FileNameID, StationNumber, Grav, BaseStation) VALUES "
                 "(1, 1, 101, 979123.4567, 2)",
                 "INSERT INTO [D:Readings] (LocationID, FileNameID, StationNumber, Grav) VALUES (2, 2, 6, -99999)",
                 "INSERT INTO [D:Readings] (LocationID, FileNameID, StationNumber) VALUES (3, 1, 7)",
             })
            db.execute(sql);
        view.centre_longitude = 150.0;
        view.centre_latitude = -30.0;
        view.fit_requested = false;
        view.lay_out(400, 400); // 0.1 degree square: 149.95 .. 150.05, -30.05 .. -29.95
    }
    testing_support::SurveyFixture fixture {false};
    SiteMapView view;
};

TEST(MapPoints, OnePointPerLocationColouredByFile)
{
    MapSurvey survey;
    const struct
    {
        const char* name;
        std::optional<int> file;
        bool chosen1, chosen2;
        int reading1, ringed;
    } cases[] = {
        {"file 1: its reading at L1, base station B2 ringed", 1, true, false, 2, 2},
        {"file 2: both locations", 2, true, true, 1, 1},
        {"all files: all black, nothing ringed", std::nullopt, false, false, 1, 0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const MapPoints points = statistics::load_map_points(survey.fixture.database(), row.file);
        ASSERT_EQ(points.readings.size(), 2u); // L3 has no position
        EXPECT_EQ(points.readings[0].location_id, 1);
        EXPECT_EQ(points.readings[0].chosen, row.chosen1);
        EXPECT_EQ(points.readings[0].reading_id, row.reading1);
        EXPECT_EQ(points.readings[1].chosen, row.chosen2);
        EXPECT_DOUBLE_EQ(points.readings[1].latitude, -30.055);
        EXPECT_EQ(points.ringed_base_station, row.ringed);
        ASSERT_EQ(points.base_stations.size(), 2u);
        EXPECT_EQ(points.base_stations[0].name, "B1");
    }
}

TEST(MapPoints, PickNearestWithBaseStationsFirst)
{
    MapSurvey survey;
    const MapPoints points = statistics::load_map_points(survey.fixture.database(), 1);
    const PickIndex index(points);
    const struct
    {
        const char* name;
        double longitude, latitude;
        Kind kind;
        std::size_t index;
    } cases[] = {
        // B1 0.004 away, L1 0.005 away (3-4-5): the base station.
        {"base station 0.004 beats reading 0.005", 150.004, -30.0, Kind::base_station, 0},
        {"reading nearer than every base station", 150.0075, -30.0045, Kind::reading, 0},
        {"0.0101 from everything: nothing", 149.9899, -30.0, Kind::none, 0},
        {"0.0099 from B1", 149.9901, -30.0, Kind::base_station, 0},
        {"B2 alone", 150.021, -30.02, Kind::base_station, 1},
        // L2 is 0.006 away but outside the view (south of -30.05).
        {"point outside the view: nothing", 150.0, -30.049, Kind::none, 0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const auto pick = index.pick(points, survey.view, row.longitude, row.latitude);
        EXPECT_EQ(pick.kind, row.kind);
        if (row.kind != Kind::none) {
            EXPECT_EQ(pick.index, row.index);
        }
    }
    // The same click against a brute-force search of every point (second formulation).
    for (double lon = 149.96; lon < 150.04; lon += 0.0037) {
        for (double lat = -30.04; lat < -29.96; lat += 0.0041) {
            double best = statistics::pick_distance;
            Kind kind = Kind::none;
            for (const auto& station : points.base_stations) {
                const double d = std::hypot(station.longitude - lon, station.latitude - lat);
                if (survey.view.shows(station.longitude, station.latitude) && d < best) {
                    best = d;
                    kind = Kind::base_station;
                }
            }
            for (const auto& point : points.readings) {
                const double d = std::hypot(point.longitude - lon, point.latitude - lat);
                if (survey.view.shows(point.longitude, point.latitude) && d < best) {
                    best = d;
                    kind = Kind::reading;
                }
            }
            EXPECT_EQ(index.pick(points, survey.view, lon, lat).kind, kind) << lon << " " << lat;
        }
    }
}

TEST(MapPoints, VisibleAreaAtFullPrecision)
{
    MapSurvey survey;
    auto& db = survey.fixture.database();
    // Two readings a hair inside the view's north-east corner (lost by limits written to four
    // decimals), and one a hair outside it.
    const double inside_lon = survey.view.longitude_max - 2e-7, inside_lat = survey.view.latitude_max - 2e-7;
    db::Query add(db, "INSERT INTO [D:Location] (QuadVal_XY, Longitude, Latitude) VALUES (?1, ?2, ?3)");
    const struct
    {
        const char* key;
        double longitude, latitude;
    } extra[] = {{"E1", inside_lon, inside_lat},
                 {"E2", survey.view.longitude_min + 2e-7, survey.view.latitude_min + 2e-7},
                 {"E3", inside_lon, survey.view.latitude_max + 2e-7}};
    for (const auto& row : extra) {
        add.bind(1, db::Value(row.key));
        add.bind(2, db::Value(row.longitude));
        add.bind(3, db::Value(row.latitude));
        add.execute();
    }
    db.execute("INSERT INTO [D:Readings] (LocationID, FileNameID) VALUES (4, 1)");
    db.execute("INSERT INTO [D:Readings] (LocationID, FileNameID) VALUES (5, 1)");
    db.execute("INSERT INTO [D:Readings] (LocationID, FileNameID) VALUES (6, 1)");
    const auto rows = statistics::visible_readings(db, survey.view);
    // The plain filter of every reading with its position.
    std::vector<int> expected;
    db::Query all(db,
                  "SELECT ReadingID, Longitude, Latitude FROM [D:Readings] INNER JOIN [D:Location] ON "
                  "[D:Location].LocationID = [D:Readings].LocationID ORDER BY ReadingID");
    while (all.next()) {
        if (survey.view.shows(all.real(1), all.real(2)))
            expected.push_back(static_cast<int>(all.integer(0)));
    }
    std::vector<int> found;
    for (const auto& row : rows)
        found.push_back(row.reading_id);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, expected);
    // Readings 1 and 2 at L1, and 5 and 6 at E1 and E2 (in the south, whose limits are negative).
    EXPECT_THAT(found, testing::ElementsAre(1, 2, 5, 6));
}

TEST(MapPoints, PickedReadingDetails)
{
    MapSurvey survey;
    auto& db = survey.fixture.database();
    const auto first = statistics::picked_reading(db, 1);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->location_id, 1);
    EXPECT_EQ(first->file_name, "B.DAT");
    EXPECT_EQ(first->station, "5");
    EXPECT_EQ(first->meter, "417");
    EXPECT_EQ(first->operator_name, "O'Brien");
    EXPECT_EQ(first->reading, "979100.250");
    EXPECT_EQ(first->licence, "EL 5432");
    const auto third = statistics::picked_reading(db, 3);
    ASSERT_TRUE(third.has_value());
    EXPECT_EQ(third->reading, ""); // the missing value is not shown as a number
    EXPECT_EQ(third->meter, "");
    EXPECT_EQ(third->licence, "");
    EXPECT_FALSE(statistics::picked_reading(db, 99).has_value());
}

TEST(MapPoints, FirstPolygonInListOrderIsPicked)
{
    polygons::LoadedPolygons loaded;
    const auto add = [&](const char* name, double x0, double x1) {
        polygons::LoadedPolygon polygon;
        polygon.name = name;
        polygon.geo_corners = {{x0, -30.02}, {x1, -30.02}, {x1, -30.0}, {x0, -30.0}};
        polygon.lon_min = x0;
        polygon.lon_max = x1;
        polygon.lat_min = -30.02;
        polygon.lat_max = -30.0;
        polygon.test = polygons::prepare_polygon_test(loaded.geos, polygon.geo_corners);
        loaded.polygons.push_back(std::move(polygon));
    };
    add("West", 150.0, 150.02);
    add("East", 150.01, 150.03);
    const struct
    {
        const char* name;
        double longitude, latitude;
        int number;
    } cases[] = {
        {"inside both: the first", 150.015, -30.01, 1},
        {"inside the second only", 150.025, -30.01, 2},
        {"outside both", 150.04, -30.01, 0},
        {"on the west edge: outside the extent", 150.0, -30.01, 0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(statistics::pick_polygon(loaded, row.longitude, row.latitude), row.number);
    }
    std::swap(loaded.polygons[0], loaded.polygons[1]);
    EXPECT_EQ(statistics::pick_polygon(loaded, 150.015, -30.01), 1); // now "East", first in the list
    EXPECT_EQ(loaded.polygons[0].name, "East");
}

} // namespace

namespace {

TEST(MapRaster, PointsColoursGraticuleAndRing)
{
    MapSurvey survey;
    // 4000 pixels per degree: B1 (150, -30) at (200, 200); L1 (150.007, -30.004) at (228, 216);
    // B2 (150.02, -30.02) at (280, 280); the graticule lines 150 E and 30 S through (200, 200).
    const struct
    {
        const char* name;
        std::optional<int> file;
        std::uint32_t at_l1;
        int ring_x, ring_y;
    } cases[] = {{"file 1: L1 red, B2 ringed", 1, statistics::colour::red, 280, 280},
                 {"file 2: B1 ringed", 2, statistics::colour::red, 200, 200},
                 {"all files: black, no ring", std::nullopt, statistics::colour::black, 0, 0}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const MapPoints points = statistics::load_map_points(survey.fixture.database(), row.file);
        statistics::Raster raster;
        const auto drawn = statistics::draw_map_raster(points, survey.view, raster);
        ASSERT_EQ(raster.width, 400);
        EXPECT_EQ(drawn.readings_drawn, 1); // L2 lies south of the view
        EXPECT_EQ(drawn.base_stations_drawn, 2);
        EXPECT_EQ(drawn.ring_drawn, row.ring_x > 0);
        EXPECT_EQ(raster.at(228, 216), row.at_l1);
        EXPECT_EQ(raster.at(200, 200), statistics::colour::blue);
        EXPECT_EQ(raster.at(281, 281), statistics::colour::blue);
        EXPECT_EQ(raster.at(200, 50), statistics::colour::black); // 150 E
        EXPECT_EQ(raster.at(50, 200), statistics::colour::black); // 30 S
        EXPECT_EQ(raster.at(100, 100), statistics::colour::white);
        // Nine pixels east of the ringed station: on the ring.
        int yellow = 0;
        for (int y = 0; y < raster.height; ++y)
            for (int x = 0; x < raster.width; ++x)
                yellow += raster.at(x, y) == statistics::colour::yellow;
        if (row.ring_x > 0) {
            EXPECT_EQ(raster.at(row.ring_x + 9, row.ring_y), statistics::colour::yellow);
            EXPECT_GT(yellow, 50);
        } else {
            EXPECT_EQ(yellow, 0);
        }
    }
}

} // namespace
