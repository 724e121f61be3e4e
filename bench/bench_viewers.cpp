// The repeat readings and meter viewers in wall time at 10k, 100k and 1M readings, each beside
// the best plain SQLite formulation of the same reads: opening the repeat viewer (the list of
// locations with more than one field reading, then the first location's readings with their
// file names), switching one reading's Use flag (a durable single write), and a meter's reading
// count with its configurations.
#include "db/engine/query.h"
#include "db/session.h"
#include "editors/meter_viewer.h"
#include "editors/repeats_viewer.h"
#include "survey_generator.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A copy of the benchmark survey with one validated meter (ID 1, which every reading names).
std::string prepared_copy(long long readings)
{
    // scratch_copy overwrites the run's single viewers.mdb each time, so every benchmark that
    // calls this starts from a fresh copy of the cached survey. A meter row is added only when
    // [M:Valid] is empty.
    const std::string path = bench_support::scratch_copy(readings, "viewers.mdb");
    auto database = db::Database::open(path);
    if (db::count_rows(*database, "[M:Valid]") == 0)
        database->execute("INSERT INTO [M:Valid] (SerialNo, Date, DriftCorrDate, GCal1) VALUES (417, "
                          "CDATE('2024-01-05'), CDATE('2024-02-01'), 1.00012)");
    // The database is closed here so that each benchmark reopens the file through its own
    // connection, either a viewer session or plain SQLite.
    database->close();
    return path;
}

// Opens the database and all its tables the way the viewers expect. The NullHost answers any
// question or message the viewers raise.
struct ViewerSession
{
    explicit ViewerSession(const std::string& path)
    {
        session.database = db::Database::open(path);
        session.database_open = true;
        session.tables.open_all(*session.database, session.open_status);
    }
    db::Session session;
    core::NullHost host;
};

void BM_RepeatsViewerOpen(benchmark::State& state)
{
    // Opening the copy and the tables is done once, outside the timed loop. Only the viewer's open
    // is timed, and it repeats on the same viewer object in every iteration.
    ViewerSession viewer_session(prepared_copy(state.range(0)));
    editors::RepeatsViewer viewer(viewer_session.session, viewer_session.host);
    for (auto _ : state) {
        // An error status or an empty list of repeat locations marks the run as failed, but the
        // loop goes on.
        if (viewer.open() != 0 || viewer.locations().empty())
            state.SkipWithError("no repeat list");
        benchmark::DoNotOptimize(viewer.rows().size());
    }
    // The counter holds the size of the list that the last open produced.
    state.counters["locations"] = static_cast<double>(viewer.locations().size());
}

sqlite3* open_plain(const std::string& path)
{
    sqlite3* connection = nullptr;
    if (sqlite3_open_v2(path.c_str(), &connection, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open " + path);
    // Synchronous FULL with the DELETE journal makes every commit wait for the disk. The memory
    // map allows up to 1073741824 bytes. The status of sqlite3_exec is not checked.
    sqlite3_exec(connection, "PRAGMA synchronous = FULL; PRAGMA journal_mode = DELETE; PRAGMA mmap_size = 1073741824",
                 nullptr, nullptr, nullptr);
    return connection;
}

// On failure this throws with SQLite's own message. The caller owns the statement and finalizes
// it.
sqlite3_stmt* prepare(sqlite3* connection, const char* sql)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(connection, sql, -1, &statement, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(connection));
    return statement;
}

// The same two reads, prepared once, rows copied into plain vectors.
void BM_PlainRepeatsOpen(benchmark::State& state)
{
    sqlite3* connection = open_plain(prepared_copy(state.range(0)));
    // NOT INDEXED stops SQLite from using any index on [D:Readings]. The grouping therefore runs
    // over a full scan, and the HAVING clause keeps only locations named by two or more field
    // readings (StationNumber > 0).
    sqlite3_stmt* list = prepare(connection,
                                 "SELECT LocationID FROM [D:Readings] NOT INDEXED WHERE StationNumber > 0 AND "
                                 "LocationID IS NOT NULL GROUP BY LocationID HAVING Count(LocationID) > "
                                 "1 ORDER BY LocationID");
    // The LEFT JOIN keeps readings whose file ID has no [D:SourceFiles] row. Their FileName comes
    // back NULL.
    sqlite3_stmt* rows =
        prepare(connection,
                "SELECT r.ReadingID, r.DuplicateOf, f.FileName, r.StationNumber, r.Bouguer, r.SD, r.Tiltx, "
                "r.Tilty, r.Use FROM [D:Readings] r LEFT JOIN [D:SourceFiles] f ON r.FileNameID = f.ID WHERE "
                "r.LocationID = ?1 ORDER BY r.ReadingTime, r.ReadingID");
    for (auto _ : state) {
        std::vector<int> locations;
        while (sqlite3_step(list) == SQLITE_ROW)
            locations.push_back(sqlite3_column_int(list, 0));
        // The reset rewinds the statement for the next iteration. Bindings outlive a reset, so
        // rows keeps its ?1 until it is bound again.
        sqlite3_reset(list);
        if (locations.empty()) {
            state.SkipWithError("no repeat list");
            // The break ends the timed loop at once after the error is reported, so no further
            // iterations run.
            break;
        }
        std::vector<std::string> files;
        sqlite3_bind_int(rows, 1, locations.front());
        while (sqlite3_step(rows) == SQLITE_ROW) {
            const auto* name = sqlite3_column_text(rows, 2);
            // A NULL file name is stored as an empty string instead of building a std::string from
            // a null pointer.
            files.emplace_back(name != nullptr ? reinterpret_cast<const char*>(name) : "");
        }
        sqlite3_reset(rows);
        benchmark::DoNotOptimize(files.size());
    }
    sqlite3_finalize(list);
    sqlite3_finalize(rows);
    sqlite3_close_v2(connection);
}

// The viewer is opened once. Each iteration clicks the Use column of row 1, and only the click and
// its write are timed.
void BM_RepeatsUseSwitch(benchmark::State& state)
{
    ViewerSession viewer_session(prepared_copy(state.range(0)));
    editors::RepeatsViewer viewer(viewer_session.session, viewer_session.host);
    if (viewer.open() != 0 || viewer.rows().empty()) {
        state.SkipWithError("no repeat list");
        return;
    }
    for (auto _ : state)
        if (viewer.click(1, editors::repeat_use_column) != 0)
            state.SkipWithError("the switch failed");
}

// One bound UPDATE by the reading's key, committed (synced) on its own.
void BM_PlainUseSwitch(benchmark::State& state)
{
    sqlite3* connection = open_plain(prepared_copy(state.range(0)));
    // The statement flips Use on the lowest ReadingID, so its value alternates from one iteration
    // to the next. No explicit transaction is open, so each step autocommits and syncs under the
    // FULL setting.
    sqlite3_stmt* write = prepare(connection,
                                  "UPDATE [D:Readings] SET Use = NOT Use WHERE ReadingID = "
                                  "(SELECT MIN(ReadingID) FROM [D:Readings])");
    for (auto _ : state) {
        // The status of sqlite3_step is not checked here.
        sqlite3_step(write);
        sqlite3_reset(write);
    }
    sqlite3_finalize(write);
    sqlite3_close_v2(connection);
}

void BM_MeterLoad(benchmark::State& state)
{
    ViewerSession viewer_session(prepared_copy(state.range(0)));
    auto& database = *viewer_session.session.database;
    std::vector<int> serials;
    // Only the first serial number returned is loaded in the loop. A failure or an empty list
    // skips the benchmark before any timing.
    if (editors::meter_serial_numbers(database, viewer_session.host, serials) != 0 || serials.empty()) {
        state.SkipWithError("no meters");
        return;
    }
    editors::MeterView view;
    for (auto _ : state) {
        editors::load_meter(database, viewer_session.host, serials.front(), view);
        benchmark::DoNotOptimize(view.readings);
    }
    state.counters["readings"] = static_cast<double>(view.readings);
}

void BM_PlainMeterLoad(benchmark::State& state)
{
    sqlite3* connection = open_plain(prepared_copy(state.range(0)));
    sqlite3_stmt* first = prepare(connection, "SELECT MIN(SerialNo) FROM [M:Valid]");
    sqlite3_step(first);
    // With an empty [M:Valid], MIN gives NULL and sqlite3_column_int reads it as 0.
    const int serial = sqlite3_column_int(first, 0);
    sqlite3_finalize(first);
    // The count covers readings whose MeterID is any [M:Valid] row carrying that serial number,
    // because one serial can have several configuration rows.
    sqlite3_stmt* count = prepare(connection,
                                  "SELECT Count(*) FROM [D:Readings] WHERE MeterID IN (SELECT ID FROM "
                                  "[M:Valid] WHERE SerialNo = ?1)");
    sqlite3_stmt* rows = prepare(connection,
                                 "SELECT Date, DriftConst, DriftCorrDate, GCal1, TempCo, TiltXS, TiltYS "
                                 "FROM [M:Valid] WHERE SerialNo = ?1 ORDER BY Date, ID");
    for (auto _ : state) {
        sqlite3_bind_int(count, 1, serial);
        sqlite3_step(count);
        benchmark::DoNotOptimize(sqlite3_column_int64(count, 0));
        sqlite3_reset(count);
        sqlite3_bind_int(rows, 1, serial);
        double sum = 0;
        // Column 1 (DriftConst) is summed so that every row's value is read and used.
        while (sqlite3_step(rows) == SQLITE_ROW)
            sum += sqlite3_column_double(rows, 1);
        sqlite3_reset(rows);
        benchmark::DoNotOptimize(sum);
    }
    sqlite3_finalize(count);
    sqlite3_finalize(rows);
    sqlite3_close_v2(connection);
}

// The macro appends the same three sizes, millisecond units and wall-clock timing to each
// registration below.
#define QUORAVEL_SIZES ->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime()
BENCHMARK(BM_RepeatsViewerOpen) QUORAVEL_SIZES;
BENCHMARK(BM_PlainRepeatsOpen) QUORAVEL_SIZES;
BENCHMARK(BM_RepeatsUseSwitch) QUORAVEL_SIZES;
BENCHMARK(BM_PlainUseSwitch) QUORAVEL_SIZES;
BENCHMARK(BM_MeterLoad) QUORAVEL_SIZES;
BENCHMARK(BM_PlainMeterLoad) QUORAVEL_SIZES;

} // namespace

BENCHMARK_MAIN();
