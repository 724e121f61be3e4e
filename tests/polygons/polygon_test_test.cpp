// The point test of the query's polygon selection against a plain formulation on GEOS
// (unprepared contains, intersects and distance on the same outlines), on random points
// crowded around concave and overlapping outlines, and the rules of the selection.
#include "polygons/polygon_test.h"
#include "polygons/polygon_types.h"

#include <algorithm>
#include <cmath>
#include <geos_c.h>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>

namespace {

using polygons::Corner;
using Outline = std::vector<Corner>;

// A concave "C" opening to the east, about 11 km across, near 143.85 E, 37.56 S.
const Outline c_shape {{143.80, -37.60}, {143.90, -37.60}, {143.90, -37.58}, {143.82, -37.58},
                       {143.82, -37.54}, {143.90, -37.54}, {143.90, -37.52}, {143.80, -37.52}};
// A square over the C's mouth and its lower arm.
const Outline square {{143.85, -37.59}, {143.95, -37.59}, {143.95, -37.53}, {143.85, -37.53}};
// A five-pointed star (concave at every inner corner) over the C's back.
Outline star()
{
    Outline corners;
    for (int i = 0; i < 10; ++i) {
        const double angle = M_PI / 2 + i * M_PI / 5;
        const double radius = i % 2 == 0 ? 0.04 : 0.015;
        corners.push_back({143.81 + radius * std::cos(angle), -37.56 + radius * std::sin(angle)});
    }
    return corners;
}

// The plain formulation: unprepared GEOS geometries, one point at a time.
class PlainTest
{
public:
    PlainTest() : context_(GEOS_init_r()) { }
    ~PlainTest()
    {
        for (GEOSGeometry* polygon : polygons_)
            GEOSGeom_destroy_r(context_, polygon);
        GEOS_finish_r(context_);
    }
    int add(const Outline& outline)
    {
        GEOSCoordSequence* sequence = GEOSCoordSeq_create_r(context_, static_cast<unsigned>(outline.size() + 1), 2);
        for (size_t i = 0; i <= outline.size(); ++i) {
            const Corner& corner = outline[i % outline.size()];
            GEOSCoordSeq_setXY_r(context_, sequence, static_cast<unsigned>(i), corner.x, corner.y);
        }
        polygons_.push_back(
            GEOSGeom_createPolygon_r(context_, GEOSGeom_createLinearRing_r(context_, sequence), nullptr, 0));
        return static_cast<int>(polygons_.size());
    }
    bool accepts(const std::vector<int>& included, const std::vector<int>& excluded, double distance, double x,
                 double y) const
    {
        GEOSGeometry* point = GEOSGeom_createPointFromXY_r(context_, x, y);
        bool inside = false;
        for (int number : included) {
            const GEOSGeometry* polygon = polygons_[static_cast<size_t>(number - 1)];
            double gap = 0;
            GEOSDistance_r(context_, polygon, point, &gap);
            inside = inside || GEOSContains_r(context_, polygon, point) == 1 ||
                GEOSIntersects_r(context_, polygon, point) == 1 || gap <= distance;
        }
        for (int number : excluded)
            inside = inside && GEOSIntersects_r(context_, polygons_[static_cast<size_t>(number - 1)], point) != 1;
        GEOSGeom_destroy_r(context_, point);
        return inside;
    }

private:
    GEOSContextHandle_t context_;
    std::vector<GEOSGeometry*> polygons_;
};

struct Fixture
{
    Fixture()
    {
        for (const Outline& outline : {c_shape, square, star()}) {
            polygons::LoadedPolygon polygon;
            polygon.geo_corners = outline;
            polygon.corners = outline;
            polygon.test = polygons::prepare_polygon_test(loaded.geos, outline);
            loaded.polygons.push_back(std::move(polygon));
            plain.add(outline);
        }
    }
    polygons::LoadedPolygons loaded;
    PlainTest plain;
};

constexpr double metres = 0.00001; // degrees per metre of buffer

TEST(PolygonTest, AnswersEqualThePlainTestOnRandomPoints)
{
    Fixture fixture;
    const struct
    {
        const char* name;
        std::vector<int> included;
        std::vector<int> excluded;
        double distance;
    } cases[] = {
        {"concave, no buffer", {1}, {}, 0.0},
        {"concave and star, 50 m", {1, 3}, {}, 50 * metres},
        {"concave less the square, 500 m", {1}, {2}, 500 * metres},
        {"square less the concave, 50 m", {2}, {1}, 50 * metres},
        {"all three overlapping, 2 km", {3, 2, 1}, {}, 2000 * metres},
    };
    const std::vector<Outline> outlines {c_shape, square, star()};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const polygons::PolygonSelection selection(fixture.loaded, row.included, row.excluded, row.distance);
        std::mt19937_64 random(20240312);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        long long accepted = 0, disagreements = 0;
        constexpr int points = 100000;
        for (int i = 0; i < points; ++i) {
            double x = 0, y = 0;
            if (i % 2 == 0) { // anywhere around the outlines
                x = 143.74 + 0.27 * unit(random);
                y = -37.66 + 0.20 * unit(random);
            } else { // close to an outline, within a few buffer widths of it
                const Outline& outline = outlines[static_cast<size_t>(i / 2) % outlines.size()];
                const size_t edge =
                    static_cast<size_t>(unit(random) * static_cast<double>(outline.size())) % outline.size();
                const Corner& a = outline[edge];
                const Corner& b = outline[(edge + 1) % outline.size()];
                const double t = unit(random);
                const double spread = 3 * std::max(row.distance, 20 * metres);
                x = a.x + t * (b.x - a.x) + spread * (2 * unit(random) - 1);
                y = a.y + t * (b.y - a.y) + spread * (2 * unit(random) - 1);
            }
            const bool expected = fixture.plain.accepts(row.included, row.excluded, row.distance, x, y);
            const bool actual = polygons::point_in_selection(selection, x, y);
            accepted += actual ? 1 : 0;
            if (expected != actual && ++disagreements <= 5)
                ADD_FAILURE() << "point " << x << ", " << y << ": expected " << expected;
        }
        EXPECT_EQ(disagreements, 0);
        EXPECT_GT(accepted, points / 20) << "the case must accept a fair share of its points";
        EXPECT_LT(accepted, points * 19 / 20) << "and reject a fair share";
    }
}

// A boundary digitised with 2,000 corners and +-50 m of jitter, buffered by 1 km and by 100 m:
// the buffers are drawn around a simplified outline, and the answers still equal the plain test
// on the exact one.
TEST(PolygonTest, ANoisyOutlineWithABufferAnswersAsThePlainTest)
{
    Outline noisy;
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < 2000; ++i) {
        const double angle = i * 2 * M_PI / 2000;
        const double radius = 0.05 + (unit(random) - 0.5) * 100 * metres;
        noisy.push_back({143.86 + radius * std::cos(angle), -37.56 + radius * std::sin(angle)});
    }
    polygons::LoadedPolygons loaded;
    polygons::LoadedPolygon polygon;
    polygon.test = polygons::prepare_polygon_test(loaded.geos, noisy);
    loaded.polygons.push_back(polygon);
    PlainTest plain;
    plain.add(noisy);
    for (const double distance : {1000 * metres, 100 * metres}) {
        SCOPED_TRACE(distance);
        const polygons::PolygonSelection selection(loaded, {1}, {}, distance);
        long long disagreements = 0, accepted = 0;
        constexpr int points = 4000;
        for (int i = 0; i < points; ++i) {
            // Around the circle, from two buffer widths inside to two beyond the outline: about
            // three quarters lie within the buffer.
            const double angle = unit(random) * 2 * M_PI;
            const double radius = 0.05 + (unit(random) - 0.5) * 4 * distance;
            const double x = 143.86 + radius * std::cos(angle);
            const double y = -37.56 + radius * std::sin(angle);
            const bool expected = plain.accepts({1}, {}, distance, x, y);
            const bool actual = polygons::point_in_selection(selection, x, y);
            accepted += actual ? 1 : 0;
            if (expected != actual && ++disagreements <= 5)
                ADD_FAILURE() << "point " << x << ", " << y << ": expected " << expected;
        }
        EXPECT_EQ(disagreements, 0);
        EXPECT_GT(accepted, points / 2);
        EXPECT_LT(accepted, points * 9 / 10);
    }
}

// A query run again with the same buffer reuses the bands made for the first run; another
// distance, or polygons loaded again, makes its own.
TEST(PolygonTest, BuffersAreMadeOncePerPolygonAndDistance)
{
    Fixture fixture;
    const auto select = [&](const std::vector<int>& included, double distance) {
        const polygons::PolygonSelection selection(fixture.loaded, included, {}, distance);
        return polygons::point_in_selection(selection, 143.80 - 30 * metres, -37.56);
    };
    EXPECT_TRUE(select({1}, 50 * metres)) << "30 m west of the C, 50 m buffer";
    EXPECT_EQ(fixture.loaded.buffers->made(), 1);
    EXPECT_TRUE(select({1}, 50 * metres));
    EXPECT_EQ(fixture.loaded.buffers->made(), 1) << "the same polygon and distance";
    EXPECT_FALSE(select({1}, 20 * metres));
    EXPECT_TRUE(select({3, 1}, 50 * metres));
    EXPECT_EQ(fixture.loaded.buffers->made(), 3) << "20 m for the C, 50 m for the star";
    EXPECT_FALSE(select({1}, 0.0));
    EXPECT_EQ(fixture.loaded.buffers->made(), 3) << "no buffer, no bands";
}

TEST(PolygonTest, TheRulesOfTheSelection)
{
    Fixture fixture;
    const double d50 = 50 * metres;
    const struct
    {
        const char* name;
        std::vector<int> included;
        std::vector<int> excluded;
        double distance;
        double x, y;
        bool accepted;
    } cases[] = {
        {"strictly inside the C's back", {1}, {}, 0, 143.81, -37.56, true},
        {"in the C's mouth (concave part)", {1}, {}, 0, 143.86, -37.56, false},
        {"on the outline, no buffer", {1}, {}, 0, 143.80, -37.56, true},
        {"30 m west of the outline, no buffer", {1}, {}, 0, 143.80 - 30 * metres, -37.56, false},
        {"30 m west, 50 m buffer", {1}, {}, d50, 143.80 - 30 * metres, -37.56, true},
        {"70 m west, 50 m buffer", {1}, {}, d50, 143.80 - 70 * metres, -37.56, false},
        {"inside included and excluded", {1}, {2}, d50, 143.88, -37.585, false},
        {"excluded get no buffer: 30 m outside the square", {1}, {2}, d50, 143.85 - 30 * metres, -37.59 + 0.005, true},
        {"only excluded polygons", {}, {1}, d50, 143.81, -37.56, false},
        {"second included polygon", {2, 1}, {}, 0, 143.81, -37.56, true},
        {"no longitude", {1}, {}, d50, std::numeric_limits<double>::quiet_NaN(), -37.56, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const polygons::PolygonSelection selection(fixture.loaded, row.included, row.excluded, row.distance);
        EXPECT_EQ(polygons::point_in_selection(selection, row.x, row.y), row.accepted);
    }
}

// Whether a point lies inside a simple outline, by the crossings of a ray to the east: the
// independent check, in a frame where western longitudes count from 180 to 360.
bool ray_inside(const Outline& outline, double x, double y)
{
    bool inside = false;
    for (size_t i = 0, j = outline.size() - 1; i < outline.size(); j = i++) {
        const Corner& a = outline[i];
        const Corner& b = outline[j];
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

double east_frame(double longitude)
{
    return longitude < 0 ? longitude + 360 : longitude;
}

// Polygons across the 180th meridian select what lies inside them, not their complement: a
// rectangle from 179.73 E to 179.52 W and a triangle around the meridian, on a grid of 400 points
// on both sides of it, against the plain rectangle test and a ray-crossing test in a frame where
// the polygon is whole; with a buffer, against the distance to the rectangle.
TEST(PolygonTest, PolygonsAcrossTheAntimeridianStayWhole)
{
    const Outline rectangle {{179.73, -40.0}, {-179.52, -40.0}, {-179.52, -39.0}, {179.73, -39.0}};
    const Outline triangle {{179.5, -40.2}, {-179.3, -39.9}, {179.9, -38.8}};
    EXPECT_TRUE(polygons::crosses_antimeridian(rectangle));
    EXPECT_FALSE(polygons::crosses_antimeridian(c_shape));
    EXPECT_FALSE(polygons::crosses_antimeridian({{-10, 0}, {10, 0}, {0, 10}})) << "across Greenwich";
    polygons::LoadedPolygons loaded;
    for (const Outline& outline : {rectangle, triangle}) {
        polygons::LoadedPolygon polygon;
        polygon.geo_corners = outline;
        polygon.test = polygons::prepare_polygon_test(loaded.geos, outline);
        loaded.polygons.push_back(std::move(polygon));
    }
    Outline triangle_east = triangle;
    for (Corner& corner : triangle_east)
        corner.x = east_frame(corner.x);
    const double buffer = 0.05;
    const polygons::PolygonSelection in_rectangle(loaded, {1}, {}, 0);
    const polygons::PolygonSelection in_triangle(loaded, {2}, {}, 0);
    const polygons::PolygonSelection near_rectangle(loaded, {1}, {}, buffer);
    const polygons::PolygonSelection rectangle_not_triangle(loaded, {1}, {2}, 0);
    int counts[4] = {};
    for (int i = 0; i < 20; ++i) {
        for (int k = 0; k < 20; ++k) {
            // 178.83 E to 178.77 W in steps of 0.123 degrees, 40.45 to 38.55 S.
            double longitude = 178.83 + i * 0.123;
            if (longitude > 180)
                longitude -= 360;
            const double latitude = -40.45 + k * 0.1;
            const double x = east_frame(longitude);
            const bool rect = x >= 179.73 && x <= 180.48 && latitude >= -40 && latitude <= -39;
            const double dx = std::max({179.73 - x, 0.0, x - 180.48});
            const double dy = std::max({-40 - latitude, 0.0, latitude + 39});
            const bool near = std::hypot(dx, dy) <= buffer;
            const bool tri = ray_inside(triangle_east, x, latitude);
            SCOPED_TRACE(std::to_string(longitude) + " " + std::to_string(latitude));
            EXPECT_EQ(polygons::point_in_selection(in_rectangle, longitude, latitude), rect);
            EXPECT_EQ(polygons::point_in_selection(in_triangle, longitude, latitude), tri);
            EXPECT_EQ(polygons::point_in_selection(near_rectangle, longitude, latitude), near);
            EXPECT_EQ(polygons::point_in_selection(rectangle_not_triangle, longitude, latitude), rect && !tri);
            counts[0] += rect;
            counts[1] += tri;
            counts[2] += near;
            counts[3] += rect && !tri;
        }
    }
    // Columns 8 to 13 (179.814 E to 179.571 W) of rows 5 to 14 (39.95 to 39.05 S) lie in the rectangle.
    EXPECT_EQ(counts[0], 60);
    EXPECT_GT(counts[1], 10);
    EXPECT_GT(counts[2], counts[0]);
    EXPECT_LT(counts[3], counts[0]);
}

TEST(PolygonTest, ASelfCrossingOutlineIsMadeValid)
{
    polygons::LoadedPolygons loaded;
    // A figure eight: two triangles meeting at (1, 1).
    const Outline bow_tie {{0, 0}, {2, 2}, {2, 0}, {0, 2}};
    polygons::LoadedPolygon polygon;
    polygon.test = polygons::prepare_polygon_test(loaded.geos, bow_tie);
    loaded.polygons.push_back(polygon);
    const polygons::PolygonSelection selection(loaded, {1}, {}, 0);
    EXPECT_TRUE(polygons::point_in_selection(selection, 0.2, 1.0)) << "inside the western loop";
    EXPECT_TRUE(polygons::point_in_selection(selection, 1.8, 1.0)) << "inside the eastern loop";
    EXPECT_FALSE(polygons::point_in_selection(selection, 1.0, 0.2)) << "between the loops";
}

TEST(PolygonTest, PolygonNumbersAreChecked)
{
    Fixture fixture;
    EXPECT_THROW(polygons::PolygonSelection(fixture.loaded, {4}, {}, 0), polygons::PolygonError);
    EXPECT_THROW(polygons::PolygonSelection(fixture.loaded, {1}, {0}, 0), polygons::PolygonError);
    EXPECT_THROW(polygons::PolygonSelection(fixture.loaded, {1}, {}, -1), polygons::PolygonError);
    EXPECT_THROW(polygons::prepare_polygon_test(fixture.loaded.geos, {{0, 0}, {1, 1}}), polygons::PolygonError);
}

} // namespace
