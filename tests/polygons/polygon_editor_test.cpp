// The polygon editor's corner operations (append copies the selected corner, delete selects the
// same row or the new last one, save edit needs a corner row), the rows chart points select, and
// the checks of "Save Changes" in their order before a polygon is stored.
#include "db/engine/query.h"
#include "db/engine/recordset.h"
#include "polygons/polygon_editor.h"
#include "polygons/polygon_store.h"
#include "support/fake_host.h"
#include "support/reference_tables.h"
#include "support/survey_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using polygons::Corner;
using testing::ElementsAre;
using testing_support::FakeHost;

// The four corners are distinct and easy to tell apart. Rows are numbered from 1, so row n holds
// corner {n, n}.
polygons::CurrentPolygon square()
{
    polygons::CurrentPolygon polygon;
    polygon.corners = {{1, 1}, {2, 2}, {3, 3}, {4, 4}};
    return polygon;
}

TEST(PolygonEditor, AppendingWithRowTwoSelectedCopiesTheSecondCornerIntoTheThirdPlace)
{
    FakeHost host;
    auto polygon = square();
    // The copy of row 2 is inserted right after it. The returned row, 3, is the copy's row, which
    // becomes the selected one.
    EXPECT_EQ(polygons::append_corner(host, polygon, 2, "", ""), 3);
    EXPECT_THAT(polygon.corners,
                ElementsAre(Corner {1, 1}, Corner {2, 2}, Corner {2, 2}, Corner {3, 3}, Corner {4, 4}));
    // The polygon now has five corners from the call above. Row 0 copies the first corner into
    // place 2.
    EXPECT_EQ(polygons::append_corner(host, polygon, 0, "", ""), 2) << "no row selected: row 1 is copied";
    EXPECT_EQ(polygon.corners[1], (Corner {1, 1}));
    // With corners present, the easting and northing boxes are not read, so empty boxes raise no
    // message.
    EXPECT_TRUE(host.messages.empty());
}

TEST(PolygonEditor, AppendingToAnEmptyPolygonTakesTheBoxesAndRefusesEmptyOnes)
{
    const struct
    {
        const char* name;
        const char* easting;
        const char* northing;
        int row;
        std::vector<std::string> messages;
    } cases[] = {
        {"both boxes", "753000", " 5831000 ", 1, {}},
        {"empty boxes", "", "", 0, {"The easting coordinate is not valid"}},
        {"northing text", "753000", "north", 0, {"The northing coordinate is not valid"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        FakeHost host;
        polygons::CurrentPolygon polygon;
        // An empty polygon takes its first corner from the boxes; surrounding blanks are accepted.
        // The returned row equals the new corner count: 1 on success, 0 when refused.
        EXPECT_EQ(polygons::append_corner(host, polygon, 0, row.easting, row.northing), row.row);
        EXPECT_EQ(polygon.corner_count(), row.row);
        // The easting is checked first, so two empty boxes give only the easting message.
        EXPECT_EQ(host.messages, row.messages);
    }
}

TEST(PolygonEditor, DeletingSelectsTheSameRowOrTheNewLastOne)
{
    const struct
    {
        const char* name;
        int selected;
        int expected_row;
        int corners_left;
    } cases[] = {
        {"middle", 2, 2, 3},
        {"last", 4, 3, 3},
        {"no row", 0, 0, 4},
        {"beyond", 5, 0, 4},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto polygon = square();
        // Deleting the last of four rows selects the new last row, 3. Row 0 or a row past the end
        // deletes nothing and returns 0.
        EXPECT_EQ(polygons::delete_corner(polygon, row.selected), row.expected_row);
        EXPECT_EQ(polygon.corner_count(), row.corners_left);
    }
    polygons::CurrentPolygon single;
    single.corners = {{5, 5}};
    // Removing the only corner leaves no row to select, so 0 is returned.
    EXPECT_EQ(polygons::delete_corner(single, 1), 0);
    EXPECT_TRUE(single.corners.empty());
}

TEST(PolygonEditor, SaveEditNeedsACornerRowAndNumbers)
{
    FakeHost host;
    auto polygon = square();
    // Refusals return 0 and leave the corners unchanged. The missing row is checked before the
    // numbers are read.
    EXPECT_EQ(polygons::save_corner_edit(host, polygon, 0, "7", "8"), 0);
    EXPECT_EQ(polygons::save_corner_edit(host, polygon, 3, "x", "8"), 0);
    EXPECT_THAT(host.messages, ElementsAre("No corner has been selected", "The easting coordinate is not valid"));
    // Row 3 is the third corner, `corners[2]`, and it is replaced in place.
    EXPECT_EQ(polygons::save_corner_edit(host, polygon, 3, "7", "8.5"), 3);
    EXPECT_EQ(polygon.corners[2], (Corner {7, 8.5}));
    polygons::CurrentPolygon empty;
    EXPECT_EQ(polygons::save_corner_edit(host, empty, 0, "1", "2"), 1) << "acts as Append Corner";
}

TEST(PolygonEditor, ChartPointsSelectTheirRowsAndTheClosingPointTheFirst)
{
    // Chart points count from 0 and rows from 1. The point at index equal to the corner count
    // closes the outline and maps back to row 1. Any later point, or an empty polygon, gives row
    // 0.
    EXPECT_EQ(polygons::row_of_chart_point(0, 4), 1);
    EXPECT_EQ(polygons::row_of_chart_point(3, 4), 4);
    EXPECT_EQ(polygons::row_of_chart_point(4, 4), 1);
    EXPECT_EQ(polygons::row_of_chart_point(5, 4), 0);
    EXPECT_EQ(polygons::row_of_chart_point(0, 0), 0);
}

TEST(PolygonEditor, SaveChangesChecksInOrderAndStoresUnderTheTrimmedName)
{
    testing_support::SurveyFixture fixture;
    testing_support::ReferenceTables tables;
    // This recordset holds the coordinate systems. System 1 exists in the sample database, and 0
    // means none is selected.
    auto systems = fixture.database().open_recordset("SELECT * FROM [LookUp:CoordSys]");
    polygons::CurrentPolygon three;
    three.corners = {{753000, 5831000}, {754000, 5831000}, {754000, 5832000}};
    // This name is 65 characters, one over the 64-character limit.
    static const std::string long_name(65, 'n');
    polygons::CurrentPolygon two;
    two.corners = {{753000, 5831000}, {754000, 5831000}};
    const struct
    {
        const char* name;
        polygons::CurrentPolygon polygon;
        const char* typed;
        int system;
        const char* message;
    } cases[] = {
        {"no system before no name", three, "", 0, "No projection has been selected"},
        {"blank name", three, "   ", 1, "No polygon name has been specified"},
        {"semicolon", three, "A;B", 1, "The polygon name is not valid: the name holds a semicolon"},
        {"too long", three, long_name.c_str(), 1,
         "The polygon name is not valid: the name is longer than 64 characters"},
        {"two corners", two, "Pair", 1, "There are not enough points to define a polygon"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        FakeHost host;
        auto polygon = row.polygon;
        // Each refusal returns -1 with exactly one message. Together the cases fix the order:
        // system, blank name, semicolon, length, corner count.
        EXPECT_EQ(polygons::save_polygon_changes(fixture.database(), tables.connection, *systems, host, polygon,
                                                 row.typed, row.system),
                  -1);
        EXPECT_THAT(host.messages, ElementsAre(row.message));
    }
    // No refused case stored anything.
    EXPECT_EQ(db::count_rows(fixture.database(), "Polygons"), 0);

    FakeHost host;
    auto polygon = three;
    // The surrounding blanks are trimmed, so the name is stored as "Block A".
    ASSERT_EQ(
        polygons::save_polygon_changes(fixture.database(), tables.connection, *systems, host, polygon, " Block A ", 1),
        0);
    EXPECT_TRUE(host.messages.empty());
    polygons::LoadedPolygons loaded;
    ASSERT_EQ(polygons::load_polygons(fixture.database(), host, loaded), 0);
    ASSERT_EQ(loaded.count(), 1);
    EXPECT_EQ(loaded.polygons[0].name, "Block A");
    EXPECT_EQ(loaded.polygons[0].corner_count(), 3);
    // Easting 753 km in zone 55 lies east of 147 degrees; the corners are in longitude/latitude now.
    EXPECT_GT(loaded.polygons[0].geo_corners[0].x, 147.0);
    EXPECT_LT(loaded.polygons[0].geo_corners[0].y, -37.0);
}

} // namespace
