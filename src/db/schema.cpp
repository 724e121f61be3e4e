// Table definitions of the survey and field-logger databases, written as data: one
// line per field, so the layout can be read against the documentation at a glance.
#include "db/schema.h"

#include "db/engine/error.h"
#include "db/engine/names.h"
#include "db/engine/query.h"
#include "db/engine/recordset.h"
#include "db/engine/sql_translator.h"

#include <algorithm>
#include <map>

namespace db::schema {
namespace {

// One field: name, type, text size, required, empty text allowed, default, auto-increment.
struct FieldSpec
{
    const char* name;
    FieldType type;
    int size = 0;
    bool required = false;
    bool allow_zero_length = true;
    const char* default_value = "";
    bool auto_increment = false;
};

constexpr FieldType yes_no = FieldType::yes_no;
constexpr FieldType integer = FieldType::integer;
constexpr FieldType single = FieldType::single;
constexpr FieldType real = FieldType::real;
constexpr FieldType date = FieldType::date;
constexpr FieldType text = FieldType::text;
constexpr FieldType memo = FieldType::memo;

FieldSpec key(const char* name)
{
    return {name, integer, 0, false, true, "", true};
}
FieldSpec name64(const char* name)
{
    return {name, text, 64, true, false};
}
FieldSpec with_default(const char* name, FieldType type, const char* value, bool required = false)
{
    return {name, type, 0, required, true, value};
}

TableDef make_table(const std::string& name, std::initializer_list<FieldSpec> fields,
                    std::initializer_list<IndexDef> indexes = {})
{
    TableDef table;
    table.name = name;
    for (const auto& row : fields) {
        FieldDef& field = table.create_field(row.name, row.type, row.size);
        field.required = row.required;
        field.allow_zero_length = row.allow_zero_length;
        field.default_value = row.default_value;
        field.auto_increment = row.auto_increment;
    }
    table.indexes = indexes;
    return table;
}

IndexDef primary(const char* name, const char* field)
{
    return {name, {field}, true, true};
}

TableDef location_table()
{
    return make_table(table::location, {key("LocationID"),         {"QuadVal_X", text, 6},
                                        {"QuadVal_Y", text, 6},    {"QuadVal_XY", text, 12},
                                        {"Easting", real},         {"Northing", real},
                                        {"Longitude", real},       {"Latitude", real},
                                        {"Elevation", real},       {"CoordinateSystem", integer},
                                        {"Country", integer},      {"Map", integer},
                                        {"LicenceID", integer},    {"Bouguer", real},
                                        {"BouguerDensity", real},  {"NearZone", real},
                                        {"FarZone", real},         {"CompleteBouguer", real},
                                        {"VariableDensity", real}, {"VariableDensityBouguer", real}},
                      {primary("LocationIndex", "LocationID"), {"QuadValIndex", {"QuadVal_XY"}, false, false}});
}

TableDef readings_table()
{
    return make_table(table::readings,
                      {key("ReadingID"),
                       {"LocationID", integer},
                       {"FileNameID", integer},
                       {"StationNumber", integer},
                       {"LineNumber", integer},
                       {"GridNumber", integer},
                       {"ReadingTime", date},
                       {"MeterID", integer},
                       {"Operator", integer},
                       {"Source", integer},
                       {"BaseStation", integer},
                       {"Reading", real},
                       {"Grav", real},
                       {"ETC", real},
                       {"SD", real},
                       {"Error", real},
                       {"Temp", real},
                       {"Tiltx", real},
                       {"Tilty", real},
                       {"Dur", real},
                       {"Rej", real},
                       {"TiltCorrected", yes_no},
                       {"TideC", real},
                       {"AbsG", real},
                       {"FreeAir", real},
                       {"Bouguer", real},
                       {"BouguerDensity", real},
                       {"LevellingFactor", real},
                       {"LevelledBouguer", real},
                       with_default("IsLevelled", yes_no, "Yes", true),
                       with_default("MeterHeight", real, "0", true),
                       {"Use", yes_no},
                       with_default("RepeatOf", integer, "-9999"),
                       with_default("DuplicateOf", integer, "-9999"),
                       {"Provenance", text, 16}},
                      {primary("PrimaryKey", "ReadingID"),
                       {"FileNameID", {"FileNameID"}, false, false},
                       {"StationTime", {"StationNumber", "ReadingTime"}, false, false},
                       {"BaseStation", {"BaseStation"}, false, false},
                       {"LocationID", {"LocationID"}, false, false}});
}

TableDef base_stations_table(const std::string& name = table::base_stations)
{
    return make_table(name,
                      {key("ID"),
                       {"BSName", text, 64},
                       {"CoordinateSystem", integer},
                       {"Easting", real},
                       {"Northing", real},
                       {"Longitude", real},
                       {"Latitude", real},
                       {"Elevation", real},
                       {"AbsoluteGravity", real}},
                      {primary("PrimaryKey", "ID"), {"BSName", {"BSName"}, true, false}});
}

TableDef meters_table(const char* key_name)
{
    return make_table(table::meters,
                      {key(key_name),
                       {"SerialNo", integer},
                       {"Date", date},
                       {"DriftCorrDate", date},
                       {"Updated", date},
                       {"Gref", real},
                       {"GCal1", real},
                       {"GCal2", real},
                       {"TempCo", real},
                       {"DriftConst", real},
                       {"TiltXS", real},
                       {"TiltYS", real},
                       {"CalX", real},
                       {"Longitude", real},
                       {"Latitude", real},
                       {"DriftCorrTime", date},
                       {"GMTDiff", real}},
                      {primary("PrimaryKey", key_name), {"SerialNo", {"SerialNo", "DriftCorrDate"}, false, false}});
}

TableDef stations_table()
{
    return make_table(table::stations,
                      {{"Station", integer, 0, true},
                       with_default("Easting", real, "-1e32"),
                       with_default("Northing", real, "-1e32"),
                       with_default("Elevation", real, "0"),
                       with_default("Longitude", real, "-1e32"),
                       with_default("Latitude", real, "-1e32"),
                       with_default("Gravity", real, "-1e32"),
                       with_default("MeterHeight", real, "0")},
                      {primary("StationID", "Station")});
}

TableDef lookup_table(const std::string& name, std::initializer_list<FieldSpec> fields)
{
    // Rows are found by their name one line of input at a time.
    const std::string name_field = fields.begin()->name;
    TableDef table = make_table(name, fields, {primary("PrimaryKey", "ID"), {"Name", {name_field}, false, false}});
    table.fields.insert(table.fields.begin(), FieldDef {"ID", integer, 0, false, true, "", true});
    return table;
}

TableDef countries_table(const std::string& name)
{
    return lookup_table(name, {{"Country", text, 64}});
}
TableDef maps_table()
{
    return lookup_table(table::maps, {{"MapName", text, 64}, {"MapNo", text, 32}, {"MapInfoID", integer}});
}
TableDef licences_table()
{
    return lookup_table(table::licences, {{"LName", text, 64}, {"Details", text, 128}, {"MapInfoID", integer}});
}
TableDef operators_table()
{
    return lookup_table(table::operators, {{"Operator", text, 64}});
}
TableDef sources_table()
{
    return lookup_table(table::sources, {{"Source", text, 64}});
}

TableDef field_readings_table()
{
    return make_table(field_table::readings,
                      {{"FileName", text, 255},
                       {"Station", integer},
                       {"LineNumber", integer},
                       {"GridNumber", integer},
                       {"Date", date},
                       {"Time", date},
                       {"XCoord", real},
                       {"YCoord", real},
                       {"Elev", real},
                       with_default("Longitude", real, "-1e32", true),
                       with_default("Latitude", real, "-1e32", true),
                       {"CoordSystem", integer},
                       {"BaseStation", integer},
                       {"Country", integer},
                       {"Map", integer},
                       {"Licence", integer},
                       {"Source", integer},
                       {"Operator", integer},
                       {"MeterID", integer},
                       {"Grav", real},
                       {"SD", real},
                       {"Error", real},
                       {"Tiltx", real},
                       {"Tilty", real},
                       {"Temp", real},
                       {"ETC", real},
                       {"Dur", real},
                       {"Rej", real},
                       {"TiltCorrected", yes_no},
                       {"Reading", real},
                       {"TideC", real},
                       {"AbsG", real},
                       {"FreeAir", real},
                       {"Bouguer", real},
                       {"Use", yes_no},
                       with_default("IsLevelled", yes_no, "Yes", true),
                       with_default("MeterHeight", real, "0", true)},
                      {{"FileName", {"FileName"}, false, false}});
}

void insert_version_row(Database& database)
{
    database.execute(std::string("INSERT INTO Version (QuoravelVersion) VALUES ('") + program_version + "')");
}

} // namespace

const std::vector<std::string>& counted_tables()
{
    static const std::vector<std::string> names = {
        table::base_stations, table::location,  table::readings,    table::source_files,
        table::meters,        table::countries, table::maps,        table::licences,
        table::sources,       table::operators, table::coord_param,
    };
    return names;
}

TableDef version_table()
{
    return make_table(table::version, {name64("QuoravelVersion")});
}

TableDef query_definitions_table()
{
    return make_table(table::query_definitions,
                      {{"Name", text, 64},        {"Type", integer},          {"UseCoord", integer},
                       {"CoordID", integer},      {"UseStartDate", integer},  {"StartDate", date},
                       {"UseEndDate", integer},   {"EndDate", date},          {"UseStartStation", integer},
                       {"StartStation", integer}, {"UseEndStation", integer}, {"EndStation", integer},
                       {"UseSource", integer},    {"SourceID", integer},      {"UseCountry", integer},
                       {"CountryID", integer},    {"UseMap", integer},        {"MapID", integer},
                       {"UseOperator", integer},  {"OperatorID", integer},    {"UseMeter", integer},
                       {"MeterID", integer},      {"UseFile", integer},       {"FileID", integer},
                       {"UseLicence", integer},   {"LicenceID", integer},     {"UseLimits", integer},
                       {"EastMin", real},         {"EastMax", real},          {"NorthMin", real},
                       {"NorthMax", real},        {"UseGeoLimits", integer},  {"LonMin", real},
                       {"LonMax", real},          {"LatMin", real},           {"LatMax", real},
                       {"UsePolygons", integer},  {"Include", text, 128},     {"Exclude", text, 128},
                       {"PolygonBuffer", single}});
}

TableDef polygons_table()
{
    return make_table(table::polygons,
                      {name64("Name"),
                       {"CoordinateSystem", integer},
                       {"NumCorners", integer},
                       {"Corners", memo},
                       {"GeoCorners", memo},
                       {"LonMin", real},
                       {"LonMax", real},
                       {"LatMin", real},
                       {"LatMax", real}});
}

TableDef coord_param_table(const std::string& name)
{
    return make_table(name,
                      {key("ID"), name64("ProjectionName"), name64("ProjectionType"),
                       with_default("P1", real, "0", true), with_default("P2", real, "0", true),
                       with_default("P3", real, "0", true), with_default("P4", real, "0", true),
                       with_default("P5", real, "0", true), with_default("P6", real, "0", true),
                       with_default("P7", real, "0", true), with_default("P8", real, "0", true)},
                      {primary("ParamID", "ID"), {"ParamName", {"ProjectionName"}, true, false}});
}

TableDef coord_sys_table(const std::string& name)
{
    return make_table(name,
                      {key("ID"), name64("CoordSystemName"), name64("DatumName"), name64("LocalDatumTransform"),
                       name64("ProjectionName")},
                      {primary("SysID", "ID"), {"SysName", {"CoordSystemName"}, true, false}});
}

const char* const survey_table_names[] = {
    table::coord_param, table::coord_sys,     table::countries,         table::maps,
    table::licences,    table::operators,     table::sources,           table::source_files,
    table::meters,      table::base_stations, table::location,          table::readings,
    table::stations,    table::version,       table::query_definitions, table::polygons,
};

const std::vector<std::string>& counted_field_tables()
{
    static const std::vector<std::string> names = {field_table::readings, table::base_stations, table::meters,
                                                   field_table::country,  table::sources,       table::coord_param,
                                                   table::coord_sys,      table::operators};
    return names;
}

TableDef survey_table(const std::string& name)
{
    static const std::map<std::string, TableDef (*)()> builders = {
        {table::location, location_table},
        {table::readings, readings_table},
        {table::base_stations, [] { return base_stations_table(); }},
        {table::source_files,
         [] {
             return make_table(table::source_files, {key("ID"), {"FileName", text, 255}, {"UploadDate", date}},
                               {primary("PrimaryKey", "ID"), {"FileName", {"FileName"}, false, false}});
         }},
        {table::meters, [] { return meters_table("ID"); }},
        {table::countries, [] { return countries_table(table::countries); }},
        {table::maps, maps_table},
        {table::licences, licences_table},
        {table::operators, operators_table},
        {table::sources, sources_table},
        {table::coord_param, [] { return coord_param_table(); }},
        {table::coord_sys, [] { return coord_sys_table(); }},
        {table::stations, stations_table},
        {table::version, version_table},
        {table::query_definitions, query_definitions_table},
        {table::polygons, polygons_table},
    };
    const auto found = builders.find(name);
    if (found == builders.end())
        throw Error("No table '" + name + "' belongs to the survey database.");
    return found->second();
}

const std::vector<RelationDef>& survey_relations()
{
    static const std::vector<RelationDef> relations = {
        {"D:LocationD:Readings", table::location, "LocationID", table::readings, "LocationID"},
        {"LookUp:CoordParamLookUp:CoordSys", table::coord_param, "ProjectionName", table::coord_sys, "ProjectionName"},
        {"LookUp:CoordSysD:Location", table::coord_sys, "ID", table::location, "CoordinateSystem"},
        {"LookUp:CountriesD:Location", table::countries, "ID", table::location, "Country"},
        {"LookUp:LicencesD:Location", table::licences, "ID", table::location, "LicenceID"},
        {"LookUp:MapsD:Location", table::maps, "ID", table::location, "Map"},
        {"LookUp:CoordSysD:BaseStations", table::coord_sys, "ID", table::base_stations, "CoordinateSystem"},
    };
    return relations;
}

void create_survey_database(Database& database)
{
    BulkTransaction creation(database);
    TableDefs tables(database);
    for (const char* name : survey_table_names)
        tables.append(survey_table(name));
    Relations relations(database);
    for (const auto& relation : survey_relations())
        relations.append(relation);
    insert_version_row(database);
    creation.commit();
}

std::vector<TableDef> field_database_tables()
{
    return {field_readings_table(),
            make_table(field_table::current, {{"Station", integer}}),
            meters_table("MeterID"),
            base_stations_table(),
            countries_table(field_table::country),
            sources_table(),
            operators_table(),
            maps_table(),
            licences_table(),
            coord_param_table(),
            coord_sys_table(),
            make_table(field_table::updated, {{"DateUpdated", date}}),
            make_table(field_table::access_level, {{"AccessLevel", yes_no}, {"AllowNewMeter", yes_no}}),
            stations_table(),
            make_table(field_table::meter_height, {with_default("Station", integer, "0"), {"MeterHeight", real}},
                       {primary("StationID", "Station")}),
            version_table()};
}

TableDef field_database_table(const std::string& name)
{
    for (TableDef& table : field_database_tables())
        if (same_name(table.name, name))
            return table;
    throw Error("No table '" + name + "' belongs to the field database.");
}

void create_field_database(Database& database)
{
    BulkTransaction creation(database);
    TableDefs tables(database);
    for (const TableDef& table : field_database_tables())
        tables.append(table);
    insert_version_row(database);
    creation.commit();
}

void add_search_indexes(Database& database)
{
    TableDefs tables(database);
    for (const std::string& name : database.table_names()) {
        const auto wanted = std::find_if(std::begin(survey_table_names), std::end(survey_table_names),
                                         [&](const char* table) { return same_name(table, name); });
        if (wanted == std::end(survey_table_names))
            continue;
        const auto existing = tables.item(name);
        for (const IndexDef& index : survey_table(*wanted).indexes) {
            const bool present =
                std::any_of(existing.indexes.begin(), existing.indexes.end(), [&](const IndexDef& old) {
                    return same_name(old.name, index.name) ||
                        std::equal(old.fields.begin(), old.fields.end(), index.fields.begin(), index.fields.end(),
                                   same_name);
                });
            const bool fields_present = std::all_of(index.fields.begin(), index.fields.end(),
                                                    [&](const std::string& field) { return existing.field(field); });
            if (!present && fields_present && !index.primary && !index.unique)
                tables.append_index(name, index);
        }
    }
}

void fill_empty_yes_no_fields(Database& database)
{
    for (const std::string& name : database.table_names()) {
        if (name.rfind("MSys", 0) == 0)
            continue;
        Query definition(database, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?1");
        definition.bind(1, Value(name));
        const std::string create_sql = definition.next() ? definition.value(0).as_text() : "";
        while (definition.next()) { }
        for (const auto& column : database.columns(name)) {
            const bool guarded = column.not_null || create_sql.find(yes_no_check(column.name)) != std::string::npos;
            if (!guarded && field_type_from_declared(column.declared_type) == FieldType::yes_no)
                database.execute("UPDATE " + bracket_name(name) + " SET " + bracket_name(column.name) + " = 0 WHERE " +
                                 bracket_name(column.name) + " IS NULL");
        }
    }
}

} // namespace db::schema
