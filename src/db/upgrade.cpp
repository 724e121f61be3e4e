// Additive structure upgrade of an opened survey database.
#include "db/upgrade.h"

#include "db/engine/backup.h"
#include "db/engine/error.h"
#include "db/engine/names.h"
#include "db/engine/recordset.h"
#include "db/engine/sql_translator.h"
#include "db/engine/structure.h"
#include "db/schema.h"

#include <algorithm>
#include <charconv>
#include <system_error>
#include <vector>

namespace db {
namespace {

// The version an older file without a Version table (or with an empty one) is taken to have.
constexpr const char* unversioned = "1.07";

bool has_field(Database& database, const std::string& table, const std::string& field)
{
    const auto columns = database.columns(table);
    return std::any_of(columns.begin(), columns.end(),
                       [&](const Database::Column& column) { return same_name(column.name, field); });
}

// A version as a number ("2.07" < "2.7"); text that is no number is older than every version.
double version_number(const std::string& version)
{
    double number = 0;
    const auto [end, error] = std::from_chars(version.data(), version.data() + version.size(), number);
    return error == std::errc() && end == version.data() + version.size() ? number : -1.0;
}

bool older_version(const std::string& stored, const std::string& current)
{
    return version_number(stored) < version_number(current);
}

std::string stored_version(Database& database, const StructureFindings& findings)
{
    if (!findings.has_version)
        return unversioned;
    auto version = database.open_recordset("SELECT * FROM Version", RecordsetType::snapshot);
    return version->eof() ? unversioned : version->value(schema::field::quoravel_version).as_text();
}

void add_reading_fields(Database& database)
{
    TableDefs tables(database);
    const TableDef current = schema::survey_table(schema::table::readings);
    const bool add_levelled = !has_field(database, schema::table::readings, schema::field::is_levelled);
    const bool add_height = !has_field(database, schema::table::readings, schema::field::meter_height);
    if (!has_field(database, schema::table::readings, schema::field::provenance))
        tables.append_field(schema::table::readings, *current.field(schema::field::provenance));
    if (add_levelled)
        tables.append_field(schema::table::readings, *current.field(schema::field::is_levelled));
    if (add_height)
        tables.append_field(schema::table::readings, *current.field(schema::field::meter_height));
    if (add_levelled)
        execute_one(database, "UPDATE [D:Readings] SET IsLevelled = YES;");
    if (add_height)
        execute_one(database, "UPDATE [D:Readings] SET MeterHeight = 0;");
}

// The tables and fields every file of this version has, added where missing, and the indexes
// and filled Yes/No fields that files of this version made before them lack.
void add_missing_structure(Database& database, core::Host& host, const StructureFindings& findings)
{
    const struct
    {
        bool present;
        const char* status;
        TableDef (*definition)();
    } tables[] = {
        {findings.has_version, "Adding the Version Table", schema::version_table},
        {findings.has_query_definitions, "Adding the Query definitions Table", schema::query_definitions_table},
        {findings.has_polygons, "Adding the polygon definitions Table", schema::polygons_table},
    };
    for (const auto& table : tables)
        if (!table.present) {
            host.set_status(table.status);
            TableDefs(database).append(table.definition());
        }
    add_reading_fields(database);
    schema::add_search_indexes(database);
    TableDefs(database).drop_duplicate_key_indexes();
    schema::fill_empty_yes_no_fields(database);
}

void remove_redundant_relations(Database& database, core::Host& host, bool keep_location_relations)
{
    host.set_status("Removing redundant relationships from the database");
    host.pump();
    Relations relations(database);
    for (int i = relations.count() - 1; i >= 0; --i) {
        const std::string name = relations.item(i).name;
        const bool location_relation = name.find("D:Location") != std::string::npos;
        if (name == "LookUp:LicencesD:Licences" || (!keep_location_relations && location_relation))
            relations.remove(name);
    }
}

void rebuild_location_indexes(Database& database)
{
    TableDefs tables(database);
    const auto indexes = tables.item(schema::table::location).indexes;
    for (auto index = indexes.rbegin(); index != indexes.rend(); ++index)
        tables.remove_index(schema::table::location, index->name);
    tables.append_index(schema::table::location, {"LocationIndex", {"LocationID"}, true, true});
    tables.append_index(schema::table::location, {"QuadValIndex", {"QuadVal_XY"}, false, false});
}

void add_required_relations(Database& database, core::Host& host)
{
    host.set_status("Adding required relationships to the database");
    host.pump();
    const struct
    {
        const char* primary;
        const char* foreign;
        const char* primary_field;
        const char* foreign_field;
    } relations[] = {
        {"D:Location", "D:Readings", "LocationID", "LocationID"},
        {"LookUp:CoordParam", "LookUp:CoordSys", "ProjectionName", "ProjectionName"},
        {"LookUp:CoordSys", "D:Location", "ID", "CoordinateSystem"},
        {"LookUp:Countries", "D:Location", "ID", "Country"},
        {"LookUp:Licences", "D:Location", "ID", "LicenceID"},
        {"LookUp:Maps", "D:Location", "ID", "Map"},
        {"LookUp:CoordSys", "D:BaseStations", "ID", "CoordinateSystem"},
    };
    for (const auto& r : relations)
        ensure_relation(database, r.primary, r.foreign, r.primary_field, r.foreign_field, relation_update_cascade);
}

struct UpgradeRun
{
    Database& database;
    core::Host& host;
    const GeographicRecalculation& recalc_geographic;
};

// Version 2.07: the current relations and location indexes, the obsolete tables dropped, the
// older coordinate systems converted into projection definitions, and the geographic
// coordinates recalculated from them. Each part skips what the file already has.
void bring_to_2_07(UpgradeRun& run)
{
    Database& database = run.database;
    const bool location_relation = Relations(database).contains("D:LocationD:Readings");
    remove_redundant_relations(database, run.host, location_relation);
    if (!location_relation)
        rebuild_location_indexes(database);
    run.host.set_status("Removing redundant tables from the database");
    run.host.pump();
    for (const char* obsolete : {"D:Licences", "LookUp:Files", "LookUp:ValidFields", "M:Archive"})
        drop_table(database, obsolete);
    if (!database.has_table(schema::table::coord_param) &&
        upgrade_projection_tables(database, run.host, "[D:Location]", "CoordinateSystem") != 0)
        throw Error("The coordinate systems could not be converted into projection definitions.");
    add_required_relations(database, run.host);
    run.host.set_status("Recalculating the geographic coordinates");
    run.host.pump();
    if (run.recalc_geographic && run.recalc_geographic() != 0)
        throw Error("The geographic coordinates could not be recalculated.");
}

// Version 2.08: each reading says where its free air and Bouguer came from, and has a density.
// The readings of text imports (whose stored file names keep their extension) took those
// values from their files; the others were computed. A reading without a density gets the
// one every writer now gives.
void bring_to_2_08(UpgradeRun& run)
{
    run.host.set_status("Recording where the readings' values came from");
    run.host.pump();
    execute_one(run.database,
                "UPDATE [D:Readings] SET Provenance = CASE WHEN FileNameID IN (SELECT ID FROM [D:SourceFiles] "
                "WHERE instr(FileName, '.') > 0) THEN 'file' ELSE 'computed' END WHERE Provenance IS NULL");
    execute_one(run.database,
                "UPDATE [D:Readings] SET BouguerDensity = 2.6 WHERE BouguerDensity IS NULL OR BouguerDensity = -99999");
}

// The versions of the structure, oldest first. A file older than a step's version gets the
// step; the last step's version is the program's (schema::program_version). A later change of
// structure adds its step here.
const struct
{
    const char* version;
    void (*run)(UpgradeRun&);
} version_steps[] = {
    {"2.07", bring_to_2_07},
    {"2.08", bring_to_2_08},
};

// Writes the version last: a file says it is of a version only once it has all of it.
void write_version(Database& database, const std::string& version)
{
    execute_one(database, "DELETE FROM Version");
    execute_one(database, "INSERT INTO Version (QuoravelVersion) VALUES (" + quote_text(version) + ")");
}

} // namespace

std::string read_database_version(Database& database)
{
    auto version = database.open_recordset("SELECT * FROM Version", RecordsetType::snapshot);
    if (version->eof())
        throw Error("The Version table holds no row: the database's version cannot be read.");
    return version->value(schema::field::quoravel_version).as_text();
}

void create_version_table(Database& database, const std::string& program_version)
{
    try {
        TableDefs(database).append(schema::version_table());
        auto version = database.open_recordset("SELECT * FROM Version", RecordsetType::dynaset);
        version->add_new();
        version->set_value(schema::field::quoravel_version, program_version);
        version->update();
    } catch (const Error&) {
        // A Version table that cannot be written only makes the upgrade run again next time.
    }
}

void drop_table(Database& database, const std::string& name)
{
    if (database.has_table(name))
        TableDefs(database).remove(name);
}

void ensure_relation(Database& database, const std::string& primary_table, const std::string& foreign_table,
                     const std::string& primary_field, const std::string& foreign_field, int attributes)
{
    Relations relations(database);
    const std::string name = primary_table + foreign_table;
    if (relations.contains(name))
        return;
    relations.append({name, primary_table, primary_field, foreign_table, foreign_field, attributes});
}

UpgradeNeed upgrade_need(Database& database, const StructureFindings& findings, const std::string& program_version)
{
    const bool structure_complete = findings.has_version && findings.has_query_definitions && findings.has_polygons &&
        findings.has_coord_param && has_field(database, schema::table::readings, schema::field::is_levelled) &&
        has_field(database, schema::table::readings, schema::field::meter_height) &&
        has_field(database, schema::table::readings, schema::field::provenance);
    if (!structure_complete)
        return UpgradeNeed::structure;
    return older_version(stored_version(database, findings), program_version) ? UpgradeNeed::version_steps
                                                                              : UpgradeNeed::none;
}

int upgrade_database(Database& database, core::Host& host, const StructureFindings& findings,
                     const std::string& program_version, const GeographicRecalculation& recalc_geographic)
{
    host.busy(true);
    try {
        const std::string stored = stored_version(database, findings);
        database.begin_transaction();
        add_missing_structure(database, host, findings);
        if (older_version(stored, program_version)) {
            UpgradeRun run {database, host, recalc_geographic};
            for (const auto& step : version_steps)
                if (older_version(stored, step.version))
                    step.run(run);
            write_version(database, program_version);
            host.set_status("Finished upgrading the database");
        }
        database.commit_transaction();
    } catch (const Error& error) {
        if (database.in_transaction()) {
            try {
                database.rollback();
            } catch (const Error&) {
                // The engine has already rolled the transaction back.
            }
        }
        host.message("The database could not be upgraded to version " + program_version +
                     "; it is unchanged, and the next time it is opened for writing the upgrade runs again. " +
                     error.description());
        host.busy(false);
        host.set_status("Failed to upgrade the database");
        return -1;
    }
    host.busy(false);
    return 0;
}

} // namespace db

namespace db {
namespace {

// One coordinate system of the older form.
struct OlderSystem
{
    int id = 0;
    std::string name;
    bool own_origin = false; // cz1 "C": given by its own origin, otherwise a UTM zone
    double cz2 = 0; // latitude of origin, or the UTM zone number
    double pl1 = 0; // central meridian of a system with its own origin
    double scale = 0;
    double false_easting = 0;
    double false_northing = 0;
};

std::vector<OlderSystem> read_older_systems(Database& database)
{
    std::vector<OlderSystem> systems;
    auto old = database.open_recordset("Select * FROM [LookUp:CoordSys]", RecordsetType::snapshot);
    for (; !old->eof(); old->move_next()) {
        OlderSystem system;
        system.id = old->value("ID").as_int();
        system.name = old->value("CName").as_text();
        system.own_origin = old->value("cz1").as_text() == "C";
        system.cz2 = old->value("cz2").as_double();
        system.pl1 = old->value("pl1").as_double();
        system.scale = old->value("cs").as_double();
        system.false_easting = old->value("fe").as_double();
        system.false_northing = old->value("fn").as_double();
        systems.push_back(system);
    }
    return systems;
}

void add_projection(Recordset& projections, const OlderSystem& system, const std::string& projection_name)
{
    projections.find_first("ProjectionName = " + quote_text(projection_name));
    if (!projections.no_match())
        return;
    const double parameters[8] = {system.own_origin ? system.cz2 : 0.0,
                                  system.own_origin ? system.pl1 : system.cz2 * 6 - 183,
                                  0.0,
                                  0.0,
                                  system.scale,
                                  system.false_easting,
                                  system.false_northing,
                                  0.0};
    projections.add_new();
    projections.set_value("ProjectionName", projection_name);
    projections.set_value("ProjectionType", "Transverse Mercator");
    for (int i = 0; i < 8; ++i)
        projections.set_value("P" + std::to_string(i + 1), parameters[i]);
    projections.update();
}

// Adds the current-form row (or finds the one a system of the same name already made) and
// returns its new ID.
int add_coordinate_system(Recordset& systems, const OlderSystem& system, const std::string& projection_name)
{
    const std::string criterion = "CoordSystemName = " + quote_text(system.name);
    systems.find_first(criterion);
    if (systems.no_match()) {
        systems.add_new();
        systems.set_value("CoordSystemName", system.name);
        systems.set_value("DatumName", "*Hayford");
        systems.set_value("LocalDatumTransform", "<unknown>");
        systems.set_value("ProjectionName", projection_name);
        systems.update();
        systems.find_first(criterion);
    }
    return systems.value("ID").as_int();
}

void remap_field(Database& database, const std::string& bracketed_table, const std::string& field)
{
    const std::string column = bracket_name(field);
    execute_one(database,
                "UPDATE " + bracketed_table + " SET " + column +
                    " = (SELECT m.NewID FROM temp.CoordSysMap AS m "
                    "WHERE m.OldID = " +
                    bracketed_table + "." + column + ") WHERE " + column + " IS NOT NULL AND " + column +
                    " IN (SELECT OldID FROM temp.CoordSysMap WHERE OldID <> NewID)");
}

} // namespace

int upgrade_projection_tables(Database& database, core::Host& host, const std::string& bracketed_table,
                              const std::string& field)
{
    host.set_status("Upgrading the projection definition tables");
    host.pump();
    try {
        TableDefs tables(database);
        tables.append(schema::coord_param_table());
        drop_table(database, schema::table::coord_sys_new);
        tables.append(schema::coord_sys_table(schema::table::coord_sys_new));
        const auto older = read_older_systems(database);
        execute_one_native(database,
                           "CREATE TEMP TABLE IF NOT EXISTS CoordSysMap (OldID INTEGER PRIMARY KEY, NewID INTEGER)");
        execute_one_native(database, "DELETE FROM temp.CoordSysMap");
        {
            auto projections = database.open_recordset("Select * FROM [LookUp:CoordParam]");
            auto systems = database.open_recordset("Select * FROM [LookUp:CoordSysNew]");
            for (const auto& system : older) {
                const std::string projection = system.name.starts_with("*") ? system.name : "*" + system.name;
                add_projection(*projections, system, projection);
                const int new_id = add_coordinate_system(*systems, system, projection);
                execute_one_native(database,
                                   "INSERT OR REPLACE INTO temp.CoordSysMap VALUES (" + std::to_string(system.id) +
                                       ", " + std::to_string(new_id) + ")");
            }
        }
        // Relations on the older table would keep it from being deleted; the current ones
        // are added again by the upgrade.
        Relations relations(database);
        for (int i = relations.count() - 1; i >= 0; --i)
            if (relations.item(i).name.find(schema::table::coord_sys) != std::string::npos)
                relations.remove(relations.item(i).name);
        tables.remove(schema::table::coord_sys);
        tables.rename(schema::table::coord_sys_new, schema::table::coord_sys);
        if (!older.empty()) {
            remap_field(database, "[D:BaseStations]", "CoordinateSystem");
            remap_field(database, bracketed_table, field);
        }
        execute_one_native(database, "DROP TABLE IF EXISTS temp.CoordSysMap");
    } catch (const Error& error) {
        if (!error.description().empty())
            host.message(error.description());
        return -1;
    }
    return 0;
}

} // namespace db
