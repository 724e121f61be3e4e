// The reduced-data import: the run in one transaction, each file's checks, header, data
// lines, and the error handler that words the message by phase and item.
#include "import/reduced_data.h"

#include "core/dates.h"
#include "core/file_paths.h"
#include "core/number_format.h"
#include "core/status.h"
#include "core/text_fields.h"
#include "db/engine/error.h"
#include "db/lookup_names.h"
#include "db/schema.h"
#include "derived/bouguer.h"
#include "derived/follow_ups.h"
#include "derived/reading_values.h"
#include "import/error.h"
#include "import/line_reader.h"
#include "import/point_projector.h"
#include "import/records.h"
#include "import/transaction_guard.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <system_error>

namespace import {

namespace field = db::schema::field;

namespace reduced {

// Scans an optional sign, digits, an optional point with more digits, then an exponent, and
// converts only that prefix: "12.5mGal" stops at index 4 and gives 12.5, while "+3" gives 3. At
// least one digit must appear before or after the point, so "", "-" and "." give nothing.
std::optional<double> numeric_prefix(std::string_view text)
{
    size_t end = 0;
    if (end < text.size() && (text[end] == '+' || text[end] == '-'))
        ++end;
    size_t digits = 0;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
        ++end;
        ++digits;
    }
    // A point with no digits after it is still taken, so "7." reads as 7.
    if (end < text.size() && text[end] == '.') {
        ++end;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
            ++end;
            ++digits;
        }
    }
    // Because digits > 0 here, `number` below is never empty and front() always has a character to
    // look at.
    if (digits == 0)
        return std::nullopt;
    // The exponent is taken only when a digit follows its optional sign: "12e" and "1e+" keep just
    // 12 and 1, leaving the letter outside the number.
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        size_t exponent = end + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-'))
            ++exponent;
        if (exponent < text.size() && text[exponent] >= '0' && text[exponent] <= '9') {
            end = exponent;
            while (end < text.size() && text[end] >= '0' && text[end] <= '9')
                ++end;
        }
    }
    std::string_view number = text.substr(0, end);
    // std::from_chars does not accept a leading '+', so it is dropped after the scan has passed
    // over it.
    if (number.front() == '+')
        number.remove_prefix(1);
    double value = 0.0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    // A value too large for a double, such as "1e400", makes from_chars report an error, and the
    // field counts as no number.
    if (result.ec != std::errc() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

namespace {

// The nearest whole number of a field, when it begins with a number that fits 32 bits.
std::optional<int> integer_prefix(std::string_view text)
{
    const std::optional<double> value = numeric_prefix(text);
    if (!value)
        return std::nullopt;
    // std::nearbyint follows the current rounding mode. Under the default mode a half goes to the
    // even neighbour, so "2.5" gives 2 and "3.5" gives 4.
    const double whole = std::nearbyint(*value);
    // The range is checked before the cast because converting a double outside int's range is
    // undefined behaviour.
    if (whole < std::numeric_limits<int>::min() || whole > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(whole);
}

// Wraps a field in double quotes for error messages. Quotes inside the text are not escaped.
std::string quoted(std::string_view text)
{
    return "\"" + std::string(text) + "\"";
}

// A time of day "hh:mm" or "hh:mm:ss" (seconds may have decimals) as a fraction of a day,
// rounded to the whole second that the natural key of a reading compares.
std::optional<double> parse_time_of_day(std::string_view text)
{
    double parts[3] = {0.0, 0.0, 0.0};
    int count = 0;
    // Splits at up to two colons, so the parts are hours, minutes and optional seconds. Each part
    // must be a non-negative number for core::parse_number.
    while (count < 3) {
        const size_t colon = text.find(':');
        const std::string_view part = text.substr(0, colon);
        if (!core::parse_number(part, parts[count]) || parts[count] < 0)
            return std::nullopt;
        ++count;
        if (colon == std::string_view::npos)
            break;
        text.remove_prefix(colon + 1);
        // A third colon means a fourth part, and the whole text is rejected.
        if (count == 3)
            return std::nullopt;
    }
    // Hours and minutes must be present and whole, within 0–23 and 0–59. Seconds may have decimals
    // but must stay below 60.
    if (count < 2 || parts[0] != std::floor(parts[0]) || parts[1] != std::floor(parts[1]) || parts[0] > 23 ||
        parts[1] > 59 || parts[2] >= 60)
        return std::nullopt;
    // Rounding to the second makes the key of a re-imported reading compare equal. For example,
    // "10:23:45.6" is 37425.6 s, which becomes 37426 s, or 0.433171 of a day.
    const double seconds = std::round(parts[0] * 3600 + parts[1] * 60 + parts[2]);
    // Rounding can reach midnight: "23:59:59.7" rounds to 86400 s, and that is rejected rather
    // than moved into the next day.
    if (seconds >= 86400)
        return std::nullopt;
    return seconds / 86400.0;
}

} // namespace

// Reads five values, each taken as the token after the next colon in what is left of the line. The
// 1st and 4th values are read and thrown away.
Header parse_header_line(std::string_view line)
{
    Header header;
    std::string_view rest = line;
    for (int i = 1; i <= 5; ++i) {
        const size_t colon = rest.find(':');
        if (colon != std::string_view::npos)
            rest.remove_prefix(colon + 1);
        const std::string_view token = core::next_token(rest);
        // The value is rounded by integer_prefix, so a grid of "12.6" is stored as 13. A grid or
        // line that is not a number becomes -1 and the import goes on; a missing meter serial
        // makes import_file refuse the file.
        const std::optional<int> value = integer_prefix(token);
        if (i == 2)
            header.grid_number = value.value_or(-1);
        else if (i == 3)
            header.line_number = value.value_or(-1);
        else if (i == 5)
            header.meter_serial = value;
    }
    return header;
}

// Throws ImportError when the line has no "dt=" or its date is invalid. import_file calls this
// inside the run's try block, so such an error ends the whole run, not just this file.
DateLine parse_date_line(std::string_view line)
{
    DateLine result;
    const size_t date_at = line.find("dt=");
    if (date_at == std::string_view::npos)
        throw ImportError("The line holds no survey date");
    std::string_view rest = line.substr(date_at + 3);
    const std::string_view date_text = core::next_token(rest);
    // Written year/month/day: cut at the first two "/" and read the parts back as numbers.
    const size_t first = date_text.find('/');
    // When there is no first slash, `second` is npos as well, and the date is invalid.
    const size_t second = first == std::string_view::npos ? first : date_text.find('/', first + 1);
    core::CivilDate date;
    bool valid = second != std::string_view::npos;
    if (valid) {
        double year = 0;
        double month = 0;
        double day = 0;
        valid = core::parse_number(date_text.substr(0, first), year) &&
            core::parse_number(date_text.substr(first + 1, second - first - 1), month) &&
            core::parse_number(date_text.substr(second + 1), day) && year == std::floor(year) &&
            month == std::floor(month) && day == std::floor(day) && year >= 1 && year <= 9999 && month >= 1 &&
            month <= 12 && day >= 1 && day <= 31;
        if (valid) {
            date = {static_cast<int>(year), static_cast<int>(month), static_cast<int>(day)};
            valid = core::is_valid_civil_date(date);
        }
    }
    if (!valid)
        throw ImportError("The survey date " + quoted(date_text) + " is not a valid date (year/month/day)");
    result.survey_date = core::make_day_number(date);
    // "gb=" is looked for only after "dt=", so a "gb=" earlier in the line is ignored. If none is
    // found, base_gravity stays empty and import_file refuses the file.
    const size_t gravity_at = line.find("gb=", date_at + 3);
    if (gravity_at != std::string_view::npos) {
        std::string_view gravity_rest = line.substr(gravity_at + 3);
        result.base_gravity = numeric_prefix(core::next_token(gravity_rest));
    }
    return result;
}

// Matches substrings anywhere in the line. Any line containing the column header, "Job" or "dt="
// is passed over, as well as a blank one.
bool is_skipped_line(std::string_view trimmed_line)
{
    return trimmed_line.empty() || trimmed_line.find(column_header) != std::string_view::npos ||
        trimmed_line.find("Job") != std::string_view::npos || trimmed_line.find("dt=") != std::string_view::npos;
}

// Every one of the 11 columns must have a token. Any tokens after the 11th are ignored.
DataLine parse_data_line(std::string_view line, std::string& item)
{
    DataLine data;
    std::string_view rest = line;
    std::string_view tokens[column_count];
    for (int i = 0; i < column_count; ++i) {
        // `item` is set before each step so that an exception thrown there names the column;
        // ErrorPlace in the caller carries it to the message.
        item = column_names[i];
        // The first token is read even from an empty line. The caller passes only trimmed lines
        // that is_skipped_line let through, which are never empty.
        if (i > 0 && rest.empty())
            throw ImportError("The line ends before the " + item + " field");
        tokens[i] = core::next_token(rest);
    }
    item = column_names[0];
    const std::optional<int> station = integer_prefix(tokens[0]);
    if (!station)
        throw ImportError("The station number " + quoted(tokens[0]) + " is not a whole number of 32 bits");
    data.station = *station;
    // Columns 1 and 2 are X and Y. The conditional expression picks which member receives the
    // value.
    for (int i : {1, 2}) {
        item = column_names[i];
        const std::optional<double> value = numeric_prefix(tokens[i]);
        if (!value)
            throw ImportError("The coordinate " + quoted(tokens[i]) + " is not a number");
        (i == 1 ? data.x : data.y) = *value;
    }
    item = column_names[3];
    const std::optional<double> time = parse_time_of_day(tokens[3]);
    if (!time)
        throw ImportError("The time " + quoted(tokens[3]) + " is not a time of day");
    data.time_of_day = *time;
    // Element i - 4 of this array receives column i: column 4 (Reading) goes to reading, and so on
    // up to column 10 (Bouguer) going to bouguer.
    double* values[] = {&data.reading, &data.instrument_height, &data.elevation, &data.tide_c,
                        &data.abs_g,   &data.free_air,          &data.bouguer};
    for (int i = 4; i < column_count; ++i) {
        item = column_names[i];
        const std::optional<double> value = numeric_prefix(tokens[i]);
        *values[i - 4] = value.value_or(core::no_value);
        if (!value)
            ++data.missing;
    }
    return data;
}

std::string stored_file_name(std::string_view file_name)
{
    // When there is no dot, rfind gives npos and substr keeps the whole name. "a.b.dat" becomes
    // "a.b".
    const size_t dot = file_name.rfind('.');
    return std::string(core::trim_blanks(file_name.substr(0, dot)));
}

} // namespace reduced

namespace {

using namespace reduced;

// Where the run is, for the wording of an error.
enum class Phase
{
    // The starting phase: import_reduced_data reports errors in this phase only on screen, without
    // writing them to the log.
    setting_up,
    reading_header,
    processing_data,
    committing
};

// Filled by import_file as the run moves forward, and read by import_reduced_data's error handler
// to word the message. `item` names the column or step, and `line` holds the text being read.
struct ErrorPlace
{
    Phase phase = Phase::setting_up;
    std::string item;
    std::string line;
};

// Used both for one file, inside import_file, and for the run's totals, to which finish adds each
// file's counts.
struct Counters
{
    long long points = 0;
    long long new_locations = 0;
    long long missing_fields = 0;
};

// How one file ended: imported or skipped (the run goes on), or the user chose Cancel.
enum class FileOutcome
{
    done,
    cancelled
};

// One object per run, holding references to the context and the projector. It exists only so that
// refused files can be counted across calls to import_file.
class ReducedDataImport
{
public:
    ReducedDataImport(ImportContext& context, const ImportSelections& selections, PointProjector& projector)
        : context_(context)
        , host_(context.host)
        , log_(context.log)
        , database_(*context.session.database)
        , tables_(context.session.tables)
        , selections_(selections)
        , projector_(projector)
    { }

    FileOutcome import_file(const std::string& folder, const std::string& entry, Counters& counters, ErrorPlace& place);

    long long refused_files() const { return refused_files_; }

private:
    // Shows why the file is refused and appends it to the log with a blank line.
    void report(const std::string& text)
    {
        // Each refusing return in import_file calls this exactly once, so refused_files_ equals
        // the number of files refused.
        ++refused_files_;
        host_.message(text);
        log_.append(text + "\n\n");
    }
    int find_base_station(double gravity, std::string& name);

    ImportContext& context_;
    core::Host& host_;
    ImportLog& log_;
    db::Database& database_;
    db::KeptRecordsets& tables_;
    const ImportSelections& selections_;
    PointProjector& projector_;
    long long refused_files_ = 0;
};

int ReducedDataImport::find_base_station(double gravity, std::string& name)
{
    // The criterion "ABS(AbsoluteGravity - gb) < 0.05" with gb to two decimals, in table order.
    // Decimal values such as 979912.34 and 979912.29 are not exact in binary, so the window
    // is compared in hundredths of a microgal: a difference of exactly 0.05 never matches.
    double gb = 0.0;
    // Formatting to "0.00" and parsing back rounds gb to two decimals. If the text cannot be
    // parsed back, no station is found.
    if (!core::parse_number(core::format_number(gravity, "0.00"), gb))
        return 0;
    db::Recordset& stations = tables_[db::KeptTable::base_stations];
    for (stations.move_first(); !stations.eof(); stations.move_next()) {
        const db::Value value = stations.value(field::absolute_gravity);
        if (value.is_null())
            continue;
        const double difference = std::fabs(value.as_double() - gb);
        // Both sides are scaled by 1e5 and rounded, so the test is 4000 < 5000 for gb 979912.34
        // against a station at 979912.30, which matches. Against 979912.29 the difference is about
        // 5000.00000x, which rounds to 5000 and does not match. The first station in table order
        // that matches wins, and 0 means none matched.
        if (std::round(difference * 1e5) < std::round(base_gravity_window * 1e5)) {
            name = stations.value(field::bs_name).as_text();
            return stations.value(field::id).as_int();
        }
    }
    return 0;
}

// Runs the checks, reads the header and date line, asks the reload question, then stores each data
// line's location and reading. The checks come before the question, so a refused file never
// deletes readings.
FileOutcome ReducedDataImport::import_file(const std::string& folder, const std::string& entry, Counters& counters,
                                           ErrorPlace& place)
{
    const std::string path = folder.empty() ? entry : (std::filesystem::path(folder) / entry).string();
    const std::string name = stored_file_name_of(path, log_);
    Counters file;
    log_.append("Loading data from : " + name + "\n\n");
    // Called on every exit except Cancel, so a refused file still gets its log lines with zero
    // counts, and its counts are added to the run totals.
    auto finish = [&] {
        log_.append("Finished loading data from : " + name +
                    "\nNumber of points imported : " + core::integer_text(file.points) +
                    "\nNumber of new locations : " + core::integer_text(file.new_locations) + "\n");
        if (file.missing_fields > 0)
            log_.append("Number of fields that are not numbers, stored as missing values : " +
                        core::integer_text(file.missing_fields) + "\n");
        log_.append("\n");
        counters.points += file.points;
        counters.new_locations += file.new_locations;
        counters.missing_fields += file.missing_fields;
        return FileOutcome::done;
    };

    std::error_code error;
    // The error_code overload keeps a bad path from throwing, so the file is reported instead of
    // ending the run.
    if (!std::filesystem::is_regular_file(path, error)) {
        report("The data file " + path + " does not exist");
        return finish();
    }
    LineReader reader(path);
    if (!reader.is_open()) {
        report("The data file " + path + " does not exist");
        return finish();
    }
    // A file of 31 bytes or fewer is refused before any line is read.
    if (reader.size() <= empty_file_bytes) {
        report("The data file " + path + " does contain any data");
        return finish();
    }

    place.phase = Phase::reading_header;
    place.item.clear();
    std::string line;
    // The first line is stored in place.line, so that a header error (such as an invalid date)
    // names it. The reader is then rewound for the scan.
    reader.next(place.line); // the file's first line names a header error
    reader.rewind();
    bool found = false;
    while (reader.next(line))
        if (line.find("dt=") != std::string::npos) {
            found = true;
            break;
        }
    // A date line that is the last line of the file also means the file is refused.
    if (!found || reader.at_end()) {
        report("This is not a valid reduced data file as no date field was located");
        return finish();
    }
    found = false;
    // The column header is searched for after the date line. Data lines must follow it.
    while (reader.next(line))
        if (line.find(column_header) != std::string::npos) {
            found = true;
            break;
        }
    if (!found || reader.at_end()) {
        report("This is no reduced data in this file");
        return finish();
    }

    reader.rewind();
    reader.next(line);
    const Header header = parse_header_line(line);
    while (reader.next(line) && line.find("dt=") == std::string::npos) { }
    const DateLine date_line = parse_date_line(line);
    if (!date_line.base_gravity) {
        report("This is not a valid reduced data file as no base station gravity (gb=) was located");
        return finish();
    }

    // This uses the newest configuration of the meter serial dated on or before the survey date. A
    // header without a serial, or a serial with no such configuration, means the file is refused.
    std::optional<int> meter_id;
    if (header.meter_serial)
        meter_id = find_newest_meter(tables_[db::KeptTable::meters], *header.meter_serial, date_line.survey_date);
    if (!meter_id) {
        report("There is no Validated meter configuration for the meter specified in the reduced data file");
        return finish();
    }

    std::string base_name;
    const int base_station = find_base_station(*date_line.base_gravity, base_name);
    if (base_station == 0) {
        report("The base station for this reduced data could not be located in the database");
        return finish();
    }
    log_.append("Base station is : " + base_name + "\n");

    db::Recordset& files = tables_[db::KeptTable::source_files];
    const std::string stored_name = stored_file_name(name);
    static constexpr ReloadLog reload_log {"Import of reduced data cancelled by user\n\n",
                                           "Existsing data for this file has been deleted from the database\n",
                                           "Reduced data file name added to list\n",
                                           "Current reduced data file name updated in list\n"};
    ReloadChoice choice = ReloadChoice::first_import;
    const std::optional<FileRecord> file_record = record_reloaded_file(host_, database_, files, name, stored_name,
                                                                       context_.clock.now(), reload_log, log_, choice);
    // record_reloaded_file returns nothing on No and on Cancel. No ends this file through finish;
    // Cancel returns at once without the file's log lines, and the caller commits the files before
    // it.
    if (!file_record)
        return choice == ReloadChoice::cancel ? FileOutcome::cancelled : finish();

    // This continues from the date line to the column header, so the data lines are what the
    // reader gives next.
    while (reader.next(line) && line.find(column_header) == std::string::npos) { }

    // From here on, errors name the data line and the column being read instead of the file's
    // first line.
    place.phase = Phase::processing_data;
    db::Recordset& locations = tables_[db::KeptTable::location];
    db::Recordset& readings = tables_[db::KeptTable::readings];
    while (reader.next(line)) {
        const std::string_view trimmed = core::trim_blanks(line);
        if (is_skipped_line(trimmed))
            continue;
        // place.line is set before parsing, so a bad field is reported together with its whole
        // line.
        place.line = std::string(trimmed);
        const DataLine data = parse_data_line(trimmed, place.item);
        file.missing_fields += data.missing;

        place.item = "Locating coordinate";
        // X and Y are projected in the coordinate system chosen for the run, giving the longitude
        // and latitude that key the location.
        const GeographicPoint point = projector_.project(data.x, data.y);
        NewLocation location;
        location.easting = data.x;
        location.northing = data.y;
        location.elevation = data.elevation;
        location.longitude = point.longitude;
        location.latitude = point.latitude;
        location.coordinate_system = selections_.coordinate_system;
        location.country = selections_.country;
        location.map = selections_.map;
        location.bouguer = data.bouguer;
        // The complete Bouguer value starts as the file's Bouguer value. Fields not set here keep
        // NewLocation's defaults. An existing location at the same key is reused unchanged.
        location.complete_bouguer = data.bouguer;
        location.bouguer_density = bouguer_density;
        location.variable_density = bouguer_density;
        const LocationRecord location_record = find_or_add_location(locations, location);
        if (location_record.added)
            ++file.new_locations;

        place.item = "data record";
        // The same normalised time goes into both the criterion and the stored field. Because of
        // this, importing a file again finds the same rows.
        const double reading_time = core::normalise_to_milliseconds(date_line.survey_date + data.time_of_day);
        const FieldValues values = {
            {field::file_name_id, file_record->id},
            {field::station_number, data.station},
            {field::line_number, header.line_number},
            {field::grid_number, header.grid_number},
            {field::meter_id, *meter_id},
            {field::reading_time, db::Value::date(reading_time)},
            {field::location_id, location_record.location_id},
            {field::source, selections_.source},
            {field::operator_id, selections_.operator_id},
            {field::base_station, base_station},
            {field::reading, data.reading},
            {field::tide_c, data.tide_c},
            {field::abs_g, data.abs_g},
            {field::free_air, data.free_air},
            {field::bouguer, data.bouguer},
            {field::use, true},
            {field::bouguer_density, bouguer_density},
            {field::levelling_factor, 0.0},
            {field::levelled_bouguer, data.bouguer},
            {field::is_levelled, true},
            {field::meter_height, data.instrument_height},
            {field::provenance, derived::from_file},
        };
        // A reading with the same time and station number, even one loaded from another file, is
        // rewritten with these values and takes this file's ID.
        store_reading(readings, reduced_reading_criterion(reading_time, data.station), values);
        ++file.points;
    }
    reader.close();
    return finish();
}

} // namespace

// Returns core::status codes. Stale recalculated values give partly_done first; then Cancel gives
// stopped; then refusals give partly_done, or failure when every file was refused.
int import_reduced_data(ImportContext& context, const ImportSelections& selections, const ImportFiles& files)
{
    core::Host& host = context.host;
    ImportLog& log = context.log;
    db::Session& session = context.session;
    ErrorPlace place;
    Counters totals;
    bool cancelled = false;
    long long refused_files = 0;
    try {
        // This check comes before the transaction starts, while the phase is still setting_up.
        if (!session.database || !session.database->is_open())
            throw db::Error("No survey database is open");
        TransactionGuard transaction(session.workspace);
        // The survey database must share the workspace's transaction. Otherwise a rollback after
        // an error would not undo this run's edits.
        if (!session.database->in_transaction())
            throw db::Error("The survey database takes no part in the workspace's transaction");
        // The log is cleared only after the setup checks pass.
        log.clear();
        log.show();
        PointProjector projector(context.connection, session.tables[db::KeptTable::coord_sys]);
        projector.use_system(selections.coordinate_system);
        ReducedDataImport run(context, selections, projector);

        for (const std::string& entry : files.names) {
            host.busy(true);
            host.pump();
            // place is reset for each file, so an error names only the current file's line and
            // column.
            place = {};
            place.phase = Phase::reading_header;
            if (run.import_file(files.folder, entry, totals, place) == FileOutcome::cancelled) {
                cancelled = true;
                break;
            }
        }
        refused_files = run.refused_files();
        // Set just before commit, so that an error from commit is worded as a failure to save.
        place.phase = Phase::committing;
        transaction.commit();
    } catch (const std::exception& error) {
        const std::string description = error_description(error);
        // Errors during setup go only to the screen; errors in other phases are also appended to
        // the log.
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
        host.busy(false);
        return core::status::failure;
    }

    // The follow-ups run after the commit, including after a Cancel. They return the names of any
    // values left stale.
    const std::vector<std::string> stale = derived::run_follow_ups(session, host, derived::bouguer_chain());
    // The file names (and any other rows the run added) show in the screens' lists at once.
    try {
        // A failure here is only shown on screen; the import itself has already been committed.
        db::load_lookup_names(*session.database, session.tables.by_table_name(), session.names);
    } catch (const db::Error& error) {
        host.message("An error occurred while reloading the lookup lists: " + error.description());
    }
    host.busy(false);
    log.append("Finished loading data from all files\n Total number of points imported : " +
               core::integer_text(totals.points) +
               "\nNumber of new locations : " + core::integer_text(totals.new_locations) + "\n\n");
    // Stale values take precedence over the other outcomes, so partly_done is returned even after
    // a Cancel or when every file was refused.
    if (!stale.empty()) {
        const std::string text = derived::stale_values_message("The data has been imported", stale);
        log.append(text + "\n\n");
        host.message(text);
        return core::status::partly_done;
    }
    host.message("Import complete");
    // "Import complete" is shown before this check, so it also appears after a Cancel.
    if (cancelled)
        return core::status::stopped;
    // A refused file imported nothing; the run failed when no file was imported.
    if (refused_files > 0)
        return refused_files == static_cast<long long>(files.names.size()) ? core::status::failure
                                                                           : core::status::partly_done;
    return core::status::success;
}

} // namespace import
