// Speed of the helpers every import calls once per line: make_location_key and next_token, in
// calls per second (items_per_second) on a typical import line. The target is 5M calls/s each.
#include "core/text_fields.h"
#include "db/location_key.h"

#include <benchmark/benchmark.h>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view import_line = "101 5 2 2024-03-12 10:04:00 334512.12 6251234.55 123.4 1.23";
constexpr int tokens_per_line = 9;

void bench_make_location_key(benchmark::State& state)
{
    // Positions around Sydney, stepped about a metre per call so that the keys keep changing.
    double longitude = 151.2093;
    double latitude = -33.8688;
    for (auto _ : state) {
        benchmark::DoNotOptimize(db::make_location_key(longitude, latitude));
        longitude += 1e-5;
        latitude -= 1e-5;
    }
    state.SetItemsProcessed(state.iterations());
}

// The allocation-free form: views into the line.
void bench_next_token_view(benchmark::State& state)
{
    for (auto _ : state) {
        std::string_view text = import_line;
        for (int i = 0; i < tokens_per_line; ++i) {
            benchmark::DoNotOptimize(core::next_token(text));
        }
        benchmark::DoNotOptimize(text);
    }
    state.SetItemsProcessed(state.iterations() * tokens_per_line);
}

// The std::string form as a reader uses it: the line in a reused string, each token copied out.
void bench_next_token_string(benchmark::State& state)
{
    std::string text;
    for (auto _ : state) {
        text.assign(import_line);
        for (int i = 0; i < tokens_per_line; ++i) {
            benchmark::DoNotOptimize(core::next_token(text));
        }
    }
    state.SetItemsProcessed(state.iterations() * tokens_per_line);
}

} // namespace

BENCHMARK(bench_make_location_key);
BENCHMARK(bench_next_token_view);
BENCHMARK(bench_next_token_string);

BENCHMARK_MAIN();
