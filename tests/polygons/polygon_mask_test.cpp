// The polygon mask on the sample survey: one PolygonMask row per accepted query row, the
// polygon clause's two forms, the buffer, and locations without coordinates.
#include "db/engine/query.h"
#include "polygons/polygon_mask.h"
#include "polygons/polygon_types.h"
#include "support/fake_host.h"
#include "support/survey_fixture.h"

#include <gtest/gtest.h>

namespace {

// The joined FROM part of a readings query has leading and trailing blanks, as the query screen
// leaves it.
const std::string readings_from = " FROM [D:Readings] INNER JOIN [D:Location] ON [D:Readings].LocationID = "
                                  "[D:Location].LocationID ";

struct Mask
{
    Mask()
    {
        // A small square around location 1 (143.851 E, 37.559 S); location 2 lies 0.0005 degrees
        // east and north of its north-east corner (about 71 "metres" in the test's degrees).
        polygons::LoadedPolygon polygon;
        polygon.geo_corners = {{143.8505, -37.5595}, {143.8515, -37.5595}, {143.8515, -37.5585}, {143.8505, -37.5585}};
        // The point test is prepared from the geographic corners before the polygon is copied into
        // the list.
        polygon.test = polygons::prepare_polygon_test(loaded.geos, polygon.geo_corners);
        loaded.polygons.push_back(polygon);
    }
    polygons::PolygonMask build(const std::string& clause, double metres)
    {
        // Polygon number 1 is the only one selected. The buffer treats 1 "metre" as 0.00001
        // degrees. Location 2 is about √2 × 0.0005 ≈ 0.00071 degrees from the corner, so it lies
        // outside a 50 m buffer (0.0005) and inside a 100 m one (0.001).
        const polygons::PolygonSelection selection(loaded, {1}, {}, metres * 0.00001);
        return polygons::build_polygon_mask(fixture.database(), clause, selection, host);
    }
    // Returns the first column of the first row, or -1 when there are no rows.
    long long number(const std::string& sql)
    {
        db::Query query(fixture.database(), sql);
        const long long value = query.next() ? query.integer(0) : -1;
        while (query.next()) { }
        return value;
    }
    testing_support::SurveyFixture fixture;
    polygons::LoadedPolygons loaded;
    testing_support::FakeHost host;
};

TEST(PolygonMask, OneRowPerAcceptedReading)
{
    Mask mask;
    const polygons::PolygonMask result = mask.build(readings_from, 0);
    EXPECT_EQ(result.count, 3) << "the three readings of location 1";
    EXPECT_EQ(result.clause, " WHERE [D:Location].LocationID IN (SELECT * FROM PolygonMask)");
    EXPECT_EQ(mask.number("SELECT COUNT(*) FROM PolygonMask WHERE LocationID = 1"), 3);
    // Appending the clause to the same FROM part selects exactly the three masked readings again.
    EXPECT_EQ(mask.number("SELECT COUNT(*)" + readings_from + result.clause), 3);
}

TEST(PolygonMask, ClauseFormsBufferAndMissingCoordinates)
{
    const struct
    {
        const char* name;
        std::string clause;
        double metres;
        // Sample locations carry a longitude of -99999 or no longitude. Both cases expect zero
        // rows and an empty clause, even with a 100 m buffer.
        const char* update; // run before the mask, or nullptr
        long long count;
        const char* polygon_clause;
    } cases[] = {
        {"locations, no buffer", " FROM [D:Location] ", 0, nullptr, 1,
         " WHERE [D:Location].LocationID IN (SELECT * FROM PolygonMask)"},
        {"readings with a WHERE part", readings_from + "WHERE [D:Readings].StationNumber <= 101 ", 0, nullptr, 1,
         " AND [D:Location].LocationID IN (SELECT * FROM PolygonMask)"},
        {"50 m buffer leaves location 2 out", readings_from, 50, nullptr, 3,
         " WHERE [D:Location].LocationID IN (SELECT * FROM PolygonMask)"},
        {"100 m buffer takes location 2 in", readings_from, 100, nullptr, 4,
         " WHERE [D:Location].LocationID IN (SELECT * FROM PolygonMask)"},
        {"a location without longitude is outside", readings_from, 0,
         "UPDATE [D:Location] SET Longitude = NULL WHERE LocationID = 1", 0, ""},
        {"a missing-value location is outside", " FROM [D:Location] ", 100,
         "UPDATE [D:Location] SET Longitude = -99999, Latitude = -99999", 0, ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Mask mask;
        if (row.update)
            mask.fixture.database().execute(row.update);
        const polygons::PolygonMask result = mask.build(row.clause, row.metres);
        EXPECT_EQ(result.count, row.count);
        EXPECT_EQ(result.clause, row.polygon_clause);
        EXPECT_EQ(mask.number("SELECT COUNT(*) FROM PolygonMask"), row.count);
    }
}

TEST(PolygonMask, ANewRunReplacesTheMask)
{
    Mask mask;
    // With a 100 m buffer, location 2 adds its one reading to location 1's three, giving 4.
    ASSERT_EQ(mask.build(readings_from, 100).count, 4);
    ASSERT_EQ(mask.build(" FROM [D:Location] ", 0).count, 1);
    // Only the second run's row remains, so each build empties the table before filling it.
    EXPECT_EQ(mask.number("SELECT COUNT(*) FROM PolygonMask"), 1);
}

// The user who presses Esc (the window) or Ctrl-C (the terminal) during a long mask: the run
// ends, and the mask is empty, not half made; progress was shown on the way.
TEST(PolygonMask, AStoppedRunLeavesNoHalfMask)
{
    // Requests a stop during the second progress pump, after the base class has counted it.
    class StoppingHost : public testing_support::FakeHost
    {
    public:
        void pump() override
        {
            FakeHost::pump();
            if (pumps == 2)
                db::request_stop();
        }
    };
    Mask mask;
    // 20,000 more locations in the square, so that the run reports progress several times.
    mask.fixture.database().execute_native(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) INSERT INTO [D:Location] "
        "(QuadVal_XY, CoordinateSystem, Country, Map, Longitude, Latitude) SELECT 'X', 1, 1, 1, 143.8506 + i * "
        "0.00000004, -37.559 FROM n");
    const polygons::PolygonSelection selection(mask.loaded, {1}, {}, 0.0);
    StoppingHost host;
    try {
        // The stop surfaces as a `PolygonError` carrying the stop description, not as a normal
        // return.
        polygons::build_polygon_mask(mask.fixture.database(), " FROM [D:Location] ", selection, host);
        ADD_FAILURE() << "the run was not stopped";
    } catch (const polygons::PolygonError& error) {
        EXPECT_STREQ(error.what(), db::stopped_description);
    }
    // The stop request is cleared here, or it would also stop the rebuild below.
    db::clear_stop_request();
    EXPECT_EQ(host.pumps, 2);
    // Progress is reported every 4,096 rows, as a truncated percentage of 20,003 (the three sample
    // locations plus 20,000): 4,096 gives 20.48, shown as 20.
    EXPECT_EQ(host.progress_values, (std::vector<int> {20, 40})) << "4,096 and 8,192 of 20,003 rows";
    EXPECT_EQ(mask.number("SELECT COUNT(*) FROM PolygonMask"), 0);

    testing_support::FakeHost patient;
    const polygons::PolygonMask whole =
        polygons::build_polygon_mask(mask.fixture.database(), " FROM [D:Location] ", selection, patient);
    EXPECT_EQ(whole.count, mask.number("SELECT COUNT(*) FROM PolygonMask"));
    EXPECT_EQ(whole.count, 1 + 20000) << "location 1 and every new one";
    // Later reports continue the pattern: 12,288 rows give 61 and 16,384 give 81.
    EXPECT_EQ(patient.progress_values, (std::vector<int> {20, 40, 61, 81}));
}

} // namespace
