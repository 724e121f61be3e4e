// The field database's opening, structure upgrade and closing.
#include "field/open_brackfell.h"

#include "core/text_fields.h"
#include "db/engine/error.h"
#include "db/engine/names.h"
#include "db/engine/recordset.h"
#include "db/engine/structure.h"
#include "db/schema.h"
#include "db/upgrade.h"
#include "derived/geographic_coordinates.h"
#include "geodesy/connection.h"
#include "geodesy/projection_definitions.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace field {
namespace {

namespace schema = db::schema;

// Seven of the eight counted tables are enough: an older file may lack LookUp:CoordParam.
constexpr int required_field_tables = 7;

struct FieldFindings
{
    int counted = 0;
    bool survey_tables = false;
};

FieldFindings count_field_tables(db::Database& database)
{
    const auto& counted = schema::counted_field_tables();
    FieldFindings findings;
    for (const auto& name : database.table_names()) {
        const std::string table(core::trim_blanks(name));
        if (std::any_of(counted.begin(), counted.end(),
                        [&](const std::string& wanted) { return db::same_name(wanted, table); }))
            ++findings.counted;
        findings.survey_tables = findings.survey_tables || db::same_name(table, schema::table::readings) ||
            db::same_name(table, schema::table::location);
    }
    return findings;
}

bool has_field(db::Database& database, const std::string& table, const std::string& name)
{
    const auto columns = database.columns(table);
    return std::any_of(columns.begin(), columns.end(),
                       [&](const db::Database::Column& column) { return db::same_name(column.name, name); });
}

// Adds a field of the current field-database table `table` when the file lacks it.
bool add_missing_field(db::Database& database, const std::string& table, const std::string& name)
{
    if (has_field(database, table, name))
        return false;
    const db::TableDef current = schema::field_database_table(table);
    db::TableDefs(database).append_field(table, *current.field(name));
    return true;
}

// Creates a work table of the current field database; an error is ignored (the upload and
// download do not depend on it).
void create_work_table(db::Database& database, const std::string& name)
{
    try {
        db::TableDefs tables(database);
        if (!tables.contains(name))
            tables.append(schema::field_database_table(name));
    } catch (const db::Error&) {
        // Ignored: the field logger's own work table.
    }
}

bool same_file(const std::string& a, const std::string& b)
{
    std::error_code error;
    const bool same = std::filesystem::equivalent(a, b, error);
    return !error && same;
}

bool lacks_coordinates(db::Database& database)
{
    auto rows = database.open_recordset("SELECT Station FROM Readings WHERE Longitude IS Null OR Latitude IS Null OR "
                                        "Longitude < -1e30 OR Latitude < -1e30",
                                        db::RecordsetType::snapshot);
    return !rows->eof();
}

// The readings' longitude and latitude from XCoord, YCoord and CoordSystem, through the
// field database's own coordinate systems.
void calculate_coordinates(db::Database& database, geodesy::Connection& connection, core::Host& host)
{
    auto systems = database.open_recordset("SELECT * FROM [LookUp:CoordSys]");
    auto projections = database.open_recordset("SELECT * FROM [LookUp:CoordParam]");
    geodesy::sync_reference_projections(connection, host, *systems, *projections);
    geodesy::save_transform_table(connection, host);
    derived::CoordinateFields fields;
    fields.bracketed_table = "[Readings]";
    fields.coordinate_system = "CoordSystem";
    fields.easting = "XCoord";
    fields.northing = "YCoord";
    derived::project_table_coordinates(database, connection, host, *systems, fields);
}

// The steps of upgrade_brackfell; false after a failed step has shown its error.
bool upgrade_steps(db::Database& database, geodesy::Connection& connection, core::Host& host,
                   const std::string& program_version)
{
    const std::string readings = schema::field_table::readings;
    if (!database.has_table(schema::table::version)) {
        host.set_status("Adding the Version table");
        host.pump();
        db::create_version_table(database, program_version);
    }
    if (add_missing_field(database, readings, schema::field::is_levelled))
        database.execute("UPDATE Readings SET IsLevelled = YES;");
    if (add_missing_field(database, readings, schema::field::meter_height)) {
        database.execute("UPDATE Readings SET MeterHeight = 0;");
        create_work_table(database, schema::field_table::meter_height);
    }
    if (!database.has_table(schema::table::stations)) {
        host.set_status("Adding the Station lookup table");
        host.pump();
        create_work_table(database, schema::table::stations);
    }
    if (!database.has_table(schema::table::coord_param) &&
        db::upgrade_projection_tables(database, host, "[Readings]", "CoordSystem") != 0)
        return false;
    host.set_status("Calculating the geographic coordinates");
    host.pump();
    bool added = add_missing_field(database, readings, schema::field::longitude);
    added = add_missing_field(database, readings, schema::field::latitude) || added;
    if (connection.connected() && (added || lacks_coordinates(database)))
        calculate_coordinates(database, connection, host);
    return true;
}

void roll_back(db::Database& database) noexcept
{
    if (!database.in_transaction())
        return;
    try {
        database.rollback();
    } catch (...) {
        // The engine has already rolled the transaction back.
    }
}

} // namespace

// One transaction (the engine's tables, columns and rows alike): a step that fails leaves the
// file as it was. Otherwise a half-made LookUp:CoordParam would pass for a finished conversion
// at the next open.
int upgrade_brackfell(db::Database& database, geodesy::Connection& connection, core::Host& host,
                      const std::string& program_version)
{
    try {
        database.begin_transaction();
        if (upgrade_steps(database, connection, host, program_version)) {
            database.commit_transaction();
            host.set_status("Finished Upgrading Brackfell");
            return 0;
        }
    } catch (const db::Error& error) {
        if (!error.description().empty())
            host.message(error.description());
    } catch (const std::exception& error) {
        host.message(error.what());
    }
    roll_back(database);
    host.set_status("Failed to upgrade Brackfell");
    return -1;
}

int open_brackfell(FieldLink& link, db::Session& session, geodesy::Connection& connection, core::Host& host,
                   const std::string& path)
{
    close_brackfell(link, session);
    int result = 0;
    try {
        host.set_status("Opening the Brackfell database");
        host.pump();
        link.progress_code = 1;
        if (session.database && same_file(path, session.database->path())) {
            host.message("The selected file is the currently open Quoravel database, please select another file");
            result = -1;
        } else {
            link.database = db::Database::open(path);
            session.field_database_open = true;
            session.workspace.add(*link.database);
            // The count comes before the upgrade: a file of another form is left as it is.
            const FieldFindings findings = count_field_tables(*link.database);
            bool form = findings.counted >= required_field_tables && !findings.survey_tables;
            if (form) {
                host.set_status("Checking the structure of the Brackfell database");
                host.pump();
                form = upgrade_brackfell(*link.database, connection, host, session.program_version) == 0;
            }
            if (!form) {
                host.message("This database does not have the required form");
                close_brackfell(link, session);
                result = -1;
            } else {
                host.set_status("Opening the Brackfell Tables");
                host.pump();
                link.tables.open_all(*link.database, link.progress_code);
            }
        }
    } catch (const db::Error& error) {
        host.message("An error occurred while opening the Brackfell database : " + error.description());
        close_brackfell(link, session);
        result = -1;
    }
    if (result != 0 && link.progress_code == 0)
        link.progress_code = 1;
    host.set_status("Ready");
    return result;
}

void close_brackfell_tables(FieldLink& link) noexcept
{
    link.tables.close_all();
}

void close_brackfell(FieldLink& link, db::Session& session) noexcept
{
    close_brackfell_tables(link);
    if (link.database) {
        session.workspace.remove(*link.database);
        try {
            link.database->close();
        } catch (...) {
            // Closing ignores every error.
        }
        link.database.reset();
        // Only now: the lock's descriptor must outlive every connection to the file. (Without an
        // open database the lock may be held by an open that is about to call open_brackfell.)
        session.field_database_lock.release();
    }
    session.field_database_open = false;
}

void connect_field_database(FieldLink& link, db::Session& session, geodesy::Connection& connection)
{
    session.open_field_database = [&link, &session, &connection](core::Host& host, const std::string& path) {
        const int result = open_brackfell(link, session, connection, host, path);
        return result == 0 && link.progress_code == 0 ? 0 : -1;
    };
    session.close_field_database = [&link, &session] { close_brackfell(link, session); };
}

} // namespace field
