// The survey database's structure: every table and field name as a named constant, and
// routines that create a complete, current survey database and a complete field-logger
// database (for tests, the demo database and the "New Database" command).
#pragma once

#include "db/engine/database.h"
#include "db/engine/structure.h"

#include <string>
#include <vector>

namespace db::schema {

// The version written into new Version tables: major "." two-digit minor.
inline constexpr const char* program_version = "2.08";

namespace table {
inline constexpr const char* location = "D:Location";
inline constexpr const char* readings = "D:Readings";
inline constexpr const char* base_stations = "D:BaseStations";
inline constexpr const char* source_files = "D:SourceFiles";
inline constexpr const char* meters = "M:Valid";
inline constexpr const char* countries = "LookUp:Countries";
inline constexpr const char* maps = "LookUp:Maps";
inline constexpr const char* licences = "LookUp:Licences";
inline constexpr const char* operators = "LookUp:Operators";
inline constexpr const char* sources = "LookUp:Sources";
inline constexpr const char* coord_sys = "LookUp:CoordSys";
inline constexpr const char* coord_param = "LookUp:CoordParam";
inline constexpr const char* stations = "LookUp:Stations";
inline constexpr const char* version = "Version";
inline constexpr const char* query_definitions = "QueryDefinitions";
inline constexpr const char* polygons = "Polygons";
inline constexpr const char* avg_boug = "AvgBoug";
inline constexpr const char* polygon_mask = "PolygonMask";
inline constexpr const char* coord_sys_new = "LookUp:CoordSysNew";
} // namespace table

// Tables of the field logger's database that differ from the survey database's.
namespace field_table {
inline constexpr const char* readings = "Readings";
inline constexpr const char* current = "Current";
inline constexpr const char* country = "Lookup:Country";
inline constexpr const char* updated = "Lookup:Updated";
inline constexpr const char* access_level = "Lookup:AccessLevel";
inline constexpr const char* meter_height = "LookUp:MeterHeight";
} // namespace field_table

namespace field {
// D:Location
inline constexpr const char* location_id = "LocationID";
inline constexpr const char* quadval_x = "QuadVal_X";
inline constexpr const char* quadval_y = "QuadVal_Y";
inline constexpr const char* quadval_xy = "QuadVal_XY";
inline constexpr const char* easting = "Easting";
inline constexpr const char* northing = "Northing";
inline constexpr const char* longitude = "Longitude";
inline constexpr const char* latitude = "Latitude";
inline constexpr const char* elevation = "Elevation";
inline constexpr const char* coordinate_system = "CoordinateSystem";
inline constexpr const char* country = "Country";
inline constexpr const char* map = "Map";
inline constexpr const char* licence_id = "LicenceID";
inline constexpr const char* bouguer = "Bouguer";
inline constexpr const char* bouguer_density = "BouguerDensity";
inline constexpr const char* near_zone = "NearZone";
inline constexpr const char* far_zone = "FarZone";
inline constexpr const char* complete_bouguer = "CompleteBouguer";
inline constexpr const char* variable_density = "VariableDensity";
inline constexpr const char* variable_density_bouguer = "VariableDensityBouguer";
// D:Readings
inline constexpr const char* reading_id = "ReadingID";
inline constexpr const char* file_name_id = "FileNameID";
inline constexpr const char* station_number = "StationNumber";
inline constexpr const char* line_number = "LineNumber";
inline constexpr const char* grid_number = "GridNumber";
inline constexpr const char* reading_time = "ReadingTime";
inline constexpr const char* meter_id = "MeterID";
inline constexpr const char* operator_id = "Operator";
inline constexpr const char* source = "Source";
inline constexpr const char* base_station = "BaseStation";
inline constexpr const char* reading = "Reading";
inline constexpr const char* grav = "Grav";
inline constexpr const char* etc = "ETC";
inline constexpr const char* sd = "SD";
inline constexpr const char* error = "Error";
inline constexpr const char* temp = "Temp";
inline constexpr const char* tilt_x = "Tiltx";
inline constexpr const char* tilt_y = "Tilty";
inline constexpr const char* dur = "Dur";
inline constexpr const char* rej = "Rej";
inline constexpr const char* tilt_corrected = "TiltCorrected";
inline constexpr const char* tide_c = "TideC";
inline constexpr const char* abs_g = "AbsG";
inline constexpr const char* free_air = "FreeAir";
inline constexpr const char* levelling_factor = "LevellingFactor";
inline constexpr const char* levelled_bouguer = "LevelledBouguer";
inline constexpr const char* is_levelled = "IsLevelled";
inline constexpr const char* meter_height = "MeterHeight";
inline constexpr const char* provenance = "Provenance";
inline constexpr const char* use = "Use";
inline constexpr const char* repeat_of = "RepeatOf";
inline constexpr const char* duplicate_of = "DuplicateOf";
// D:BaseStations, D:SourceFiles, lookup tables
inline constexpr const char* id = "ID";
inline constexpr const char* bs_name = "BSName";
inline constexpr const char* absolute_gravity = "AbsoluteGravity";
inline constexpr const char* file_name = "FileName";
inline constexpr const char* upload_date = "UploadDate";
inline constexpr const char* map_name = "MapName";
inline constexpr const char* map_no = "MapNo";
inline constexpr const char* map_info_id = "MapInfoID";
inline constexpr const char* licence_name = "LName";
inline constexpr const char* details = "Details";
inline constexpr const char* operator_name = "Operator";
inline constexpr const char* source_name = "Source";
inline constexpr const char* country_name = "Country";
inline constexpr const char* coord_system_name = "CoordSystemName";
inline constexpr const char* datum_name = "DatumName";
inline constexpr const char* local_datum_transform = "LocalDatumTransform";
inline constexpr const char* projection_name = "ProjectionName";
inline constexpr const char* projection_type = "ProjectionType";
// M:Valid
inline constexpr const char* serial_no = "SerialNo";
inline constexpr const char* date = "Date";
inline constexpr const char* drift_corr_date = "DriftCorrDate";
inline constexpr const char* drift_corr_time = "DriftCorrTime";
inline constexpr const char* updated = "Updated";
inline constexpr const char* gmt_diff = "GMTDiff";
// Version, LookUp:Stations, work tables
inline constexpr const char* quoravel_version = "QuoravelVersion";
inline constexpr const char* station = "Station";
inline constexpr const char* gravity = "Gravity";
inline constexpr const char* avg_bouguer = "AvgBouguer";
} // namespace field

// The eleven tables counted when a file is checked for the survey database's form.
const std::vector<std::string>& counted_tables();

// The eight tables counted when a file is checked for the field database's form (seven of
// them are enough: an older file may lack LookUp:CoordParam).
const std::vector<std::string>& counted_field_tables();

// Definitions of the current survey database's tables (without relations), by name.
TableDef survey_table(const std::string& name);

// Adds the indexes of the readings' natural keys that an older file lacks (a file of
// today's structure has them all).
void add_search_indexes(Database& database);
// Sets the empty Yes/No fields of an older file to No: a Yes/No field is never empty.
void fill_empty_yes_no_fields(Database& database);
TableDef version_table();
TableDef query_definitions_table();
TableDef polygons_table();
TableDef coord_param_table(const std::string& name = table::coord_param);
TableDef coord_sys_table(const std::string& name = table::coord_sys);
// The relations of the current survey database.
const std::vector<RelationDef>& survey_relations();

// Creates every table, index and relation of a current survey database in an empty
// database, with one Version row. Throws db::Error.
void create_survey_database(Database& database);
// Creates the tables of a current field-logger database, with one Version row.
void create_field_database(Database& database);
// The definition of one table of a current field-logger database, by name (the structure
// upgrade of an older field database adds the tables and fields it lacks from these).
TableDef field_database_table(const std::string& name);

} // namespace db::schema
