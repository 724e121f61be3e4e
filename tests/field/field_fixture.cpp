// The sample survey and field databases of the field tests.
#include "field_fixture.h"

#include "db/engine/sql_translator.h"
#include "db/lookup_names.h"
#include "db/schema.h"
#include "import/point_projector.h"

#include <gtest/gtest.h>

namespace field_testing {
namespace {

// Run in order before the readings; each reading below refers to these rows by ID, and the
// CoordParam row is joined to the CoordSys row through the projection name 'UTM zone 55S'.
const char* const sample_field_rows[] = {
    "INSERT INTO [LookUp:CoordParam] (ID, ProjectionName, ProjectionType, P1, P2, P5, P6, P7) VALUES "
    "(4, 'UTM zone 55S', 'Transverse Mercator', 0, 147, 0.9996, 500000, 10000000)",
    "INSERT INTO [LookUp:CoordSys] (ID, CoordSystemName, DatumName, LocalDatumTransform, ProjectionName) VALUES "
    "(7, 'GDA94 / MGA zone 55', 'GDA94', '<unknown>', 'UTM zone 55S')",
    "INSERT INTO [Lookup:Country] (ID, Country) VALUES (4, 'Australia')",
    "INSERT INTO [Lookup:Country] (ID, Country) VALUES (5, 'Fiji')",
    "INSERT INTO [LookUp:Maps] (ID, MapName, MapNo, MapInfoID) VALUES (3, 'Ballarat', 'SJ54-08', 11)",
    "INSERT INTO [LookUp:Licences] (ID, LName, Details, MapInfoID) VALUES (5, 'EL 5432', 'P-17', 3)",
    "INSERT INTO [LookUp:Operators] (ID, Operator) VALUES (2, 'O''Brien')",
    "INSERT INTO [LookUp:Sources] (ID, Source) VALUES (9, 'Field survey')",
    "INSERT INTO [D:BaseStations] (ID, BSName, CoordinateSystem, Easting, Northing, Longitude, Latitude, Elevation, "
    "AbsoluteGravity) VALUES (6, 'Ballarat Base', 7, 753000, 5831000, 143.85, -37.56, 430, 979912.34)",
    "INSERT INTO [M:Valid] (MeterID, SerialNo, Date, DriftCorrDate, GMTDiff, GCal1) VALUES "
    "(3, 417, CDATE('2024-01-05'), CDATE('2024-02-01'), 10, 1.00012)",
    "INSERT INTO [Lookup:AccessLevel] (AccessLevel, AllowNewMeter) VALUES (False, False)",
};

// One sample reading: station -1 marks a base reading with a meter height of 0, while station
// readings have heights above 0; grav is written to both Grav and Reading.
struct SampleReading
{
    const char* file;
    int station;
    int grid;
    const char* time;
    double x, y, elev, grav, height;
};
// Each file opens and closes on the base at the same position, so each file's station readings lie
// between two base readings.
const SampleReading sample_readings[] = {
    {"FIELD01", -1, 1, "08:00", 753000, 5831000, 430, 2841.000, 0.0},
    {"FIELD01", 201, 1, "09:00", 753500, 5831500, 440, 2840.500, 0.25},
    {"FIELD01", 202, 1, "09:30", 754000, 5832000, 445, 2840.200, 0.30},
    {"FIELD01", -1, 1, "11:00", 753000, 5831000, 430, 2841.050, 0.0},
    {"FIELD02", -1, 2, "13:00", 753000, 5831000, 430, 2841.100, 0.0},
    {"FIELD02", 203, 2, "13:30", 753500, 5831500, 450, 2838.400, 0.35},
    {"FIELD02", -1, 2, "14:00", 753000, 5831000, 430, 2841.120, 0.0},
};

// Formats a double through db::Value, so numbers reach the SQL text in the database's own text
// form.
std::string text(double value)
{
    return db::Value(value).as_text();
}

} // namespace

// Creates the file with the field schema, inserts the lookup rows and then one Readings row per
// sample inside a single BulkScope, and flushes and closes it so the file on disk is complete
// before open_brackfell reads it.
void write_sample_field_database(const std::string& path)
{
    auto database = db::Database::create(path);
    db::schema::create_field_database(*database);
    db::BulkScope bulk(*database);
    for (const char* sql : sample_field_rows)
        database->execute(sql);
    for (const auto& reading : sample_readings) {
        database->execute(
            "INSERT INTO Readings (FileName, Station, LineNumber, GridNumber, Date, Time, XCoord, YCoord, Elev, "
            "CoordSystem, BaseStation, Country, Map, Licence, Source, Operator, MeterID, Grav, Reading, SD, Error, "
            "Tiltx, Tilty, Temp, ETC, Dur, Rej, TiltCorrected, TideC, AbsG, FreeAir, Bouguer, Use, IsLevelled, "
            "MeterHeight) VALUES (" +
            db::quote_text(reading.file) + ", " + std::to_string(reading.station) + ", 1, " +
            std::to_string(reading.grid) + ", CDATE('2024-03-15'), CDATE('" + reading.time + "'), " + text(reading.x) +
            ", " + text(reading.y) + ", " + text(reading.elev) + ", 7, 6, 4, 3, 5, 9, 2, 3, " + text(reading.grav) +
            ", " + text(reading.grav) + ", 0.012, 0.001, 1, -1, 24.5, 0, 60, 0, True, 0, 0, 0, 0, True, True, " +
            text(reading.height) + ")");
    }
    database->flush();
    database->close();
}

// Rows become strings of column values, each followed by '|', with null written as <null> so that
// it differs from empty text; tables are keyed by name, so a dropped table shows up as a missing
// key even when the table was empty.
std::map<std::string, std::vector<std::string>> dump_tables(db::Database& database)
{
    std::map<std::string, std::vector<std::string>> tables;
    for (const std::string& name : database.table_names()) {
        auto rows = database.open_recordset("SELECT * FROM " + db::bracket_name(name), db::RecordsetType::snapshot);
        auto& lines = tables[name];
        for (; !rows->eof(); rows->move_next()) {
            std::string line;
            for (int i = 0; i < rows->field_count(); ++i)
                line += (rows->value(i).is_null() ? std::string("<null>") : rows->value(i).as_text()) + "|";
            lines.push_back(line);
        }
    }
    return tables;
}

// Opens the file on its own connection and closes it again after dumping every table.
std::map<std::string, std::vector<std::string>> dump_file(const std::string& path)
{
    auto database = db::Database::open(path);
    auto tables = dump_tables(*database);
    database->close();
    return tables;
}

// Moves the survey fixture's file into the session: the fixture's own handle is closed, the
// session opens the same path, registers it in the workspace and opens every kept recordset,
// setting open_status.
FieldFixture::FieldFixture(bool sample_field_rows) : field_path(folder.file("field.mdb"))
{
    survey_file.database().close();
    session.database = db::Database::open(survey_file.path());
    session.database_name = survey_file.path();
    session.database_open = true;
    session.workspace.add(*session.database);
    session.tables.open_all(*session.database, session.open_status);
    // The sample base station's longitude and latitude, from its grid position (the reduction
    // writes them so too).
    {
        import::PointProjector projector(tables.connection, session.tables[db::KeptTable::coord_sys]);
        const auto place = projector.project(1, 753000, 5831000);
        session.database->execute("UPDATE [D:BaseStations] SET Longitude = " + db::Value(place.longitude).as_text() +
                                  ", Latitude = " + db::Value(place.latitude).as_text() + " WHERE ID = 1");
    }
    // The lookup name lists are loaded from the survey only after the base station row is updated.
    db::load_lookup_names(*session.database, session.tables.by_table_name(), session.names);
    // When false, the field file gets the schema only, with no rows.
    if (sample_field_rows) {
        write_sample_field_database(field_path);
    } else {
        auto database = db::Database::create(field_path);
        db::schema::create_field_database(*database);
        database->close();
    }
    // The sample's two files are the default files of every context.
    files = {"FIELD01", "FIELD02"};
}

// Closes the field link before the kept survey recordsets.
FieldFixture::~FieldFixture()
{
    field::close_brackfell(link, session);
    session.tables.close_all();
}

// A failing ASSERT here returns only from this helper; the calling test keeps running, with only a
// recorded failure showing that the open did not happen.
void FieldFixture::open_field()
{
    ASSERT_EQ(field::open_brackfell(link, session, tables.connection, host, field_path), 0)
        << testing::PrintToString(host.messages);
    ASSERT_EQ(link.progress_code, 0);
}

// Reductions go to a folder beneath the fixture's temporary folder.
field::FieldContext FieldFixture::context()
{
    return field::FieldContext {session, link,  tables.connection,           host, view,
                                clock,   files, folder.path() / "reductions"};
}

// Returns -1e300 when the query yields no row or a null value, so a missing value can never equal
// any expected number.
double FieldFixture::number(db::Database& database, const std::string& sql)
{
    auto rows = database.open_recordset(sql, db::RecordsetType::snapshot);
    return rows->eof() || rows->value(0).is_null() ? -1e300 : rows->value(0).as_double();
}

// from_where is a table name with an optional WHERE clause, appended after SELECT COUNT(*) FROM.
long long FieldFixture::count(db::Database& database, const std::string& from_where)
{
    return static_cast<long long>(number(database, "SELECT COUNT(*) FROM " + from_where));
}

} // namespace field_testing
