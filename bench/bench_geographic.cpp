// Recalculating longitude, latitude and location keys of every location, in three
// coordinate systems, in wall time against the best plain pipeline in the same run: one
// SELECT, a batch conversion per system, UPDATE by rowid in one transaction with the
// location-key index dropped and built again around it, and the engine's cache and memory
// map. Sizes follow the readings generator (30% as many locations: 3k, 30k, 300k).
#include "core/host.h"
#include "db/engine/query.h"
#include "db/location_key.h"
#include "derived/geographic_coordinates.h"
#include "geodesy/connection.h"
#include "geodesy/projection.h"
#include "survey_generator.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <map>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

// The generated survey, with realistic MGA coordinates spread over zones 54, 55 and 56.
std::string scratch_survey(long long readings)
{
    // The copy's path is returned after the edits below, and both benchmarks call this once per
    // iteration with timing paused.
    const std::string copy = bench_support::scratch_copy(readings, "geographic.mdb");
    auto database = db::Database::open(copy);
    // The UPDATE spreads every location over coordinate systems 1 to 3 by LocationID % 3 + 1. For
    // LocationID 2345 that gives system 2345 % 3 + 1 = 3, Easting 300000 + 345 × 300 = 403500 and
    // Northing 5700000 + 2 × 100 = 5700200. The reference benchmark's map reads ids 1, 2 and 3 as
    // zones 55, 54 and 56.
    for (const char* sql :
         {"INSERT INTO [LookUp:CoordParam] (ProjectionName, ProjectionType) VALUES ('UTM zone 54S', 'Transverse "
          "Mercator')",
          "INSERT INTO [LookUp:CoordParam] (ProjectionName, ProjectionType) VALUES ('UTM zone 56S', 'Transverse "
          "Mercator')",
          "INSERT INTO [LookUp:CoordSys] (CoordSystemName, DatumName, LocalDatumTransform, ProjectionName) VALUES "
          "('MGA54', 'GDA94', '<unknown>', 'UTM zone 54S')",
          "INSERT INTO [LookUp:CoordSys] (CoordSystemName, DatumName, LocalDatumTransform, ProjectionName) VALUES "
          "('MGA56', 'GDA94', '<unknown>', 'UTM zone 56S')",
          "UPDATE [D:Location] SET CoordinateSystem = LocationID % 3 + 1, Easting = 300000 + (LocationID % 1000) * "
          "300, Northing = 5700000 + (LocationID / 1000) * 100"})
        database->execute(sql);
    // It is closed before the path is returned, because each benchmark opens the file again on its
    // own connection.
    database->close();
    return copy;
}

// One connection to the reference tables serves the whole process. It is started on first use and
// kept in a function-local static, and both benchmarks fetch it before their timed loops, so its
// start-up is never measured.
geodesy::Connection& reference_tables()
{
    static geodesy::Connection connection;
    if (!connection.connected())
        connection.start(geodesy::user_csv_folder());
    return connection;
}

// The plain pipeline reads every location once and groups the rows by system. It then converts
// each group in one batch and writes every result back by rowid in one transaction.
void BM_GeographicCoordinates_Reference(benchmark::State& state)
{
    auto& connection = reference_tables();
    // This is the target of every conversion, built once before the loop so that only the
    // per-system conversions are timed.
    const geodesy::CoordinateSystem geographic(connection, {"", "GDA94"});
    // Maps the CoordinateSystem ids written by scratch_survey to the names the geodesy tables
    // take. An id missing here makes systems.at throw std::out_of_range.
    const std::map<int, std::string> systems = {
        {1, "GDA94 / UTM zone 55S"}, {2, "GDA94 / UTM zone 54S"}, {3, "GDA94 / UTM zone 56S"}};
    for (auto _ : state) {
        // Creating the survey copy and opening it are kept out of the measured time.
        state.PauseTiming();
        const std::string path = scratch_survey(state.range(0));
        sqlite3* raw = nullptr;
        sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
        // These are the engine's connection settings: a 1 GiB memory map and a cache of 65536 KiB,
        // since a negative cache_size counts kibibytes.
        sqlite3_exec(raw, "PRAGMA mmap_size = 1073741824; PRAGMA cache_size = -65536", nullptr, nullptr, nullptr);
        state.ResumeTiming();
        sqlite3_stmt* select = nullptr;
        sqlite3_prepare_v2(raw, "SELECT rowid, CoordinateSystem, Easting, Northing FROM [D:Location]", -1, &select,
                           nullptr);
        // Each system gets parallel vectors, so index i of rowids, x and y describes one row.
        // std::map visits the systems in ascending order in the update loop.
        std::map<int, std::vector<sqlite3_int64>> rowids;
        std::map<int, std::vector<double>> x;
        std::map<int, std::vector<double>> y;
        while (sqlite3_step(select) == SQLITE_ROW) {
            const int system = sqlite3_column_int(select, 1);
            rowids[system].push_back(sqlite3_column_int64(select, 0));
            x[system].push_back(sqlite3_column_double(select, 2));
            y[system].push_back(sqlite3_column_double(select, 3));
        }
        sqlite3_finalize(select);
        // One transaction covers the index drop, every update and the rebuild, so the file is
        // committed once.
        sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr);
        // The location-key index is dropped for the bulk update and built again after it.
        sqlite3_stmt* index = nullptr;
        // Finds the index on D:Location whose definition mentions QuadVal_XY. Only the first match
        // is dropped and rebuilt.
        sqlite3_prepare_v2(raw,
                           "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = 'D:Location' AND "
                           "sql LIKE '%QuadVal_XY%'",
                           -1, &index, nullptr);
        std::string index_sql;
        if (sqlite3_step(index) == SQLITE_ROW) {
            // The name and SQL are copied into strings before sqlite3_finalize, which frees the
            // column text they point at.
            const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(index, 0));
            index_sql = reinterpret_cast<const char*>(sqlite3_column_text(index, 1));
            sqlite3_finalize(index);
            // The SELECT on sqlite_master is finalized first, so no read of it is still open when
            // the schema changes.
            sqlite3_exec(raw, ("DROP INDEX [" + name + "]").c_str(), nullptr, nullptr, nullptr);
        } else {
            sqlite3_finalize(index);
        }
        sqlite3_stmt* update = nullptr;
        sqlite3_prepare_v2(raw,
                           "UPDATE [D:Location] SET Longitude = ?1, Latitude = ?2, QuadVal_XY = ?3, QuadVal_X = ?4, "
                           "QuadVal_Y = ?5 WHERE rowid = ?6",
                           -1, &update, nullptr);
        // One Conversion is built per system inside the timed region, and it converts that whole
        // group in one call.
        for (auto& [system, ids] : rowids) {
            geodesy::Conversion conversion(geodesy::CoordinateSystem(connection, {systems.at(system)}), geographic);
            // After this call the update binds x and y as longitude and latitude, so it relies on
            // convert writing its results back into the same vectors.
            conversion.convert(x[system], y[system]);
            for (size_t i = 0; i < ids.size(); ++i) {
                // The key is made from the converted longitude and latitude, the same inputs the
                // import reference passes to make_location_key.
                const auto key = db::make_location_key(x[system][i], y[system][i]);
                const std::string xy = key.quad_val_xy();
                sqlite3_bind_double(update, 1, x[system][i]);
                sqlite3_bind_double(update, 2, y[system][i]);
                // SQLITE_TRANSIENT makes SQLite take its own copy, because xy and key are
                // destroyed at the end of this iteration.
                sqlite3_bind_text(update, 3, xy.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(update, 4, key.quad_val_x.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(update, 5, key.quad_val_y.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_int64(update, 6, ids[i]);
                sqlite3_step(update);
                // Reset keeps the prepared statement for the next row, and the next binds
                // overwrite all six parameters.
                sqlite3_reset(update);
            }
        }
        sqlite3_finalize(update);
        // The index is rebuilt from its saved CREATE statement inside the transaction. This is
        // skipped when no matching index was found.
        if (!index_sql.empty())
            sqlite3_exec(raw, index_sql.c_str(), nullptr, nullptr, nullptr);
        sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
        // Closing the connection stays out of the measured time.
        state.PauseTiming();
        sqlite3_close_v2(raw);
        state.ResumeTiming();
    }
    // Items here are locations, not readings: location_count maps the size argument, which is a
    // reading count, to the number of locations.
    state.SetItemsProcessed(state.iterations() * bench_support::location_count(state.range(0)));
}

// The program's own recalculation of the same table, with only the single
// project_table_coordinates call timed.
void BM_GeographicCoordinates_Program(benchmark::State& state)
{
    auto& connection = reference_tables();
    core::NullHost host;
    for (auto _ : state) {
        state.PauseTiming();
        db::Session session;
        session.database = db::Database::open(scratch_survey(state.range(0)));
        // The coord_sys kept table is opened because its recordset is passed to
        // project_table_coordinates below.
        session.tables.open(*session.database, db::KeptTable::coord_sys);
        derived::CoordinateFields fields {"[D:Location]"};
        // This makes the program write the location-key columns too, so it does the same work as
        // the reference.
        fields.write_location_key = true;
        state.ResumeTiming();
        derived::project_table_coordinates(*session.database, connection, host,
                                           session.tables[db::KeptTable::coord_sys], fields);
        state.PauseTiming();
        // The kept tables are closed before the database, with timing paused.
        session.tables.close_all();
        session.database->close();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * bench_support::location_count(state.range(0)));
}

// The arguments are reading counts. Each size runs two iterations and reports wall time in
// milliseconds.
#define SIZES Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime()
BENCHMARK(BM_GeographicCoordinates_Reference)->SIZES;
BENCHMARK(BM_GeographicCoordinates_Program)->SIZES;

} // namespace

BENCHMARK_MAIN();
