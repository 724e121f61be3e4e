// The upload of a field database of 20,000 readings in 40 files into survey databases of 10k,
// 100k and 1M readings: the whole upload (every reading's location found or created by its key
// and the reading inserted by its natural key, all in one transaction across both databases,
// each file reduced), the reductions of the same 40 files alone (so that the upload proper is
// the difference), and the reference: the same finds and inserts done plainly with prepared
// statements in one transaction.
#include "core/clock.h"
#include "core/dates.h"
#include "core/host.h"
#include "db/engine/query.h"
#include "db/lookup_names.h"
#include "db/open_database.h"
#include "db/schema.h"
#include "field/field.h"
#include "geodesy/connection.h"
#include "reduction/reduction.h"
#include "survey_generator.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int files = 40;
constexpr int readings_per_file = 500; // every 50th a base reading

fs::path bench_folder()
{
    const auto folder = fs::temp_directory_path() / "quoravel-bench-upload";
    fs::create_directories(folder);
    return folder;
}

std::string field_file_name(int file)
{
    return "UP" + std::to_string(1000 + file).substr(1);
}

// The field database, built once and kept: 40 files of loops from one base station over new
// places of MGA zone 55, with the logger's own lookup rows (a meter, a base station, a source,
// an operator and a licence the survey databases lack).
std::string field_database()
{
    const auto path = bench_folder() / ("field-" + std::string(db::schema::program_version) + ".mdb");
    if (fs::exists(path))
        return path.string();
    const auto building = bench_folder() / "building.mdb";
    fs::remove(building);
    auto database = db::Database::create(building.string());
    db::schema::create_field_database(*database);
    database->begin_transaction();
    for (const char* sql :
         {"INSERT INTO [LookUp:CoordParam] (ID, ProjectionName, ProjectionType, P2, P5, P6, P7) VALUES (1, 'UTM zone "
          "55S', 'Transverse Mercator', 147, 0.9996, 500000, 10000000)",
          "INSERT INTO [LookUp:CoordSys] (ID, CoordSystemName, DatumName, LocalDatumTransform, ProjectionName) VALUES "
          "(1, 'MGA55', 'GDA94', '<unknown>', 'UTM zone 55S')",
          "INSERT INTO [Lookup:Country] (ID, Country) VALUES (1, 'Australia')",
          "INSERT INTO [LookUp:Maps] (ID, MapName) VALUES (1, 'Ballarat')",
          "INSERT INTO [LookUp:Licences] (ID, LName) VALUES (1, 'EL 1')",
          "INSERT INTO [LookUp:Operators] (ID, Operator) VALUES (1, 'Field crew')",
          "INSERT INTO [LookUp:Sources] (ID, Source) VALUES (1, 'Logger')",
          "INSERT INTO [D:BaseStations] (ID, BSName, CoordinateSystem, Easting, Northing, Longitude, Latitude, "
          "Elevation, AbsoluteGravity) VALUES (1, 'Base', 1, 750000, 5840000, 149.82, -37.55, 430, 979912.34)",
          "INSERT INTO [M:Valid] (MeterID, SerialNo, DriftCorrDate, GMTDiff) VALUES (1, 417, CDATE('2024-02-01'), "
          "10)"})
        database->execute(sql);
    db::Query reading(*database,
                      "INSERT INTO Readings (FileName, Station, LineNumber, GridNumber, Date, Time, XCoord, YCoord, "
                      "Elev, CoordSystem, BaseStation, Country, Map, Licence, Source, Operator, MeterID, Grav, "
                      "Reading, SD, TideC, AbsG, FreeAir, Bouguer, ETC, Use, IsLevelled, MeterHeight) VALUES (?1, ?2, "
                      "1, ?3, ?4, ?5, ?6, ?7, ?8, 1, 1, 1, 1, 1, 1, 1, 1, ?9, ?9, 0.01, 0, 0, 0, 0, 0, 1, 1, 0.25)");
    for (int file = 0; file < files; ++file) {
        const double day = core::make_day_number({2024, 3, 1}, {0, 0, 0, 0}) + file;
        for (int i = 0; i < readings_per_file; ++i) {
            const bool base = i % 50 == 0 || i == readings_per_file - 1;
            const int point = file * readings_per_file + i;
            reading.bind(1, db::Value(field_file_name(file)));
            reading.bind(2, std::int64_t {base ? -1 : i});
            reading.bind(3, std::int64_t {file + 1});
            reading.bind(4, db::Value::date(day));
            reading.bind(5, db::Value::date((360.0 + 1.5 * i) / 1440.0));
            reading.bind(6, db::Value(base ? 750000.0 : 700000.0 + 40.0 * (point % 2500)));
            reading.bind(7, db::Value(base ? 5840000.0 : 5800000.0 + 40.0 * (point / 2500)));
            reading.bind(8, db::Value(base ? 430.0 : 400.0 + point % 97));
            reading.bind(9, db::Value(2840.0 + (point % 311) * 0.01));
            reading.execute();
        }
    }
    database->commit_transaction();
    database->close();
    fs::rename(building, path);
    return path.string();
}

// Fresh copies of the survey and field databases for one run.
struct Copies
{
    explicit Copies(long long readings)
        : survey((bench_folder() / "survey-copy.mdb").string()), field((bench_folder() / "field-copy.mdb").string())
    {
        fs::copy_file(bench_support::survey_database(readings), survey, fs::copy_options::overwrite_existing);
        fs::copy_file(field_database(), field, fs::copy_options::overwrite_existing);
        fs::remove_all(bench_folder() / "reductions");
        ::sync(); // the copies reach the disk before the clock starts, so no commit pays for them
    }
    std::string survey;
    std::string field;
};

struct OpenPair
{
    OpenPair(const Copies& copies, geodesy::Connection& connection) : connection_(connection)
    {
        session.database = db::Database::open(copies.survey);
        // The generated readings name data files that have no row; they get one, so that the
        // uploaded files receive IDs of their own.
        session.database->execute("INSERT INTO [D:SourceFiles] (ID, FileName) SELECT DISTINCT FileNameID, 'G' & "
                                  "FileNameID FROM [D:Readings] WHERE FileNameID NOT IN (SELECT ID FROM "
                                  "[D:SourceFiles])");
        session.database_name = copies.survey;
        session.database_open = true;
        session.workspace.add(*session.database);
        session.tables.open_all(*session.database, session.open_status);
        db::load_lookup_names(*session.database, session.tables.by_table_name(), session.names);
        if (field::open_brackfell(link, session, connection, host, copies.field) != 0)
            throw std::runtime_error("the field database did not open");
    }
    ~OpenPair()
    {
        field::close_brackfell(link, session);
        db::close_gravity_database(session);
    }
    field::FieldContext context()
    {
        return field::FieldContext {session,
                                    link,
                                    connection_,
                                    host,
                                    view,
                                    clock,
                                    field::field_file_names(*link.database),
                                    bench_folder() / "reductions"};
    }

    geodesy::Connection& connection_;
    db::Session session;
    field::FieldLink link;
    core::NullHost host; // No to the deletion question
    field::TextUploadView view;
    core::FixedClock clock {core::make_day_number({2024, 5, 20}, {9, 0, 0, 0})};
};

geodesy::Connection& connection()
{
    static geodesy::Connection tables = [] {
        geodesy::Connection started;
        started.start(geodesy::user_csv_folder());
        return started;
    }();
    return tables;
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The whole upload, reductions included; the reductions of the same files are then timed alone.
void BM_Upload(benchmark::State& state)
{
    double reductions = 0;
    for (auto _ : state) {
        const Copies copies(state.range(0));
        OpenPair pair(copies, connection());
        auto context = pair.context();
        const auto start = std::chrono::steady_clock::now();
        if (field::upload_brackfell(context) != 0)
            state.SkipWithError("the upload failed");
        const double total = seconds_since(start);
        const auto reduce_start = std::chrono::steady_clock::now();
        reduction::ReductionContext reduction {pair.session, connection(), pair.host, bench_folder() / "reductions"};
        for (const std::string& name : context.files)
            reduction::reduce_data_file(reduction, name);
        reductions = seconds_since(reduce_start);
        state.SetIterationTime(total);
        state.counters["reductions_s"] = reductions;
        state.counters["upload_s"] = total - reductions;
        // Field readings the reductions left without an observed gravity (none when every loop reduced).
        db::Query unreduced(*pair.session.database,
                            "SELECT COUNT(*) FROM [D:Readings] INNER JOIN [D:SourceFiles] ON [D:Readings].FileNameID = "
                            "[D:SourceFiles].ID WHERE FileName LIKE 'UP%' AND StationNumber > 0 AND (AbsG IS NULL "
                            "OR AbsG < 900000)");
        unreduced.next();
        state.counters["unreduced"] = static_cast<double>(unreduced.integer(0));
    }
    state.counters["readings"] = files * readings_per_file;
}

// The reference: every reading's location found by its key (inserted when absent) and the
// reading found by its natural key and inserted, with prepared statements in one transaction.
// Longitude and latitude come from the field file as they stand (no projection).
void BM_RawInsertsAndFinds(benchmark::State& state)
{
    for (auto _ : state) {
        const Copies copies(state.range(0));
        auto survey = db::Database::open(copies.survey);
        auto field = db::Database::open(copies.field);
        const auto start = std::chrono::steady_clock::now();
        survey->begin_transaction();
        db::Query rows(*field,
                       "SELECT Station, GridNumber, Date + Time, XCoord, YCoord, Elev, Grav FROM Readings "
                       "ORDER BY FileName, Time");
        db::Query find_location(*survey, "SELECT LocationID FROM [D:Location] WHERE QuadVal_XY = ?1");
        db::Query add_location(*survey,
                               "INSERT INTO [D:Location] (QuadVal_XY, Easting, Northing, Elevation, "
                               "Longitude, Latitude) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
        db::Query last_id(*survey, "SELECT last_insert_rowid()");
        db::Query find_reading(*survey,
                               "SELECT ReadingID FROM [D:Readings] WHERE StationNumber = ?1 AND LineNumber "
                               "= 1 AND GridNumber = ?2 AND ReadingTime >= ?3 AND ReadingTime < ?4");
        db::Query add_reading(*survey,
                              "INSERT INTO [D:Readings] (LocationID, StationNumber, LineNumber, GridNumber, "
                              "ReadingTime, Grav, IsLevelled, MeterHeight) VALUES (?1, ?2, 1, ?3, ?4, ?5, 1, "
                              "0.25)");
        while (rows.next()) {
            const std::string key = std::to_string(static_cast<long long>(rows.real(3))) + "/" +
                std::to_string(static_cast<long long>(rows.real(4)));
            find_location.bind(1, db::Value(key));
            std::int64_t location = 0;
            if (find_location.next()) {
                location = find_location.integer(0);
                while (find_location.next()) { }
            } else {
                add_location.bind(1, db::Value(key));
                for (int column = 2; column <= 6; ++column)
                    add_location.bind(column, db::Value(rows.real(std::min(column + 1, 5))));
                add_location.execute();
                last_id.next();
                location = last_id.integer(0);
                while (last_id.next()) { }
            }
            const double time = rows.real(2);
            find_reading.bind(1, rows.integer(0));
            find_reading.bind(2, rows.integer(1));
            find_reading.bind(3, db::Value(time - 0.5 / 86400000.0));
            find_reading.bind(4, db::Value(time + 0.5 / 86400000.0));
            const bool found = find_reading.next();
            while (find_reading.next()) { }
            if (!found) {
                add_reading.bind(1, location);
                add_reading.bind(2, rows.integer(0));
                add_reading.bind(3, rows.integer(1));
                add_reading.bind(4, db::Value::date(time));
                add_reading.bind(5, db::Value(rows.real(6)));
                add_reading.execute();
            }
        }
        survey->commit_transaction();
        state.SetIterationTime(seconds_since(start));
    }
    state.counters["readings"] = files * readings_per_file;
}

} // namespace

BENCHMARK(BM_Upload)->Arg(10000)->Arg(100000)->Arg(1000000)->UseManualTime()->Iterations(1)->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_RawInsertsAndFinds)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
