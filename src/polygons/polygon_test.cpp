// The polygon test on GEOS's reentrant C API: contexts, prepared outlines, and the per-run
// selection with its buffer band.
#include "polygons/polygon_test.h"

#include "polygons/polygon_types.h"

#include <cmath>
#include <geos_c.h>
#include <map>
#include <memory>
#include <string>

namespace polygons {

// The address of this object is registered with GEOS as the error handler's userdata. It lives on
// the heap behind impl_, so the handler keeps writing into the same object.
struct GeosContext::Impl
{
    GEOSContextHandle_t handle = nullptr;
    std::string last_error;
};

namespace {

// A null message is stored as empty text, so fail() then adds nothing.
void keep_error(const char* message, void* userdata)
{
    static_cast<GeosContext::Impl*>(userdata)->last_error = message ? message : "";
}

// The reentrant API needs the context to free anything, so each deleter carries the handle.
struct GeometryDeleter
{
    GEOSContextHandle_t handle;
    void operator()(GEOSGeometry* geometry) const { GEOSGeom_destroy_r(handle, geometry); }
};
using Geometry = std::unique_ptr<GEOSGeometry, GeometryDeleter>;

struct PreparedDeleter
{
    GEOSContextHandle_t handle;
    void operator()(const GEOSPreparedGeometry* prepared) const { GEOSPreparedGeom_destroy_r(handle, prepared); }
};
using Prepared = std::unique_ptr<const GEOSPreparedGeometry, PreparedDeleter>;

[[noreturn]] void fail(const GeosContext::Impl& context, const std::string& what)
{
    throw PolygonError(what + (context.last_error.empty() ? "" : ": " + context.last_error));
}

// A null result means GEOS failed; fail() throws with the last error message added.
Geometry checked(const GeosContext::Impl& context, GEOSGeometry* geometry, const char* what)
{
    if (!geometry)
        fail(context, what);
    return Geometry(geometry, GeometryDeleter {context.handle});
}

Prepared prepare(const GeosContext::Impl& context, const GEOSGeometry* geometry)
{
    const GEOSPreparedGeometry* prepared = GEOSPrepare_r(context.handle, geometry);
    if (!prepared)
        fail(context, "The polygon could not be prepared for the point test");
    return Prepared(prepared, PreparedDeleter {context.handle});
}

// The closed ring of the corners as a polygon, made valid when the outline crosses itself.
Geometry build_outline(const GeosContext::Impl& context, const std::vector<Corner>& outline)
{
    if (outline.size() < 3)
        throw PolygonError("A polygon needs at least three corners");
    const auto n = static_cast<unsigned>(outline.size());
    // Holds n + 1 points. The ring is closed by repeating the first corner through i % n, so three
    // corners become points 0, 1, 2, 0.
    GEOSCoordSequence* sequence = GEOSCoordSeq_create_r(context.handle, n + 1, 2);
    if (!sequence)
        fail(context, "The polygon's corners could not be stored");
    for (unsigned i = 0; i <= n; ++i) {
        const Corner& corner = outline[i % n];
        if (!std::isfinite(corner.x) || !std::isfinite(corner.y)) {
            // The sequence is not yet owned by a ring at this point, so it must be freed here
            // before throwing.
            GEOSCoordSeq_destroy_r(context.handle, sequence);
            throw PolygonError("A polygon corner has no coordinates");
        }
        GEOSCoordSeq_setXY_r(context.handle, sequence, i, corner.x, corner.y);
    }
    GEOSGeometry* ring = GEOSGeom_createLinearRing_r(context.handle, sequence); // takes the sequence
    if (!ring)
        fail(context, "The polygon's outline could not be built");
    Geometry polygon = checked(context, GEOSGeom_createPolygon_r(context.handle, ring, nullptr, 0),
                               "The polygon could not be built"); // takes the ring
    // Only a result of 1 means valid. An invalid outline, such as a bow-tie whose edges cross, and
    // a result of 2 both go to GEOSMakeValid_r.
    if (GEOSisValid_r(context.handle, polygon.get()) == 1)
        return polygon;
    return checked(context, GEOSMakeValid_r(context.handle, polygon.get()),
                   "The polygon's outline could not be repaired");
}

Geometry make_point(const GeosContext::Impl& context, double x, double y)
{
    return checked(context, GEOSGeom_createPointFromXY_r(context.handle, x, y), "The point could not be built");
}

// GEOS predicates return 1 for true, 0 for false and 2 on an exception; 2 is turned into a
// PolygonError.
bool answer(const GeosContext::Impl& context, char result)
{
    if (result == 2)
        fail(context, "The polygon test failed");
    return result == 1;
}

} // namespace

// If GEOS cannot start, the constructor throws before any handler is registered.
GeosContext::GeosContext() : impl_(std::make_unique<Impl>())
{
    impl_->handle = GEOS_init_r();
    if (!impl_->handle)
        throw PolygonError("The geometry library could not be started");
    GEOSContext_setErrorMessageHandler_r(impl_->handle, keep_error, impl_.get());
}

GeosContext::~GeosContext()
{
    GEOS_finish_r(impl_->handle);
}

std::shared_ptr<GeosContext> GeosContext::create()
{
    // Tests hold the context through shared_ptr members, so it is finished only after the last
    // test or selection using it is gone.
    return std::shared_ptr<GeosContext>(new GeosContext());
}

struct PolygonTest::Impl
{
    Geometry outline;
    Prepared prepared;
};

// Compares the longitude span with the span after shifting negative longitudes by 360. For corners
// at 170 and -170, the raw span is 340 but the shifted span is 20, so the outline crosses. For -10
// and 10, the raw span of 20 is not over 180, so it does not. An empty list gives false.
bool crosses_antimeridian(const std::vector<Corner>& outline)
{
    double low = 0, high = 0, shifted_low = 0, shifted_high = 0;
    bool first = true;
    for (const Corner& corner : outline) {
        const double shifted = corner.x < 0 ? corner.x + 360.0 : corner.x;
        low = first ? corner.x : std::min(low, corner.x);
        high = first ? corner.x : std::max(high, corner.x);
        shifted_low = first ? shifted : std::min(shifted_low, shifted);
        shifted_high = first ? shifted : std::max(shifted_high, shifted);
        first = false;
    }
    return high - low > 180.0 && shifted_high - shifted_low < high - low;
}

PolygonTest::PolygonTest(std::shared_ptr<GeosContext> context, const std::vector<Corner>& corners)
    : context_(std::move(context)), wraps_(crosses_antimeridian(corners))
{
    // The outline, its prepared form and the box are all in frame coordinates, so a point must be
    // passed through frame_x before it is compared with them. build_outline throws for fewer than
    // three corners, so front() below is never reached on an empty list.
    std::vector<Corner> outline = corners;
    for (Corner& corner : outline)
        corner.x = frame_x(corner.x);
    const GeosContext::Impl& geos = context_->impl();
    Geometry geometry = build_outline(geos, outline);
    Prepared prepared = prepare(geos, geometry.get());
    impl_ = std::make_unique<Impl>(Impl {std::move(geometry), std::move(prepared)});
    x_min_ = x_max_ = outline.front().x;
    y_min_ = y_max_ = outline.front().y;
    for (const Corner& corner : outline) {
        x_min_ = std::min(x_min_, corner.x);
        x_max_ = std::max(x_max_, corner.x);
        y_min_ = std::min(y_min_, corner.y);
        y_max_ = std::max(y_max_, corner.y);
    }
}

PolygonTest::~PolygonTest() = default;

bool PolygonTest::covers(double x, double y) const
{
    // Non-finite coordinates are outside without a call to GEOS. Intersects counts a point on the
    // boundary as covered.
    if (!std::isfinite(x) || !std::isfinite(y))
        return false;
    const GeosContext::Impl& geos = context_->impl();
    const Geometry point = make_point(geos, frame_x(x), y);
    return answer(geos, GEOSPreparedIntersects_r(geos.handle, impl_->prepared.get(), point.get()));
}

bool PolygonTest::within_distance(double x, double y, double distance) const
{
    // The distance is in the units of the corners. A zero or negative distance falls back to the
    // plain cover test.
    if (distance <= 0)
        return covers(x, y);
    if (!std::isfinite(x) || !std::isfinite(y))
        return false;
    const GeosContext::Impl& geos = context_->impl();
    const Geometry point = make_point(geos, frame_x(x), y);
    return answer(geos, GEOSPreparedDistanceWithin_r(geos.handle, impl_->prepared.get(), point.get(), distance));
}

std::shared_ptr<const PolygonTest> prepare_polygon_test(const std::shared_ptr<GeosContext>& context,
                                                        const std::vector<Corner>& geo_corners)
{
    return std::make_shared<const PolygonTest>(context, geo_corners);
}

namespace {

// Buffers of the outline drawn with GEOS's arcs lie inside the exact buffer of their width and
// contain the exact buffer of a slightly smaller one; these factors leave room for the arcs'
// chords (under 0.5% at 8 segments per quarter circle) and for the simplification of the
// outline they are drawn around (by at most 5% of the width, which moves a buffer's edge by no
// more than that), so that the band between them holds every point whose answer is in doubt.
// The answers come from the exact outline; the simplification only keeps a noisy outline of
// thousands of corners from making buffers of millions.
constexpr double inner_factor = 0.9;
constexpr double outer_factor = 1.15;
constexpr double simplification_factor = 0.05;
// For a distance of 0.1, the outline is simplified with a tolerance of 0.005, and the bands are
// buffers of 0.09 and 0.115.
constexpr int quarter_circle_segments = 8;

Geometry band_buffer(const GeosContext::Impl& geos, const GEOSGeometry* simplified, double width)
{
    return checked(geos, GEOSBuffer_r(geos.handle, simplified, width, quarter_circle_segments),
                   "The polygon's buffer could not be built");
}

struct Box
{
    double x_min, x_max, y_min, y_max;
    // The edges count as inside.
    bool holds(double x, double y) const { return x >= x_min && x <= x_max && y >= y_min && y <= y_max; }
};

// Each side is moved out by the margin; a margin of 0 gives the outline's own frame box.
Box box_of(const PolygonTest& test, double margin)
{
    return {test.x_min() - margin, test.x_max() + margin, test.y_min() - margin, test.y_max() + margin};
}

struct Included
{
    const PolygonTest* test;
    Box box; // the outer buffer's box: nothing outside it is accepted
    std::shared_ptr<const BufferCache::Bands> bands; // with a buffer only
};

struct Excluded
{
    const PolygonTest* test;
    Box box;
};

const PolygonTest& polygon_number(const LoadedPolygons& loaded, int number)
{
    // Numbers are 1-based. A number that is out of range, or whose entry has no prepared test, is
    // refused.
    if (number < 1 || number > loaded.count() || !loaded.polygons[static_cast<size_t>(number - 1)].test)
        throw PolygonError("There is no loaded polygon number " + std::to_string(number));
    const PolygonTest& test = *loaded.polygons[static_cast<size_t>(number - 1)].test;
    if (test.context() != loaded.geos)
        throw PolygonError("Polygon number " + std::to_string(number) + " was prepared for another list");
    return test;
}

} // namespace

struct BufferCache::Bands
{
    Geometry inner;
    Prepared inner_prepared;
    Geometry outer;
    Prepared outer_prepared;
};

// Entries are keyed by the test's address and the exact distance. Kept.test keeps that test alive,
// so its address cannot be reused by another test while the entry stays.
struct BufferCache::Store
{
    struct Kept
    {
        std::shared_ptr<const PolygonTest> test;
        std::shared_ptr<const Bands> bands;
    };
    std::map<std::pair<const PolygonTest*, double>, Kept> bands;
};

BufferCache::BufferCache() : store_(std::make_unique<Store>()) { }

BufferCache::~BufferCache() = default;

std::shared_ptr<const BufferCache::Bands> BufferCache::bands(const std::shared_ptr<const PolygonTest>& test,
                                                             double distance)
{
    // operator[] inserts an empty entry on the first lookup. If building throws, that entry stays
    // with null bands, and the next call tries to build it again.
    Store::Kept& kept = store_->bands[{test.get(), distance}];
    if (kept.bands)
        return kept.bands;
    const GeosContext::Impl& geos = test->context()->impl();
    // The simplified outline is used only to draw the two buffers. Answers near the edge still
    // come from the exact outline.
    const Geometry simplified = checked(
        geos, GEOSTopologyPreserveSimplify_r(geos.handle, test->impl().outline.get(), distance * simplification_factor),
        "The polygon's outline could not be simplified for its buffer");
    auto made = std::make_shared<Bands>();
    made->inner = band_buffer(geos, simplified.get(), distance * inner_factor);
    made->inner_prepared = prepare(geos, made->inner.get());
    made->outer = band_buffer(geos, simplified.get(), distance * outer_factor);
    made->outer_prepared = prepare(geos, made->outer.get());
    kept = {test, std::move(made)};
    // made_ counts the band pairs actually built, so cache hits do not add to it.
    ++made_;
    return kept.bands;
}

struct PolygonSelection::Impl
{
    // A raw pointer into the context's Impl; the shared_ptr below keeps that Impl alive.
    const GeosContext::Impl* geos = nullptr;
    std::shared_ptr<GeosContext> context;
    double distance = 0.0;
    std::vector<Included> included;
    std::vector<Excluded> excluded;

    // With a buffer, a point inside the inner band is accepted, and a point outside the outer band
    // is rejected. Only points between the bands get the exact test, which is inside the outline
    // or within the distance of it. For a distance of 1, a point 0.5 from the outline is normally
    // decided by the inner band. A point at 1.05 falls between the bands and gets the exact test.
    bool inside_included(const Included& polygon, const GEOSGeometry* point) const
    {
        const GEOSContextHandle_t handle = geos->handle;
        if (distance <= 0)
            return answer(*geos, GEOSPreparedIntersects_r(handle, polygon.test->impl().prepared.get(), point));
        if (answer(*geos, GEOSPreparedIntersects_r(handle, polygon.bands->inner_prepared.get(), point)))
            return true;
        if (!answer(*geos, GEOSPreparedIntersects_r(handle, polygon.bands->outer_prepared.get(), point)))
            return false;
        const GEOSPreparedGeometry* exact = polygon.test->impl().prepared.get();
        return answer(*geos, GEOSPreparedIntersects_r(handle, exact, point)) ||
            answer(*geos, GEOSPreparedDistanceWithin_r(handle, exact, point, distance));
    }
};

PolygonSelection::PolygonSelection(const LoadedPolygons& loaded, const std::vector<int>& included,
                                   const std::vector<int>& excluded, double distance)
    : impl_(std::make_unique<Impl>())
{
    // !(distance >= 0) catches both negatives and NaN, and isfinite catches infinity.
    if (!(distance >= 0) || !std::isfinite(distance))
        throw PolygonError("The buffer distance must be a number that is not negative");
    impl_->context = loaded.geos;
    impl_->geos = &loaded.geos->impl();
    impl_->distance = distance;
    for (int number : included) {
        const PolygonTest& test = polygon_number(loaded, number);
        // The box is widened by the outer band's width, so the quick box check never rejects a
        // point the outer band could accept.
        Included polygon {&test, box_of(test, distance * outer_factor), nullptr};
        if (distance > 0)
            polygon.bands = loaded.buffers->bands(loaded.polygons[static_cast<size_t>(number - 1)].test, distance);
        impl_->included.push_back(std::move(polygon));
    }
    for (int number : excluded) {
        const PolygonTest& test = polygon_number(loaded, number);
        // Excluded polygons use no buffer, so their box is the outline's own box.
        impl_->excluded.push_back({&test, box_of(test, 0.0)});
    }
}

PolygonSelection::~PolygonSelection() = default;

// Accepts a point inside or near any included polygon and inside no excluded one; an empty
// included list accepts nothing. Excluded polygons use the exact outline, and intersects counts
// the boundary, so a point on an excluded edge is rejected. At most two GEOS points are made per
// call, and they are shared by all polygons.
bool PolygonSelection::accepts(double longitude, double latitude) const
{
    if (!std::isfinite(longitude) || !std::isfinite(latitude))
        return false;
    const GeosContext::Impl& geos = *impl_->geos;
    // The point as given, and moved by 360 degrees for polygons that cross the 180th meridian.
    Geometry points[2] = {Geometry(nullptr, GeometryDeleter {geos.handle}),
                          Geometry(nullptr, GeometryDeleter {geos.handle})};
    const auto point_for = [&](const PolygonTest& test) {
        const double x = test.frame_x(longitude);
        // Slot 1 holds the point with the longitude moved by frame_x, and slot 0 holds it
        // unchanged. Each is built at most once, when a polygon first needs it.
        Geometry& point = points[x == longitude ? 0 : 1];
        if (!point)
            point = make_point(geos, x, latitude);
        return point.get();
    };
    bool inside = false;
    for (const Included& polygon : impl_->included) {
        if (polygon.box.holds(polygon.test->frame_x(longitude), latitude) &&
            impl_->inside_included(polygon, point_for(*polygon.test))) {
            inside = true;
            break;
        }
    }
    if (!inside)
        return false;
    for (const Excluded& polygon : impl_->excluded) {
        if (polygon.box.holds(polygon.test->frame_x(longitude), latitude) &&
            answer(
                geos,
                GEOSPreparedIntersects_r(geos.handle, polygon.test->impl().prepared.get(), point_for(*polygon.test))))
            return false;
    }
    return true;
}

} // namespace polygons
