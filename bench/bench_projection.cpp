// Speed of the processing library's column conversion: inverse Transverse Mercator (GDA94 /
// UTM zone 55S to latitude and longitude) over 10k, 100k and 1M points, in points per second.
// Each pass copies the eastings and northings afresh, as a caller converting a column does.
#include "geodesy/connection.h"
#include "geodesy/projection.h"

#include <benchmark/benchmark.h>
#include <vector>

namespace {

struct Columns
{
    std::vector<double> eastings;
    std::vector<double> northings;
};

// Points spread over 200 km by 300 km of zone 55, around Melbourne.
Columns survey_columns(std::size_t count)
{
    Columns columns;
    columns.eastings.reserve(count);
    columns.northings.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        columns.eastings.push_back(200000.0 + static_cast<double>(i % 2000) * 100.0);
        columns.northings.push_back(5700000.0 + static_cast<double>(i / 2000 % 3000) * 100.0);
    }
    return columns;
}

geodesy::Connection& connection()
{
    static geodesy::Connection shipped = [] {
        geodesy::Connection opened;
        opened.start(geodesy::shipped_csv_folder());
        return opened;
    }();
    return shipped;
}

void bench_inverse_transverse_mercator(benchmark::State& state)
{
    const Columns input = survey_columns(static_cast<std::size_t>(state.range(0)));
    geodesy::Conversion conversion(geodesy::CoordinateSystem(connection(), {"GDA94 / UTM zone 55S"}),
                                   geodesy::CoordinateSystem(connection(), {"", "GDA94"}));
    std::vector<double> x;
    std::vector<double> y;
    for (auto _ : state) {
        x = input.eastings;
        y = input.northings;
        conversion.convert(x, y);
        benchmark::DoNotOptimize(x.data());
        benchmark::DoNotOptimize(y.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// One point per call, as a loop over records converts: the cost of the call itself.
void bench_single_point(benchmark::State& state)
{
    geodesy::Conversion conversion(geodesy::CoordinateSystem(connection(), {"GDA94 / UTM zone 55S"}),
                                   geodesy::CoordinateSystem(connection(), {"", "GDA94"}));
    double easting = 273741.297;
    for (auto _ : state) {
        double x = easting;
        double y = 5796489.777;
        conversion.convert(x, y);
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(y);
        easting += 0.001;
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(bench_inverse_transverse_mercator)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(bench_single_point);

BENCHMARK_MAIN();
