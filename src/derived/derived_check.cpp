// The check reads each table once: the locations into memory, the readings in one pass that
// compares each reading's values and sums its levelled Bouguer into its location, then the
// locations' averaged and complete Bouguer, then the positions of each coordinate system in
// one batch. A stored empty value where the rule gives -99999 counts as a difference: the
// database keeps one missing form.
#include "derived/derived_check.h"

#include "core/missing_values.h"
#include "core/number_format.h"
#include "db/engine/error.h"
#include "db/engine/query.h"
#include "db/engine/recordset.h"
#include "db/location_key.h"
#include "derived/reading_values.h"
#include "geodesy/projection_definitions.h"
#include "gravity/anomalies.h"

#include <cmath>
#include <map>
#include <optional>
#include <unordered_map>

namespace derived {
namespace {

// An empty column becomes nullopt, so a stored empty value stays distinguishable from a stored
// -99999.
std::optional<double> optional_real(const db::Query& row, int column)
{
    return row.is_null(column) ? std::nullopt : std::optional<double>(row.real(column));
}

// Renders a stored value for the report, and an empty column appears as the word "empty".
std::string shown(const std::optional<double>& value)
{
    return value ? core::general_number(*value) : std::string("empty");
}

// The differences of one table's fields, in the order the fields are first compared.
class Findings
{
public:
    // Several Findings can append to the same vector, one per table. Each keeps its own field map,
    // so "Bouguer" of [D:Readings] and "Bouguer" of [D:Location] become separate entries.
    Findings(std::vector<FieldDifference>& into, std::string table) : into_(into), table_(std::move(table)) { }

    // A stored number against the value its rule gives.
    void compare(const char* field, std::int64_t id, const std::optional<double>& stored, double expected,
                 double tolerance)
    {
        // An empty stored value never matches, even when the rule gives -99999. Exact equality is
        // tried before the tolerance, so identical values match even where their difference is not
        // a finite number. For example, stored 12.3456781 against expected 12.3456789 differs by
        // 8e-7 and counts as the same under 1e-6.
        const bool same = stored && (*stored == expected || std::abs(*stored - expected) <= tolerance);
        if (!same)
            add(field, id, shown(stored), core::general_number(expected));
    }

    // Every difference raises the field's count, but only the first first_rows_listed rows are
    // kept as examples.
    void add(const char* field, std::int64_t id, std::string stored, std::string expected)
    {
        auto found = fields_.find(field);
        if (found == fields_.end()) {
            // The map holds an index into into_ rather than a pointer, because push_back may
            // reallocate the vector. The first difference of a field appends its entry, which
            // fixes the report's field order.
            found = fields_.emplace(field, into_.size()).first;
            into_.push_back({table_, field, 0, {}});
        }
        FieldDifference& difference = into_[found->second];
        ++difference.count;
        if (difference.first.size() < first_rows_listed)
            difference.first.push_back({id, std::move(stored), std::move(expected)});
    }

private:
    std::vector<FieldDifference>& into_;
    std::string table_;
    std::map<std::string, std::size_t> fields_;
};

// Per location: the two terms its readings take from it, and the running sum and count of its
// in-use readings' stored levelled Bouguer, which check_location_bouguer averages.
struct Location
{
    double normal_gravity = missing;
    double elevation = missing;
    double levelled_sum = 0;
    long long levelled_count = 0;
};

double real_or_missing(const db::Query& row, int column)
{
    return value_or_missing(optional_real(row, column));
}

std::unordered_map<std::int64_t, Location> read_locations(db::Database& database)
{
    std::unordered_map<std::int64_t, Location> locations;
    db::Query rows(database, "SELECT LocationID, Latitude, Elevation FROM [D:Location]");
    while (rows.next()) {
        // A location gives its readings both terms or neither, as the recalculation's do.
        Location location;
        const double latitude = real_or_missing(rows, 1);
        const double elevation = real_or_missing(rows, 2);
        // Example: a latitude with an empty elevation leaves both terms missing, not just the
        // elevation.
        if (present(latitude) && present(elevation)) {
            location.normal_gravity = gravity::normal_gravity(latitude);
            location.elevation = elevation;
        }
        locations.emplace(rows.integer(0), location);
    }
    return locations;
}

// Compares each reading's three stored anomalies with their recomputation and, in the same pass,
// fills the levelled sums of the locations. It must therefore run after read_locations and before
// check_location_bouguer.
void check_readings(db::Database& database, core::Host& host, std::unordered_map<std::int64_t, Location>& locations,
                    DerivedCheck& check)
{
    Findings stale(check.stale, "[D:Readings]");
    Findings notes(check.notes, "[D:Readings]");
    const long long total = db::count_rows(database, "[D:Readings]");
    core::ProgressMeter progress(host, total);
    // Columns 7 and 8 are read below as the stored free air and Bouguer, so they are the last two
    // of reading_input_columns, which start at column 2. LevelledBouguer is column 9 and the use
    // flag column 10.
    db::Query rows(database,
                   std::string("SELECT r.ReadingID, r.LocationID, ") + reading_input_columns +
                       ", r.LevelledBouguer, r.Use = True FROM [D:Readings] AS r");
    while (rows.next()) {
        const std::int64_t id = rows.integer(0);
        ReadingInputs inputs = read_reading_inputs(rows, 2);
        Location* location = nullptr;
        if (!rows.is_null(1)) {
            const auto found = locations.find(rows.integer(1));
            location = found == locations.end() ? nullptr : &found->second;
        }
        // A reading with an empty or unknown LocationID keeps the terms read_reading_inputs gave
        // it.
        if (location != nullptr) {
            inputs.normal_gravity = location->normal_gravity;
            inputs.elevation = location->elevation;
        }
        const auto free_air = optional_real(rows, 7);
        const auto bouguer = optional_real(rows, 8);
        const auto levelled = optional_real(rows, 9);
        const ReadingValues expected = reading_values(inputs);
        stale.compare("FreeAir", id, free_air, expected.free_air, anomaly_tolerance);
        stale.compare("Bouguer", id, bouguer, expected.bouguer, anomaly_tolerance);
        stale.compare("LevelledBouguer", id, levelled, expected.levelled_bouguer, anomaly_tolerance);
        // For a file reading the expected values are measured against the plain formula too. Only
        // a gap beyond file_value_tolerance between two present values reaches notes.compare,
        // which then always records it with the file's value shown as stored.
        if (inputs.from_file) {
            const ReadingValues formula = formula_values(inputs);
            for (const auto& [field, given, computed] : {std::tuple {"FreeAir", expected.free_air, formula.free_air},
                                                         std::tuple {"Bouguer", expected.bouguer, formula.bouguer}})
                if (present(given) && present(computed) && std::abs(given - computed) > file_value_tolerance)
                    notes.compare(field, id, given, computed, file_value_tolerance);
        }
        // The use flag is selected as the expression Use = True, and an empty result counts as not
        // in use.
        const bool in_use = !rows.is_null(10) && rows.integer(10) != 0;
        // The sum uses the stored levelled Bouguer, not the recomputed one, so a location is
        // checked against its readings as they stand and a stale reading is reported once, on its
        // own row.
        if (location != nullptr && in_use && levelled && present(*levelled)) {
            location->levelled_sum += *levelled;
            ++location->levelled_count;
        }
        // The pre-increment counts every reading, while the meter moves every 4096.
        if (++check.readings % 4096 == 0)
            progress.step(check.readings);
    }
}

void check_location_bouguer(db::Database& database, const std::unordered_map<std::int64_t, Location>& locations,
                            DerivedCheck& check)
{
    Findings stale(check.stale, "[D:Location]");
    db::Query rows(database,
                   "SELECT LocationID, Bouguer, CompleteBouguer, NearZone, FarZone, BouguerDensity FROM [D:Location]");
    while (rows.next()) {
        const std::int64_t id = rows.integer(0);
        const Location& location = locations.at(id);
        // A location with no in-use reading carrying a present levelled value expects -99999. For
        // example, in-use readings of 10.0 and 12.0 mGal expect 11.0.
        const double averaged = location.levelled_count == 0
            ? missing
            : location.levelled_sum / static_cast<double>(location.levelled_count);
        const auto bouguer = optional_real(rows, 1);
        stale.compare("Bouguer", id, bouguer, averaged, anomaly_tolerance);
        // Complete Bouguer is recomputed from the stored Bouguer rather than the expected average,
        // so one stale average shows as one difference instead of two.
        stale.compare("CompleteBouguer", id, optional_real(rows, 2),
                      complete_bouguer(value_or_missing(bouguer), real_or_missing(rows, 3), real_or_missing(rows, 4),
                                       real_or_missing(rows, 5)),
                      anomaly_tolerance);
        ++check.locations;
    }
}

// The rows of one table whose grid coordinates and coordinate system are present.
struct Positions
{
    // Parallel vectors: index i of each describes the same row.
    std::vector<std::int64_t> ids;
    std::vector<double> eastings, northings;
    std::vector<std::optional<double>> longitudes, latitudes;
    std::vector<std::string> keys;
};

// The number of rows of the table.
long long check_positions(db::Database& database, geodesy::Connection& connection, const char* table,
                          const char* key_field, bool with_key, DerivedCheck& check)
{
    // Counts every row, including those skipped for lacking a grid position, and is returned as
    // the table's row count.
    long long counted = 0;
    std::map<int, Positions> systems;
    db::Query rows(database,
                   std::string("SELECT ") + key_field + ", CoordinateSystem, Easting, Northing, Longitude, Latitude" +
                       (with_key ? ", QuadVal_XY" : "") + " FROM " + table);
    while (rows.next()) {
        ++counted;
        const double easting = real_or_missing(rows, 2);
        const double northing = real_or_missing(rows, 3);
        // Values below -1e30 are treated as missing grid coordinates as well.
        if (rows.is_null(1) || !present(easting) || !present(northing) || easting < -1e30 || northing < -1e30)
            continue; // no grid position: its geographic one is kept as it is
        // Rows are grouped by coordinate system so each projection is built once, and the ordered
        // map checks the systems in ascending id.
        Positions& positions = systems[static_cast<int>(rows.integer(1))];
        positions.ids.push_back(rows.integer(0));
        positions.eastings.push_back(easting);
        positions.northings.push_back(northing);
        positions.longitudes.push_back(optional_real(rows, 4));
        positions.latitudes.push_back(optional_real(rows, 5));
        positions.keys.push_back(with_key && !rows.is_null(6) ? rows.value(6).as_text() : std::string());
    }
    if (systems.empty())
        return counted;
    Findings stale(check.stale, table);
    auto coordinate_systems = database.open_recordset("SELECT * FROM [LookUp:CoordSys]", db::RecordsetType::snapshot);
    // Projection messages go to this catcher rather than the host, so a failed build only becomes
    // a line of check.skipped.
    core::MessageCatcher quiet;
    for (auto& [system, positions] : systems) {
        geodesy::ProjectionHandles handles;
        if (geodesy::build_projection(connection, quiet, *coordinate_systems, system, handles) != 0) {
            check.skipped.push_back(std::to_string(positions.ids.size()) + " rows of " + table +
                                    " in coordinate system " + std::to_string(system) +
                                    ", whose projection could not be built");
            continue;
        }
        // The grid values are copied because convert rewrites its two vectors in place, eastings
        // into longitudes and northings into latitudes.
        std::vector<double> longitudes = positions.eastings;
        std::vector<double> latitudes = positions.northings;
        handles.conversion->convert(longitudes, latitudes);
        // The handles are not used after the batch is converted, so they are released here.
        geodesy::release_projection(handles);
        for (std::size_t i = 0; i < positions.ids.size(); ++i) {
            if (!core::is_present(longitudes[i]) || !core::is_present(latitudes[i]))
                continue; // outside the projection's domain: kept as it is
            stale.compare("Longitude", positions.ids[i], positions.longitudes[i], longitudes[i], angle_tolerance);
            stale.compare("Latitude", positions.ids[i], positions.latitudes[i], latitudes[i], angle_tolerance);
            if (!with_key)
                continue;
            // The expected key is derived from the recomputed position, not the stored one, as
            // write_system derives it when writing.
            const std::string key = db::make_location_key(longitudes[i], latitudes[i]).quad_val_xy();
            // Tables checked without a key hold empty strings here and never reach this
            // comparison.
            if (positions.keys[i] != key)
                stale.add("QuadVal_XY", positions.ids[i], positions.keys[i].empty() ? "empty" : positions.keys[i], key);
        }
    }
    return counted;
}

// Example: "[D:Readings].Bouguer: 12 values differ ...", then ten ID lines, then "and 2 more".
void describe_fields(std::string& text, const std::vector<FieldDifference>& fields, const char* what)
{
    for (const FieldDifference& field : fields) {
        text += field.table + "." + field.field + ": " + std::to_string(field.count) + " " + what + "\n";
        for (const DifferingRow& row : field.first)
            text += "  ID " + std::to_string(row.id) + ": stored " + row.stored + ", expected " + row.expected + "\n";
        if (field.count > static_cast<long long>(field.first.size()))
            text += "  and " + std::to_string(field.count - static_cast<long long>(field.first.size())) + " more\n";
    }
}

} // namespace

DerivedCheck check_derived_values(db::Database& database, geodesy::Connection& connection, core::Host& host)
{
    DerivedCheck check;
    host.busy(true);
    host.set_status("Checking the derived values of the readings");
    host.pump();
    // Order matters: the locations are read first, the readings then fill their levelled sums, and
    // only then are the locations' averages compared.
    auto locations = read_locations(database);
    check_readings(database, host, locations, check);
    host.set_status("Checking the derived values of the locations");
    host.pump();
    check_location_bouguer(database, locations, check);
    // Position checks need the coordinate reference tables. The locations' row count comes from
    // check_location_bouguer, so only the base stations' count is taken from check_positions.
    if (connection.connected()) {
        check_positions(database, connection, "[D:Location]", "LocationID", true, check);
        check.base_stations = check_positions(database, connection, "[D:BaseStations]", "ID", false, check);
    } else {
        check.skipped.push_back("the geographic coordinates: the coordinate reference tables are not available");
    }
    host.set_status("Ready");
    host.busy(false);
    return check;
}

std::string describe(const DerivedCheck& check)
{
    // Chooses singular or plural: 1 reading, 0 readings, 2 readings.
    const auto counted = [](long long count, const char* one, const char* many) {
        return std::to_string(count) + " " + (count == 1 ? one : many);
    };
    std::string text = "Checked " + counted(check.readings, "reading", "readings") + ", " +
        counted(check.locations, "location", "locations") + " and " +
        counted(check.base_stations, "base station", "base stations") + ".\n";
    // When nothing is stale, describe_fields adds nothing for stale, so this line stands alone.
    if (check.stale.empty())
        text += "Every derived value agrees with its inputs.\n";
    describe_fields(text, check.stale, "values differ from what their inputs give");
    if (!check.notes.empty())
        text += "Values a file gave that differ from the program's formula by more than 0.001 mGal (kept as given; "
                "the file's source may use another formula):\n";
    describe_fields(text, check.notes, "values from a file differ from the formula");
    for (const std::string& skipped : check.skipped)
        text += "Not checked: " + skipped + "\n";
    return text;
}

} // namespace derived
