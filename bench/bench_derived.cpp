// The whole-database recalculations in wall time against the best plain SQLite formulation
// of the same work in the same run, at 10k, 100k and 1M readings: the four Bouguer steps
// together (with a digest of every value written, which must equal the reference's, and the
// statements the program ran before, for comparison), the derived-value check beside them, and
// the repeat and duplicate pass.
#include "core/host.h"
#include "db/kept_recordsets.h"
#include "derived/bouguer.h"
#include "derived/derived_check.h"
#include "derived/geographic_coordinates.h"
#include "derived/repeats.h"
#include "geodesy/connection.h"
#include "survey_generator.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <sqlite3.h>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

std::string scratch_copy(long long readings)
{
    return bench_support::scratch_copy(readings, "derived.mdb");
}

void exec(sqlite3* connection, const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(connection, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : "?";
        sqlite3_free(error);
        throw std::runtime_error(message + " in " + sql);
    }
}

sqlite3* open_raw(const std::string& path)
{
    sqlite3* connection = nullptr;
    sqlite3_open_v2(path.c_str(), &connection, SQLITE_OPEN_READWRITE, nullptr);
    exec(connection, "PRAGMA mmap_size = 1073741824; PRAGMA cache_size = -65536");
    return connection;
}

// A digest of every value the Bouguer chain writes, bit for bit, in row order: equal digests
// mean equal results.
std::uint64_t bouguer_digest(const std::string& path)
{
    sqlite3* raw = open_raw(path);
    std::uint64_t digest = 1469598103934665603ULL;
    auto add = [&digest](double value) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        for (int byte = 0; byte < 8; ++byte)
            digest = (digest ^ ((bits >> (8 * byte)) & 0xFF)) * 1099511628211ULL;
    };
    for (const char* sql : {"SELECT FreeAir, Bouguer, LevelledBouguer FROM [D:Readings] ORDER BY rowid",
                            "SELECT Bouguer, CompleteBouguer, 0 FROM [D:Location] ORDER BY rowid",
                            "SELECT LocationID, AvgBouguer, 0 FROM AvgBoug ORDER BY LocationID"}) {
        sqlite3_stmt* rows = nullptr;
        sqlite3_prepare_v2(raw, sql, -1, &rows, nullptr);
        while (sqlite3_step(rows) == SQLITE_ROW)
            for (int column = 0; column < 3; ++column)
                add(sqlite3_column_double(rows, column));
        sqlite3_finalize(rows);
    }
    sqlite3_close_v2(raw);
    return digest;
}

// Digests by size of the reference run, which the program's runs must equal.
std::map<long long, std::uint64_t>& reference_digests()
{
    static std::map<long long, std::uint64_t> digests;
    return digests;
}

void report_digest(benchmark::State& state, const std::string& path, bool reference)
{
    const std::uint64_t digest = bouguer_digest(path);
    auto& digests = reference_digests();
    if (reference) {
        digests[state.range(0)] = digest;
        return;
    }
    const auto expected = digests.find(state.range(0));
    state.counters["same_as_reference"] = expected != digests.end() && expected->second == digest ? 1 : 0;
    if (expected != digests.end() && expected->second != digest)
        state.SkipWithError("the results differ from the reference run");
}

// Normal gravity as the chain has always computed it: sin(latitude / 57.29578) squared.
double reference_normal_gravity(double latitude)
{
    const double s2 = std::sin(latitude / 57.29578) * std::sin(latitude / 57.29578);
    return 978031.846 * (1 + 0.005278895 * s2 + 0.000023462 * s2 * s2);
}

struct ReferenceTerms
{
    std::unordered_map<sqlite3_int64, std::pair<double, double>> gravity_and_elevation;
};

void reference_free_air(sqlite3_context* context, int, sqlite3_value** values)
{
    const auto& terms = *static_cast<ReferenceTerms*>(sqlite3_user_data(context));
    const auto found = terms.gravity_and_elevation.find(sqlite3_value_int64(values[0]));
    const double absolute = sqlite3_value_double(values[1]);
    if (found == terms.gravity_and_elevation.end() || sqlite3_value_type(values[1]) == SQLITE_NULL ||
        absolute == -99999)
        return sqlite3_result_double(context, -99999);
    sqlite3_result_double(context, absolute - found->second.first + 0.308596 * found->second.second);
}

// The slab from a free air (the computed one, or a file's) at the reading's density.
void reference_bouguer(sqlite3_context* context, int, sqlite3_value** values)
{
    const auto& terms = *static_cast<ReferenceTerms*>(sqlite3_user_data(context));
    const auto found = terms.gravity_and_elevation.find(sqlite3_value_int64(values[0]));
    const double free_air = sqlite3_value_double(values[1]);
    const double density = sqlite3_value_double(values[2]);
    if (found == terms.gravity_and_elevation.end() || sqlite3_value_type(values[1]) == SQLITE_NULL ||
        sqlite3_value_type(values[2]) == SQLITE_NULL || free_air == -99999 || density == -99999)
        return sqlite3_result_double(context, -99999);
    sqlite3_result_double(context, free_air - 0.0419088 * density * found->second.second);
}

// The three reading values as SQL over those functions: base readings (9999, below 0) get
// none; a file's free air and Bouguer are kept where present.
const std::string field_reading = "(StationNumber > 0 AND StationNumber <> 9999)";
const std::string reference_free_air_sql = "(CASE WHEN NOT " + field_reading +
    " THEN -99999 WHEN Provenance = 'file' AND FreeAir <> -99999 THEN FreeAir ELSE ref_free_air(LocationID, AbsG) "
    "END)";
const std::string reference_bouguer_sql = "(CASE WHEN NOT " + field_reading +
    " THEN -99999 WHEN Provenance = 'file' AND Bouguer <> -99999 THEN Bouguer ELSE ref_bouguer(LocationID, " +
    reference_free_air_sql + ", BouguerDensity) END)";
const std::string reference_levelled_sql = "(CASE WHEN " + reference_bouguer_sql +
    " <> -99999 AND LevellingFactor <> -99999 THEN " + reference_bouguer_sql + " + LevellingFactor ELSE -99999 END)";

// The best plain formulation of the four steps: normal gravity once per location in C++,
// used through functions of the connection in one sequential UPDATE that writes FreeAir,
// Bouguer and LevelledBouguer; the averages by GROUP BY into a LocationID-keyed table; one
// pass over the locations; one transaction.
void BM_BouguerChain_Reference(benchmark::State& state)
{
    std::string path;
    for (auto _ : state) {
        state.PauseTiming();
        path = scratch_copy(state.range(0));
        sqlite3* raw = open_raw(path);
        state.ResumeTiming();
        exec(raw, "BEGIN");
        ReferenceTerms terms;
        sqlite3_stmt* locations = nullptr;
        sqlite3_prepare_v2(raw, "SELECT LocationID, Latitude, Elevation FROM [D:Location]", -1, &locations, nullptr);
        while (sqlite3_step(locations) == SQLITE_ROW)
            if (sqlite3_column_double(locations, 1) != -99999 && sqlite3_column_double(locations, 2) != -99999)
                terms.gravity_and_elevation.emplace(
                    sqlite3_column_int64(locations, 0),
                    std::pair {reference_normal_gravity(sqlite3_column_double(locations, 1)),
                               sqlite3_column_double(locations, 2)});
        sqlite3_finalize(locations);
        sqlite3_create_function_v2(raw, "ref_free_air", 2, SQLITE_UTF8, &terms, reference_free_air, nullptr, nullptr,
                                   nullptr);
        sqlite3_create_function_v2(raw, "ref_bouguer", 3, SQLITE_UTF8, &terms, reference_bouguer, nullptr, nullptr,
                                   nullptr);
        exec(raw,
             ("UPDATE [D:Readings] SET FreeAir = " + reference_free_air_sql + ", Bouguer = " + reference_bouguer_sql +
              ", LevelledBouguer = " + reference_levelled_sql)
                 .c_str());
        exec(raw, "DROP TABLE IF EXISTS AvgBoug");
        exec(raw, "CREATE TABLE AvgBoug (LocationID INTEGER PRIMARY KEY, AvgBouguer REAL)");
        exec(raw,
             "INSERT INTO AvgBoug SELECT LocationID, AVG(LevelledBouguer) FROM [D:Readings] NOT INDEXED WHERE "
             "LevelledBouguer <> -99999 AND Use = 1 GROUP BY LocationID");
        exec(raw,
             "UPDATE [D:Location] SET Bouguer = coalesce((SELECT AvgBouguer FROM AvgBoug AS a WHERE a.LocationID = "
             "[D:Location].LocationID), -99999), CompleteBouguer = CASE WHEN coalesce((SELECT AvgBouguer FROM AvgBoug "
             "AS a WHERE a.LocationID = [D:Location].LocationID), -99999) = -99999 THEN -99999 WHEN NearZone <> "
             "-99999 AND FarZone <> -99999 AND BouguerDensity <> -99999 THEN (SELECT AvgBouguer FROM AvgBoug AS a "
             "WHERE a.LocationID = [D:Location].LocationID) + BouguerDensity * (NearZone + FarZone) ELSE (SELECT "
             "AvgBouguer FROM AvgBoug AS a WHERE a.LocationID = [D:Location].LocationID) END");
        exec(raw, "COMMIT");
        state.PauseTiming();
        sqlite3_close_v2(raw);
        state.ResumeTiming();
    }
    report_digest(state, path, true);
}

// Times `recalculate` on a fresh copy of the survey opened with its kept recordsets; the last
// copy's results are checked against the reference run's.
template <class Recalculation>
void time_program(benchmark::State& state, Recalculation recalculate, bool check_bouguer = false)
{
    core::NullHost host;
    std::string path;
    for (auto _ : state) {
        state.PauseTiming();
        db::Session session;
        path = scratch_copy(state.range(0));
        session.database = db::Database::open(path);
        session.tables.open_all(*session.database, session.open_status);
        state.ResumeTiming();
        recalculate(session, host);
        state.PauseTiming();
        session.tables.close_all();
        session.database->close();
        state.ResumeTiming();
    }
    if (check_bouguer)
        report_digest(state, path, false);
}

void run_four_steps(db::Session& session, core::Host& host)
{
    derived::recalc_raw_bouguer(session, host);
    derived::recalc_levelled_bouguer(session, host);
    derived::recalc_averaged_bouguer(session, host);
    derived::recalc_complete_bouguer(session, host);
}

void BM_BouguerChain_Program(benchmark::State& state)
{
    time_program(state, run_four_steps, true);
}

// The statements of the four steps as the program ran them before the per-location terms, in
// the same engine: the figure the program is measured against over time. Their rules are the
// older ones (no provenance, station 9999 reduced as a field reading), so their results are not
// compared.
void BM_BouguerChain_EarlierStatements(benchmark::State& state)
{
    time_program(state, [](db::Session& session, core::Host&) {
        auto& database = *session.database;
        const std::string s2 = "(sin(l.Latitude / 57.29578) * sin(l.Latitude / 57.29578))";
        const std::string gamma =
            "(978031.846 * (1 + 0.005278895 * " + s2 + " + 0.000023462 * " + s2 + " * " + s2 + "))";
        const std::string inputs = "[D:Readings].AbsG <> -99999 AND l.Latitude <> -99999 AND l.Elevation <> -99999";
        const std::string free_air = "([D:Readings].AbsG - " + gamma + " + 0.308596 * l.Elevation)";
        db::BulkTransaction pass(database);
        database.execute("UPDATE [D:Readings] SET FreeAir = CASE WHEN " + inputs + " THEN " + free_air +
                         " ELSE -99999 END, Bouguer = CASE WHEN " + inputs +
                         " AND [D:Readings].BouguerDensity <> -99999 THEN " + free_air +
                         " - 0.0419088 * [D:Readings].BouguerDensity * l.Elevation ELSE -99999 END FROM "
                         "[D:Location] AS l WHERE l.LocationID = [D:Readings].LocationID AND "
                         "[D:Readings].StationNumber > 0");
        database.execute("UPDATE [D:Readings] SET FreeAir = -99999, Bouguer = -99999 WHERE StationNumber > 0 AND "
                         "NOT EXISTS (SELECT 1 FROM [D:Location] AS l WHERE l.LocationID = "
                         "[D:Readings].LocationID)");
        pass.commit();
        database.execute("UPDATE [D:Readings] SET LevelledBouguer = CASE WHEN Bouguer <> -99999 AND "
                         "LevellingFactor <> -99999 THEN Bouguer + LevellingFactor ELSE -99999 END");
        database.execute("UPDATE [D:Location] SET Bouguer = -99999");
        database.execute("SELECT LocationID, AVG(LevelledBouguer) AS AvgBouguer INTO AvgBoug From [D:Readings] "
                         "NOT INDEXED Where LevelledBouguer <> -99999 And Use = True GROUP BY LocationID");
        database.execute("UPDATE [D:Location] INNER JOIN AvgBoug ON [D:Location].LocationID = AvgBoug.LocationID "
                         "SET [D:Location].Bouguer =AvgBoug.AvgBouguer;");
        database.execute("UPDATE [D:Location] SET CompleteBouguer = CASE WHEN Bouguer <> -99999 THEN (CASE WHEN "
                         "NearZone <>-99999 AND FarZone <>-99999 AND BouguerDensity <> -99999 THEN Bouguer + "
                         "BouguerDensity*(NearZone + FarZone) ELSE Bouguer END) ELSE -99999 END");
    });
}

// The derived-value check on a database the geographic recalculation and the four steps have
// just made current (the usual state): every derived value recomputed and compared, nothing written. Its figure stands
// beside BM_BouguerChain_Program's, the work it checks.
void BM_DerivedCheck_Program(benchmark::State& state)
{
    core::NullHost host;
    geodesy::Connection connection;
    connection.start(geodesy::user_csv_folder());
    bool consistent = true;
    for (auto _ : state) {
        state.PauseTiming();
        db::Session session;
        session.database = db::Database::open(scratch_copy(state.range(0)));
        session.tables.open_all(*session.database, session.open_status);
        derived::recalc_geographic_coordinates(session, connection, host);
        run_four_steps(session, host);
        session.tables.close_all();
        state.ResumeTiming();
        const derived::DerivedCheck check = derived::check_derived_values(*session.database, connection, host);
        if (!check.consistent() && consistent)
            std::fputs(derived::describe(check).c_str(), stderr);
        consistent = check.consistent() && consistent;
        state.PauseTiming();
        session.database->close();
        state.ResumeTiming();
    }
    if (!consistent)
        state.SkipWithError("the check found stale values after the four steps");
}

// One ordered scan, flags computed in memory, changed flags written in rowid order.
void BM_RepeatsAndDuplicates_Reference(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        sqlite3* raw = open_raw(scratch_copy(state.range(0)));
        state.ResumeTiming();
        sqlite3_stmt* scan = nullptr;
        sqlite3_prepare_v2(raw,
                           "SELECT rowid, LocationID, StationNumber, ReadingTime FROM [D:Readings] NOT INDEXED ORDER "
                           "BY LocationID, ReadingTime, rowid",
                           -1, &scan, nullptr);
        struct Row
        {
            sqlite3_int64 rowid, location;
            int station;
            double time;
        };
        std::vector<Row> rows;
        while (sqlite3_step(scan) == SQLITE_ROW)
            rows.push_back({sqlite3_column_int64(scan, 0), sqlite3_column_int64(scan, 1), sqlite3_column_int(scan, 2),
                            sqlite3_column_double(scan, 3)});
        sqlite3_finalize(scan);
        std::vector<std::array<sqlite3_int64, 3>> writes;
        for (size_t start = 0; start < rows.size();) {
            size_t end = start;
            int field = 0;
            while (end < rows.size() && rows[end].location == rows[start].location)
                field += rows[end++].station > 0 ? 1 : 0;
            if (field > 1) {
                size_t anchor = start;
                for (size_t i = start; i < end; ++i) {
                    sqlite3_int64 duplicate = -9999;
                    if (i != start && rows[i].time - rows[anchor].time <= 0.0035)
                        duplicate = rows[anchor].rowid;
                    else
                        anchor = i;
                    writes.push_back({rows[i].rowid, rows[start].rowid, duplicate});
                }
            }
            start = end;
        }
        std::sort(writes.begin(), writes.end());
        exec(raw, "BEGIN");
        sqlite3_stmt* update = nullptr;
        sqlite3_prepare_v2(raw, "UPDATE [D:Readings] SET RepeatOf = ?2, DuplicateOf = ?3 WHERE rowid = ?1", -1, &update,
                           nullptr);
        for (const auto& write : writes) {
            for (int i = 0; i < 3; ++i)
                sqlite3_bind_int64(update, i + 1, write[static_cast<size_t>(i)]);
            sqlite3_step(update);
            sqlite3_reset(update);
        }
        sqlite3_finalize(update);
        exec(raw, "COMMIT");
        state.PauseTiming();
        sqlite3_close_v2(raw);
        state.ResumeTiming();
    }
}

void BM_RepeatsAndDuplicates_Program(benchmark::State& state)
{
    time_program(state, derived::recalc_repeats_and_duplicates);
}

#define SIZES Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime()
BENCHMARK(BM_BouguerChain_Reference)->SIZES;
BENCHMARK(BM_BouguerChain_Program)->SIZES;
BENCHMARK(BM_BouguerChain_EarlierStatements)->SIZES;
BENCHMARK(BM_DerivedCheck_Program)->SIZES;
BENCHMARK(BM_RepeatsAndDuplicates_Reference)->SIZES;
BENCHMARK(BM_RepeatsAndDuplicates_Program)->SIZES;

} // namespace

BENCHMARK_MAIN();
