// The XYZ and gravity-correction import: the run, each file in its own transaction, the data
// lines, and the error handler that words the message by phase and item.
#include "import/xyz_data.h"

#include "core/dates.h"
#include "core/file_paths.h"
#include "core/number_format.h"
#include "core/status.h"
#include "core/text_fields.h"
#include "db/engine/error.h"
#include "db/engine/query.h"
#include "db/location_key.h"
#include "db/lookup_names.h"
#include "db/schema.h"
#include "derived/bouguer.h"
#include "derived/follow_ups.h"
#include "derived/reading_values.h"
#include "derived/repeats.h"
#include "import/error.h"
#include "import/line_reader.h"
#include "import/point_projector.h"
#include "import/records.h"
#include "import/transaction_guard.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <system_error>

namespace import {

namespace field = db::schema::field;
using V = XyzVariable;

namespace xyz {

namespace {

size_t at(V variable)
{
    return static_cast<size_t>(variable);
}

} // namespace

// Every variable starts at 0.0, except the gravity results, which start as missing, and the
// variable density, which starts at the file's Bouguer density. A variable the mapping leaves
// unmapped keeps this start value. For example, a file without a near zone column stores near zone
// 0.0, not a missing value.
Values start_values(const XyzMapping& mapping)
{
    Values values {};
    values.fill(0.0);
    values[at(V::abs_gravity)] = core::no_value;
    values[at(V::bouguer)] = core::no_value;
    values[at(V::free_air)] = core::no_value;
    values[at(V::variable_density)] = mapping.bouguer_density;
    values[at(V::variable_bouguer)] = core::no_value;
    return values;
}

// Both count_data_lines and the reading loop use this same test, so the counted lines and the read
// lines agree. For example, "" and "   " are skipped (find gives npos), and so are "  ! note" and
// "\header", while " 12 3.4" is read.
bool is_skipped_line(std::string_view trimmed_line)
{
    // Tabs count as blanks here: a line of tabs is an empty line of a tab-separated file.
    const std::size_t first = trimmed_line.find_first_not_of(" \t");
    return first == std::string_view::npos || trimmed_line[first] == '!' || trimmed_line[first] == '\\';
}

namespace {

// The first variable of the order that is mapped to `column`, or -1.
int column_owner(const XyzMapping& mapping, int column)
{
    // Walks the variables in order and stops at the first match. When two variables share a
    // column, only the first one ever receives that column's token. Column 0 means unmapped, and
    // the token loop starts at column 1, so 0 never matches there.
    for (int i = 0; i < xyz_variable_count; ++i)
        if (mapping.columns[static_cast<size_t>(i)] == column)
            return i;
    return -1;
}

// The value is rounded to the nearest whole number, then range-checked. For example, "12.6" gives
// 13. "3e9" is numeric but above the int maximum, so it throws, and so does a token with no
// numeric value. The ImportError quotes the token as written.
double station_number(std::string_view token, const std::optional<double>& value)
{
    const double whole = value ? std::nearbyint(*value) : 0.0;
    if (!value || whole < std::numeric_limits<int>::min() || whole > std::numeric_limits<int>::max())
        throw ImportError("The station number \"" + std::string(token) + "\" is not a whole number of 32 bits");
    return whole;
}

} // namespace

// Resets values, then takes tokens one per column up to the highest mapped column. Tokens in
// unmapped columns are used up and ignored. After that, mapped variables the line did not give are
// set missing and counted as absent. Finally, the line is refused when it lacks a mapped station,
// easting or northing. item is left naming the variable read last, so that an error thrown while
// parsing can name it.
LineRead read_data_line(std::string_view trimmed_line, const XyzMapping& mapping, Values& values, std::string& item)
{
    LineRead read;
    values = start_values(mapping);
    std::array<bool, xyz_variable_count> given {};
    std::string_view rest = trimmed_line;
    const int last = mapping.highest_column();
    // Extra tokens past the last mapped column are never read. A line that runs out early leaves
    // the remaining mapped variables to the absent pass below.
    for (int column = 1; column <= last && !rest.empty(); ++column) {
        const std::string_view token = core::next_token(rest);
        const int owner = column_owner(mapping, column);
        // An empty token marks nothing as given and is not counted as a non-number, so the second
        // pass counts it as absent.
        if (owner < 0 || token.empty())
            continue;
        const auto at_owner = static_cast<size_t>(owner);
        // Set before the value is parsed, so that a throw from station_number is reported against
        // this item.
        item = item_names[owner];
        given[at_owner] = true;
        // A station that is not a whole number throws rather than storing a missing value. Other
        // non-numeric fields become missing values and are counted in not_numbers.
        const std::optional<double> value = reduced::numeric_prefix(token);
        if (owner == static_cast<int>(V::station))
            values[at_owner] = station_number(token, value);
        else
            values[at_owner] = value.value_or(core::no_value);
        if (!value)
            ++read.not_numbers;
    }
    for (int i = 0; i < xyz_variable_count; ++i) {
        const auto index = static_cast<size_t>(i);
        // Skips three kinds of variable: unmapped ones (column 0), given ones, and ones whose
        // column belongs to an earlier variable. A variable of the last kind never receives a
        // token, so it keeps its start value and is not counted as absent.
        if (mapping.columns[index] == 0 || column_owner(mapping, mapping.columns[index]) != i || given[index])
            continue;
        values[index] = core::no_value;
        ++read.absent;
    }
    // Only the first missing one of station, easting and northing is recorded. An unmapped
    // coordinate never refuses a line. A non-numeric easting is stored as missing and so refuses
    // the line.
    for (const V needed : {V::station, V::easting, V::northing})
        if (!read.refused_for && mapping.mapped(needed) &&
            (!given[at(needed)] || core::is_no_value(values[at(needed)])))
            read.refused_for = needed;
    return read;
}

// Spaces the synthetic reading times so that the last one stays within the survey year.
// seconds_left runs from the opening time of day on survey_date to just before the next 1 January.
// Example: survey_date is 1 January of a 365-day year and the file is opened at 12:00.
// seconds_left is 31536000 - 43200 - 1 = 31492799. With 1000000 lines the step is floor(31.49) =
// 31, unless reading_time_step_seconds is smaller.
int reading_step_seconds(double survey_date, double opened, long long data_lines)
{
    // The opening clock's time of day, in whole seconds.
    const double time_of_day = std::round((opened - core::date_part(opened)) * 86400.0);
    const int year = core::civil_from_days(static_cast<long long>(core::date_part(survey_date))).year;
    const double year_end = core::make_day_number({year + 1, 1, 1});
    // The subtracted second keeps the last time strictly before midnight of the next 1 January.
    const double seconds_left = std::floor((year_end - survey_date) * 86400.0 - time_of_day) - 1.0;
    // A file with no data lines gets the default step.
    if (data_lines <= 0)
        return reading_time_step_seconds;
    const double step = std::floor(seconds_left / static_cast<double>(data_lines));
    // A step of 0 means there are more lines than seconds left in the year; import_file then
    // refuses the file.
    return static_cast<int>(std::clamp(step, 0.0, static_cast<double>(reading_time_step_seconds)));
}

// The reading time for reading n is survey_date plus the opening time of day plus n steps.
// Example: opened at 12:00 (43200 s) with a step of 31 s, reading 3 falls 43293 s after midnight
// of the survey date. The result is then normalised to milliseconds.
double reading_time(double survey_date, double opened, long long n, int step_seconds)
{
    const double time_of_day = opened - core::date_part(opened);
    const double seconds = std::round(time_of_day * 86400.0) + static_cast<double>(n) * step_seconds;
    return core::normalise_to_milliseconds(survey_date + seconds / 86400.0);
}

} // namespace xyz

namespace {

using namespace xyz;

// What a refused line lacks, indexed by XyzVariable (only the first three are ever refused for).
constexpr const char* refused_value_names[] = {"station number", "easting", "northing"};

// The error handler in import_xyz_data picks its wording, and whether it also writes the log, by
// this phase.
enum class Phase
{
    setting_up,
    processing_files,
    committing
};

// Filled in as the run goes, so that the handler can quote the item being read and the raw line it
// came from.
struct ErrorPlace
{
    Phase phase = Phase::setting_up;
    std::string item;
    std::string line;
};

// One set per file, added to the run's totals by the file's finish step. A file that throws never
// reaches finish, so its counts stay out of the totals.
struct Counters
{
    long long new_locations = 0;
    long long new_readings = 0;
    long long locations_read = 0; // correction lines whose station and location were found
    // Correction lines for which match_place found no location.
    long long unmatched = 0;
    // Readings that had a levelling factor written by a correction line.
    long long readings_changed = 0;
    // Fields stored as missing values because their token was not a number.
    long long not_numbers = 0;
    // Mapped fields the line did not give, stored as missing values.
    long long absent_fields = 0;
    // Lines lacking a mapped station, easting or northing.
    long long refused_lines = 0;
    long long ambiguous = 0; // correction lines whose station is at more than one place
    long long refused_files = 0; // correction files that cannot be placed

    // What a run wrote: a file that changed none of these was not imported.
    long long written() const { return new_readings + new_locations + locations_read + readings_changed; }

    // Every field is summed, including those that written() leaves out.
    void add(const Counters& other)
    {
        new_locations += other.new_locations;
        new_readings += other.new_readings;
        locations_read += other.locations_read;
        unmatched += other.unmatched;
        readings_changed += other.readings_changed;
        not_numbers += other.not_numbers;
        absent_fields += other.absent_fields;
        refused_lines += other.refused_lines;
        ambiguous += other.ambiguous;
        refused_files += other.refused_files;
    }
};

// A location of readings of a correction line's station.
struct StationPlace
{
    // False when the reading's LocationID finds no Location row, because the LEFT JOIN then
    // returns nulls.
    bool location_found = false; // the reading has a location, and the location exists
    int location_id = 0;
    int coordinate_system = 0;
    // The location's stored QuadVal_XY text. at_position compares it with the key computed from
    // the line's position.
    std::string key;
    // Only the signs of longitude and latitude are used, through key_side.
    double longitude = 0.0;
    double latitude = 0.0;
};

// The location a correction line applies to, or why there is none.
struct PlaceMatch
{
    // The counter correct_station raises depends on this: unmatched or ambiguous.
    enum Outcome
    {
        found,
        unmatched,
        ambiguous
    } outcome = unmatched;
    int location_id = 0;
    // The log text written after "Station N : " when there is no single match.
    std::string reason;
};

// cancelled is returned only when the user cancels the reload prompt, and it ends the whole run.
enum class FileOutcome
{
    done,
    cancelled
};

std::string text_of(long long number)
{
    return core::integer_text(number);
}

void skip_to(LineReader& reader, int first_data_line)
{
    std::string line;
    for (int i = 1; i < first_data_line && reader.next(line); ++i) { }
}

// The lines the import will read from the file, counted before it starts; the reader is back
// at the file's first line afterwards.
long long count_data_lines(LineReader& reader, int first_data_line)
{
    // Counts every line the reading loop would take, refused lines included. The count is
    // therefore an upper bound on the readings a file stores.
    skip_to(reader, first_data_line);
    long long lines = 0;
    std::string line;
    while (reader.next(line))
        if (!is_skipped_line(core::trim_blanks(line)))
            ++lines;
    // import_file calls skip_to again after this, so the header is skipped a second time from the
    // start.
    reader.rewind();
    return lines;
}

// Runs the files of one import with settings fixed for the whole run. set_up must be called before
// import_file, because store_xyz_line and at_position use projector_. import_file takes a file
// through its checks and its transaction. Each data line goes to store_xyz_line (XYZ) or to
// correct_station (corrections), which finds its location through match_place, station_places and
// at_position.
class XyzImport
{
public:
    XyzImport(ImportContext& context, XyzKind kind, const ImportSelections& selections, double survey_date,
              XyzColumnDialog& dialog)
        : context_(context)
        , host_(context.host)
        , log_(context.log)
        , session_(context.session)
        , tables_(context.session.tables)
        , kind_(kind)
        , selections_(selections)
        , survey_date_(survey_date)
        , dialog_(dialog)
    { }

    void set_up(int base_station, PointProjector* projector)
    {
        base_station_ = base_station;
        projector_ = projector;
    }
    FileOutcome import_file(const std::string& folder, const std::string& entry, Counters& totals, ErrorPlace& place);

private:
    // False for gravity correction files.
    bool xyz() const { return kind_ == XyzKind::xyz_data; }
    // Both shows the text and appends it to the log.
    void report(const std::string& text)
    {
        host_.message(text);
        log_.append(text + "\n\n");
    }
    int dummy_meter();
    void store_xyz_line(const Values& values, const XyzMapping& mapping, int file_id, int meter_id, double opened,
                        Counters& file, ErrorPlace& place, std::string& details);
    void refresh_found_location(const NewLocation& location, int location_id, int file_id, int station,
                                std::string& details);
    void correct_station(const Values& values, const XyzMapping& mapping, Counters& file, std::string& details);
    std::vector<StationPlace> station_places(int station);
    bool at_position(const StationPlace& place, double easting, double northing);
    PlaceMatch match_place(const Values& values, const XyzMapping& mapping, int station);

    ImportContext& context_;
    core::Host& host_;
    ImportLog& log_;
    db::Session& session_;
    db::KeptRecordsets& tables_;
    XyzKind kind_;
    const ImportSelections& selections_;
    double survey_date_;
    XyzColumnDialog& dialog_;
    int base_station_ = 0;
    PointProjector* projector_ = nullptr;
    // Reset by import_file for each XYZ file, from that file's line count.
    int step_seconds_ = reading_time_step_seconds; // between the synthetic times of the file being read
    // Prepared on first use and reused with new bindings. Its SQL depends on corrected_file, which
    // stays the same for the run.
    std::optional<db::Query> places_query_;
};

// Finds the meter with serial number -1 and adds it once if it is missing. It is called inside the
// file's transaction, so a rollback also removes a meter added here.
int XyzImport::dummy_meter()
{
    db::Recordset& meters = tables_[db::KeptTable::meters];
    const std::string criterion = std::string(field::serial_no) + " = -1";
    meters.find_first(criterion);
    if (meters.no_match()) {
        const double now = context_.clock.now();
        meters.add_new();
        meters.set_value(field::serial_no, -1);
        meters.set_value(field::date, db::Value::date(now));
        meters.set_value(field::updated, db::Value::date(now));
        meters.update();
        log_.append("Dummy meter record created for this data file\n");
        // Searched again so that the current record is the stored one and its id can be read. Not
        // finding it throws, and the guard rolls back.
        meters.find_first(criterion);
        if (meters.no_match())
            throw db::Error("The dummy meter could not be found after it was stored");
    }
    return meters.value(field::id).as_int();
}

// A location the line finds by its key: one no reading uses any more (a replaced file left it)
// takes the line's values, as a new one would; one another file's readings use keeps its own,
// and the log names it when the line's elevation differs.
void XyzImport::refresh_found_location(const NewLocation& location, int location_id, int file_id, int station,
                                       std::string& details)
{
    // Lists the files whose readings use the location, to decide whether this line may overwrite
    // it.
    db::Query users(*session_.database, "SELECT FileNameID FROM [D:Readings] WHERE LocationID = ?1");
    users.bind(1, std::int64_t {location_id});
    bool used = false, shared = false;
    while (users.next()) {
        used = true;
        // A reading with no file, or with another file, makes the location shared. If only this
        // file's readings use it, the location keeps its values and nothing is logged.
        shared = shared || users.is_null(0) || users.integer(0) != file_id;
    }
    db::Recordset& locations = tables_[db::KeptTable::location];
    if (!used) {
        // Edits the location recordset's current record, so the location found by
        // find_or_add_location must be the current one. The same holds for the elevation read
        // below.
        locations.edit();
        const std::pair<const char*, double> values[] = {
            {field::elevation, location.elevation},
            {field::near_zone, location.near_zone},
            {field::far_zone, location.far_zone},
            {field::bouguer_density, location.bouguer_density},
            {field::variable_density, location.variable_density},
            {field::variable_density_bouguer, location.variable_density_bouguer},
        };
        for (const auto& [name, value] : values)
            locations.set_value(name, value);
        locations.update();
        return;
    }
    const db::Value stored = locations.value(field::elevation);
    const double elevation = stored.is_null() ? core::no_value : stored.as_double();
    // A stored null elevation becomes the missing value, which compares unequal to any elevation
    // the line gives, so it is reported.
    if (shared && elevation != location.elevation)
        details += "Station " + text_of(station) + " : its location " + text_of(location_id) +
            " is shared with another file and keeps its elevation " + core::general_number(elevation) +
            " (this file gives " + core::general_number(location.elevation) + ")\n";
}

// Projects the line's position with the run's coordinate system and finds or adds its location. It
// then adds one reading unless that location already has a reading with this station number, in
// which case the line stores nothing further and counts nothing. Reading times follow the count of
// readings stored so far, so skipped lines leave no gaps.
void XyzImport::store_xyz_line(const Values& values, const XyzMapping& mapping, int file_id, int meter_id,
                               double opened, Counters& file, ErrorPlace& place, std::string& details)
{
    const double easting = values[at(V::easting)];
    const double northing = values[at(V::northing)];
    // Names the step for an error thrown by the projection.
    place.item = "Locating coordinate";
    const GeographicPoint point = projector_->project(easting, northing);
    NewLocation location;
    location.easting = easting;
    location.northing = northing;
    location.elevation = values[at(V::elevation)];
    location.longitude = point.longitude;
    location.latitude = point.latitude;
    location.coordinate_system = selections_.coordinate_system;
    location.country = selections_.country;
    location.map = selections_.map;
    location.near_zone = values[at(V::near_zone)];
    location.far_zone = values[at(V::far_zone)];
    location.bouguer_density = mapping.bouguer_density;
    location.bouguer = values[at(V::bouguer)];
    location.complete_bouguer = core::no_value;
    location.variable_density = values[at(V::variable_density)];
    location.variable_density_bouguer = values[at(V::variable_bouguer)];
    const LocationRecord location_record = find_or_add_location(tables_[db::KeptTable::location], location);
    if (location_record.added)
        ++file.new_locations;
    else
        refresh_found_location(location, location_record.location_id, file_id, static_cast<int>(values[at(V::station)]),
                               details);

    place.item = "data record";
    const int station = static_cast<int>(values[at(V::station)]);
    db::Recordset& readings = tables_[db::KeptTable::readings];
    // A location made for this line has no readings yet.
    if (!location_record.added) {
        // Only a found location can already hold a reading. A reading with the same location and
        // station makes the line a duplicate, which is dropped.
        readings.find_first(std::string(field::location_id) + " = " + text_of(location_record.location_id) + " AND " +
                            field::station_number + " = " + text_of(station));
        if (!readings.no_match())
            return;
    }
    const double bouguer = values[at(V::bouguer)];
    const double levelling_factor = values[at(V::levelling_factor)];
    readings.add_new();
    readings.set_value(field::file_name_id, file_id);
    readings.set_value(field::station_number, station);
    readings.set_value(field::line_number, -1);
    readings.set_value(field::grid_number, -1);
    readings.set_value(field::meter_id, meter_id);
    // new_readings + 1 numbers this reading from 1 within the file. The count is at most
    // count_data_lines, so the time stays inside the survey year.
    readings.set_value(field::reading_time,
                       db::Value::date(reading_time(survey_date_, opened, file.new_readings + 1, step_seconds_)));
    readings.set_value(field::location_id, location_record.location_id);
    readings.set_value(field::source, selections_.source);
    readings.set_value(field::operator_id, selections_.operator_id);
    readings.set_value(field::base_station, base_station_);
    readings.set_value(field::abs_g, values[at(V::abs_gravity)]);
    readings.set_value(field::free_air, values[at(V::free_air)]);
    readings.set_value(field::bouguer_density, mapping.bouguer_density);
    readings.set_value(field::bouguer, bouguer);
    readings.set_value(field::levelling_factor, levelling_factor);
    readings.set_value(field::levelled_bouguer,
                       core::is_no_value(bouguer) ? core::no_value : bouguer + levelling_factor);
    // True only when the file maps a levelling factor column.
    readings.set_value(field::is_levelled, mapping.mapped(V::levelling_factor));
    readings.set_value(field::provenance, derived::from_file);
    readings.set_value(field::use, true);
    readings.update();
    ++file.new_readings;
}

// Returns one entry for each distinct location of readings with this station number. When a data
// file was chosen, only that file's readings count. A missing Location row gives an entry with
// location_found false.
std::vector<StationPlace> XyzImport::station_places(int station)
{
    if (!places_query_) {
        std::string sql =
            "SELECT DISTINCT R.LocationID, L.LocationID, L.CoordinateSystem, L.QuadVal_XY, L.Longitude, "
            "L.Latitude FROM [D:Readings] AS R LEFT JOIN [D:Location] AS L ON L.LocationID = R.LocationID "
            "WHERE R.StationNumber = ?1";
        // The ?2 clause and its binding below test the same condition, so the parameters always
        // match the SQL.
        if (selections_.corrected_file != 0)
            sql += " AND R.FileNameID = ?2";
        places_query_.emplace(*session_.database, sql);
    }
    db::Query& rows = *places_query_;
    rows.bind(1, std::int64_t {station});
    if (selections_.corrected_file != 0)
        rows.bind(2, std::int64_t {selections_.corrected_file});
    std::vector<StationPlace> places;
    while (rows.next()) {
        StationPlace place;
        place.location_found = !rows.is_null(1);
        if (place.location_found) {
            place.location_id = static_cast<int>(rows.integer(1));
            place.coordinate_system = rows.is_null(2) ? 0 : static_cast<int>(rows.integer(2));
            place.key = rows.value(3).is_null() ? std::string() : rows.value(3).as_text();
            place.longitude = rows.is_null(4) ? 0.0 : rows.real(4);
            place.latitude = rows.is_null(5) ? 0.0 : rows.real(5);
        }
        places.push_back(std::move(place));
    }
    return places;
}

// Whether the line's easting and northing, in the location's own coordinate system, fall in
// the location's cell on the same sides of the equator and the meridian.
bool XyzImport::at_position(const StationPlace& place, double easting, double northing)
{
    // Without a coordinate system or a stored key, the position cannot be compared, so the place
    // never matches.
    if (place.coordinate_system <= 0 || place.key.empty())
        return false;
    // Projected with the location's own coordinate system, not the run's, so that locations in
    // different systems can be compared.
    const GeographicPoint point = projector_->project(place.coordinate_system, easting, northing);
    return db::make_location_key(point.longitude, point.latitude).quad_val_xy() == place.key &&
        db::key_side(point.longitude) == db::key_side(place.longitude) &&
        db::key_side(point.latitude) == db::key_side(place.latitude);
}

// Filters the station's places to those whose location exists and, when both easting and northing
// are mapped, to those at the line's position. Exactly one place is a match, and more than one is
// ambiguous. Example: station 17 is read at two locations and the line has no coordinates. The
// line is then refused with "its readings are at 2 places ...".
PlaceMatch XyzImport::match_place(const Values& values, const XyzMapping& mapping, int station)
{
    const std::vector<StationPlace> places = station_places(station);
    const bool chosen_file = selections_.corrected_file != 0;
    if (places.empty())
        return {PlaceMatch::unmatched, 0,
                chosen_file ? "no reading of the chosen data file has this station number"
                            : "no reading has this station number"};
    // Easting alone is not enough: without northing, places are matched by station number only.
    const bool by_position = mapping.mapped(V::easting) && mapping.mapped(V::northing);
    std::vector<int> found;
    for (const StationPlace& place : places)
        if (place.location_found &&
            (!by_position || at_position(place, values[at(V::easting)], values[at(V::northing)])))
            found.push_back(place.location_id);
    if (found.size() == 1)
        return {PlaceMatch::found, found.front(), {}};
    if (found.size() > 1)
        return {PlaceMatch::ambiguous, 0,
                "refused: its readings are at " + text_of(static_cast<long long>(found.size())) +
                    (by_position ? " locations at the line's position"
                                 : " places and the line has no easting and northing to tell them apart")};
    // Separates two cases: positions that failed to match, and readings whose locations are all
    // missing.
    const bool located =
        std::any_of(places.begin(), places.end(), [](const auto& place) { return place.location_found; });
    if (by_position && located)
        return {PlaceMatch::unmatched, 0, "no reading of this station number is at the line's position"};
    return {PlaceMatch::unmatched, 0, "the location of its reading is missing"};
}

// Writes the mapped near zone, variable density and variable Bouguer to the matched location. When
// a levelling factor is mapped, it also writes that factor to each reading of the station at that
// location, limited to the chosen file if there is one. Unmatched and ambiguous lines change
// nothing and are logged with their reason.
void XyzImport::correct_station(const Values& values, const XyzMapping& mapping, Counters& file, std::string& details)
{
    const int station = static_cast<int>(values[at(V::station)]);
    const std::string station_text = text_of(station);
    const PlaceMatch match = match_place(values, mapping, station);
    if (match.outcome != PlaceMatch::found) {
        ++(match.outcome == PlaceMatch::ambiguous ? file.ambiguous : file.unmatched);
        details += "Station " + station_text + " : " + match.reason + "\n";
        return;
    }
    db::Recordset& locations = tables_[db::KeptTable::location];
    const std::string location_text = text_of(match.location_id);
    // Makes the matched location the current record, which the edit below changes.
    locations.find_first(std::string(field::location_id) + " = " + location_text);
    // Counted even when the file maps none of the location's columns.
    ++file.locations_read;
    const bool near_zone = mapping.mapped(V::near_zone);
    const bool variable_density = mapping.mapped(V::variable_density);
    const bool variable_bouguer = mapping.mapped(V::variable_bouguer);
    if (near_zone || variable_density || variable_bouguer) {
        locations.edit();
        if (near_zone) {
            locations.set_value(field::near_zone, values[at(V::near_zone)]);
            // When the file gives near zone but not far zone, the far zone becomes 0.0, whatever
            // the location held before.
            locations.set_value(field::far_zone, mapping.mapped(V::far_zone) ? values[at(V::far_zone)] : 0.0);
        }
        if (variable_density)
            locations.set_value(field::variable_density, values[at(V::variable_density)]);
        if (variable_bouguer)
            locations.set_value(field::variable_density_bouguer, values[at(V::variable_bouguer)]);
        locations.update();
    }
    if (!mapping.mapped(V::levelling_factor))
        return;
    // The readings of the station at that location (of the chosen data file, when there is one).
    std::string criterion = std::string(field::station_number) + " = " + station_text + " AND " + field::location_id +
        " = " + location_text;
    if (selections_.corrected_file != 0)
        criterion += std::string(" AND ") + field::file_name_id + " = " + text_of(selections_.corrected_file);
    db::Recordset& readings = tables_[db::KeptTable::readings];
    long long changed = 0;
    // Before searching on, the loop goes back to the reading it just edited, so that find_next
    // starts after it.
    for (readings.find_first(criterion); !readings.no_match(); readings.find_next(criterion)) {
        readings.edit();
        readings.set_value(field::levelling_factor, values[at(V::levelling_factor)]);
        readings.update();
        ++changed;
        readings.move_to_bookmark(readings.last_modified());
    }
    file.readings_changed += changed;
    details += "Station " + station_text + " : levelling factor written to " + text_of(changed) +
        (changed == 1 ? " reading\n" : " readings\n");
}

// Checks the file, lets the dialog set the columns, and for XYZ works out the time step. Then,
// inside one transaction, it records the file (for XYZ), reads every data line and commits. Each
// return except a cancel goes through finish, so the file's counts are logged and added to the
// totals. A throw leaves the guard to roll back, and finish is not run.
FileOutcome XyzImport::import_file(const std::string& folder, const std::string& entry, Counters& totals,
                                   ErrorPlace& place)
{
    // With an empty folder, the entry is used as the path as it stands.
    const std::string path = folder.empty() ? entry : (std::filesystem::path(folder) / entry).string();
    const std::string name = stored_file_name_of(path, log_);
    Counters file;
    std::string details; // what each correction line changed, and the locations a line could not change
    log_.append((xyz() ? "Loading gravity data from : " : "Loading gravity correction data from : ") + name + "\n\n");
    // Logs the details and the per-file counts, and adds the file's counters to the totals. The
    // four counts in the list are logged only when they are above zero.
    auto finish = [&] {
        log_.append(details);
        if (xyz())
            log_.append("Finished loading gravity data from : " + name +
                        "\nNumber of new locations : " + text_of(file.new_locations) +
                        "\nNumber of new readings : " + text_of(file.new_readings) + "\n");
        else
            log_.append("Finished loading corrections from : " + name +
                        "\nNumber of locations read : " + text_of(file.locations_read) +
                        "\nNumber of unmatched locations : " + text_of(file.unmatched) + "\n");
        if (!xyz() && xyz_mapping().mapped(V::levelling_factor))
            log_.append("Number of readings changed : " + text_of(file.readings_changed) + "\n");
        const std::pair<const char*, long long> counts[] = {
            {"Number of fields that are not numbers, stored as missing values : ", file.not_numbers},
            {"Number of fields the lines do not have, stored as missing values : ", file.absent_fields},
            {"Number of lines refused, without a station, easting or northing : ", file.refused_lines},
            {"Number of lines refused, their station at more than one place : ", file.ambiguous},
        };
        for (const auto& [label, count] : counts)
            if (count > 0)
                log_.append(label + text_of(count) + "\n");
        log_.append("\n");
        totals.add(file);
        return FileOutcome::done;
    };

    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        report("The data file " + path + " does not exist");
        return finish();
    }
    // On error, file_size returns the largest uintmax_t, which passes the size test, so the error
    // is checked on its own.
    if (std::filesystem::file_size(path, error) <= empty_file_bytes || error) {
        report("The data file " + path + " does contain any data");
        return finish();
    }
    // One mapping is shared by all files, and the dialog sets it again for each one. A cancelled
    // dialog skips only this file.
    XyzMapping& mapping = xyz_mapping();
    dialog_.choose_columns(path, kind_, mapping);
    if (mapping.cancelled)
        return finish();
    // Without easting, and with no chosen data file, a correction file's stations could only be
    // matched by station number across all readings, so the file is refused.
    if (!xyz() && !mapping.mapped(V::easting) && selections_.corrected_file == 0) {
        report("The correction file " + name +
               " has no easting and northing columns, so its stations cannot be placed: choose the data file it "
               "corrects (--file on the command line)");
        ++file.refused_files;
        return finish();
    }

    LineReader reader(path);
    if (!reader.is_open()) {
        report("The data file " + path + " does not exist");
        return finish();
    }
    // Taken once per file, before the transaction begins. Both the step and every reading time are
    // based on it.
    const double opened = context_.clock.now();
    if (xyz()) {
        step_seconds_ = reading_step_seconds(survey_date_, opened, count_data_lines(reader, mapping.first_data_line));
        // Returns before the transaction is begun, so the file writes nothing.
        if (step_seconds_ == 0) {
            report("The data file " + name +
                   " has more stations than fit into the survey year one second apart: split it over survey years");
            return finish();
        }
        if (step_seconds_ < reading_time_step_seconds)
            log_.append("The readings of this file are " + text_of(step_seconds_) +
                        " seconds apart, so that their times stay within the survey year\n");
    }
    // The reload's deletion and the file's rows are kept or undone together.
    TransactionGuard transaction(session_.workspace);
    int file_id = 0;
    int meter_id = 0;
    if (xyz()) {
        db::Recordset& files = tables_[db::KeptTable::source_files];
        // The log texts of the reload: cancelled, deleting the old data, name added, name updated.
        static constexpr ReloadLog reload_log {
            "Import of XYZ data cancelled by user\n\n", "Deleting existsing data for this file from the database\n",
            "xyz data file name added to list\n", "Current xyz data file name updated in list\n"};
        ReloadChoice choice = ReloadChoice::first_import;
        const std::optional<FileRecord> file_record = record_reloaded_file(
            host_, *session_.database, files, name, name, context_.clock.now(), reload_log, log_, choice);
        // No record means nothing is imported from this file, and the guard rolls back as it goes
        // out of scope. Only a cancel stops the remaining files.
        if (!file_record)
            return choice == ReloadChoice::cancel ? FileOutcome::cancelled : finish();
        file_id = file_record->id;
        meter_id = dummy_meter();
    }

    std::string line;
    // Needed because the count left the reader at the first line.
    skip_to(reader, mapping.first_data_line);
    host_.progress(0);
    log_.append("Processing the data file\n");
    Values values {};
    long long data_lines = 0;
    while (reader.next(line)) {
        const std::string_view trimmed = core::trim_blanks(line);
        if (is_skipped_line(trimmed))
            continue;
        // Kept for the error message before the line is parsed.
        place.line = line;
        // Every 32nd data line, progress is set from the bytes read. For example, offset 5000 of
        // 20000 gives 25. Host events are pumped then too.
        if (++data_lines % 32 == 0) {
            host_.progress(static_cast<int>(
                std::lround(static_cast<double>(reader.offset()) * 100.0 / static_cast<double>(reader.size()))));
            host_.pump();
        }
        const LineRead read = read_data_line(trimmed, mapping, values, place.item);
        file.not_numbers += read.not_numbers;
        file.absent_fields += read.absent;
        // A refused line stores nothing. The log gives its line number in the file.
        if (read.refused_for) {
            ++file.refused_lines;
            details += "Line " + text_of(reader.line_number()) + " refused: it gives no " +
                refused_value_names[at(*read.refused_for)] + "\n";
            continue;
        }
        if (xyz())
            store_xyz_line(values, mapping, file_id, meter_id, opened, file, place, details);
        else
            correct_station(values, mapping, file, details);
    }
    reader.close();
    // The phase is committing only around the commit, so that a commit error is reported as an
    // error while saving. A later error is reported as a reading error.
    place.phase = Phase::committing;
    transaction.commit();
    place.phase = Phase::processing_files;
    return finish();
}

} // namespace

namespace {

// Wording and counts depend on the kind: new locations and readings for XYZ, locations read and
// unmatched for corrections.
void append_totals(ImportLog& log, const Counters& totals, bool xyz_data)
{
    if (xyz_data)
        log.append(
            "Finished loading gravity data from all files\nNumber of new locations : " + text_of(totals.new_locations) +
            "\nNumber of new readings : " + text_of(totals.new_readings) + "\n\n");
    else
        log.append("Finished loading correction data from all files\nNumber of locations read : " +
                   text_of(totals.locations_read) + "\nNumber of unmatched locations : " + text_of(totals.unmatched) +
                   "\n\n");
}

} // namespace

// Imports each named file in its own transaction, in order. Files committed before a failure or a
// cancel are kept. The derived values are then recomputed, the lookup lists reloaded and a status
// returned. Status: failure when nothing was committed after an error, or when setup finds no base
// station. partly_done for stale values, a failure after commits, or refused lines or files.
// stopped when the user cancelled. Otherwise success.
int import_xyz_data(ImportContext& context, XyzKind kind, const ImportSelections& selections, int survey_year,
                    const ImportFiles& files, XyzColumnDialog& dialog)
{
    core::Host& host = context.host;
    ImportLog& log = context.log;
    db::Session& session = context.session;
    const bool xyz_data = kind == XyzKind::xyz_data;
    ErrorPlace place;
    Counters totals;
    bool cancelled = false;
    bool failed = false;
    std::string imported_files; // committed, in order
    try {
        // Thrown while still setting_up, so the message goes to the host only.
        if (!session.database || !session.database->is_open())
            throw db::Error("No survey database is open");
        int base_station = 0;
        if (xyz_data) {
            db::Recordset& stations = session.tables[db::KeptTable::base_stations];
            // XYZ readings all take the base station named "Unknown", which must already exist.
            stations.find_first(std::string(field::bs_name) + " = " + db::quote_text("Unknown"));
            if (stations.no_match()) {
                const std::string text = "The dummy base station for this xyz data could not be located in the "
                                         "database.\nYou need to create a dummy base station with the name "
                                         "\"Unknown\" before this data can be imported";
                host.message(text);
                log.append(text + "\n\n");
                return core::status::failure;
            }
            base_station = stations.value(field::id).as_int();
        }
        // The log is cleared only after the checks above, which append to the previous log.
        log.clear();
        log.append("Import started at " + core::format_general_date(context.clock.now()) + "\n\n");
        log.show();

        // Correction lines are placed in the coordinate system of each location they may mean.
        std::optional<PointProjector> projector;
        // Built for both kinds: correction lines use it through each location's own system.
        projector.emplace(context.connection, session.tables[db::KeptTable::coord_sys]);
        double survey_date = 0.0;
        if (xyz_data) {
            // survey_date is 1 January of this year.
            if (survey_year < 1901 || survey_year > 9999)
                throw ImportError("The survey year " + text_of(survey_year) +
                                  " is not a whole number from 1901 to 9999");
            projector->use_system(selections.coordinate_system);
            survey_date = core::make_day_number({survey_year, 1, 1});
        }
        XyzImport run(context, kind, selections, survey_date, dialog);
        // projector is always engaged here, so store_xyz_line and at_position get a non-null
        // pointer.
        run.set_up(base_station, projector ? &*projector : nullptr);

        for (const std::string& entry : files.names) {
            host.busy(true);
            host.pump();
            host.progress(core::Host::progress_hidden);
            // Each file starts with a fresh item and line, in phase processing_files.
            place = {};
            place.phase = Phase::processing_files;
            // A file is listed as imported only when it wrote something. Example: written() goes
            // from 40 to 55, so the entry is appended. A file with only unmatched lines is not
            // listed.
            const long long written_before = totals.written();
            // Cancelling stops the loop, and the files before it stay committed.
            if (run.import_file(files.folder, entry, totals, place) == FileOutcome::cancelled) {
                cancelled = true;
                break;
            }
            if (totals.written() > written_before)
                imported_files += (imported_files.empty() ? "" : ", ") + entry;
        }
    } catch (const std::exception& error) {
        // The error ends every remaining file. The phase set when it was thrown picks the message.
        const std::string description = error_description(error);
        if (place.phase == Phase::setting_up) {
            host.message("An error occurred while setting up the data import: " + description);
        } else if (place.phase == Phase::committing) {
            const std::string text = "An error occurred while saving the imported data: " + description;
            host.message(text);
            log.append(text + "\n\n");
        } else {
            const std::string text =
                "Error reading data for " + place.item + " from the line: \n" + place.line + "\n" + description;
            host.message(text);
            log.append(text + "\n\n");
        }
        failed = true;
    }
    // The files before a failure stay imported, and their derived values are brought up to date.
    const bool committed = totals.written() > 0;
    if (failed && committed)
        host.message("Imported before the failure: " + imported_files + ".");
    // Nothing was committed, so no follow-ups run and the lookups are not reloaded.
    if (failed && !committed) {
        host.busy(false);
        host.progress(core::Host::progress_hidden);
        return core::status::failure;
    }

    // The whole chain: the files' values are kept, what they lack is computed where it can be,
    // and readings of other files at a location whose elevation a file changed follow it.
    auto follow_ups = derived::bouguer_chain();
    // Repeats and duplicates are recalculated only when the run added locations.
    follow_ups.push_back({derived::recalc_repeats_and_duplicates, "repeats and duplicates", totals.new_locations > 0});
    // Returns the names of derived values that could not be brought up to date.
    const std::vector<std::string> stale = derived::run_follow_ups(session, host, follow_ups);
    if (!failed)
        log.append("Finished loading data from all files\nNumber of new locations : " + text_of(totals.new_locations) +
                   "\n\n");
    // The file names (and any other rows the run added) show in the screens' lists at once.
    try {
        // A failure here is reported but does not change the returned status.
        db::load_lookup_names(*session.database, session.tables.by_table_name(), session.names);
    } catch (const db::Error& error) {
        host.message("An error occurred while reloading the lookup lists: " + error.description());
    }
    host.busy(false);
    host.progress(core::Host::progress_hidden);
    if (!failed) // after a failure the log ends with the error
        append_totals(log, totals, xyz_data);
    // Stale values give partly_done even after a cancel or a failure.
    if (!stale.empty()) {
        const std::string text = derived::stale_values_message("The data has been imported", stale);
        log.append(text + "\n\n");
        host.message(text);
        return core::status::partly_done;
    }
    if (failed)
        return core::status::partly_done; // the files before the failure are imported and current
    const std::string complete = "Import complete " + core::format_general_date(context.clock.now());
    // Ambiguous correction lines are reported together with lines refused for a missing station,
    // easting or northing.
    const long long refused_lines = totals.refused_lines + totals.ambiguous;
    if (refused_lines > 0 || totals.refused_files > 0) {
        std::string refused;
        if (refused_lines > 0)
            refused += "\n" + text_of(refused_lines) + (refused_lines == 1 ? " line was" : " lines were") +
                " refused: the log lists them and why.";
        if (totals.refused_files > 0)
            refused += "\n" + text_of(totals.refused_files) +
                (totals.refused_files == 1 ? " file was" : " files were") + " refused: the log says why.";
        host.message(complete + refused);
        // A cancel returns stopped, even when lines or files were refused.
        return cancelled ? core::status::stopped : core::status::partly_done;
    }
    host.message(complete);
    return cancelled ? core::status::stopped : core::status::success;
}

} // namespace import
