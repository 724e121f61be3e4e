// Speed of the processing library's gravity arithmetic over 10k, 100k and 1M rows, in rows per
// second: the 1967 free-air formula evaluated in memory and applied to a channel database
// (reading and writing the channels included), Longman's tide over a column, and whole-channel
// writes and reads of a channel database.
#include "channels/channel_database.h"
#include "channels/expression.h"
#include "core/missing_values.h"
#include "geodesy/table.h"
#include "gravity/earth_tide.h"
#include "gravity/formula_list.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The reduction's free-air formula with its placeholders replaced as the reduction does.
std::string free_air_1967()
{
    // Takes formula 1 of the default list. Each placeholder is replaced by text of the same length
    // ("$sGravity" and "  Gravity" both have 9 characters), so later positions do not shift, and
    // the text is then padded or cut to 255 characters. If a placeholder is absent, find gives
    // npos and replace throws std::out_of_range.
    std::string text = gravity::default_gravity_formulas[1].second;
    text.replace(text.find("$sGravity"), 9, "  Gravity");
    text.replace(text.find("$rEm*"), 5, "     ");
    text.resize(255, ' ');
    return text;
}

// Stations spread over 30 degrees of latitude and 0-2000 m, every 500th without a latitude.
channels::ColumnMap survey_columns(std::size_t rows)
{
    // Gravity runs from 979000 to 979499.5 in steps of 0.5, latitude from −40 to −10.01 in steps
    // of 0.01 and elevation from 0 to 1999; rows 0, 500, 1000 and so on get core::missing_value
    // for latitude.
    channels::ColumnMap columns {{"Gravity", {}}, {"Latitude", {}}, {"Elevation", {}}};
    for (std::size_t i = 0; i < rows; ++i) {
        columns["Gravity"].push_back(979000.0 + static_cast<double>(i % 1000) * 0.5);
        columns["Latitude"].push_back(i % 500 == 0 ? core::missing_value
                                                   : -40.0 + static_cast<double>(i % 3000) * 0.01);
        columns["Elevation"].push_back(static_cast<double>(i % 2000));
    }
    return columns;
}

std::filesystem::path scratch_folder()
{
    // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern is a writable
    // string; nullptr means no folder was made.
    std::string pattern = (std::filesystem::temp_directory_path() / "quoravel-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a temporary folder");
    return pattern;
}

// A channel database holding the survey columns on one line, removed with its folder afterwards.
class ScratchDatabase
{
public:
    explicit ScratchDatabase(std::size_t rows)
    {
        // The line is created first, and each channel below is attached to it and filled with its
        // column before the single commit.
        line_ = database_.create_line("GravData", 200);
        for (const auto& [name, values] : survey_columns(rows)) {
            const channels::ChannelId channel = channels::create_formatted_channel(
                database_, name, channels::double_type, 10, 3, channels::ChannelFormat::none, "", line_);
            channels::lock_channel_write(database_, channel);
            database_.put_channel(line_, channel, values);
        }
        database_.commit();
    }
    // The database is closed before its folder is removed; copying is deleted because two copies
    // would remove the same folder.
    ~ScratchDatabase()
    {
        database_.close();
        std::filesystem::remove_all(folder_);
    }
    ScratchDatabase(const ScratchDatabase&) = delete;
    ScratchDatabase& operator=(const ScratchDatabase&) = delete;

    channels::ChannelDatabase& database() { return database_; }
    channels::LineId line() const { return line_; }

private:
    // folder_ is declared before database_, so the folder exists by the time the database file is
    // created inside it; swapping these members would break that.
    std::filesystem::path folder_ = scratch_folder();
    channels::ChannelDatabase database_ = channels::ChannelDatabase::create(folder_ / "loop.gdb");
    channels::LineId line_;
};

void bench_expression_in_memory(benchmark::State& state)
{
    const auto rows = static_cast<std::size_t>(state.range(0));
    const channels::ColumnMap input = survey_columns(rows);
    const std::string text = free_air_1967();
    for (auto _ : state) {
        // Each pass starts from a fresh copy of the input, and the copy is part of the timed work.
        channels::ColumnMap columns = input;
        channels::evaluate_expression(text, columns, rows);
        benchmark::DoNotOptimize(columns.at("FreeAir").data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// As the reduction applies it: three channels read, "FreeAir" written, committed.
void bench_expression_on_channel_database(benchmark::State& state)
{
    ScratchDatabase scratch(static_cast<std::size_t>(state.range(0)));
    const std::string text = free_air_1967();
    for (auto _ : state) {
        // Each pass reads the channels, writes FreeAir and commits, so the database writes are
        // inside the measurement.
        channels::apply_expression(scratch.database(), scratch.line(), text);
        scratch.database().commit();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void bench_tide_column(benchmark::State& state)
{
    const auto rows = static_cast<std::size_t>(state.range(0));
    std::vector<double> latitude, longitude, time;
    for (std::size_t i = 0; i < rows; ++i) {
        latitude.push_back(-40.0 + static_cast<double>(i % 3000) * 0.01);
        longitude.push_back(140.0 + static_cast<double>(i % 2000) * 0.01);
        // Readings are spaced at 2/1440 of a day, that is, two minutes.
        time.push_back(45292.0 + static_cast<double>(i) * 2.0 / 1440.0); // a reading every two minutes
    }
    for (auto _ : state) {
        std::vector<double> tide = gravity::earth_tide_column(latitude, longitude, time, 10.0);
        benchmark::DoNotOptimize(tide.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void bench_channel_write_and_read(benchmark::State& state)
{
    const auto rows = static_cast<std::size_t>(state.range(0));
    // A scratch database with no rows supplies only the line; the measured channel "Values" is
    // created separately, written with the gravity column on each pass and read back after the
    // commit.
    ScratchDatabase scratch(0);
    channels::ChannelDatabase& database = scratch.database();
    const channels::ChannelId channel = database.create_channel("Values", channels::double_type);
    channels::lock_channel_write(database, channel);
    const std::vector<double> values = survey_columns(rows).at("Gravity");
    for (auto _ : state) {
        database.put_channel(scratch.line(), channel, values);
        database.commit();
        benchmark::DoNotOptimize(database.get_channel(scratch.line(), channel).data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// One loop database of the reduction as it is written: deleted, created, 19 channels defined
// and filled with `rows` points each, committed and closed. Items are databases.
void bench_loop_database(benchmark::State& state)
{
    const auto rows = static_cast<std::size_t>(state.range(0));
    const std::filesystem::path folder = scratch_folder();
    const auto path = folder / "survey_loop1.gdb";
    const std::vector<double> values(rows, 979812.345);
    const char* const names[] = {"Station",  "Type",      "Gravity", "Closure",   "Tide",    "Line",   "Date",
                                 "Time",     "ReadingID", "Reading", "Bouguer",   "FreeAir", "Height", "Longitude",
                                 "Latitude", "X",         "Y",       "Elevation", "_Gscale"};
    for (auto _ : state) {
        // The file is deleted before each create, so every pass builds the database from nothing.
        channels::delete_file(path);
        auto database = channels::ChannelDatabase::create(path, {10, 50});
        const channels::LineId line = database.create_line("GravData", 200);
        for (const char* name : names) {
            const channels::ChannelId channel = channels::create_formatted_channel(
                database, name, channels::double_type, 10, 3, channels::ChannelFormat::none, "", line);
            channels::lock_channel_write(database, channel);
            database.put_channel(line, channel, values);
        }
        database.close();
    }
    std::filesystem::remove_all(folder);
    state.SetItemsProcessed(state.iterations());
}

} // namespace

// The loop database runs at 100 and 1000 rows; the other benchmarks run at 10k, 100k and 1M rows.
BENCHMARK(bench_loop_database)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(bench_expression_in_memory)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(bench_expression_on_channel_database)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(bench_tide_column)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(bench_channel_write_and_read)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
