// The readings editor over every reading with its location (the "Modify Readings" source), in
// wall time at 10k, 100k and 1M readings, measured through the Qt form on the offscreen platform:
// opening (recordset, model, widgets and the first row shown), moving to the last record, and a
// move to the next record with its "Record: n" caption. Beside them the engine's raw keyset
// figures on plain SQLite: a prepared SELECT of the joined rowids in one read transaction, and a
// prepared single-row SELECT of the joined row by rowid.
#include "app/editors/record_form.h"
#include "core/host.h"
#include "db/session.h"
#include "survey_generator.h"

#include <QApplication>

#include <benchmark/benchmark.h>
#include <memory>
#include <sqlite3.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr const char* join_keys = "SELECT [D:Readings].rowid, [D:Location].rowid FROM [D:Readings] INNER JOIN "
                                  "[D:Location] ON [D:Readings].LocationID = [D:Location].LocationID";
constexpr const char* joined_row = "SELECT * FROM [D:Readings] INNER JOIN [D:Location] ON [D:Readings].LocationID = "
                                   "[D:Location].LocationID WHERE [D:Readings].rowid = ?1";

// A survey database opened as the program holds it: kept recordsets and name lists.
struct OpenSurvey
{
    explicit OpenSurvey(long long readings)
    {
        session.database = db::Database::open(bench_support::scratch_copy(readings, "record_editors.mdb"));
        session.database_open = true;
        session.tables.open_all(*session.database, session.open_status);
        db::load_lookup_names(*session.database, session.tables.by_table_name(), session.names);
    }
    db::Session session;
    core::NullHost host;
};

std::unique_ptr<app::ReadingsForm> open_form(OpenSurvey& survey)
{
    auto form = std::make_unique<app::ReadingsForm>(survey.session, survey.host, editors::all_readings_source);
    if (!form->opened() || form->record_caption() != "Record: 1")
        throw std::runtime_error("the readings editor did not open on its first row");
    return form;
}

void BM_ReadingsEditorOpen(benchmark::State& state)
{
    OpenSurvey survey(state.range(0));
    for (auto _ : state) {
        auto form = open_form(survey);
        benchmark::DoNotOptimize(form.get());
        state.PauseTiming();
        form.reset();
        state.ResumeTiming();
    }
}

void BM_ReadingsEditorMoveToLast(benchmark::State& state)
{
    OpenSurvey survey(state.range(0));
    auto form = open_form(survey);
    const QString last = QStringLiteral("Record: %1").arg(form->model()->rowCount());
    for (auto _ : state) {
        form->mapper()->toLast();
        state.PauseTiming();
        if (form->record_caption() != last)
            state.SkipWithError("not on the last record");
        form->mapper()->toFirst();
        state.ResumeTiming();
    }
}

void BM_ReadingsEditorRecordUpdate(benchmark::State& state)
{
    OpenSurvey survey(state.range(0));
    auto form = open_form(survey);
    const int rows = form->model()->rowCount();
    for (auto _ : state) {
        if (form->mapper()->currentIndex() + 1 >= rows) {
            state.PauseTiming();
            form->mapper()->toFirst();
            state.ResumeTiming();
        }
        form->mapper()->toNext();
        benchmark::DoNotOptimize(form->record_caption());
    }
}

sqlite3* open_plain(long long readings)
{
    sqlite3* connection = nullptr;
    const std::string path = bench_support::scratch_copy(readings, "record_editors.mdb");
    if (sqlite3_open_v2(path.c_str(), &connection, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open " + path);
    sqlite3_exec(connection, "PRAGMA mmap_size = 1073741824", nullptr, nullptr, nullptr);
    return connection;
}

void BM_PlainKeysetOfTheJoin(benchmark::State& state)
{
    sqlite3* connection = open_plain(state.range(0));
    std::vector<sqlite3_int64> keys;
    for (auto _ : state) {
        keys.clear();
        sqlite3_exec(connection, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(connection, join_keys, -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            keys.push_back(sqlite3_column_int64(statement, 0));
            keys.push_back(sqlite3_column_int64(statement, 1));
        }
        sqlite3_finalize(statement);
        sqlite3_exec(connection, "COMMIT", nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(keys.data());
    }
    state.counters["rows"] = static_cast<double>(keys.size() / 2);
    sqlite3_close_v2(connection);
}

// One joined row by rowid, every column read, as a move shows it.
void BM_PlainRowByRowid(benchmark::State& state)
{
    sqlite3* connection = open_plain(state.range(0));
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(connection, joined_row, -1, &statement, nullptr);
    sqlite3_int64 rowid = 1;
    for (auto _ : state) {
        sqlite3_bind_int64(statement, 1, rowid);
        if (sqlite3_step(statement) == SQLITE_ROW) {
            for (int column = 0; column < sqlite3_column_count(statement); ++column)
                benchmark::DoNotOptimize(sqlite3_column_double(statement, column));
        }
        sqlite3_reset(statement);
        rowid = rowid % state.range(0) + 1;
    }
    sqlite3_finalize(statement);
    sqlite3_close_v2(connection);
}

void sizes(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
}

void moves(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond)->UseRealTime();
}

BENCHMARK(BM_ReadingsEditorOpen)->Apply(sizes)->Iterations(3);
BENCHMARK(BM_PlainKeysetOfTheJoin)->Apply(sizes)->Iterations(3);
BENCHMARK(BM_ReadingsEditorMoveToLast)->Apply(moves);
BENCHMARK(BM_ReadingsEditorRecordUpdate)->Apply(moves);
BENCHMARK(BM_PlainRowByRowid)->Apply(moves);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
