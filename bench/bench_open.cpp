// Opening a survey database through the whole open routine (lock, backup, check, compaction
// when it pays, structure check, kept recordsets, name lists) at 100k and 1M readings: as
// generated (nothing to compact) and with the last tenth of the readings deleted (a tenth of the file free: compacted).
#include "db/engine/database.h"
#include "db/open_database.h"
#include "survey_generator.h"

#include <benchmark/benchmark.h>
#include <filesystem>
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

} // namespace

BENCHMARK(BM_OpenSurvey_AsGenerated)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenSurvey_LastTenthDeleted)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
