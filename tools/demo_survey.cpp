// The demo survey, built through the program's own core: lookup rows, two coordinate systems,
// two base stations, a meter, and three data files of base-field-base loops over a few
// hundred stations. The readings are what a meter would show: a smooth anomaly field with the
// effects of elevation, the Earth tide at each moment, a linear meter drift and the meter
// standing a little above each mark (its recorded meter height), so that the reduction
// recovers the field.
#include "demo_survey.h"

#include "core/dates.h"
#include "core/status.h"
#include "db/engine/error.h"
#include "db/engine/recordset.h"
#include "db/location_key.h"
#include "db/schema.h"
#include "geodesy/connection.h"
#include "geodesy/projection.h"
#include "gravity/earth_tide.h"

#include <cmath>
#include <filesystem>

namespace {

constexpr double meter_offset = 2841.735; // mGal, the meter's reading at the main base
constexpr double drift_per_day = 0.9; // mGal per day
constexpr double gmt_difference = 10; // hours; the logger kept local time (AEST)
// Eight loops of twelve field stations per survey file.
constexpr int stations_per_file = 96;
// Field stations between two base readings; they also form one row of the station pattern, twelve
// columns 1250 m apart.
constexpr int stations_per_loop = 12;

struct Place
{
    // Degrees, as to_geographic returns them; demo_normal_gravity divides the latitude by degrees
    // per radian.
    double longitude, latitude;
};

struct BaseStation
{
    const char* name;
    // Grid position in MGA zone 54 metres, elevation in metres and absolute gravity in mGal.
    double easting, northing, elevation, gravity;
};
// Order matters: entry 0 is stored as base ID 1 and entry 1 as base ID 2, and FileWriter and
// add_field_lookups pick bases by these indices.
const BaseStation bases[] = {
    {"Ballarat Airport", 748500, 5838200, 436.0, 979924.612},
    {"Creswick", 755800, 5857900, 433.5, 979931.204},
};

} // namespace

double demo_normal_gravity(double latitude)
{
    // Converts degrees to radians (57.29578 degrees per radian); at the equator s is 0 and the
    // result is 978031.846 mGal.
    const double s = std::sin(latitude / 57.29578);
    return 978031.846 * (1 + 0.005278895 * s * s + 0.000023462 * s * s * s * s);
}

namespace {

// A gentle terrain.
double elevation_at(double easting, double northing)
{
    // At (740000, 5830000) both wave terms are at their reference, giving 420 + 0 + 20 = 440 m;
    // heights stay between 365 and 475 m.
    return 420 + 35 * std::sin((easting - 740000) / 6000) + 20 * std::cos((northing - 5830000) / 9000);
}

} // namespace

double demo_anomaly(double easting, double northing)
{
    // Distances from the peak at (752000, 5845000) in units of 3 km.
    const double dx = (easting - 752000) / 3000;
    const double dy = (northing - 5845000) / 3000;
    // A -18 mGal level rising 0.4 mGal per km northward, plus a 9 mGal Gaussian peak; at the peak
    // itself it gives -18 + 6 + 9 = -3 mGal.
    return -18 + 0.0004 * (northing - 5830000) + 9 * std::exp(-(dx * dx + dy * dy));
}

namespace {

// What the meter shows at a place of gravity `gravity` (mGal) with the meter `meter_height`
// metres above the mark, where gravity is lower by the free-air gradient times the height: the
// meter's offset, its drift since `start` and the Earth tide at the moment (local time).
double meter_reading(const Place& place, double gravity, double meter_height, double base_gravity, double time,
                     double start)
{
    // Tide at the reading's local time; the 10 hour difference converts that time for the tide
    // model.
    const double tide = gravity::earth_tide_local(place.latitude, place.longitude, 0, time, gmt_difference);
    // Gravity is taken relative to the loop's base, so at that base with zero meter height at the
    // start time the reading is meter_offset minus the tide; six hours later drift has added 0.225
    // mGal.
    return gravity - 0.308596 * meter_height - base_gravity + meter_offset + drift_per_day * (time - start) - tide;
}

void run(db::Database& database, const char* sql)
{
    database.execute(sql);
}

void add_lookups(db::Database& database)
{
    // The statements run in this order, and later rows refer to these lookups by position:
    // coordinate system 1 is zone 54, and country, map, licence, operator, source and meter are
    // each 1.
    for (const char* sql : {
             "INSERT INTO [LookUp:CoordParam] (ProjectionName, ProjectionType, P2, P5, P6, P7) VALUES ('UTM zone "
             "54S', 'Transverse Mercator', 141, 0.9996, 500000, 10000000)",
             "INSERT INTO [LookUp:CoordParam] (ProjectionName, ProjectionType, P2, P5, P6, P7) VALUES ('UTM zone "
             "55S', 'Transverse Mercator', 147, 0.9996, 500000, 10000000)",
             // Ballarat lies in zone 54 (central meridian 141 E): the survey's grid positions are
             // MGA zone 54, coordinate system 1; zone 55 is there for data from further east.
             "INSERT INTO [LookUp:CoordSys] (CoordSystemName, DatumName, LocalDatumTransform, ProjectionName) VALUES "
             "('GDA94 / MGA zone 54', 'GDA94', '<unknown>', 'UTM zone 54S')",
             "INSERT INTO [LookUp:CoordSys] (CoordSystemName, DatumName, LocalDatumTransform, ProjectionName) VALUES "
             "('GDA94 / MGA zone 55', 'GDA94', '<unknown>', 'UTM zone 55S')",
             "INSERT INTO [LookUp:Countries] (Country) VALUES ('Australia')",
             "INSERT INTO [LookUp:Maps] (MapName, MapNo, MapInfoID) VALUES ('Ballarat', 'SJ54-08', 1)",
             "INSERT INTO [LookUp:Licences] (LName, Details, MapInfoID) VALUES ('EL 5432', 'P-1701', 1)",
             "INSERT INTO [LookUp:Operators] (Operator) VALUES ('J. Nguyen')",
             "INSERT INTO [LookUp:Sources] (Source) VALUES ('Demo field survey')",
             "INSERT INTO [M:Valid] (SerialNo, Date, DriftCorrDate, Updated, GCal1, TempCo, DriftConst, GMTDiff) "
             "VALUES (417, CDATE('2024-01-05'), CDATE('2024-02-01'), CDATE('2024-02-01'), 1.000213, 0.0021, 0.35, "
             "10)",
         })
        run(database, sql);
}

Place to_geographic(geodesy::Conversion& conversion, double easting, double northing)
{
    // The conversion works in place; after the call x holds longitude and y latitude.
    double x = easting;
    double y = northing;
    conversion.convert(x, y);
    return {x, y};
}

void add_base_stations(db::Database& database, geodesy::Conversion& conversion)
{
    auto rows = database.open_recordset("SELECT * FROM [D:BaseStations]");
    for (const auto& base : bases) {
        const Place place = to_geographic(conversion, base.easting, base.northing);
        rows->add_new();
        rows->set_value("BSName", base.name);
        // Coordinate system 1 is the zone 54 system inserted first by add_lookups.
        rows->set_value("CoordinateSystem", 1);
        rows->set_value("Easting", base.easting);
        rows->set_value("Northing", base.northing);
        rows->set_value("Longitude", place.longitude);
        rows->set_value("Latitude", place.latitude);
        rows->set_value("Elevation", base.elevation);
        // Absolute gravity at the base is what meter_reading subtracts as base_gravity for loops
        // from this base.
        rows->set_value("AbsoluteGravity", base.gravity);
        rows->update();
    }
}

// Writes one survey file: a source-file row, then a location and a reading for each base and field
// visit, with times stepped in minutes from a start time.
class FileWriter
{
public:
    FileWriter(db::Database& database, geodesy::Conversion& conversion, int file_number)
        : database_(database)
        , conversion_(conversion)
        , file_number_(file_number)
        , locations_(database.open_recordset("SELECT * FROM [D:Location]"))
        , readings_(database.open_recordset("SELECT * FROM [D:Readings]"))
    { }

    void write()
    {
        // Gives DEMO01 to DEMO03; the readings use the file number as FileNameID, in step with the
        // order these rows are inserted.
        const std::string name = "DEMO0" + std::to_string(file_number_);
        database_.execute("INSERT INTO [D:SourceFiles] (FileName, UploadDate) VALUES ('" + name +
                          "', CDATE('2024-03-20'))");
        // File 3 loops from the second base, stored as ID 2; files 1 and 2 use the first base, ID
        // 1.
        const BaseStation& base = bases[file_number_ == 3 ? 1 : 0];
        const int base_id = file_number_ == 3 ? 2 : 1;
        // base_place_, base_gravity_ and start_ must be set before any add_reading call, because
        // add_reading and meter_reading use them.
        base_place_ = to_geographic(conversion_, base.easting, base.northing);
        base_gravity_ = base.gravity;
        // The base gets a new location row for each file rather than sharing one across files.
        const int base_location = add_location(base.easting, base.northing, base.elevation, base_place_);
        // One day per file at 07:30, so each file starts a day after the previous one.
        start_ = core::make_day_number({2024, 3, 11 + file_number_}, {7, 30, 0, 0});
        double minutes = 0;
        for (int station = 1; station <= stations_per_file; ++station) {
            if (station == 1) { // each closing base reading opens the next loop
                // Opening base reading at minute 0 with meter height 0.262 m; field station 1 then
                // comes 6 minutes later.
                add_reading(9999, base_id, base_location, base_place_, base.gravity, minutes, 0.262);
                minutes += 6;
            }
            add_field_station(station, base_id, minutes);
            // Gaps cycle through 7 to 10 minutes; after station 1 the clock moves from 6 to 14.
            minutes += 7 + station % 4;
            if (station % stations_per_loop == 0 || station == stations_per_file) {
                // Closing base reading; its meter height rises 5 mm per loop, so after station 12
                // it is 0.245 m and after station 96 it is 0.28 m.
                add_reading(9999, base_id, base_location, base_place_, base.gravity, minutes,
                            0.24 + 0.005 * (station / stations_per_loop));
                minutes += 3;
            }
        }
    }

private:
    void add_field_station(int station, int base_id, double minutes)
    {
        // Stations fill a 12-column pattern: column (station-1) % 12 steps 1250 m east, and each
        // file is shifted 400 m east per file number.
        const double easting = 742000 + 1250.0 * ((station - 1) % stations_per_loop) + 400.0 * file_number_;
        // Row (station-1) / 12 steps 2200 m north and each file is 9 km further north; in file 2,
        // station 14 sits at (744050, 5845200).
        const double northing = 5834000 + 2200.0 * ((station - 1) / stations_per_loop) + 9000.0 * (file_number_ - 1);
        const double elevation = elevation_at(easting, northing);
        const Place place = to_geographic(conversion_, easting, northing);
        const int location = add_location(easting, northing, elevation, place);
        // Builds true gravity as normal gravity, minus free-air times elevation, plus the Bouguer
        // slab term at demo_density, plus the anomaly, so a Bouguer reduction at demo_density
        // returns demo_anomaly.
        const double gravity = demo_normal_gravity(place.latitude) - 0.308596 * elevation +
            0.0419088 * demo_density * elevation + demo_anomaly(easting, northing);
        // Every file numbers its stations from 1, as field crews do: numbers repeat across files
        // and station 1 or 2 shares its number with a base station.
        add_reading(station, base_id, location, place, gravity, minutes, 0.2 + 0.011 * (station % 10));
    }

    int add_location(double easting, double northing, double elevation, const Place& place)
    {
        // The location key is built from longitude and latitude, not from the grid position.
        const auto key = db::make_location_key(place.longitude, place.latitude);
        locations_->add_new();
        const std::pair<const char*, db::Value> fields[] = {{"QuadVal_X", key.quad_val_x},
                                                            {"QuadVal_Y", key.quad_val_y},
                                                            {"QuadVal_XY", key.quad_val_xy()},
                                                            {"Easting", easting},
                                                            {"Northing", northing},
                                                            {"Longitude", place.longitude},
                                                            {"Latitude", place.latitude},
                                                            {"Elevation", elevation},
                                                            {"CoordinateSystem", 1},
                                                            {"Country", 1},
                                                            {"Map", 1},
                                                            {"LicenceID", 1},
                                                            {"BouguerDensity", demo_density},
                                                            {"NearZone", 0.0},
                                                            {"FarZone", 0.0},
                                                            {"VariableDensity", demo_density},
                                                            // Not reduced yet: no anomaly.
                                                            {"Bouguer", core::no_value},
                                                            {"CompleteBouguer", core::no_value}};
        for (const auto& [field, value] : fields)
            locations_->set_value(field, value);
        locations_->update();
        // Moves to the row just saved so the ID assigned on update can be read back and returned.
        locations_->move_to_bookmark(locations_->last_modified());
        return locations_->value("LocationID").as_int();
    }

    // A reading with the meter `meter_height` metres above the mark, where gravity is lower by
    // the free-air gradient times the height.
    void add_reading(int station, int base_id, int location, const Place& place, double gravity, double minutes,
                     double meter_height)
    {
        // Minutes become a fraction of a day (1440 minutes per day) added to the day number, then
        // normalised to whole milliseconds.
        const double time = core::normalise_to_milliseconds(start_ + minutes / 1440.0);
        const double reading = meter_reading(place, gravity, meter_height, base_gravity_, time, start_);
        readings_->add_new();
        // Reading and Grav both hold the raw meter value; tide, free-air and Bouguer fields stay
        // empty until a reduction fills them.
        const std::pair<const char*, db::Value> fields[] = {{"LocationID", location},
                                                            {"FileNameID", file_number_},
                                                            {"StationNumber", station},
                                                            {"LineNumber", 1},
                                                            {"GridNumber", file_number_},
                                                            {"ReadingTime", db::Value::date(time)},
                                                            {"MeterID", 1},
                                                            {"Operator", 1},
                                                            {"Source", 1},
                                                            {"BaseStation", base_id},
                                                            {"Reading", reading},
                                                            {"Grav", reading},
                                                            {"ETC", 0.0},
                                                            {"SD", 0.012},
                                                            {"BouguerDensity", demo_density},
                                                            {"LevellingFactor", 0.0},
                                                            {"IsLevelled", true},
                                                            {"MeterHeight", meter_height},
                                                            {"Use", true},
                                                            {"TiltCorrected", true},
                                                            // Not reduced yet: no anomaly.
                                                            {"AbsG", core::no_value},
                                                            {"TideC", core::no_value},
                                                            {"FreeAir", core::no_value},
                                                            {"Bouguer", core::no_value},
                                                            {"LevelledBouguer", core::no_value},
                                                            {"Provenance", "computed"}};
        for (const auto& [field, value] : fields)
            readings_->set_value(field, value);
        readings_->update();
    }

    db::Database& database_;
    geodesy::Conversion& conversion_;
    int file_number_;
    // Owned recordsets over the location and reading tables, opened when the writer is
    // constructed.
    std::unique_ptr<db::Recordset> locations_;
    std::unique_ptr<db::Recordset> readings_;
    // Per-file state, set by write() before any reading is added.
    Place base_place_ {};
    double base_gravity_ = 0;
    double start_ = 0;
};

// The field logger's copies of the survey's lookup rows, under IDs of its own.
void add_field_lookups(db::Database& database, geodesy::Conversion& conversion)
{
    for (const char* sql : {
             "INSERT INTO [LookUp:CoordParam] (ID, ProjectionName, ProjectionType, P2, P5, P6, P7) VALUES (2, 'UTM "
             "zone 54S', 'Transverse Mercator', 141, 0.9996, 500000, 10000000)",
             "INSERT INTO [LookUp:CoordSys] (ID, CoordSystemName, DatumName, LocalDatumTransform, ProjectionName) "
             "VALUES (5, 'GDA94 / MGA zone 54', 'GDA94', '<unknown>', 'UTM zone 54S')",
             "INSERT INTO [Lookup:Country] (ID, Country) VALUES (1, 'Australia')",
             "INSERT INTO [LookUp:Maps] (ID, MapName, MapNo, MapInfoID) VALUES (4, 'Ballarat', 'SJ54-08', 1)",
             "INSERT INTO [LookUp:Licences] (ID, LName, Details, MapInfoID) VALUES (1, 'EL 5432', 'P-1701', 1)",
             "INSERT INTO [LookUp:Operators] (ID, Operator) VALUES (3, 'J. Nguyen')",
             "INSERT INTO [LookUp:Sources] (ID, Source) VALUES (2, 'Demo field survey')",
             "INSERT INTO [M:Valid] (MeterID, SerialNo, Date, DriftCorrDate, Updated, GCal1, TempCo, DriftConst, "
             "GMTDiff) VALUES (1, 417, CDATE('2024-01-05'), CDATE('2024-02-01'), CDATE('2024-02-01'), 1.000213, "
             "0.0021, 0.35, 10)",
             "INSERT INTO [Lookup:AccessLevel] (AccessLevel, AllowNewMeter) VALUES (True, False)",
         })
        run(database, sql);
    // Bases take IDs 1 and 2 in array order; add_field_file records every base reading against ID
    // 1, the first base.
    auto rows = database.open_recordset("SELECT * FROM [D:BaseStations]");
    int id = 0;
    for (const auto& base : bases) {
        const Place place = to_geographic(conversion, base.easting, base.northing);
        rows->add_new();
        const std::pair<const char*, db::Value> fields[] = {{"ID", ++id},
                                                            {"BSName", base.name},
                                                            {"CoordinateSystem", 5},
                                                            {"Easting", base.easting},
                                                            {"Northing", base.northing},
                                                            {"Longitude", place.longitude},
                                                            {"Latitude", place.latitude},
                                                            {"Elevation", base.elevation},
                                                            {"AbsoluteGravity", base.gravity}};
        for (const auto& [field, value] : fields)
            rows->set_value(field, value);
        rows->update();
    }
}

// One field file of the logger: base-field-base loops from the first base station (the logger
// numbers base readings -1), each reading with its grid position and meter height.
void add_field_file(db::Database& database, geodesy::Conversion& conversion, const std::string& name, int grid)
{
    // The field database's table is Readings, which holds positions, lookups and readings in one
    // row.
    auto readings = database.open_recordset("SELECT * FROM Readings");
    const BaseStation& base = bases[0];
    const Place base_place = to_geographic(conversion, base.easting, base.northing);
    // Grid number sets the day, so grid 4 and grid 5 start at 07:30 on consecutive days.
    const double start = core::make_day_number({2024, 3, 11 + grid}, {7, 30, 0, 0});
    double minutes = 0;
    const auto add = [&](int station, double easting, double northing, double elevation, const Place& place,
                         double gravity, double meter_height) {
        // Same day-fraction timing as the survey files, rounded to whole milliseconds before being
        // split into a date and a time of day.
        const double time = core::normalise_to_milliseconds(start + minutes / 1440.0);
        const double reading = meter_reading(place, gravity, meter_height, base.gravity, time, start);
        readings->add_new();
        const std::pair<const char*, db::Value> fields[] = {
            {"FileName", name},
            {"Station", station},
            {"LineNumber", 1},
            {"GridNumber", grid},
            {"Date", db::Value::date(core::date_part(time))},
            {"Time", db::Value::date(core::time_fraction(time))},
            {"XCoord", easting},
            {"YCoord", northing},
            {"Elev", elevation},
            {"Longitude", place.longitude},
            {"Latitude", place.latitude},
            {"CoordSystem", 5},
            {"BaseStation", 1},
            {"Country", 1},
            {"Map", 4},
            {"Licence", 1},
            {"Source", 2},
            {"Operator", 3},
            {"MeterID", 1},
            {"Grav", reading},
            {"Reading", reading},
            {"SD", 0.012},
            {"ETC", 0.0},
            {"TideC", 0.0},
            {"AbsG", 0.0},
            {"FreeAir", 0.0},
            {"Bouguer", 0.0},
            {"Use", true},
            {"TiltCorrected", true},
            {"IsLevelled", true},
            {"MeterHeight", meter_height},
        };
        for (const auto& [field, value] : fields)
            readings->set_value(field, value);
        readings->update();
    };
    const auto add_base = [&](double meter_height) {
        add(-1, base.easting, base.northing, base.elevation, base_place, base.gravity, meter_height);
    };
    // Four loops of twelve stations per field file.
    constexpr int field_stations = 48;
    for (int station = 1; station <= field_stations; ++station) {
        if (station == 1) {
            // Opening base reading at minute 0, then 6 minutes to the first field station, as in
            // the survey files.
            add_base(0.262);
            minutes += 6;
        }
        // Same 12-column pattern as the survey files, shifted 300 m east per grid number, so grid
        // 4 starts at easting 743800.
        const double easting = 742600 + 1250.0 * ((station - 1) % stations_per_loop) + 300.0 * grid;
        // Rows start at northing 5861000, north of all three survey files, whose rows end by
        // 5867400.
        const double northing = 5861000 + 2200.0 * ((station - 1) / stations_per_loop);
        const double elevation = elevation_at(easting, northing);
        const Place place = to_geographic(conversion, easting, northing);
        const double gravity = demo_normal_gravity(place.latitude) - 0.308596 * elevation +
            0.0419088 * demo_density * elevation + demo_anomaly(easting, northing);
        // Meter height cycles with station % 9 from 0.2 to 0.304 m.
        add(station, easting, northing, elevation, place, gravity, 0.2 + 0.013 * (station % 9));
        minutes += 7 + station % 4;
        if (station % stations_per_loop == 0 || station == field_stations) {
            // Closing base readings here keep a fixed 0.25 m meter height.
            add_base(0.25);
            minutes += 3;
        }
    }
}

} // namespace

void build_demo_field_database(const std::string& path, geodesy::Connection& tables)
{
    // Converts from zone 54 grid positions to GDA94 longitude and latitude, as to_geographic reads
    // the result.
    geodesy::Conversion conversion(geodesy::CoordinateSystem(tables, {"GDA94 / UTM zone 54S"}),
                                   geodesy::CoordinateSystem(tables, {"", "GDA94"}));
    auto database = db::Database::create(path);
    db::schema::create_field_database(*database);
    // All lookups and both field files are written inside one transaction and committed together.
    database->begin_transaction();
    add_field_lookups(*database, conversion);
    // Grid numbers 4 and 5 follow the three survey files in timing and eastward offset.
    add_field_file(*database, conversion, "DEMO04", 4);
    add_field_file(*database, conversion, "DEMO05", 5);
    database->commit_transaction();
    database->close();
}

void build_demo_survey(const std::string& path, geodesy::Connection& tables)
{
    geodesy::Conversion conversion(geodesy::CoordinateSystem(tables, {"GDA94 / UTM zone 54S"}),
                                   geodesy::CoordinateSystem(tables, {"", "GDA94"}));
    auto database = db::Database::create(path);
    db::schema::create_survey_database(*database);
    database->begin_transaction();
    add_lookups(*database);
    // Base stations must exist before FileWriter runs, since readings refer to them by ID 1 and 2.
    add_base_stations(*database, conversion);
    for (int file = 1; file <= 3; ++file)
        FileWriter(*database, conversion, file).write();
    database->commit_transaction();
    database->close();
}
