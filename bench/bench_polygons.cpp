// The polygon test and the query run with polygons, in wall time, beside plain formulations
// on GEOS and SQLite in the same run:
//   - points against 10 concave polygons with a 50 m buffer: GEOS prepared contains, else
//     prepared distance-within (the direct way); GEOS with an inner and an outer buffer per
//     polygon so that only points in the band between them get the exact test (the sandwich);
//     and the program's point_in_selection;
//   - the polygon mask over a readings selection (plain: SELECT, sandwich test, INSERT of each
//     accepted LocationID in one transaction) and the program's build_polygon_mask;
//   - the whole query run (selection clause, mask table, count) through run_query.
// Locations are spread pseudo-randomly over one degree square around 143.5 E, 37.5 S.
#include "core/host.h"
#include "polygons/polygon_mask.h"
#include "polygons/polygon_test.h"
#include "polygons/polygon_types.h"
#include "query/query_run.h"
#include "survey_generator.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <geos_c.h>
#include <sqlite3.h>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

using polygons::Corner;

// The 50 m buffer in degrees, taking one metre as 0.00001 degree as the rest of the file does: 50
// × 0.00001 = 0.0005.
constexpr double buffer_degrees = 50 * 0.00001;

// Ten 24-pointed stars (concave at every inner corner) on a grid over the square.
std::vector<std::vector<Corner>> outlines()
{
    // Star k is centred at x = 143.1 + 0.2 × (k mod 5) and y = −37.75 + 0.45 × (k / 5), so k = 7
    // sits at 143.5, −37.30; with an outer radius of 0.09, every star stays inside the square.
    std::vector<std::vector<Corner>> result;
    for (int k = 0; k < 10; ++k) {
        const double cx = 143.1 + 0.2 * (k % 5);
        const double cy = -37.75 + 0.45 * (k / 5);
        std::vector<Corner> corners;
        // 48 corners, π/24 apart and alternating between radius 0.09 and 0.06, give 24 tips and 24
        // inner corners; the first corner is not repeated at the end.
        for (int i = 0; i < 48; ++i) {
            const double angle = i * M_PI / 24;
            const double radius = i % 2 == 0 ? 0.09 : 0.06;
            corners.push_back({cx + radius * std::cos(angle), cy + radius * std::sin(angle)});
        }
        result.push_back(corners);
    }
    return result;
}

// Maps id to a fraction in [0, 1) as ((id × factor) mod modulus) / modulus; for id 2, factor 7919
// and modulus 10007 that is 15838 mod 10007 = 5831, giving 0.583.
double spread(long long id, long long factor, long long modulus)
{
    return static_cast<double>((id * factor) % modulus) / static_cast<double>(modulus);
}

std::vector<Corner> points(long long count)
{
    std::vector<Corner> result;
    result.reserve(static_cast<size_t>(count));
    // Point i is placed at 143 + spread(i, 7919, 10007), −38 + spread(i, 104729, 10009) with i
    // starting at 1, which is the same formula scratch_survey applies to each LocationID.
    for (long long i = 1; i <= count; ++i)
        result.push_back({143.0 + spread(i, 7919, 10007), -38.0 + spread(i, 104729, 10009)});
    return result;
}

// The plain GEOS formulations.
class PlainGeos
{
public:
    // The ring is closed by writing outline.size() + 1 coordinates, the last one taken from index
    // 0 by the modulo; the polygon takes ownership of the ring and the ring of the sequence, so
    // only the polygon is destroyed later.
    PlainGeos() : context_(GEOS_init_r())
    {
        for (const auto& outline : outlines()) {
            GEOSCoordSequence* sequence = GEOSCoordSeq_create_r(context_, static_cast<unsigned>(outline.size() + 1), 2);
            for (size_t i = 0; i <= outline.size(); ++i)
                GEOSCoordSeq_setXY_r(context_, sequence, static_cast<unsigned>(i), outline[i % outline.size()].x,
                                     outline[i % outline.size()].y);
            GEOSGeometry* polygon =
                GEOSGeom_createPolygon_r(context_, GEOSGeom_createLinearRing_r(context_, sequence), nullptr, 0);
            // Buffers at 0.9 and 1.15 times the distance, with 8 segments per quarter circle, make
            // the band that sandwich tests exactly: a point inside the inner one is accepted, and
            // a point outside the outer one is rejected.
            GEOSGeometry* inner = GEOSBuffer_r(context_, polygon, buffer_degrees * 0.9, 8);
            GEOSGeometry* outer = GEOSBuffer_r(context_, polygon, buffer_degrees * 1.15, 8);
            // The outer buffer's bounding box gives sandwich its cheapest rejection.
            double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
            GEOSGeom_getXMin_r(context_, outer, &x0);
            GEOSGeom_getXMax_r(context_, outer, &x1);
            GEOSGeom_getYMin_r(context_, outer, &y0);
            GEOSGeom_getYMax_r(context_, outer, &y1);
            polygons_.push_back({polygon, inner, outer, GEOSPrepare_r(context_, polygon),
                                 GEOSPrepare_r(context_, inner), GEOSPrepare_r(context_, outer), x0, x1, y0, y1});
        }
    }
    ~PlainGeos()
    {
        // Prepared geometries are destroyed before the geometries they were prepared from, because
        // they refer to them; the context is finished last.
        for (const auto& p : polygons_) {
            for (const GEOSPreparedGeometry* prepared : {p.exact, p.inner_prepared, p.outer_prepared})
                GEOSPreparedGeom_destroy_r(context_, prepared);
            for (GEOSGeometry* geometry : {p.polygon, p.inner, p.outer})
                GEOSGeom_destroy_r(context_, geometry);
        }
        GEOS_finish_r(context_);
    }
    // Prepared contains, else prepared distance-within, polygon after polygon.
    bool direct(double x, double y) const
    {
        GEOSGeometry* point = GEOSGeom_createPointFromXY_r(context_, x, y);
        bool inside = false;
        for (const auto& p : polygons_) {
            // The loop stops at the first star that contains the point or lies within 0.0005 of
            // it, so a point far from every star pays for two prepared tests on each of the ten.
            if (GEOSPreparedContains_r(context_, p.exact, point) == 1 ||
                GEOSPreparedDistanceWithin_r(context_, p.exact, point, buffer_degrees) == 1) {
                inside = true;
                break;
            }
        }
        GEOSGeom_destroy_r(context_, point);
        return inside;
    }
    // Outer box, inner buffer, outer buffer, and the exact test only in the band.
    bool sandwich(double x, double y) const
    {
        // The point is created only when some star's box holds it, so points outside every box
        // never allocate one.
        GEOSGeometry* point = nullptr;
        bool inside = false;
        for (const auto& p : polygons_) {
            if (x < p.x_min || x > p.x_max || y < p.y_min || y > p.y_max)
                continue;
            if (!point)
                point = GEOSGeom_createPointFromXY_r(context_, x, y);
            // Inside the inner buffer accepts at once; outside the outer buffer moves on to the
            // next star; only a point in the band between the two gets the exact
            // contains-or-distance test.
            if (GEOSPreparedIntersects_r(context_, p.inner_prepared, point) == 1) {
                inside = true;
                break;
            }
            if (GEOSPreparedIntersects_r(context_, p.outer_prepared, point) != 1)
                continue;
            if (GEOSPreparedIntersects_r(context_, p.exact, point) == 1 ||
                GEOSPreparedDistanceWithin_r(context_, p.exact, point, buffer_degrees) == 1) {
                inside = true;
                break;
            }
        }
        if (point)
            GEOSGeom_destroy_r(context_, point);
        return inside;
    }

private:
    // The GEOS objects owned for one star, plus the bounds of its outer buffer; the destructor
    // releases all of them through context_.
    struct Polygon
    {
        GEOSGeometry *polygon, *inner, *outer;
        const GEOSPreparedGeometry *exact, *inner_prepared, *outer_prepared;
        double x_min, x_max, y_min, y_max;
    };
    GEOSContextHandle_t context_;
    std::vector<Polygon> polygons_;
};

// A single PlainGeos, built on the first call and shared after that by every reference benchmark,
// including BM_PolygonMask_Reference.
const PlainGeos& plain()
{
    static const PlainGeos geos;
    return geos;
}

polygons::LoadedPolygons& loaded()
{
    static polygons::LoadedPolygons list;
    // The list is filled only while it is empty, so the stars are prepared once per process; they
    // are named "Star 1" to "Star 10", the same names BM_QueryRun_Program puts in its form, and
    // each test is prepared with the list's own geos.
    if (list.count() == 0) {
        int number = 0;
        for (const auto& outline : outlines()) {
            polygons::LoadedPolygon polygon;
            polygon.name = "Star " + std::to_string(++number);
            polygon.corners = polygon.geo_corners = outline;
            polygon.test = polygons::prepare_polygon_test(list.geos, outline);
            list.polygons.push_back(std::move(polygon));
        }
    }
    return list;
}

// The numbers of all ten stars, passed to each PolygonSelection and paired with the star names in
// the query form.
const std::vector<int> all_ten {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

template <typename Test>
void test_points(benchmark::State& state, Test test)
{
    // accepted is reset on every pass, so the counter shows what one pass accepted, while items
    // count every point tested over all iterations.
    const std::vector<Corner> cloud = points(state.range(0));
    long long accepted = 0;
    for (auto _ : state) {
        accepted = 0;
        for (const Corner& point : cloud)
            accepted += test(point.x, point.y) ? 1 : 0;
        benchmark::DoNotOptimize(accepted);
    }
    state.counters["accepted"] = static_cast<double>(accepted);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_PointTest_Reference_Direct(benchmark::State& state)
{
    test_points(state, [](double x, double y) { return plain().direct(x, y); });
}

void BM_PointTest_Reference_Sandwich(benchmark::State& state)
{
    test_points(state, [](double x, double y) { return plain().sandwich(x, y); });
}

void BM_PointTest_Program(benchmark::State& state)
{
    // The selection over all ten stars with the 0.0005 buffer is built once, outside the timed
    // loop.
    const polygons::PolygonSelection selection(loaded(), all_ten, {}, buffer_degrees);
    test_points(state, [&selection](double x, double y) { return polygons::point_in_selection(selection, x, y); });
}

// The generated survey with its locations spread over the square.
std::string scratch_survey(long long readings)
{
    // Each location is moved by the formula points() uses, with integer arithmetic before the
    // division by a double, so LocationID i lands on the i-th point of points().
    const std::string copy = bench_support::scratch_copy(readings, "polygons.mdb");
    auto database = db::Database::open(copy);
    database->execute("UPDATE [D:Location] SET Longitude = 143.0 + ((LocationID * 7919) % 10007) / 10007.0, "
                      "Latitude = -38.0 + ((LocationID * 104729) % 10009) / 10009.0");
    database->close();
    return copy;
}

// The leading and trailing spaces let this clause follow a column list and precede further clauses
// without running words together.
const std::string readings_selection = " FROM [D:Readings] INNER JOIN [D:Location] ON [D:Readings].LocationID = "
                                       "[D:Location].LocationID ";

void BM_PolygonMask_Reference(benchmark::State& state)
{
    const std::string path = scratch_survey(state.range(0));
    long long accepted = 0;
    for (auto _ : state) {
        sqlite3* raw = nullptr;
        // A negative cache_size is read as KiB, so −65536 asks for 64 MiB of page cache; the mask
        // table is dropped and recreated so that each iteration starts empty.
        sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_exec(raw, "PRAGMA mmap_size = 1073741824; PRAGMA cache_size = -65536", nullptr, nullptr, nullptr);
        sqlite3_exec(raw, "DROP TABLE IF EXISTS PolygonMask; CREATE TABLE PolygonMask (LocationID INTEGER)", nullptr,
                     nullptr, nullptr);
        // Every insert goes into the one transaction opened here and committed after the loop,
        // rather than each row committing on its own.
        sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* select = nullptr;
        sqlite3_prepare_v2(
            raw,
            ("SELECT [D:Location].LocationID, [D:Location].Longitude, [D:Location].Latitude" + readings_selection)
                .c_str(),
            -1, &select, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(raw, "INSERT INTO PolygonMask (LocationID) VALUES (?1)", -1, &insert, nullptr);
        accepted = 0;
        while (sqlite3_step(select) == SQLITE_ROW) {
            if (sqlite3_column_type(select, 1) == SQLITE_NULL || sqlite3_column_type(select, 2) == SQLITE_NULL)
                continue;
            if (!plain().sandwich(sqlite3_column_double(select, 1), sqlite3_column_double(select, 2)))
                continue;
            // The insert is bound, stepped and reset for each accepted row so that it can be bound
            // again.
            sqlite3_bind_int64(insert, 1, sqlite3_column_int64(select, 0));
            sqlite3_step(insert);
            sqlite3_reset(insert);
            ++accepted;
        }
        sqlite3_finalize(select);
        sqlite3_finalize(insert);
        sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close_v2(raw);
    }
    state.counters["accepted"] = static_cast<double>(accepted);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_PolygonMask_Program(benchmark::State& state)
{
    auto database = db::Database::open(scratch_survey(state.range(0)));
    const polygons::PolygonSelection selection(loaded(), all_ten, {}, buffer_degrees);
    core::NullHost host;
    long long accepted = 0;
    for (auto _ : state)
        accepted = polygons::build_polygon_mask(*database, readings_selection, selection, host).count;
    state.counters["accepted"] = static_cast<double>(accepted);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_QueryRun_Program(benchmark::State& state)
{
    auto database = db::Database::open(scratch_survey(state.range(0)));
    // The form asks for readings inside all ten stars with a 50 m buffer, listing each star as
    // "Star n" with number n; loaded() supplies polygons under those names.
    query::QueryForm form;
    form.report_on = query::readings_query;
    form.polygons = true;
    form.buffer_text = "50";
    for (int number : all_ten)
        form.included.push_back({"Star " + std::to_string(number), number});
    core::NullHost host;
    query::QueryDefinition definition;
    query::CurrentQuery current;
    long long matches = 0;
    for (auto _ : state)
        matches = query::run_query(*database, loaded(), form, definition, current, host);
    state.counters["accepted"] = static_cast<double>(matches);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A survey boundary digitised with 20,000 corners and +-50 m of jitter: a 20 km circle near
// 143.5 E, 37.5 S whose corners move in and out by a pseudo-random amount.
std::vector<Corner> noisy_outline()
{
    std::vector<Corner> corners;
    constexpr int count = 20000;
    for (int i = 0; i < count; ++i) {
        // Corner i sits at angle 2πi/20000 with radius 0.1 + (spread(i+1) − 0.5) × 0.001, so it
        // moves up to 0.0005 in or out; corner 0 uses spread(1) ≈ 0.791 and gets a radius of about
        // 0.10029.
        const double angle = i * 2 * M_PI / count;
        const double radius = 0.1 + (spread(i + 1, 7919, 10007) - 0.5) * 100 * 0.00001;
        corners.push_back({143.5 + radius * std::cos(angle), -37.5 + radius * std::sin(angle)});
    }
    return corners;
}

long peak_resident_kb()
{
    // ru_maxrss is the process peak (kilobytes on Linux) and never falls, so the growth reported
    // below stays zero unless this run pushes the peak above anything reached earlier in the
    // process.
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// 10,000 points within 6 km of the noisy outline against it with a buffer of range(0) metres:
// the program's selection (built, then asked) beside the direct way on the exact outline
// (prepared intersects, else prepared distance-within), which needs no buffer at all.
void noisy_points(benchmark::State& state, bool program)
{
    const std::vector<Corner> outline = noisy_outline();
    polygons::LoadedPolygons noisy;
    polygons::LoadedPolygon polygon;
    polygon.geo_corners = outline;
    polygon.test = polygons::prepare_polygon_test(noisy.geos, outline);
    noisy.polygons.push_back(polygon);
    // Metres become degrees at 0.00001 per metre, so 50, 1000 and 5000 m give 0.0005, 0.01 and
    // 0.05.
    const double distance = static_cast<double>(state.range(0)) * 0.00001;
    std::vector<Corner> probes;
    // The probes cover 143.34 to 143.66 by −37.66 to −37.34, a box reaching 0.06 beyond the circle
    // of radius 0.1 around 143.5, −37.5 on each side.
    for (long long i = 1; i <= 10000; ++i)
        probes.push_back({143.34 + 0.32 * spread(i, 7919, 10007), -37.66 + 0.32 * spread(i, 104729, 10009)});
    const long before = peak_resident_kb();
    long long accepted = 0;
    for (auto _ : state) {
        accepted = 0;
        // The program path builds its selection inside the timed loop, so construction is part of
        // each measurement; the reference asks the outline's prepared test directly with the same
        // distance.
        if (program) {
            const polygons::PolygonSelection selection(noisy, {1}, {}, distance);
            for (const Corner& point : probes)
                accepted += polygons::point_in_selection(selection, point.x, point.y) ? 1 : 0;
        } else {
            for (const Corner& point : probes)
                accepted += polygon.test->within_distance(point.x, point.y, distance) ? 1 : 0;
        }
    }
    state.counters["accepted"] = static_cast<double>(accepted);
    state.counters["peak_rss_growth_MB"] = static_cast<double>(peak_resident_kb() - before) / 1024.0;
}

void BM_NoisyOutline_Reference_Direct(benchmark::State& state)
{
    noisy_points(state, false);
}

void BM_NoisyOutline_Program(benchmark::State& state)
{
    noisy_points(state, true);
}

#define SIZES Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime()
BENCHMARK(BM_PointTest_Reference_Direct)->SIZES->Iterations(2);
BENCHMARK(BM_PointTest_Reference_Sandwich)->SIZES->Iterations(3);
BENCHMARK(BM_PointTest_Program)->SIZES->Iterations(3);
BENCHMARK(BM_PolygonMask_Reference)->SIZES->Iterations(2);
BENCHMARK(BM_PolygonMask_Program)->SIZES->Iterations(2);
BENCHMARK(BM_QueryRun_Program)->SIZES->Iterations(2);
// Buffer distances in metres.
#define BUFFERS Arg(50)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)
// Each buffer distance runs a single iteration, so the memory figure comes from one construction.
BENCHMARK(BM_NoisyOutline_Reference_Direct)->BUFFERS;
BENCHMARK(BM_NoisyOutline_Program)->BUFFERS;

} // namespace

BENCHMARK_MAIN();
