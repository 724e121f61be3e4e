// The output of a readings query with eight variables to a comma-separated text file, against
// a plain prepared SELECT written through a buffer with fmt and with std::to_chars in the same
// run (all sync the file at the end), and the results grid's open: the statement prepared and its first block of rows
// read, as the grid shows it; and the report's figures. At 10k, 100k and 1M readings; wall time.
#include "core/host.h"
#include "db/engine/database.h"
#include "output/query_output.h"
#include "output/report.h"
#include "output/result_rows.h"
#include "query/query_criteria.h"
#include "survey_generator.h"

#include <benchmark/benchmark.h>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fmt/format.h>
#include <map>
#include <memory>
#include <sqlite3.h>
#include <unistd.h>

namespace {

// Grid Number, Longitude, Latitide, Reading, Gravity, Free Air, Bouguer, Levelled Bouguer.
const int variable_indexes[] = {0, 2, 3, 4, 5, 8, 9, 11};

db::Database& survey(long long readings)
{
    static std::map<long long, std::unique_ptr<db::Database>> open;
    auto& database = open[readings];
    if (!database)
        database = db::Database::open(bench_support::survey_database(readings));
    return *database;
}

query::CurrentQuery readings_query(long long readings)
{
    query::QueryDefinition definition;
    definition.Type = query::readings_query;
    query::CurrentQuery current;
    current.selectionClause = query::build_selection_clause(definition);
    current.matches = readings;
    return current;
}

std::string output_path()
{
    return (std::filesystem::temp_directory_path() / ("quoravel-bench-output-" + std::to_string(::getpid()) + ".csv"))
        .string();
}

void BM_TextOutput_Program(benchmark::State& state)
{
    const long long readings = state.range(0);
    db::Database& database = survey(readings);
    const query::CurrentQuery current = readings_query(readings);
    output::OutputVariableList list;
    for (int index : variable_indexes)
        list.entries.push_back({index, "", 0});
    core::NullHost host;
    const std::string path = output_path();
    long long rows = 0;
    for (auto _ : state) {
        std::filesystem::remove(path);
        rows = output::write_query_output(database, current, list, path, host).rows;
    }
    std::filesystem::remove(path);
    if (rows != readings)
        state.SkipWithError("not every row was written");
    state.counters["rows/s"] =
        benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate);
}

// The same file from a plain prepared SELECT, each number written by `format` into a 1 MiB buffer.
template <typename Format>
void plain_text_output(benchmark::State& state, Format format)
{
    const long long readings = state.range(0);
    const std::string database_path = bench_support::survey_database(readings);
    const std::string path = output_path();
    const int decimals[] = {1, 1, 1, 2, 0, 6, 6, 3, 3, 3, 3, 3};
    long long rows = 0;
    for (auto _ : state) {
        sqlite3* connection = nullptr;
        sqlite3_open_v2(database_path.c_str(), &connection, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_exec(connection, "PRAGMA mmap_size = 1073741824", nullptr, nullptr, nullptr);
        sqlite3_stmt* select = nullptr;
        sqlite3_prepare_v2(connection,
                           "SELECT r.StationNumber, l.Easting, l.Northing, l.Elevation, r.GridNumber, l.Longitude, "
                           "l.Latitude, r.Reading, r.Grav, r.FreeAir, l.Bouguer, r.LevelledBouguer FROM [D:Readings] "
                           "r INNER JOIN [D:Location] l ON r.LocationID = l.LocationID",
                           -1, &select, nullptr);
        std::FILE* file = std::fopen(path.c_str(), "wb");
        std::string buffer = "Station,X,Y,Elev,Grid Number,Longitude,Latitide,Reading,Gravity,Free Air,Bouguer,"
                             "Levelled Bouguer\r\n";
        rows = 0;
        while (sqlite3_step(select) == SQLITE_ROW) {
            for (int column = 0; column < 12; ++column) {
                if (column > 0)
                    buffer += ',';
                if (sqlite3_column_type(select, column) != SQLITE_NULL)
                    format(buffer, sqlite3_column_double(select, column), decimals[column]);
            }
            buffer += "\r\n";
            if (buffer.size() >= (1U << 20)) {
                std::fwrite(buffer.data(), 1, buffer.size(), file);
                buffer.clear();
            }
            ++rows;
        }
        std::fwrite(buffer.data(), 1, buffer.size(), file);
        std::fflush(file);
        ::fsync(fileno(file));
        std::fclose(file);
        sqlite3_finalize(select);
        sqlite3_close(connection);
    }
    std::filesystem::remove(path);
    if (rows != readings)
        state.SkipWithError("not every row was written");
    state.counters["rows/s"] =
        benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate);
}

// The reference formatted with fmt.
void BM_TextOutput_Reference(benchmark::State& state)
{
    plain_text_output(state, [](std::string& buffer, double value, int decimals) {
        fmt::format_to(std::back_inserter(buffer), "{:.{}f}", value, decimals);
    });
}

// The reference formatted with std::to_chars (fixed, shortest code path of the standard library).
void BM_TextOutput_ReferenceToChars(benchmark::State& state)
{
    plain_text_output(state, [](std::string& buffer, double value, int decimals) {
        char digits[64];
        const auto end = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals).ptr;
        buffer.append(digits, end);
    });
}

// What the results grid does before its first paint: prepare the statement, read one block.
void BM_ResultsGridOpen(benchmark::State& state)
{
    const long long readings = state.range(0);
    db::Database& database = survey(readings);
    const query::CurrentQuery current = readings_query(readings);
    db::LookupNames names;
    db::load_lookup_names(database, {}, names);
    for (auto _ : state) {
        output::ResultRows rows(database, names, current);
        const auto block = rows.fetch(256);
        benchmark::DoNotOptimize(block.data());
        if (block.size() != 256U)
            state.SkipWithError("short first block");
    }
}

// "Generate Report" on every reading: the five figures and the licence counts.
void BM_GenerateReport(benchmark::State& state)
{
    const long long readings = state.range(0);
    db::Database& database = survey(readings);
    const query::CurrentQuery current = readings_query(readings);
    db::LookupNames names;
    db::load_lookup_names(database, {}, names);
    core::NullHost host;
    for (auto _ : state) {
        output::ReportFigures figures;
        if (output::generate_report(database, names, current, figures, host) != 0 || figures.readings != readings)
            state.SkipWithError("the report failed");
    }
}

} // namespace

#define SIZES Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime()
BENCHMARK(BM_TextOutput_Reference)->SIZES->Iterations(3);
BENCHMARK(BM_TextOutput_ReferenceToChars)->SIZES->Iterations(3);
BENCHMARK(BM_TextOutput_Program)->SIZES->Iterations(3);
BENCHMARK(BM_ResultsGridOpen)->SIZES;
BENCHMARK(BM_GenerateReport)->SIZES->Iterations(2);

BENCHMARK_MAIN();
