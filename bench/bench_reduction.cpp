// The gravity reduction at scale: one data file of 5,000 readings in 50 loops reduced in
// databases of 10k, 100k and 1M readings (its cost must not grow with the database), the
// reduction of all files of databases of 10, 40 and 100 such files (the time per file must
// stay flat), and two references: the SQL a file needs done plainly, and the channel-database
// work of its 50 loops alone.
#include "channels/channel_database.h"
#include "channels/expression.h"
#include "core/dates.h"
#include "core/host.h"
#include "db/engine/query.h"
#include "db/lookup_names.h"
#include "db/schema.h"
#include "geodesy/connection.h"
#include "gravity/drift.h"
#include "gravity/earth_tide.h"
#include "gravity/formula_list.h"
#include "reduction/loop_channels.h"
#include "reduction/reduction.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr int loops = 50;
constexpr int field_per_loop = 99; // with the 51 base readings: 5,000 readings a file
// Each file has 50 loops of one base reading and 99 field readings, plus one closing base reading:
// 50 × 100 + 1 = 5,001. The benchmark arguments are divided by this to get a file count, so 10'002
// gives 2 files, 100'020 gives 20 and 1'000'200 gives 200.
constexpr int readings_per_file = loops * (field_per_loop + 1) + 1;

// Creates the folder under the system temp directory if it is missing. The built surveys, the
// "one" work folder and the loop channel files all live here.
std::filesystem::path bench_folder()
{
    const auto folder = std::filesystem::temp_directory_path() / "quoravel-bench-reduction";
    std::filesystem::create_directories(folder);
    return folder;
}

std::string file_name(int file)
{
    // Adding 10000 and dropping the first digit zero-pads to four digits for files 1 to 9999. For
    // example, file 7 gives "10007", then "0007", then "F0007".
    return "F" + std::to_string(10000 + file).substr(1);
}

// A survey of `files` data files of 5,000 readings each, every file a new visit to the same
// 4,951 locations with the same station numbers. Built once per size and kept.
std::string survey_of(int files)
{
    // A survey left from an earlier run is reused as it stands. Changes to the builder below take
    // effect only once that file is deleted.
    const auto path = bench_folder() / ("reduction-" + std::to_string(files) + ".mdb");
    if (std::filesystem::exists(path))
        return path.string();
    // The survey is built under a fixed scratch name and only renamed to its final path after
    // commit and close. An interrupted build therefore never leaves a file that the exists check
    // above would accept.
    const auto building = bench_folder() / "building.mdb";
    std::filesystem::remove(building);
    auto database = db::Database::create(building.string());
    db::schema::create_survey_database(*database);
    database->begin_transaction();
    // Each lookup table gets a single row in an empty table, so it takes row id 1. The inserts
    // below write 1 for coordinate system, country, map, meter and base station.
    for (const char* sql :
         {"INSERT INTO [LookUp:CoordParam] (ProjectionName, ProjectionType) VALUES ('UTM zone 55S', 'Transverse "
          "Mercator')",
          "INSERT INTO [LookUp:CoordSys] (CoordSystemName, DatumName, LocalDatumTransform, ProjectionName) VALUES "
          "('MGA55', 'GDA94', '<unknown>', 'UTM zone 55S')",
          "INSERT INTO [LookUp:Countries] (Country) VALUES ('Australia')",
          "INSERT INTO [LookUp:Maps] (MapName) VALUES ('Ballarat')",
          "INSERT INTO [M:Valid] (SerialNo, GMTDiff) VALUES (417, 10)",
          "INSERT INTO [D:BaseStations] (BSName, CoordinateSystem, Easting, Northing, Elevation, AbsoluteGravity) "
          "VALUES ('Base', 1, 750000, 5840000, 430, 979912.34)"})
        database->execute(sql);
    db::Query location(*database,
                       "INSERT INTO [D:Location] (QuadVal_XY, Easting, Northing, Longitude, Latitude, "
                       "Elevation, CoordinateSystem, Country, Map) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 1, 1, 1)");
    // The range is inclusive, giving 4,951 locations. LocationID 1 (i = 0) is the base and IDs 2
    // to 4951 are the field stations.
    for (int i = 0; i <= loops * field_per_loop; ++i) {
        location.bind(1, db::Value("L" + std::to_string(i)));
        for (int column = 2; column <= 6; ++column)
            location.bind(column, db::Value(column == 4 ? 143.8 + i * 1e-5 : column == 5 ? -37.5 : 750000.0 + i));
        location.execute();
    }
    db::Query source(*database, "INSERT INTO [D:SourceFiles] (ID, FileName) VALUES (?1, ?2)");
    db::Query reading(*database,
                      "INSERT INTO [D:Readings] (LocationID, FileNameID, StationNumber, ReadingTime, "
                      "MeterID, BaseStation, Grav, ETC, MeterHeight, Use, Source) VALUES (?1, ?2, ?3, ?4, "
                      "1, 1, ?5, 0, 0.25, 1, 1)");
    // Source file IDs equal the file number, so FileNameID 1 is the file named by file_name(1).
    for (int file = 1; file <= files; ++file) {
        source.bind(1, std::int64_t {file});
        source.bind(2, db::Value(file_name(file)));
        source.execute();
        // Each file starts one day after the previous one, from 06:00 on 1 March 2024. Minutes are
        // turned into the same day units by dividing by 1440.
        const double start = core::make_day_number({2024, 3, 1}, {6, 0, 0, 0}) + file;
        double minutes = 0;
        // Each reading is stamped 1.5 minutes after the one before. The 5,001st reading of a file
        // lands 7,500 minutes after its start.
        const auto add_reading = [&](int location_id, int number) {
            reading.bind(1, std::int64_t {location_id});
            reading.bind(2, std::int64_t {file});
            reading.bind(3, std::int64_t {number});
            reading.bind(4, db::Value::date(start + minutes / 1440.0));
            // The gravity value comes from the station number. Station 100 gives 100 % 97 = 3, so
            // 2501.11, and the base number 9999 gives 9999 % 97 = 8, so 2502.96.
            reading.bind(5, db::Value(2500.0 + (number % 97) * 0.37));
            reading.execute();
            minutes += 1.5;
        };
        // The station counter runs from 1 to 4950 across all loops and restarts per file. Every
        // file therefore visits locations 2 to 4951 once, with the same numbers.
        int station = 0;
        for (int loop = 0; loop < loops; ++loop) {
            add_reading(1, 9999);
            for (int i = 0; i < field_per_loop; ++i) {
                ++station;
                add_reading(1 + station, station);
            }
        }
        add_reading(1, 9999);
    }
    database->commit_transaction();
    database->close();
    std::filesystem::rename(building, path);
    return path.string();
}

geodesy::Connection& reference_tables()
{
    // The connection is shared by every benchmark and started on the first call. If it is not
    // connected afterwards, the next call tries to start it again.
    static geodesy::Connection connection;
    if (!connection.connected())
        connection.start(geodesy::user_csv_folder());
    return connection;
}

// Opens the database, all kept tables and the lookup names as a session holds them. The destructor
// closes the tables before the database.
struct OpenSurvey
{
    explicit OpenSurvey(const std::string& path)
    {
        session.database = db::Database::open(path);
        session.database_open = true;
        session.tables.open_all(*session.database, session.open_status);
        db::load_lookup_names(*session.database, session.tables.by_table_name(), session.names);
    }
    ~OpenSurvey()
    {
        session.tables.close_all();
        session.database->close();
    }
    db::Session session;
};

double megabytes_in(const std::filesystem::path& folder)
{
    std::uintmax_t bytes = 0;
    // Counts only regular files directly in the folder, not in subfolders, and reports decimal
    // megabytes.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        bytes += entry.is_regular_file() ? entry.file_size() : 0;
    return static_cast<double>(bytes) / 1e6;
}

// Starts the count of the peak resident memory again (Linux 4.0 and later).
void reset_peak_memory()
{
    // The temporary stream is flushed and closed at the end of the statement. If the file cannot
    // be opened, nothing is written and no error is raised.
    std::ofstream("/proc/self/clear_refs") << "5";
}

// A memory figure of /proc/self/status in MB: "VmHWM" (the peak resident memory since the
// last reset), "RssAnon" (heap and stacks), "RssFile" (mapped file pages, the database's too).
double memory_megabytes(const std::string& name)
{
    // The status values are in kB. The name plus a colon must start the line, and std::stod skips
    // the tab and stops at " kB". For example, "VmHWM:  204800 kB" gives 200; a name that is
    // absent gives 0.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(name + ":"))
            return std::stod(line.substr(name.size() + 1)) / 1024.0;
    return 0;
}

// One file of 5,000 readings; the database holds state.range(0) readings in all.
void BM_ReduceOneFile(benchmark::State& state)
{
    const std::string path = survey_of(static_cast<int>(state.range(0) / readings_per_file));
    core::NullHost host;
    for (auto _ : state) {
        // Opening the survey and building the context stay outside the timing. The closing brace
        // runs ~OpenSurvey while timing is still paused.
        state.PauseTiming();
        {
            OpenSurvey survey(path);
            reduction::ReductionContext context {survey.session, reference_tables(), host, bench_folder() / "one"};
            state.ResumeTiming();
            // Any non-zero return from the reduction is reported as a failure of the run.
            if (reduction::reduce_data_file(context, file_name(1)) != 0)
                state.SkipWithError("the reduction failed");
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}

// "Gravity Reductions" over state.range(0) files of 5,000 readings; time per file, the peak
// memory while they are reduced (file pages the engine maps count too) and the work files.
void BM_ReduceAllFiles(benchmark::State& state)
{
    const int files = static_cast<int>(state.range(0));
    const std::string path = survey_of(files);
    core::NullHost host;
    // Seconds are summed with a separate steady clock around reduce_all_files alone. For example,
    // 100 files reduced in 50 s over one iteration give 500 ms_per_file.
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            OpenSurvey survey(path);
            reduction::ReductionContext context {survey.session, reference_tables(), host, {}};
            // The peak is reset just before timing, so VmHWM covers this reduction from the
            // already opened survey onwards.
            reset_peak_memory();
            state.ResumeTiming();
            const auto start = std::chrono::steady_clock::now();
            reduction::reduce_all_files(context);
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            state.PauseTiming();
            // These are read before the survey closes, so RssFile still counts the database pages
            // the engine maps.
            state.counters["peak_MB"] = memory_megabytes("VmHWM");
            state.counters["anon_MB"] = memory_megabytes("RssAnon");
            state.counters["file_MB"] = memory_megabytes("RssFile");
        }
        state.ResumeTiming();
    }
    state.counters["ms_per_file"] = 1000.0 * seconds / static_cast<double>(files * state.iterations());
    // The work files are measured once, after all iterations, from the reductions folder that
    // belongs to this survey path.
    state.counters["work_files_MB"] = megabytes_in(reduction::reductions_folder(path));
}

// The plain reference for the database side of one file: the file's readings joined to
// their locations in time order, then one prepared UPDATE by ReadingID per field reading in
// one transaction.
void BM_PlainSqlOfOneFile(benchmark::State& state)
{
    const std::string path = survey_of(static_cast<int>(state.range(0) / readings_per_file));
    auto database = db::Database::open(path);
    for (auto _ : state) {
        std::vector<std::int64_t> ids;
        {
            // The SELECT lives in its own block, so it is finished before the write transaction
            // begins.
            db::Query rows(*database,
                           "SELECT r.ReadingID, r.StationNumber, r.ReadingTime, r.Grav, r.ETC, "
                           "r.MeterHeight, l.Longitude, l.Latitude, l.Easting, l.Northing, l.Elevation "
                           "FROM [D:Readings] AS r LEFT JOIN [D:Location] AS l ON l.LocationID = "
                           "r.LocationID WHERE r.FileNameID = 1 AND r.Use = 1 ORDER BY r.ReadingTime");
            while (rows.next())
                if (rows.integer(1) != 9999)
                    ids.push_back(rows.integer(0));
        }
        database->begin_transaction();
        {
            db::Query update(*database,
                             "UPDATE [D:Readings] SET AbsG = ?1, Reading = ?2, TideC = ?3, FreeAir = ?4, "
                             "Bouguer = ?5 WHERE ReadingID = ?6");
            for (const auto id : ids) {
                for (int column = 1; column <= 5; ++column)
                    update.bind(column, db::Value(979000.0 + column));
                update.bind(6, id);
                update.execute();
            }
        }
        database->commit_transaction();
    }
    database->close();
}

// The channel-database part alone: 50 loop files of 101 points with the 19 loop channels,
// written, reduced (tide, three sums, drift, the free-air formula, the slab) and read back.
void BM_ChannelDatabasesOf50Loops(benchmark::State& state)
{
    const auto folder = bench_folder();
    const gravity::FormulaList formulas = gravity::load_gravity_formulas(folder);
    std::string free_air_formula = formulas.expression(formulas.find("1967"));
    // Both replacements keep the same length, 9 and 5 characters, so the rest of the formula's
    // text keeps its offsets. If either token is missing, find returns npos and replace throws
    // std::out_of_range.
    free_air_formula.replace(free_air_formula.find("$sGravity"), 9, "  Gravity");
    free_air_formula.replace(free_air_formula.find("$rEm*"), 5, "     ");
    for (auto _ : state) {
        for (int loop = 1; loop <= loops; ++loop) {
            const auto path = folder / ("loop" + std::to_string(loop) + ".gdb");
            // The previous run's loop file is deleted before a new one is created at the same
            // path.
            channels::delete_file(path);
            auto gdb = channels::ChannelDatabase::create(path, {10, 50});
            const auto line = gdb.create_line("GravData", 200);
            // Each loop has 101 points: the opening base, 99 field points and the closing base.
            const size_t points = field_per_loop + 2;
            std::vector<double> date(points, 2024.2), time(points), value(points, 2500.0), gravity(points, -1e32);
            // Only the two base ends carry gravity, the base station's 979912.34; every field
            // point starts at -1e32.
            gravity.front() = gravity.back() = 979912.34;
            for (size_t i = 0; i < points; ++i)
                time[i] = 6 + i * 0.025;
            // Many channels share the value vector, so each of them starts as 2500.0 at every
            // point.
            const std::pair<const char*, std::vector<double>*> columns[] = {
                {"Date", &date},       {"Time", &time},       {"Reading", &value}, {"_Gscale", &value},
                {"Latitude", &value},  {"Longitude", &value}, {"Height", &value},  {"Elevation", &value},
                {"Gravity", &gravity}, {"Closure", &value},   {"Tide", &value},    {"FreeAir", &value},
                {"Bouguer", &value},   {"ReadingID", &value}, {"Type", &value},    {"X", &value},
                {"Y", &value},
            };
            // Each channel is created, write-locked, filled from its vector and unlocked before
            // the next one.
            for (const auto& [name, values] : columns) {
                const auto channel = channels::create_formatted_channel(gdb, name, channels::double_type, 10, 3,
                                                                        channels::ChannelFormat::none, "", line);
                channels::lock_channel_write(gdb, channel);
                gdb.put_channel(line, channel, *values);
                gdb.unlock(channel);
            }
            const auto channel = [&gdb](const char* name) { return gdb.find_channel(name); };
            // The tide and drift steps write these four channels, so they are locked around the
            // two calls and unlocked afterwards.
            for (const char* name : {"Tide", "_Gscale", "Gravity", "Closure"})
                channels::lock_channel_write(gdb, channel(name));
            reduction::gravity_tide(gdb, line, channel("Latitude"), channel("Longitude"), channel("Date"),
                                    channel("Time"), 10, channel("Tide"));
            reduction::gravity_drift(gdb, line, channel("Date"), channel("Time"), channel("_Gscale"),
                                     channel("Gravity"), channel("Closure"));
            for (const char* name : {"Tide", "_Gscale", "Gravity", "Closure"})
                gdb.unlock(channel(name));
            // These run in the order listed: _Gscale is set from Reading, then the tide and the
            // 0.308596 × Height term are added to it.
            for (const char* expression :
                 {"_Gscale=Reading;", "_Gscale=_Gscale+Tide;", "_Gscale=_Gscale+0.308596*Height;",
                  "Bouguer=FreeAir-0.0419088*2.6*Elevation;"})
                channels::apply_expression(gdb, line, expression);
            channels::apply_expression(gdb, line, free_air_formula);
            // Reading back seven channels keeps the computed results from being optimised away.
            for (const char* name : {"Gravity", "Tide", "FreeAir", "Bouguer", "_Gscale", "Type", "ReadingID"})
                benchmark::DoNotOptimize(gdb.get_channel(line, channel(name)));
            gdb.close();
        }
    }
}

// The arguments are multiples of 5,001 readings, giving surveys of 2, 20 and 200 files. Each size
// runs exactly 3 timed iterations.
BENCHMARK(BM_ReduceOneFile)->Arg(10'002)->Arg(100'020)->Arg(1'000'200)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainSqlOfOneFile)
    ->Arg(10'002)
    ->Arg(100'020)
    ->Arg(1'000'200)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_ChannelDatabasesOf50Loops)->Unit(benchmark::kMillisecond)->Iterations(3);
// The file counts 10, 40 and 100 each build their own survey, and each is reduced once.
BENCHMARK(BM_ReduceAllFiles)->Arg(10)->Arg(40)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
