// Bulk loading through prepared statements inside one transaction, then the indexes:
// the generator itself must not take minutes at a million readings.
#include "survey_generator.h"

#include "db/engine/database.h"
#include "db/schema.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <sqlite3.h>
#include <stdexcept>
#include <stdlib.h>
#include <unistd.h>

namespace bench_support {
namespace {

// The key is two six-digit hex halves: (location × 7919) mod 0xFFFFFF, then location mod 0xFFFFFF.
// For location 1 this gives "001EEF000001". Both halves stay below 0xFFFFFF, so the 12 digits and
// the terminator fit in 16 bytes.
std::string key_of(long long location)
{
    char text[16];
    std::snprintf(text, sizeof text, "%06llX%06llX", (location * 7919) % 0xFFFFFF, location % 0xFFFFFF);
    return text;
}

// Any SQLite error becomes an exception carrying SQLite's message.
void run(sqlite3* connection, const char* sql)
{
    if (sqlite3_exec(connection, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(connection));
}

// Everything is inserted inside one BEGIN/COMMIT. The location and reading rows below refer to
// lookup, meter, source and base station IDs of 1, and the lookup rows are inserted first.
void fill(sqlite3* connection, long long readings)
{
    run(connection, "BEGIN");
    run(connection,
        "INSERT INTO [LookUp:CoordParam] (ProjectionName, ProjectionType) VALUES ('UTM zone 55S', "
        "'Transverse Mercator')");
    run(connection,
        "INSERT INTO [LookUp:CoordSys] (CoordSystemName, DatumName, LocalDatumTransform, ProjectionName) "
        "VALUES ('MGA55', 'GDA94', '<unknown>', 'UTM zone 55S')");
    run(connection, "INSERT INTO [LookUp:Countries] (Country) VALUES ('Australia')");
    run(connection, "INSERT INTO [LookUp:Maps] (MapName) VALUES ('Ballarat')");
    sqlite3_stmt* location = nullptr;
    sqlite3_prepare_v2(connection,
                       "INSERT INTO [D:Location] (QuadVal_X, QuadVal_Y, QuadVal_XY, Easting, Northing, Longitude, "
                       "Latitude, Elevation, CoordinateSystem, Country, Map, Bouguer, BouguerDensity, NearZone, "
                       "FarZone, CompleteBouguer) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 1, 1, 1, 10, 2.67, 0, 0, 0)",
                       -1, &location, nullptr);
    const long long locations = location_count(readings);
    for (long long i = 1; i <= locations; ++i) {
        const std::string key = key_of(i);
        // SQLITE_TRANSIENT makes SQLite copy the text. The substr results are temporaries that are
        // destroyed at the end of each statement.
        sqlite3_bind_text(location, 1, key.substr(0, 6).c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(location, 2, key.substr(6).c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(location, 3, key.c_str(), -1, SQLITE_TRANSIENT);
        // Columns 4 to 8 get i × column. Location 10, for example, gets Easting 40, Northing 50,
        // Longitude 60, Latitude 70 and Elevation 80.
        for (int column = 4; column <= 8; ++column)
            sqlite3_bind_double(location, column, static_cast<double>(i * column));
        sqlite3_step(location);
        sqlite3_reset(location);
    }
    sqlite3_finalize(location);
    sqlite3_stmt* reading = nullptr;
    sqlite3_prepare_v2(connection,
                       "INSERT INTO [D:Readings] (LocationID, FileNameID, StationNumber, LineNumber, GridNumber, "
                       "ReadingTime, MeterID, Source, BaseStation, Reading, Grav, ETC, AbsG, FreeAir, Bouguer, "
                       "BouguerDensity, LevellingFactor, LevelledBouguer, Use) VALUES (?1, ?2, ?3, 1, 1, ?4, 1, 1, 1, "
                       "?5, ?5, 0.01, 979000, 30, ?6, 2.67, 0, ?6, 1)",
                       -1, &reading, nullptr);
    // The location cycles as i mod locations + 1. The file ID rises every 300 readings, and
    // station 9999 marks the first reading of each file. Time starts at day number 45000 and adds
    // one minute (1/1440 day) per reading. For example, i = 301 gives file 2, station 1, location
    // 302.
    for (long long i = 0; i < readings; ++i) {
        sqlite3_bind_int64(reading, 1, i % locations + 1);
        sqlite3_bind_int64(reading, 2, i / 300 + 1);
        sqlite3_bind_int64(reading, 3, i % 300 == 0 ? 9999 : i % 300);
        sqlite3_bind_double(reading, 4, 45000.0 + static_cast<double>(i) / 1440.0);
        sqlite3_bind_double(reading, 5, 1000.0 + static_cast<double>(i % 977));
        sqlite3_bind_double(reading, 6, static_cast<double>(i % 113) - 50.0);
        sqlite3_step(reading);
        sqlite3_reset(reading);
    }
    sqlite3_finalize(reading);
    // Until this commit nothing is durable, so a throw above leaves only the unfinished
    // ".building" file behind.
    run(connection, "COMMIT");
}

} // namespace

// The integer product counts 30% of the readings as locations, with at least one. For example,
// 10000 gives 3000, and 3 gives 0, which is raised to 1.
long long location_count(long long readings)
{
    return std::max(1LL, readings * 3 / 10);
}

std::string survey_database(long long readings)
{
    // The cached name holds the reading count and the schema's program version, so a change of
    // either builds a new database.
    const auto path = std::filesystem::temp_directory_path() /
        ("quoravel-bench-" + std::to_string(readings) + "-" + std::string(db::schema::program_version) + "-3.mdb");
    if (std::filesystem::exists(path))
        return path.string();
    // The database is built under a ".building" name and renamed only when complete. An
    // interrupted build therefore never appears at the cached path.
    const auto building = path.string() + ".building";
    std::filesystem::remove(building);
    {
        auto database = db::Database::create(building);
        db::schema::create_survey_database(*database);
        fill(database->handle(), readings);
        // The database is closed inside this scope, before the rename moves its file.
        database->close();
    }
    std::filesystem::rename(building, path);
    return path.string();
}

namespace {

// mkdtemp replaces the XXXXXX with a unique name and creates the folder. The destructor deletes
// the folder with everything in it, and a removal error is ignored.
class ScratchFolder
{
public:
    ScratchFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "quoravel-bench-run-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a scratch folder under " + pattern);
        path_ = pattern;
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace

std::string scratch_copy(long long readings, const std::string& name)
{
    // The function-local static is made on the first call and destroyed at program exit. Every
    // scratch copy shares it.
    static const ScratchFolder folder;
    const auto copy = folder.path() / name;
    // A second call with the same name overwrites the earlier copy.
    std::filesystem::copy_file(survey_database(readings), copy, std::filesystem::copy_options::overwrite_existing);
    // The copy's pages reach the disk now, not in the first timed commit's sync.
    ::sync();
    return copy.string();
}

std::vector<std::string> location_keys(long long readings)
{
    std::vector<std::string> keys;
    const long long locations = location_count(readings);
    for (long long i = 1; i <= locations; ++i)
        keys.push_back(key_of(i));
    // The generator is seeded with 42 on every call, so repeated calls and runs see the same
    // order.
    std::shuffle(keys.begin(), keys.end(), std::mt19937(42));
    return keys;
}

} // namespace bench_support
