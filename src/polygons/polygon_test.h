// The point-in-polygon test on longitude and latitude, on GEOS: each polygon's outline is
// made valid and prepared once when the polygons are loaded (prepare_polygon_test); a query
// run builds a PolygonSelection from the included and excluded polygons and its buffer, and
// point_in_selection answers for one point. GEOS stays inside this module: no other file
// includes geos_c.h.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace polygons {

struct Corner;
struct LoadedPolygons;

// A failure of the geometry library (an outline it cannot build or prepare).
class PolygonError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One reentrant GEOS context; the prepared polygons of one load share it.
class GeosContext
{
public:
    static std::shared_ptr<GeosContext> create();
    ~GeosContext();
    GeosContext(const GeosContext&) = delete;
    GeosContext& operator=(const GeosContext&) = delete;
    struct Impl;
    Impl& impl() const { return *impl_; }

private:
    GeosContext();
    std::unique_ptr<Impl> impl_;
};

// Whether an outline crosses the 180th meridian: its longitudes span more than half the globe,
// and less once the western ones are moved by 360 degrees (a survey polygon never spans more
// than half the globe).
bool crosses_antimeridian(const std::vector<Corner>& outline);

// A polygon prepared for tests. A self-crossing outline is made valid first (a figure eight
// becomes its two loops), so the prepared predicates stay right. An outline that crosses the
// 180th meridian is kept whole in a frame where western longitudes count from 180 to 360;
// points are moved into that frame before they are tested.
class PolygonTest
{
public:
    PolygonTest(std::shared_ptr<GeosContext> context, const std::vector<Corner>& outline);
    ~PolygonTest();
    PolygonTest(const PolygonTest&) = delete;
    PolygonTest& operator=(const PolygonTest&) = delete;

    // Inside or on the outline.
    bool covers(double x, double y) const;
    // The longitude in this polygon's frame (x + 360 for a western longitude when the outline
    // crosses the 180th meridian, else x).
    double frame_x(double x) const { return wraps_ && x < 0 ? x + 360.0 : x; }
    bool wraps() const { return wraps_; }
    // Inside, or no farther than `distance` (degrees) from the outline.
    bool within_distance(double x, double y, double distance) const;
    // Smallest and largest x and y of the outline, in its frame.
    double x_min() const { return x_min_; }
    double x_max() const { return x_max_; }
    double y_min() const { return y_min_; }
    double y_max() const { return y_max_; }

    struct Impl;
    const Impl& impl() const { return *impl_; }
    const std::shared_ptr<GeosContext>& context() const { return context_; }

private:
    std::shared_ptr<GeosContext> context_;
    std::unique_ptr<Impl> impl_;
    double x_min_ = 0, x_max_ = 0, y_min_ = 0, y_max_ = 0;
    bool wraps_ = false;
};

// Prepares a polygon (its geographic corners) for the test; throws PolygonError.
std::shared_ptr<const PolygonTest> prepare_polygon_test(const std::shared_ptr<GeosContext>& context,
                                                        const std::vector<Corner>& geo_corners);

// The inner and outer buffers of polygons around which a selection with a buffer tests points,
// made once per polygon and distance and kept for as long as the loaded polygons: running a
// query again with the same buffer does not draw them again.
class BufferCache
{
public:
    BufferCache();
    ~BufferCache();
    BufferCache(const BufferCache&) = delete;
    BufferCache& operator=(const BufferCache&) = delete;

    struct Bands;
    // The bands of a polygon at a distance (degrees, above 0), made on first use. The cache keeps
    // the polygon's test alive, so that a test made later cannot take its place.
    std::shared_ptr<const Bands> bands(const std::shared_ptr<const PolygonTest>& test, double distance);
    // How many bands were made (for checks that a second run reuses them).
    int made() const { return made_; }

private:
    struct Store;
    std::unique_ptr<Store> store_;
    int made_ = 0;
};

// The polygons of one query run: a point is accepted when it lies inside, or within the
// distance of, at least one included polygon and inside (or on the outline of) none of the
// excluded ones. For a positive distance each included polygon also gets an inner and an
// outer buffer, so that only points in the thin band between them need the exact distance
// test; the answers are those of the exact test.
class PolygonSelection
{
public:
    // Polygon numbers are 1-based positions in `loaded`; a number outside 1..count throws
    // PolygonError. `distance` is in degrees, not negative.
    PolygonSelection(const LoadedPolygons& loaded, const std::vector<int>& included, const std::vector<int>& excluded,
                     double distance);
    ~PolygonSelection();
    PolygonSelection(const PolygonSelection&) = delete;
    PolygonSelection& operator=(const PolygonSelection&) = delete;

    bool accepts(double longitude, double latitude) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// Whether a point is accepted by the selection; a point without a longitude or latitude (NaN)
// is outside.
inline bool point_in_selection(const PolygonSelection& selection, double longitude, double latitude)
{
    return selection.accepts(longitude, latitude);
}

} // namespace polygons
