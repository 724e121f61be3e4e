// Importing an XYZ file into a survey database that already holds readings, in wall time:
// lines per second of the program's import (parse, project, key, find-or-add location, find
// reading, insert; one transaction per file) with the recalculations that follow it reported
// apart, beside the best plain pipeline doing the same per-line work in the same run (prepared
// statements, one transaction, the same projection and key) and beside raw prepared inserts
// of the same readings. Sizes: file stations × database readings.
#include "core/clock.h"
#include "core/host.h"
#include "db/engine/database.h"
#include "db/location_key.h"
#include "db/lookup_names.h"
#include "db/session.h"
#include "geodesy/connection.h"
#include "geodesy/projection.h"
#include "import/import.h"
#include "survey_generator.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sqlite3.h>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// This is the same one-per-process connection as in the geographic benchmark. It is started on
// first use in a function-local static, and both benchmarks that use it fetch it before their
// timed loops.
geodesy::Connection& reference_tables()
{
    static geodesy::Connection connection;
    if (!connection.connected())
        connection.start(geodesy::user_csv_folder());
    return connection;
}

// An XYZ file of `stations` lines in MGA zone 55, every station 37 m from the last, so that
// each is a location of its own; built once per size.
std::string xyz_file(long long stations)
{
    // The file is cached in the temporary directory by station count and reused by every later
    // run, even by another process. A change to the generator below therefore takes effect only
    // after the old file is removed.
    const auto path = std::filesystem::temp_directory_path() / ("quoravel-bench-" + std::to_string(stations) + ".xyz");
    if (std::filesystem::exists(path))
        return path.string();
    // The file is written under a .building name and renamed when complete, so a run that stops
    // midway never leaves a partial file at the path the exists check accepts.
    std::ofstream out(path.string() + ".building");
    out << "/ STATION EASTING NORTHING ELEV GRAV BOUG FREEAIR\n";
    char line[160];
    for (long long i = 1; i <= stations; ++i) {
        // Stations run 4000 to a row, 37 m apart in easting, with rows 41 m apart in northing.
        // Station 1 gives 250037.000, 5700000.000. For station 4000, i % 4000 = 0 and i / 4000 =
        // 1, giving 250000.000, 5700041.000. The other columns cycle with periods 97, 311, 53 and
        // 71.
        std::snprintf(line, sizeof line, "%lld %.3f %.3f %.2f %.3f %.3f %.3f\n", i, 250000.0 + (i % 4000) * 37.0,
                      5700000.0 + (i / 4000) * 41.0, 300.0 + (i % 97), 979900.0 + (i % 311) * 0.01,
                      -20.0 + (i % 53) * 0.3, 30.0 + (i % 71) * 0.2);
        out << line;
    }
    out.close();
    std::filesystem::rename(path.string() + ".building", path);
    return path.string();
}

// The database copy with what an XYZ import needs: the dummy base station, a source and an
// operator.
std::string prepared_survey(long long readings)
{
    // Makes a scratch copy of the generated survey for this reading count, then adds the rows
    // inserted below.
    const std::string copy = bench_support::scratch_copy(readings, "import.mdb");
    auto database = db::Database::open(copy);
    for (const char* sql : {"INSERT INTO [D:BaseStations] (BSName) VALUES ('Unknown')",
                            "INSERT INTO [LookUp:Sources] (Source) VALUES ('Field survey')",
                            "INSERT INTO [LookUp:Operators] (Operator) VALUES ('Field crew')"})
        database->execute(sql);
    database->close();
    return copy;
}

class MappedColumns : public import::XyzColumnDialog
{
public:
    void choose_columns(const std::string&, import::XyzKind, import::XyzMapping& mapping) override
    {
        mapping.names_line = 1;
        mapping.first_data_line = 2;
        mapping.columns = {1, 2, 3, 4, 5, 6, 7, 0, 0, 0, 0, 0};
        // Cleared so the dialog never reports a cancellation.
        mapping.cancelled = false;
    }
};

// Notes the moment the file's rows are committed: the import's log line after the commit.
class TimingLog : public import::ImportLog
{
public:
    void clear() override { }
    void show() override { }
    // rfind from position 0 can match only at the start, so this is a prefix test. If several
    // lines match, the last one sets the time.
    void append(std::string_view text) override
    {
        if (text.rfind("Finished loading gravity data from : ", 0) == 0)
            committed = Clock::now();
    }
    // This stays default-constructed until the commit line arrives. The program benchmark reads it
    // after the import to split the import time from the recalculation time.
    Clock::time_point committed;
};

// Runs the program's full XYZ import of one file per iteration. The benchmark's measured time
// includes the recalculations after the commit, and the counters report the two parts apart.
void BM_ImportXyz_Program(benchmark::State& state)
{
    const long long stations = state.range(0);
    // The file is generated outside the loop and reused by every iteration and every benchmark of
    // this size.
    const std::string file = xyz_file(stations);
    auto& connection = reference_tables();
    double import_seconds = 0.0;
    double recalculation_seconds = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        db::Session session;
        // The session is set up as an opened database would be, with timing paused: the workspace,
        // every kept table and the lookup name lists.
        session.database = db::Database::open(prepared_survey(state.range(1)));
        session.database_open = true;
        session.workspace.add(*session.database);
        session.tables.open_all(*session.database, session.open_status);
        db::load_lookup_names(*session.database, session.tables.by_table_name(), session.names);
        core::NullHost host;
        TimingLog log;
        core::SystemClock clock;
        MappedColumns dialog;
        import::ImportContext context {session, connection, host, log, clock};
        const import::ImportSelections selections {1, 1, 1, 1, 1};
        // The start time is taken while timing is still paused, just before the call, so
        // import_seconds begins where the measured time begins.
        const auto start = Clock::now();
        state.ResumeTiming();
        const int result =
            import::import_xyz_data(context, import::XyzKind::xyz_data, selections, 2024, {"", {file}}, dialog);
        state.PauseTiming();
        const auto end = Clock::now();
        // A failed import marks the benchmark as errored, but its times are still added below.
        if (result != 0)
            state.SkipWithError("the import failed");
        // Time from the start to the commit line counts as import, and time from the commit line
        // to the return counts as recalculation, so together they cover the whole call.
        import_seconds += std::chrono::duration<double>(log.committed - start).count();
        recalculation_seconds += std::chrono::duration<double>(end - log.committed).count();
        session.tables.close_all();
        session.database->close();
        state.ResumeTiming();
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["import_s"] = import_seconds / runs;
    state.counters["recalc_s"] = recalculation_seconds / runs;
    // This gives lines per second over all runs. With 10000 stations, one run and 2.5 s of import:
    // 10000 × 1 / 2.5 = 4000.
    state.counters["import_lines_per_s"] = static_cast<double>(stations) * runs / import_seconds;
}

// Throws with SQLite's message when a prepare fails, so a bad statement ends the benchmark instead
// of leaving a null statement to be stepped.
sqlite3_stmt* prepare(sqlite3* connection, const char* sql)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(connection, sql, -1, &statement, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(connection));
    return statement;
}

void exec(sqlite3* connection, const char* sql)
{
    if (sqlite3_exec(connection, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(connection));
}

// Opens a plain connection for the reference and raw-insert benchmarks, set up like the engine's
// connection.
sqlite3* open_raw(const std::string& path)
{
    sqlite3* raw = nullptr;
    sqlite3_open(path.c_str(), &raw);
    // The engine's own settings: the same cache and memory map as the program's connection.
    exec(raw, "PRAGMA cache_size = -65536");
    // Sets a 1 GiB memory map. The cache_size above is 65536 KiB, because a negative value counts
    // kibibytes.
    exec(raw, "PRAGMA mmap_size = 1073741824");
    return raw;
}

// The same work as the program's import without the engine: read the lines, project, key,
// find or add the location by its key, look for the (location, station) reading, insert it;
// one transaction, prepared statements.
void BM_ImportXyz_Reference(benchmark::State& state)
{
    const long long stations = state.range(0);
    const std::string file = xyz_file(stations);
    auto& connection = reference_tables();
    const geodesy::CoordinateSystem geographic(connection, {"", "GDA94"});
    for (auto _ : state) {
        state.PauseTiming();
        // A new prepared copy is made and opened for each run, with timing paused.
        sqlite3* raw = open_raw(prepared_survey(state.range(1)));
        state.ResumeTiming();
        // The conversion from zone 55, the zone the generated file uses, is built inside the timed
        // region on every iteration.
        geodesy::Conversion conversion(geodesy::CoordinateSystem(connection, {"GDA94 / UTM zone 55S"}), geographic);
        // BEGIN comes before the statements are prepared, and every line of the file is handled in
        // this one transaction.
        exec(raw, "BEGIN");
        // The key and the sides of the equator and the meridian, as the import finds a location.
        sqlite3_stmt* find_location = prepare(raw,
                                              "SELECT LocationID FROM [D:Location] WHERE QuadVal_XY = ?1 AND "
                                              "(Longitude < 0) = ?2 AND (Latitude < 0) = ?3");
        // Fixed values fill the columns the file does not give: system, country and map 1, density
        // 2.6 and -99999 for the five correction fields. Parameters ?4 to ?9 are bound from one
        // array below.
        sqlite3_stmt* add_location = prepare(
            raw,
            "INSERT INTO [D:Location] (QuadVal_X, QuadVal_Y, QuadVal_XY, Easting, Northing, Longitude, Latitude, "
            "Elevation, CoordinateSystem, Country, Map, Bouguer, BouguerDensity, NearZone, FarZone, "
            "CompleteBouguer, VariableDensity, VariableDensityBouguer) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 1, "
            "1, 1, ?9, 2.6, -99999, -99999, -99999, -99999, -99999)");
        // Looks for a reading already stored for this location and station, so that a repeated
        // line is skipped instead of inserted twice.
        sqlite3_stmt* find_reading =
            prepare(raw, "SELECT 1 FROM [D:Readings] WHERE LocationID = ?1 AND StationNumber = ?2");
        // ReadingTime, the location and the gravity values are bound per line, and ?6 fills both
        // Bouguer and LevelledBouguer.
        sqlite3_stmt* add_reading = prepare(
            raw,
            "INSERT INTO [D:Readings] (FileNameID, StationNumber, LineNumber, GridNumber, MeterID, ReadingTime, "
            "LocationID, Source, Operator, BaseStation, AbsG, FreeAir, BouguerDensity, Bouguer, LevellingFactor, "
            "LevelledBouguer, IsLevelled, Use) VALUES (1, ?1, -1, -1, 1, ?2, ?3, 1, 1, 1, ?4, ?5, 2.6, ?6, "
            "-99999, ?6, 0, 1)");
        std::ifstream in(file);
        std::string line;
        // Skips the header line written by xyz_file.
        std::getline(in, line);
        long long n = 0;
        while (std::getline(in, line)) {
            long long station = 0;
            double e = 0, no = 0, elevation = 0, gravity = 0, bouguer = 0, free_air = 0;
            std::sscanf(line.c_str(), "%lld %lf %lf %lf %lf %lf %lf", &station, &e, &no, &elevation, &gravity, &bouguer,
                        &free_air);
            // The coordinates are copied because x and y are read after convert as longitude and
            // latitude, while e and no are still needed for Easting and Northing.
            double x = e;
            double y = no;
            conversion.convert(x, y);
            const db::LocationKey key = db::make_location_key(x, y);
            const std::string xy = key.quad_val_xy();
            sqlite3_bind_text(find_location, 1, xy.c_str(), -1, SQLITE_TRANSIENT);
            // SQLite evaluates (Longitude < 0) as 0 or 1, so the sign flags are bound as the
            // integers 0 or 1 to match.
            sqlite3_bind_int(find_location, 2, x < 0 ? 1 : 0);
            sqlite3_bind_int(find_location, 3, y < 0 ? 1 : 0);
            long long location = 0;
            if (sqlite3_step(find_location) == SQLITE_ROW)
                location = sqlite3_column_int64(find_location, 0);
            sqlite3_reset(find_location);
            // A LocationID of 0 stands for no match, so this relies on no stored location having
            // id 0.
            const bool added = location == 0;
            if (added) {
                sqlite3_bind_text(add_location, 1, key.quad_val_x.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(add_location, 2, key.quad_val_y.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(add_location, 3, xy.c_str(), -1, SQLITE_TRANSIENT);
                // These are bound in order to ?4 to ?9: Easting, Northing, Longitude, Latitude,
                // Elevation and Bouguer.
                const double values[] = {e, no, x, y, elevation, bouguer};
                for (int i = 0; i < 6; ++i)
                    sqlite3_bind_double(add_location, 4 + i, values[i]);
                sqlite3_step(add_location);
                sqlite3_reset(add_location);
                // The new row's rowid is its LocationID, which the reading insert below uses.
                location = sqlite3_last_insert_rowid(raw);
            }
            // A location added just now cannot have readings yet, so the duplicate check runs only
            // for locations that were found.
            if (!added) {
                sqlite3_bind_int64(find_reading, 1, location);
                sqlite3_bind_int64(find_reading, 2, station);
                const bool found = sqlite3_step(find_reading) == SQLITE_ROW;
                sqlite3_reset(find_reading);
                if (found)
                    continue;
            }
            sqlite3_bind_int64(add_reading, 1, station);
            // n counts only readings actually inserted, so skipped duplicates leave no gaps. For
            // example, the 144th insert gets 45000 + 144 / 144 = 45001.
            sqlite3_bind_double(add_reading, 2, 45000.0 + static_cast<double>(++n) / 144.0);
            sqlite3_bind_int64(add_reading, 3, location);
            sqlite3_bind_double(add_reading, 4, gravity);
            sqlite3_bind_double(add_reading, 5, free_air);
            sqlite3_bind_double(add_reading, 6, bouguer);
            sqlite3_step(add_reading);
            sqlite3_reset(add_reading);
        }
        // All four statements are finalized before COMMIT, so none is left open across the commit.
        for (sqlite3_stmt* statement : {find_location, add_location, find_reading, add_reading})
            sqlite3_finalize(statement);
        exec(raw, "COMMIT");
        state.PauseTiming();
        sqlite3_close(raw);
        state.ResumeTiming();
    }
    // Items are file lines, counted whether each line was inserted or skipped as a duplicate.
    state.SetItemsProcessed(state.iterations() * stations);
}

// Raw inserts of the same number of readings, with the indexes in place: the floor of any
// import.
void BM_ImportXyz_RawInserts(benchmark::State& state)
{
    // Uses the same sizes as the other two benchmarks, but no file is read: it only inserts
    // readings, with every index in place.
    const long long stations = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        sqlite3* raw = open_raw(prepared_survey(state.range(1)));
        state.ResumeTiming();
        // One transaction covers all inserts, as in the reference.
        exec(raw, "BEGIN");
        sqlite3_stmt* add_reading = prepare(
            raw,
            "INSERT INTO [D:Readings] (FileNameID, StationNumber, LineNumber, GridNumber, MeterID, ReadingTime, "
            "LocationID, Source, Operator, BaseStation, AbsG, FreeAir, BouguerDensity, Bouguer, LevellingFactor, "
            "LevelledBouguer, IsLevelled, Use) VALUES (1, ?1, -1, -1, 1, ?2, ?3, 1, 1, 1, 979900, 30, 2.6, -5, "
            "-99999, -5, 0, 1)");
        for (long long i = 1; i <= stations; ++i) {
            sqlite3_bind_int64(add_reading, 1, i);
            sqlite3_bind_double(add_reading, 2, 45000.0 + static_cast<double>(i) / 144.0);
            // Locations cycle through ids 1 to 1000: i = 999 gives 1000, and i = 1000 gives 1.
            sqlite3_bind_int64(add_reading, 3, i % 1000 + 1);
            sqlite3_step(add_reading);
            sqlite3_reset(add_reading);
        }
        sqlite3_finalize(add_reading);
        exec(raw, "COMMIT");
        state.PauseTiming();
        sqlite3_close(raw);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * stations);
}

// {file stations, database readings}
#define SIZES                                                                                                          \
    Args({10000, 100000})->Args({100000, 1000000})->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime()
// Each size pair runs once, so the program benchmark's averaged counters are single measurements.
BENCHMARK(BM_ImportXyz_RawInserts)->SIZES;
BENCHMARK(BM_ImportXyz_Reference)->SIZES;
BENCHMARK(BM_ImportXyz_Program)->SIZES;

} // namespace

BENCHMARK_MAIN();
