// The geographic recalculation reads the coordinates with one query, converts each
// coordinate system's rows in one batch, and writes the results by rowid in table order.
#include "derived/geographic_coordinates.h"

#include "core/missing_values.h"
#include "core/status.h"
#include "db/engine/error.h"
#include "db/engine/names.h"
#include "db/engine/query.h"
#include "db/engine/sql_translator.h"
#include "db/engine/structure.h"
#include "db/location_key.h"
#include "derived/repeats.h"
#include "geodesy/connection.h"
#include "geodesy/projection_definitions.h"

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

namespace derived {
namespace {

// Marks rows whose coordinate system is empty. They are stored with missing grid values and are
// left out of the set of systems to project.
constexpr int no_coordinate_system = -1;

// Parallel vectors in rowid order. Index i of each describes the same row, and project_system
// refers to rows by that index.
struct StoredRows
{
    std::vector<std::int64_t> rowids;
    std::vector<int> systems;
    std::vector<double> eastings;
    std::vector<double> northings;
};

// A grid coordinate; empty, -99999 and -1e32 are all missing.
double coordinate(const db::Query& query, int column)
{
    // Empty and both no-value markers all read as core::missing_value, so later tests need only
    // is_present.
    if (query.is_null(column))
        return core::missing_value;
    const double value = query.real(column);
    return core::is_no_value(value) ? core::missing_value : value;
}

// Reads all four columns in one ordered pass. A row without a system gets missing grid values
// whatever its easting and northing hold.
StoredRows read_rows(db::Database& database, core::Host& host, const CoordinateFields& fields, long long total)
{
    host.set_status("Reading the location information");
    core::ProgressMeter progress(host, total);
    db::Query query(database,
                    "SELECT rowid, " + db::bracket_name(fields.coordinate_system) + ", " +
                        db::bracket_name(fields.easting) + ", " + db::bracket_name(fields.northing) + " FROM " +
                        fields.bracketed_table + " ORDER BY rowid");
    StoredRows rows;
    while (query.next()) {
        rows.rowids.push_back(query.integer(0));
        const bool has_system = !query.is_null(1);
        rows.systems.push_back(has_system ? static_cast<int>(query.integer(1)) : no_coordinate_system);
        rows.eastings.push_back(has_system ? coordinate(query, 2) : core::missing_value);
        rows.northings.push_back(has_system ? coordinate(query, 3) : core::missing_value);
        if (rows.rowids.size() % 4096 == 0)
            progress.step(static_cast<long long>(rows.rowids.size()));
    }
    return rows;
}

std::string system_name(db::Recordset& coordinate_systems, int id)
{
    // Falls back to the number itself when the lookup table has no such ID.
    coordinate_systems.find_first("ID = " + std::to_string(id));
    return coordinate_systems.no_match() ? std::to_string(id) : coordinate_systems.value("CoordSystemName").as_text();
}

void write_system(db::Database& database, core::Host& host, const CoordinateFields& fields, const StoredRows& rows,
                  const std::vector<size_t>& members, const std::vector<double>& longitudes,
                  const std::vector<double>& latitudes)
{
    // One prepared statement serves every row of the system. The rowid is always parameter 6, so
    // without location keys parameters 3 to 5 are simply absent from the SQL.
    std::string sql = "UPDATE " + fields.bracketed_table + " SET " + db::bracket_name(fields.longitude) + " = ?1, " +
        db::bracket_name(fields.latitude) + " = ?2";
    if (fields.write_location_key)
        sql += ", QuadVal_XY = ?3, QuadVal_X = ?4, QuadVal_Y = ?5";
    db::Query update(database, sql + " WHERE rowid = ?6");
    core::ProgressMeter progress(host, static_cast<long long>(members.size()));
    // members, longitudes and latitudes are parallel: members[i] is the StoredRows index of
    // converted point i.
    for (size_t i = 0; i < members.size(); ++i) {
        if (!core::is_present(longitudes[i]) || !core::is_present(latitudes[i]))
            continue; // outside the projection's domain: the row keeps its position
        update.bind(1, db::Value(longitudes[i]));
        update.bind(2, db::Value(latitudes[i]));
        if (fields.write_location_key) {
            // The key is built from the new position, so it matches the longitude and latitude
            // written with it.
            const auto key = db::make_location_key(longitudes[i], latitudes[i]);
            update.bind(3, db::Value(key.quad_val_xy()));
            update.bind(4, db::Value(key.quad_val_x));
            update.bind(5, db::Value(key.quad_val_y));
        }
        update.bind(6, rows.rowids[members[i]]);
        update.execute();
        // Steps at the first row and every 4096 after it.
        if (i % 4096 == 0)
            progress.step(static_cast<long long>(i));
    }
}

// Converts and writes the rows of one coordinate system whose grid coordinates are present;
// false when its projection could not be built (the rows are left as they are). Rows without
// grid coordinates, or outside the projection's domain, keep their position and are counted.
bool project_system(db::Database& database, geodesy::Connection& connection, core::Host& host,
                    db::Recordset& coordinate_systems, const CoordinateFields& fields, const StoredRows& rows, int id,
                    long long& kept)
{
    geodesy::ProjectionHandles handles;
    // A failed build returns before anything is counted, so its rows are neither written nor added
    // to kept.
    if (geodesy::build_projection(connection, host, coordinate_systems, id, handles) != 0)
        return false;
    host.set_status("Projecting data in " + system_name(coordinate_systems, id));
    host.pump();
    std::vector<size_t> members;
    std::vector<double> x;
    std::vector<double> y;
    for (size_t i = 0; i < rows.systems.size(); ++i) {
        if (rows.systems[i] != id)
            continue;
        if (!core::is_present(rows.eastings[i]) || !core::is_present(rows.northings[i])) {
            ++kept;
            continue;
        }
        members.push_back(i);
        x.push_back(rows.eastings[i]);
        y.push_back(rows.northings[i]);
    }
    // convert overwrites x and y with longitudes and latitudes, index for index.
    handles.conversion->convert(x, y);
    // Example: ten rows, two without an easting and one the conversion cannot place, give kept 3
    // and seven rows written.
    for (size_t i = 0; i < x.size(); ++i)
        kept += core::is_present(x[i]) && core::is_present(y[i]) ? 0 : 1;
    write_system(database, host, fields, rows, members, x, y);
    geodesy::release_projection(handles);
    return true;
}

// Writing every location key through its index costs a random index update per row; from a
// few thousand rows on, dropping the index and building it again after the pass is faster.
// Inside the pass's transaction, so a failure leaves the index as it was.
class SetAsideLocationKeyIndex
{
public:
    // The index is dropped only for tables of at least 5000 rows that take location keys.
    SetAsideLocationKeyIndex(db::Database& database, const CoordinateFields& fields, long long rows)
        : database_(database), table_(db::unbracket(fields.bracketed_table))
    {
        constexpr long long smallest_table = 5000;
        if (!fields.write_location_key || rows < smallest_table)
            return;
        db::TableDefs tables(database_);
        // Only a non-primary index on QuadVal_XY alone qualifies. Should several qualify, the last
        // one found is the one set aside.
        for (const auto& index : tables.item(table_).indexes)
            if (index.fields.size() == 1 && db::same_name(index.fields[0], "QuadVal_XY") && !index.primary)
                index_ = index;
        if (index_)
            tables.remove_index(table_, index_->name);
    }
    // Rebuilds the saved index when the scope ends. In project_table_coordinates that happens
    // before the commit, so the rebuild belongs to the same transaction.
    ~SetAsideLocationKeyIndex()
    {
        if (!index_)
            return;
        try {
            db::TableDefs(database_).append_index(table_, *index_);
        } catch (const db::Error&) {
            // Only when the pass failed: its transaction is rolled back, index and all.
        }
    }
    SetAsideLocationKeyIndex(const SetAsideLocationKeyIndex&) = delete;
    SetAsideLocationKeyIndex& operator=(const SetAsideLocationKeyIndex&) = delete;

private:
    db::Database& database_;
    std::string table_;
    std::optional<db::IndexDef> index_;
};

} // namespace

int project_table_coordinates(db::Database& database, geodesy::Connection& connection, core::Host& host,
                              db::Recordset& coordinate_systems, const CoordinateFields& fields)
{
    int result = 0;
    try {
        const long long total = db::count_rows(database, fields.bracketed_table);
        // An empty table returns at once, before the host is marked busy.
        if (total == 0)
            return 0;
        host.busy(true);
        host.set_status("Calculating the geographic coordinates for " + fields.bracketed_table);
        host.pump();
        // Keeps the window repainting while a long statement runs.
        const db::LongStatementCallback repaint(database, [&host] { host.pump(); });
        const StoredRows rows = read_rows(database, host, fields, total);
        // The map collects each distinct system once, in ascending id, and its value is unused.
        std::map<int, bool> systems;
        for (int id : rows.systems)
            if (id != no_coordinate_system)
                systems[id] = true;
        db::BulkTransaction transaction(database);
        long long kept = 0;
        {
            const SetAsideLocationKeyIndex set_aside(database, fields, total);
            // A system whose projection cannot be built makes the result -1, but the other systems
            // are still projected and the whole transaction is committed.
            for (const auto& [id, unused] : systems)
                if (!project_system(database, connection, host, coordinate_systems, fields, rows, id, kept))
                    result = -1;
        }
        transaction.commit();
        // One message totals the kept rows across every system of the table.
        if (kept > 0)
            host.message(std::to_string(kept) + (kept == 1 ? " row" : " rows") + " of " + fields.bracketed_table +
                         " without a usable easting and northing kept " + (kept == 1 ? "its" : "their") +
                         " longitude and latitude.");
    } catch (const std::exception& error) {
        host.message(std::string("An error occurred while calculating the geographic coordinates\n") + error.what());
        result = -1;
    }
    // Reached on success and after a caught error, hiding the progress bar. The empty-table return
    // skips it, having shown none.
    host.progress(core::Host::progress_hidden);
    host.set_status("Finished calculating the geographic coordinates");
    host.busy(false);
    return result;
}

int recalc_geographic_coordinates(db::Session& session, geodesy::Connection& connection, core::Host& host)
{
    host.busy(true);
    int result = 0;
    try {
        auto& database = *session.database;
        // The coordinate systems come from the session's kept lookup table, shared by both passes.
        auto& systems = session.tables[db::KeptTable::coord_sys];
        CoordinateFields locations {"[D:Location]"};
        locations.write_location_key = true;
        // Each step reports its own failure; the rest still runs, and the whole is a failure.
        const int steps[] = {
            project_table_coordinates(database, connection, host, systems, locations),
            project_table_coordinates(database, connection, host, systems, CoordinateFields {"[D:BaseStations]"}),
        };
        // The kept tables are refreshed before the repeats recalculation runs, so the session's
        // copies hold the new positions first.
        session.tables.refresh(database, db::KeptTable::location);
        session.tables.refresh(database, db::KeptTable::base_stations);
        const int repeats = recalc_repeats_and_duplicates(session, host);
        // The result is -1 if either table's pass or the repeats recalculation failed, even though
        // every step ran.
        if (repeats != 0 || std::any_of(std::begin(steps), std::end(steps), [](int step) { return step != 0; }))
            result = -1;
    } catch (const db::Error& error) {
        host.message("An error occurred while calculating the Geographic coordinates\n" + error.description());
        result = -1;
    }
    host.busy(false);
    return result;
}

int recalc_geographic_after_upgrade(db::Session& session, geodesy::Connection& connection, core::Host& host)
{
    using db::KeptTable;
    const KeptTable used[] = {KeptTable::coord_sys, KeptTable::coord_param, KeptTable::location,
                              KeptTable::base_stations, KeptTable::readings};
    int result = 0;
    try {
        // Every table the recalculation uses is opened first, and the reference projections are
        // synced and the transform table saved before any coordinate is converted.
        for (const auto table : used)
            session.tables.open(*session.database, table);
        geodesy::sync_reference_projections(connection, host, session.tables[KeptTable::coord_sys],
                                            session.tables[KeptTable::coord_param]);
        geodesy::save_transform_table(connection, host);
        result = recalc_geographic_coordinates(session, connection, host);
    } catch (const db::Error& error) {
        host.message("An error occurred while calculating the Geographic coordinates\n" + error.description());
        result = -1;
    }
    // The tables are closed both after success and after a caught db::Error.
    for (const auto table : used)
        session.tables.close(table);
    return result;
}

void remove_orphan_locations(db::Session& session)
{
    // The left join keeps the locations no reading points to: their LocationID has no match, so
    // the readings' side is null.
    auto orphans = session.database->open_recordset(
        "SELECT DISTINCTROW [D:Location].LocationID FROM [D:Location] LEFT JOIN [D:Readings] ON "
        "[D:Location].LocationID = [D:Readings].LocationID WHERE ([D:Readings].LocationID Is Null);",
        db::RecordsetType::snapshot);
    auto& locations = session.tables[db::KeptTable::location];
    // The deletions are grouped under one bulk scope.
    const db::BulkScope bulk(*session.database);
    for (; !orphans->eof(); orphans->move_next()) {
        // Each orphan is found by its ID in the session's kept location table and deleted there,
        // and an ID no longer present is skipped.
        locations.find_first("LocationID = " + std::to_string(orphans->value(0).as_int()));
        if (!locations.no_match())
            locations.remove();
    }
}

} // namespace derived
