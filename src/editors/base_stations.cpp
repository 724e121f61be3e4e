// The base station editor without widgets: load, project, check, save, re-reduce and delete.
// Values reach SQL bound; names in criteria go through the quoting helper.
#include "editors/base_stations.h"

#include "core/number_format.h"
#include "core/status.h"
#include "core/text_fields.h"
#include "db/engine/error.h"
#include "db/engine/names.h"
#include "db/engine/query.h"
#include "derived/bouguer.h"
#include "derived/repeats.h"
#include "editors/grid_projection.h"
#include "geodesy/connection.h"
#include "geodesy/projection_definitions.h"

#include <cmath>
#include <vector>

namespace editors {
namespace {

constexpr const char* station_fields = "BSName, CoordinateSystem, Easting, Northing, Longitude, Latitude, Elevation, "
                                       "AbsoluteGravity";

std::optional<double> optional_value(const db::Query& query, int column)
{
    return query.is_null(column) ? std::nullopt : std::optional<double>(query.real(column));
}

std::optional<double> parse_box(const std::string& text)
{
    double value = 0;
    return core::parse_number(core::trim_blanks(text), value) ? std::optional<double>(value) : std::nullopt;
}

// A box whose value is still the one it showed is unchanged (its stored value is kept to the
// last digit); any other value is a change, saved as typed.
bool differs(const std::optional<double>& loaded, const std::string& typed)
{
    const auto value = parse_box(typed);
    if (!value || !loaded)
        return value.has_value() != loaded.has_value();
    return *value != parse_box(station_box_text(loaded));
}

// What a box saves: the stored value while unchanged, the typed one otherwise.
std::optional<double> saved_value(const std::optional<double>& loaded, const std::string& typed)
{
    return differs(loaded, typed) ? parse_box(typed) : loaded;
}

std::string trimmed(const std::string& text)
{
    return std::string(core::trim_blanks(text));
}

// The distinct data files whose readings use the station, with their names.
std::vector<std::string> files_using(db::Database& database, int id)
{
    db::Query files(database,
                    "SELECT DISTINCT [D:SourceFiles].FileName FROM [D:Readings] INNER JOIN "
                    "[D:SourceFiles] ON [D:Readings].FileNameID = [D:SourceFiles].ID WHERE "
                    "[D:Readings].BaseStation = ?1 ORDER BY [D:SourceFiles].FileName");
    files.bind(1, std::int64_t {id});
    std::vector<std::string> names;
    while (files.next())
        names.push_back(files.value(0).as_text());
    return names;
}

long long count_files_using(db::Database& database, int id)
{
    db::Query count(database,
                    "SELECT Count(*) FROM (SELECT DISTINCT FileNameID FROM [D:Readings] WHERE "
                    "BaseStation = ?1)");
    count.bind(1, std::int64_t {id});
    return count.next() ? count.integer(0) : 0;
}

// The first check that fails, empty when the shown values may be saved.
std::string check_station(const ShownStation& shown)
{
    if (trimmed(shown.name).empty())
        return "The base station name cannot be blank";
    const struct
    {
        const std::string& text;
        const char* message;
    } numbers[] = {
        {shown.easting, "The easting value is invalid"},
        {shown.northing, "The northing value is invalid"},
        {shown.elevation, "The elevation value is invalid"},
        {shown.absolute_gravity, "The absolute gravity value is invalid"},
    };
    for (const auto& number : numbers)
        if (!parse_box(number.text))
            return number.message;
    if (shown.coord_system <= 0)
        return "No projection has been selected";
    return {};
}

bool name_taken(db::Database& database, const std::string& name, std::optional<int> other_than)
{
    db::Query find(database,
                   other_than ? "SELECT ID FROM [D:BaseStations] WHERE BSName = ?1 AND ID <> ?2"
                              : "SELECT ID FROM [D:BaseStations] WHERE BSName = ?1");
    find.bind(1, db::Value(name));
    if (other_than)
        find.bind(2, std::int64_t {*other_than});
    return find.next();
}

db::Value optional_db_value(const std::optional<double>& value)
{
    return value ? db::Value(*value) : db::Value();
}

// Writes the station row (new or "ID = id") from the shown values, the unchanged ones as stored;
// the ID written.
int write_station(db::Database& database, SaveKind kind, const LoadedStation& loaded, const ShownStation& shown)
{
    const int id = loaded.id;
    const bool current = kind == SaveKind::current;
    const auto value = [&](const std::optional<double>& stored, const std::string& typed) {
        return optional_db_value(current ? saved_value(stored, typed) : parse_box(typed));
    };
    const std::string sql = kind == SaveKind::as_new
        ? std::string("INSERT INTO [D:BaseStations] (") + station_fields + ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"
        : "UPDATE [D:BaseStations] SET BSName = ?1, CoordinateSystem = ?2, Easting = ?3, Northing = ?4, Longitude "
          "= ?5, Latitude = ?6, Elevation = ?7, AbsoluteGravity = ?8 WHERE ID = ?9";
    db::Query write(database, sql);
    write.bind(1, db::Value(trimmed(shown.name)));
    write.bind(2, std::int64_t {shown.coord_system});
    write.bind(3, value(loaded.easting, shown.easting));
    write.bind(4, value(loaded.northing, shown.northing));
    write.bind(5, optional_db_value(shown.longitude));
    write.bind(6, optional_db_value(shown.latitude));
    write.bind(7, value(loaded.elevation, shown.elevation));
    write.bind(8, value(loaded.absolute_gravity, shown.absolute_gravity));
    if (kind == SaveKind::current)
        write.bind(9, std::int64_t {id});
    write.execute();
    if (kind == SaveKind::current)
        return id;
    db::Query last(database, "SELECT MAX(ID) FROM [D:BaseStations]");
    return last.next() ? static_cast<int>(last.integer(0)) : -1;
}

void reload_station_tables(db::Session& session)
{
    session.tables.reopen(*session.database, db::KeptTable::base_stations);
    db::load_lookup_names(*session.database, session.tables.by_table_name(), session.names);
}

// Each file once (a file that cannot be reduced, after its message, does not keep the others
// from being reduced), then the repeat flags and the Bouguer chain.
int reduce_files_using(reduction::ReductionContext& context, const std::vector<std::string>& files)
{
    int result = core::status::success;
    for (const auto& name : files) {
        context.host.set_status("Reducing " + name);
        context.host.pump();
        if (reduction::reduce_data_file(context, name, reduction::LocationFollowUp::by_caller) != core::status::success)
            result = core::status::failure;
    }
    for (auto* routine : {derived::recalc_repeats_and_duplicates, derived::recalc_levelled_bouguer,
                          derived::recalc_averaged_bouguer, derived::recalc_complete_bouguer})
        if (routine(context.session, context.host) != core::status::success)
            return core::status::failure;
    return result;
}

} // namespace

std::string station_box_text(const std::optional<double>& value)
{
    return value ? core::format_number(*value, "0.00") : std::string();
}

ShownStation shown_station(const LoadedStation& loaded)
{
    return {loaded.name,
            station_box_text(loaded.easting),
            station_box_text(loaded.northing),
            station_box_text(loaded.elevation),
            station_box_text(loaded.absolute_gravity),
            loaded.coord_system,
            loaded.longitude,
            loaded.latitude,
            false};
}

std::string station_in_use_message(long long files)
{
    return "This base station is used for " + std::to_string(files) + " records, so it cannot be deleted";
}

int load_base_station(db::Session& session, core::Host& host, int id, LoadedStation& loaded)
{
    loaded = LoadedStation {};
    try {
        auto& database = *session.database;
        db::Query row(database, std::string("SELECT ") + station_fields + " FROM [D:BaseStations] WHERE ID = ?1");
        row.bind(1, std::int64_t {id});
        if (!row.next())
            return core::status::success;
        loaded.id = id;
        loaded.name = row.value(0).as_text();
        loaded.coord_system = row.is_null(1) || row.integer(1) <= 0 ? -1 : static_cast<int>(row.integer(1));
        loaded.easting = optional_value(row, 2);
        loaded.northing = optional_value(row, 3);
        loaded.longitude = optional_value(row, 4);
        loaded.latitude = optional_value(row, 5);
        loaded.elevation = optional_value(row, 6);
        loaded.absolute_gravity = optional_value(row, 7);
        // Coordinates the library could not compute were stored as its dummy value: not shown.
        for (auto* angle : {&loaded.longitude, &loaded.latitude})
            if (*angle && **angle < -1e30)
                angle->reset();
        loaded.files = count_files_using(database, id);
    } catch (const db::Error& error) {
        host.message("An error occurred while loading the base station : " + error.description());
        return core::status::failure;
    }
    return core::status::success;
}

int recalc_coord(db::Session& session, geodesy::Connection& connection, core::Host& host, ShownStation& shown)
{
    const auto easting = parse_box(shown.easting);
    const auto northing = parse_box(shown.northing);
    if (shown.coord_system <= 0 || !easting || !northing) {
        host.message(projection_not_defined);
        return core::status::failure;
    }
    try {
        auto& systems = session.tables[db::KeptTable::coord_sys];
        systems.find_first("ID = " + core::integer_text(shown.coord_system));
        if (systems.no_match()) {
            host.message(projection_not_current);
            return core::status::failure;
        }
        double x = *easting;
        double y = *northing;
        if (project_to_geographic(connection, host, systems, shown.coord_system, x, y) != core::status::success)
            return core::status::failure;
        shown.longitude = x;
        shown.latitude = y;
        shown.position_stale = false;
    } catch (const std::exception& error) {
        host.message(std::string("An error occurred while projecting the base station : ") + error.what());
        return core::status::failure;
    }
    return core::status::success;
}

StationChanges station_changes(const LoadedStation& loaded, const ShownStation& shown)
{
    StationChanges changes;
    changes.name = !db::same_name(trimmed(shown.name), loaded.name);
    changes.position = differs(loaded.easting, shown.easting) || differs(loaded.northing, shown.northing) ||
        shown.coord_system != loaded.coord_system;
    changes.elevation = differs(loaded.elevation, shown.elevation);
    changes.absolute_gravity = differs(loaded.absolute_gravity, shown.absolute_gravity);
    return changes;
}

int save_basestation_record(reduction::ReductionContext& context, SaveKind kind, const LoadedStation& loaded,
                            ShownStation& shown, int* new_id)
{
    auto& host = context.host;
    auto& session = context.session;
    if (const std::string problem = check_station(shown); !problem.empty()) {
        host.message(problem);
        return core::status::failure;
    }
    host.busy(true);
    int result = core::status::success;
    try {
        auto& database = *session.database;
        const std::string name = trimmed(shown.name);
        const bool renamed = !db::same_name(name, loaded.name);
        if ((kind == SaveKind::as_new || renamed) &&
            name_taken(database, name,
                       kind == SaveKind::current ? std::optional<int>(loaded.id) : std::optional<int>())) {
            host.message(duplicate_station_message);
            host.busy(false);
            return core::status::failure;
        }
        if (shown.position_stale && recalc_coord(session, context.connection, host, shown) != core::status::success) {
            host.busy(false);
            return core::status::failure;
        }
        const StationChanges changes = station_changes(loaded, shown);
        if (kind == SaveKind::current && !changes.any()) {
            host.busy(false);
            return core::status::success;
        }
        if (kind == SaveKind::current && !renamed)
            shown.name = loaded.name; // a change of case alone is no change
        const std::vector<std::string> files = kind == SaveKind::current && changes.reduce_files()
            ? files_using(database, loaded.id)
            : std::vector<std::string>();
        const int id = write_station(database, kind, loaded, shown);
        if (new_id != nullptr)
            *new_id = id;
        reload_station_tables(session);
        // The station is saved: a file that cannot be reduced has shown its own message, and the
        // save is still a success.
        if (!files.empty())
            reduce_files_using(context, files);
    } catch (const db::Error& error) {
        host.message("An error occurred while saving the base station : " + error.description());
        result = core::status::failure;
    }
    host.set_status("Ready");
    host.busy(false);
    return result;
}

int delete_base_station(db::Session& session, core::Host& host, const LoadedStation& loaded)
{
    if (loaded.id < 0)
        return core::status::stopped;
    try {
        auto& database = *session.database;
        if (const long long files = count_files_using(database, loaded.id); files > 0) {
            host.message(station_in_use_message(files));
            return core::status::failure;
        }
        db::Query remove(database, "DELETE FROM [D:BaseStations] WHERE ID = ?1");
        remove.bind(1, std::int64_t {loaded.id});
        remove.execute();
        reload_station_tables(session);
    } catch (const db::Error& error) {
        host.message("An error occurred while deleting the base station : " + error.description());
        return core::status::failure;
    }
    return core::status::success;
}

} // namespace editors
