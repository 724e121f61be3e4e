// The site map in wall time at several sizes, beside the plain reference in the same run:
//   - the reference: one plain SELECT of every reading's position over the join (what reading the
//     points once costs at the least), and the drawing's own query of a view's readings with bound
//     limits (what each redraw would cost if it ran SQL);
//   - the first draw: the points of a file choice loaded, the pick index built, the view fitted
//     and drawn into pixels;
//   - a redraw after a pan: the view moved by a tenth and drawn again from the loaded points;
//   - a pick: the nearest point to a click within 0.01 degree;
//   - the statistics screen's figures: the files grid (three grouped queries over all files) and
//     the figures of all files, beside one plain grouped count of the readings by file.
// Locations are spread pseudo-randomly over one degree square around 143.5 E, 37.5 S.
#include "db/engine/database.h"
#include "db/engine/query.h"
#include "statistics/file_statistics.h"
#include "statistics/map_points.h"
#include "statistics/map_raster.h"
#include "statistics/site_map_view.h"
#include "survey_generator.h"

#include <benchmark/benchmark.h>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr int width = 640;
constexpr int height = 396;

// The generated survey with its locations spread over the square, opened once per size.
db::Database& survey(long long readings)
{
    static std::map<long long, std::unique_ptr<db::Database>> open;
    auto& database = open[readings];
    if (!database) {
        const std::string copy = bench_support::scratch_copy(readings, "site_map-" + std::to_string(readings) + ".mdb");
        database = db::Database::open(copy);
        db::BulkTransaction transaction(*database);
        database->execute("UPDATE [D:Location] SET Longitude = 143.0 + ((LocationID * 7919) % 10007) / 10007.0, "
                          "Latitude = -38.0 + ((LocationID * 104729) % 10009) / 10009.0");
        transaction.commit();
    }
    return *database;
}

// The view the statistics of all files would fit: the whole square.
statistics::SiteMapView fitted_view()
{
    statistics::SiteMapView view;
    view.centre_longitude = 143.5;
    view.centre_latitude = -37.5;
    view.longitude_span = 1.0;
    view.latitude_span = 1.0;
    view.fit_requested = true;
    view.lay_out(width, height);
    return view;
}

void BM_Reference_PlainSelectOfPoints(benchmark::State& state)
{
    db::Database& database = survey(state.range(0));
    long long rows = 0;
    for (auto _ : state) {
        db::Query query(database,
                        "SELECT [D:Location].Longitude, [D:Location].Latitude FROM [D:Readings] INNER JOIN "
                        "[D:Location] ON [D:Location].LocationID = [D:Readings].LocationID");
        double sum = 0;
        rows = 0;
        while (query.next()) {
            sum += query.real(0) + query.real(1);
            ++rows;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["rows"] = static_cast<double>(rows);
}

void BM_Reference_VisibleAreaQuery(benchmark::State& state)
{
    db::Database& database = survey(state.range(0));
    statistics::SiteMapView view = fitted_view();
    std::size_t rows = 0;
    for (auto _ : state)
        rows = statistics::visible_readings(database, view).size();
    state.counters["rows"] = static_cast<double>(rows);
}

void BM_FirstDraw(benchmark::State& state)
{
    db::Database& database = survey(state.range(0));
    std::size_t points = 0;
    for (auto _ : state) {
        const statistics::MapPoints loaded = statistics::load_map_points(database, 1);
        const statistics::PickIndex index(loaded);
        statistics::SiteMapView view = fitted_view();
        statistics::Raster raster;
        benchmark::DoNotOptimize(statistics::draw_map_raster(loaded, view, raster));
        points = loaded.readings.size();
    }
    state.counters["locations"] = static_cast<double>(points);
}

void BM_RedrawAfterPan(benchmark::State& state)
{
    const statistics::MapPoints loaded = statistics::load_map_points(survey(state.range(0)), 1);
    statistics::SiteMapView view = fitted_view();
    statistics::Raster raster;
    int step = 1;
    for (auto _ : state) {
        view.pan_east_west(step);
        step = -step;
        view.lay_out(width, height);
        benchmark::DoNotOptimize(statistics::draw_map_raster(loaded, view, raster));
    }
}

void BM_Pick(benchmark::State& state)
{
    const statistics::MapPoints loaded = statistics::load_map_points(survey(state.range(0)), 1);
    const statistics::PickIndex index(loaded);
    const statistics::SiteMapView view = fitted_view();
    long long i = 0, found = 0;
    for (auto _ : state) {
        ++i;
        const double longitude = 143.0 + static_cast<double>((i * 7907) % 10007) / 10007.0;
        const double latitude = -38.0 + static_cast<double>((i * 104723) % 10009) / 10009.0;
        found += index.pick(loaded, view, longitude, latitude).kind != statistics::PickIndex::Pick::Kind::none;
    }
    state.counters["found"] = benchmark::Counter(static_cast<double>(found), benchmark::Counter::kAvgIterations);
}

void BM_Reference_PlainCountByFile(benchmark::State& state)
{
    db::Database& database = survey(state.range(0));
    long long files = 0;
    for (auto _ : state) {
        db::Query query(database, "SELECT FileNameID, COUNT(*) FROM [D:Readings] NOT INDEXED GROUP BY FileNameID");
        files = 0;
        while (query.next())
            ++files;
    }
    state.counters["files"] = static_cast<double>(files);
}

void BM_FilesGrid(benchmark::State& state)
{
    db::Database& database = survey(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(statistics::file_rows(database));
}

void BM_FiguresOfAllFiles(benchmark::State& state)
{
    db::Database& database = survey(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(statistics::compute_figures(database, std::nullopt));
}

void BM_FiguresOfOneFile(benchmark::State& state)
{
    db::Database& database = survey(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(statistics::compute_figures(database, 2));
}

} // namespace

#define SIZES Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime()
BENCHMARK(BM_Reference_PlainSelectOfPoints)->SIZES->Iterations(3);
BENCHMARK(BM_Reference_VisibleAreaQuery)->SIZES->Iterations(3);
BENCHMARK(BM_FirstDraw)->SIZES->Iterations(3);
BENCHMARK(BM_RedrawAfterPan)->SIZES->Iterations(20);
BENCHMARK(BM_Pick)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK(BM_Reference_PlainCountByFile)->SIZES->Iterations(3);
BENCHMARK(BM_FilesGrid)->SIZES->Iterations(3);
BENCHMARK(BM_FiguresOfAllFiles)->SIZES->Iterations(3);
BENCHMARK(BM_FiguresOfOneFile)->SIZES->Iterations(3);

BENCHMARK_MAIN();
