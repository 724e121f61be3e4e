// Opening a survey database through the whole open routine (lock, backup, check, compaction
// when it pays, structure check, kept recordsets, name lists) at 10k, 100k and 1M readings: as
// generated (nothing to compact) and with the last tenth of the readings deleted (a tenth of the file free: compacted),
// beside the plain copy, compaction and check of the same file, in wall time with the process's peak memory.
#include "db/engine/database.h"
#include "db/open_database.h"
#include "survey_generator.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <sqlite3.h>
#include <sys/resource.h>

namespace {

void open_survey(benchmark::State& state, bool with_deleted_rows)
{
    const long long readings = state.range(0);
    const std::string source = bench_support::survey_database(readings);
    const std::string path = bench_support::scratch_copy(readings, "open.mdb");
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::copy_file(source, path, std::filesystem::copy_options::overwrite_existing);
        if (with_deleted_rows) {
            auto database = db::Database::open(path);
            database->set_memory_map(false); // the set-up's pages stay out of the peak memory
            database->execute_native(
                "DELETE FROM [D:Readings] WHERE ReadingID > (SELECT MAX(ReadingID) FROM [D:Readings]) * 9 / 10");
            database->close();
        }
        state.ResumeTiming();
        db::Session session;
        core::NullHost host;
        core::NullShell shell;
        db::open_database_file(session, host, shell, db::OpenMode::survey, path);
        if (session.open_status != 0)
            state.SkipWithError("the open failed");
        db::close_gravity_database(session);
    }
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_OpenSurvey_AsGenerated(benchmark::State& state)
{
    open_survey(state, false);
}

void BM_OpenSurvey_LastTenthDeleted(benchmark::State& state)
{
    open_survey(state, true);
}

// The plain formulation of the same file work in the same run: a byte copy for the backup,
// VACUUM INTO a new file for the compaction, and quick_check of the result, on a connection
// with SQLite's default cache and no memory map.
void BM_OpenSurvey_PlainCopyCompactCheck(benchmark::State& state)
{
    const long long readings = state.range(0);
    const std::string source = bench_support::survey_database(readings);
    const std::string path = bench_support::scratch_copy(readings, "plain.mdb");
    const std::string backup = path + ".bak";
    const std::string compacted = path + ".compacted";
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::copy_file(source, path, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::remove(compacted);
        state.ResumeTiming();
        std::filesystem::copy_file(path, backup, std::filesystem::copy_options::overwrite_existing);
        sqlite3* connection = nullptr;
        sqlite3_open_v2(path.c_str(), &connection, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_exec(connection, ("VACUUM INTO '" + compacted + "'").c_str(), nullptr, nullptr, nullptr);
        sqlite3_close_v2(connection);
        sqlite3_open_v2(compacted.c_str(), &connection, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_exec(connection, "PRAGMA quick_check", nullptr, nullptr, nullptr);
        sqlite3_close_v2(connection);
    }
}

} // namespace

BENCHMARK(BM_OpenSurvey_PlainCopyCompactCheck)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_OpenSurvey_AsGenerated)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_OpenSurvey_LastTenthDeleted)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

BENCHMARK_MAIN();
