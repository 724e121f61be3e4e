// The file parameters editor's writes in wall time: a change of operator and licence of one data
// file (300 readings and their locations) saved by save_file_record, beside the best plain SQLite
// formulation of the same two statements, at 10k, 100k and 1M readings. The editor's cost must
// stay that of the file's rows, whatever the size of the database.
#include "db/engine/query.h"
#include "db/session.h"
#include "editors/file_parameters.h"
#include "geodesy/connection.h"
#include "survey_generator.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdexcept>
#include <string>

namespace {

constexpr int file_id = 17; // a file in the middle of the first 10k readings

std::string prepared_copy(long long readings)
{
    const std::string path = bench_support::scratch_copy(readings, "editors.mdb");
    auto database = db::Database::open(path);
    if (db::count_rows(*database, "[LookUp:Licences]") == 0)
        for (const char* name : {"EL 1", "EL 2"})
            database->execute(std::string("INSERT INTO [LookUp:Licences] (LName) VALUES ('") + name + "')");
    database->close();
    return path;
}

void BM_SaveFileRecord(benchmark::State& state)
{
    const std::string path = prepared_copy(state.range(0));
    db::Session session;
    session.database = db::Database::open(path);
    session.database_open = true;
    session.tables.open_all(*session.database, session.open_status);
    geodesy::Connection no_library;
    core::NullHost host;
    reduction::ReductionContext context {session, no_library, host, {}, 1};
    editors::LoadedFile loaded;
    loaded.file_id = file_id;
    loaded.ids = {1, 1, 1, 1, 1, 1, 1};
    loaded.levelling_factor = 0;
    int round = 0;
    for (auto _ : state) {
        const int next = 1 + (++round % 2);
        editors::ShownFile shown {loaded.ids, "0"};
        shown.ids[static_cast<size_t>(editors::FileList::operator_name)] = next;
        shown.ids[static_cast<size_t>(editors::FileList::licence)] = next;
        if (editors::save_file_record(context, loaded, shown) != 0)
            state.SkipWithError("save_file_record failed");
        loaded.ids = shown.ids;
    }
}

void exec(sqlite3* connection, const std::string& sql)
{
    char* error = nullptr;
    if (sqlite3_exec(connection, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error != nullptr ? error : "?";
        sqlite3_free(error);
        throw std::runtime_error(message);
    }
}

// The same two statements in one transaction, bound and prepared, straight on SQLite.
void BM_PlainSqliteUpdates(benchmark::State& state)
{
    const std::string path = prepared_copy(state.range(0));
    sqlite3* connection = nullptr;
    sqlite3_open_v2(path.c_str(), &connection, SQLITE_OPEN_READWRITE, nullptr);
    exec(connection, "PRAGMA synchronous = FULL; PRAGMA journal_mode = DELETE; PRAGMA foreign_keys = OFF");
    sqlite3_stmt* readings = nullptr;
    sqlite3_stmt* locations = nullptr;
    sqlite3_prepare_v2(connection, "UPDATE [D:Readings] SET Operator = ?1 WHERE FileNameID = ?2", -1, &readings,
                       nullptr);
    sqlite3_prepare_v2(connection,
                       "UPDATE [D:Location] SET LicenceID = ?1 WHERE LocationID IN (SELECT LocationID FROM "
                       "[D:Readings] WHERE FileNameID = ?2)",
                       -1, &locations, nullptr);
    int round = 0;
    for (auto _ : state) {
        const int next = 1 + (++round % 2);
        exec(connection, "BEGIN");
        for (sqlite3_stmt* statement : {readings, locations}) {
            sqlite3_bind_int(statement, 1, next);
            sqlite3_bind_int(statement, 2, file_id);
            sqlite3_step(statement);
            sqlite3_reset(statement);
        }
        exec(connection, "COMMIT");
    }
    sqlite3_finalize(readings);
    sqlite3_finalize(locations);
    sqlite3_close_v2(connection);
}

BENCHMARK(BM_SaveFileRecord)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainSqliteUpdates)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
