// The engine layer against raw SQLite with prepared statements, side by side at 10k,
// 100k and 1M readings, in wall time: finding a location and a reading by natural key on a
// kept recordset (against a prepared SELECT inside one read transaction), walking one
// station's readings with FindFirst/FindNext, walking a kept recordset, and adding readings
// inside an explicit transaction and inside a bulk scope.
#include "core/dates.h"
#include "db/engine/database.h"
#include "db/engine/recordset.h"
#include "db/engine/sql_translator.h"
#include "survey_generator.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <string>

namespace {

using bench_support::location_keys;
using bench_support::survey_database;

// Connection to an existing database, opened read-write and never created, with a 1 GiB memory map
// and a 64 MiB page cache. It is closed on destruction.
struct RawConnection
{
    explicit RawConnection(const std::string& path)
    {
        sqlite3_open_v2(path.c_str(), &connection, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_exec(connection, "PRAGMA mmap_size = 1073741824; PRAGMA cache_size = -65536", nullptr, nullptr,
                     nullptr);
    }
    ~RawConnection() { sqlite3_close_v2(connection); }
    // Returns a prepared statement that the caller owns and must finalize.
    sqlite3_stmt* prepare(const char* sql)
    {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(connection, sql, -1, &statement, nullptr);
        return statement;
    }
    sqlite3* connection = nullptr;
};

// A scratch copy for benchmarks that write, so the cached databases stay as built.
std::string scratch_copy(long long readings)
{
    return bench_support::scratch_copy(readings, "scratch.mdb");
}

// Looks up locations by QuadVal_XY on a recordset kept open across iterations, so only the search
// is timed.
void BM_FindLocationByKey_Engine(benchmark::State& state)
{
    const auto keys = location_keys(state.range(0));
    auto database = db::Database::open(survey_database(state.range(0)));
    auto locations = database->open_recordset("SELECT * FROM [D:Location] ORDER BY QuadVal_XY");
    locations->find_first("QuadVal_XY = " + db::quote_text(keys[0])); // the position map is built once when kept
    size_t next = 0;
    for (auto _ : state) {
        // The index wraps round the keys: with n keys, lookup n + 1 repeats the first key.
        locations->find_first("QuadVal_XY = " + db::quote_text(keys[next++ % keys.size()]));
        benchmark::DoNotOptimize(locations->value(0));
    }
    state.SetItemsProcessed(state.iterations());
}

// The best plain formulation of a lookup: one prepared statement, stepped inside one read
// transaction that stays open for the whole run (no lock or journal check per lookup).
template <class Bind>
void time_prepared_lookups(benchmark::State& state, const char* sql, Bind bind)
{
    // bind receives the statement and a running counter and must set every parameter before the
    // step. Only the first column of the first matching row is read.
    RawConnection raw(survey_database(state.range(0)));
    sqlite3_stmt* find = raw.prepare(sql);
    sqlite3_exec(raw.connection, "BEGIN", nullptr, nullptr, nullptr);
    long long next = 0;
    for (auto _ : state) {
        bind(find, next++);
        sqlite3_step(find);
        benchmark::DoNotOptimize(sqlite3_column_int64(find, 0));
        sqlite3_reset(find);
    }
    // COMMIT ends the read transaction held since before the loop.
    sqlite3_exec(raw.connection, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(find);
    state.SetItemsProcessed(state.iterations());
}

void BM_FindLocationByKey_RawSQLite(benchmark::State& state)
{
    const auto keys = location_keys(state.range(0));
    time_prepared_lookups(state, "SELECT * FROM [D:Location] WHERE QuadVal_XY = ?1",
                          [&keys](sqlite3_stmt* find, long long next) {
                              const std::string& key = keys[static_cast<size_t>(next) % keys.size()];
                              // SQLITE_STATIC is enough because the key lives in keys, which
                              // outlives every step.
                              sqlite3_bind_text(find, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
                          });
}

// Readings of the generated survey: station i % 300 (9999 for i % 300 == 0), line 1, grid 1,
// one minute apart from day 45000.
std::string reading_time_text(long long reading)
{
    // The raw SQLite lookup parses this same text back, so both variants search for identical
    // times.
    return core::format_general_date(45000.0 + static_cast<double>(reading) / 1440.0);
}

// Maps zero-based reading i to a station: reading 600 is station 9999, reading 601 is station 1
// and reading 299 is station 299.
int station_of(long long reading)
{
    return reading % 300 == 0 ? 9999 : static_cast<int>(reading % 300);
}

void BM_FindReadingByNaturalKey_Engine(benchmark::State& state)
{
    const long long count = state.range(0);
    auto database = db::Database::open(survey_database(count));
    auto readings = database->open_recordset("SELECT * FROM [D:Readings]");
    readings->find_first("ReadingID = 1"); // the position map is built once when kept
    long long next = 0;
    for (auto _ : state) {
        // Readings are visited in scattered order, next * 7919 modulo the count. At 10000
        // readings, the third lookup (next = 2) picks reading 15838 % 10000 = 5838.
        const long long reading = (next++ * 7919) % count;
        // Every lookup builds a new criterion string covering all four key columns, with the time
        // given as CDate text.
        readings->find_first("StationNumber = " + std::to_string(station_of(reading)) +
                             " AND LineNumber = 1 AND GridNumber = 1 AND ReadingTime = CDate('" +
                             reading_time_text(reading) + "')");
        benchmark::DoNotOptimize(readings->value(0));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_FindReadingByNaturalKey_RawSQLite(benchmark::State& state)
{
    const long long count = state.range(0);
    time_prepared_lookups(state,
                          "SELECT * FROM [D:Readings] WHERE StationNumber = ?1 AND LineNumber = 1 AND GridNumber = 1 "
                          "AND ReadingTime = ?2",
                          [count](sqlite3_stmt* find, long long next) {
                              // Uses the same scattered reading order as the engine lookup.
                              const long long reading = (next * 7919) % count;
                              // The text goes through the same date parser, as a criterion's CDate term would.
                              const double time = *core::parse_date(reading_time_text(reading));
                              sqlite3_bind_int(find, 1, station_of(reading));
                              // The time is bound as a day number passed through
                              // normalise_to_milliseconds, so the equality compares doubles rather
                              // than text.
                              sqlite3_bind_double(find, 2, core::normalise_to_milliseconds(time));
                          });
}

// FindFirst then FindNext until no match, over the readings of one station (count / 300 of them).
void BM_WalkStationByFindNext_Engine(benchmark::State& state)
{
    auto database = db::Database::open(survey_database(state.range(0)));
    auto readings = database->open_recordset("SELECT * FROM [D:Readings]");
    // This search runs before the loop, so the first timed walk does not pay for the recordset's
    // first search.
    readings->find_first("ReadingID = 1");
    int station = 1;
    long long matches = 0;
    for (auto _ : state) {
        // Stations cycle through station++ % 299 + 1. The first iteration walks station 2, the
        // 299th wraps round to station 1, and station 9999 is never walked.
        const std::string criterion = "StationNumber = " + std::to_string(station++ % 299 + 1);
        // The walk ends when find_first or find_next leaves no_match set.
        for (readings->find_first(criterion); !readings->no_match(); readings->find_next(criterion)) {
            benchmark::DoNotOptimize(readings->value(0));
            ++matches;
        }
    }
    // Items are the matches visited, not iterations, so the rate is readings per second.
    state.SetItemsProcessed(matches);
}

void BM_WalkStationByFindNext_RawSQLite(benchmark::State& state)
{
    RawConnection raw(survey_database(state.range(0)));
    // ORDER BY rowid fixes the visiting order. The statement is rebound and reset on each
    // iteration.
    sqlite3_stmt* walk = raw.prepare("SELECT * FROM [D:Readings] WHERE StationNumber = ?1 ORDER BY rowid");
    sqlite3_exec(raw.connection, "BEGIN", nullptr, nullptr, nullptr);
    int station = 1;
    long long matches = 0;
    for (auto _ : state) {
        sqlite3_bind_int(walk, 1, station++ % 299 + 1);
        while (sqlite3_step(walk) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_int64(walk, 0));
            ++matches;
        }
        sqlite3_reset(walk);
    }
    sqlite3_exec(raw.connection, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(walk);
    state.SetItemsProcessed(matches);
}

void BM_WalkReadings_Engine(benchmark::State& state)
{
    auto database = db::Database::open(survey_database(state.range(0)));
    auto readings = database->open_recordset("SELECT * FROM [D:Readings]");
    // Field indexes are looked up once, outside the timed loop.
    const int fields[] = {readings->field_index("LocationID"), readings->field_index("StationNumber"),
                          readings->field_index("ReadingTime"), readings->field_index("Bouguer"),
                          readings->field_index("Use")};
    for (auto _ : state) {
        double sum = 0;
        for (readings->move_first(); !readings->eof(); readings->move_next())
            for (int field : fields)
                sum += readings->value(field).as_double();
        benchmark::DoNotOptimize(sum);
    }
    // record_count after the loop gives the number of rows in each pass.
    state.SetItemsProcessed(state.iterations() * readings->record_count());
}

void BM_WalkReadings_RawSQLite(benchmark::State& state)
{
    RawConnection raw(survey_database(state.range(0)));
    // Only the five summed columns are selected, while the engine walk opens SELECT *.
    sqlite3_stmt* scan = raw.prepare("SELECT LocationID, StationNumber, ReadingTime, Bouguer, Use FROM [D:Readings]");
    long long rows = 0;
    for (auto _ : state) {
        double sum = 0;
        // rows is reset on each pass, so its final value is one pass's count, which the items
        // figure uses.
        rows = 0;
        while (sqlite3_step(scan) == SQLITE_ROW) {
            for (int column = 0; column < 5; ++column)
                sum += sqlite3_column_double(scan, column);
            ++rows;
        }
        // Resetting the finished scan makes the next pass start again from the first row.
        sqlite3_reset(scan);
        benchmark::DoNotOptimize(sum);
    }
    sqlite3_finalize(scan);
    state.SetItemsProcessed(state.iterations() * rows);
}

// Number of new readings each add benchmark inserts per iteration, whatever the size of the
// survey.
constexpr long long rows_per_batch = 20000;

// explicit_transaction chooses between begin_transaction/commit_transaction around the adds and a
// BulkScope covering them. Copying the database and opening its recordset happen with timing
// paused.
void add_readings_engine(benchmark::State& state, bool explicit_transaction)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto database = db::Database::open(scratch_copy(state.range(0)));
        auto readings = database->open_recordset("SELECT * FROM [D:Readings]");
        const int location = readings->field_index("LocationID");
        const int station = readings->field_index("StationNumber");
        const int time = readings->field_index("ReadingTime");
        const int reading = readings->field_index("Reading");
        state.ResumeTiming();
        if (explicit_transaction)
            database->begin_transaction();
        // Outside an explicit transaction a bulk routine's writes run inside a bulk scope.
        std::optional<db::BulkScope> bulk;
        if (!explicit_transaction)
            bulk.emplace(*database);
        for (long long i = 0; i < rows_per_batch; ++i) {
            readings->add_new();
            // Values cycle through locations 1 to 3000 and stations 1 to 300, with times a minute
            // apart from day 46000. For example, i = 3001 gives location 2 and station 2.
            readings->set_value(location, static_cast<int>(i % 3000 + 1));
            readings->set_value(station, static_cast<int>(i % 300 + 1));
            readings->set_value(time, db::Value::date(46000.0 + static_cast<double>(i) / 1440.0));
            readings->set_value(reading, 1000.0 + static_cast<double>(i % 97));
            readings->update();
        }
        if (explicit_transaction)
            database->commit_transaction();
        // Resetting the optional ends the bulk scope, if there is one, before the database closes.
        // In the transaction case it is empty and the reset does nothing.
        bulk.reset();
        database->close();
    }
    state.SetItemsProcessed(state.iterations() * rows_per_batch);
}

void BM_AddReadings_Engine_InTransaction(benchmark::State& state)
{
    add_readings_engine(state, true);
}
void BM_AddReadings_Engine_BulkScope(benchmark::State& state)
{
    add_readings_engine(state, false);
}

void BM_AddReadings_RawSQLite_InTransaction(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        // The connection and the prepared insert are set up with timing paused, as the engine
        // variant's open is.
        auto raw = std::make_unique<RawConnection>(scratch_copy(state.range(0)));
        sqlite3_stmt* insert = raw->prepare(
            "INSERT INTO [D:Readings] (LocationID, StationNumber, ReadingTime, Reading) VALUES (?1, ?2, ?3, ?4)");
        state.ResumeTiming();
        sqlite3_exec(raw->connection, "BEGIN", nullptr, nullptr, nullptr);
        for (long long i = 0; i < rows_per_batch; ++i) {
            sqlite3_bind_int64(insert, 1, i % 3000 + 1);
            sqlite3_bind_int64(insert, 2, i % 300 + 1);
            sqlite3_bind_double(insert, 3, 46000.0 + static_cast<double>(i) / 1440.0);
            sqlite3_bind_double(insert, 4, 1000.0 + static_cast<double>(i % 97));
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_exec(raw->connection, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_finalize(insert);
        // Destroying the connection closes it inside the timed region, as database->close() does
        // in the engine variant.
        raw.reset();
    }
    state.SetItemsProcessed(state.iterations() * rows_per_batch);
}

// Every benchmark runs at 10k, 100k and 1M readings in wall time. The add benchmarks are limited
// to three iterations, each on a new scratch copy.
#define SIZES Arg(10000)->Arg(100000)->Arg(1000000)->UseRealTime()
BENCHMARK(BM_FindLocationByKey_RawSQLite)->SIZES;
BENCHMARK(BM_FindLocationByKey_Engine)->SIZES;
BENCHMARK(BM_FindReadingByNaturalKey_RawSQLite)->SIZES;
BENCHMARK(BM_FindReadingByNaturalKey_Engine)->SIZES;
BENCHMARK(BM_WalkStationByFindNext_RawSQLite)->SIZES->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WalkStationByFindNext_Engine)->SIZES->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WalkReadings_RawSQLite)->SIZES->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkReadings_Engine)->SIZES->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddReadings_RawSQLite_InTransaction)->SIZES->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AddReadings_Engine_InTransaction)->SIZES->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AddReadings_Engine_BulkScope)->SIZES->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
