// The reduction of a data file, step by step. A step that stops the reduction shows its
// message and throws Stopped with the status; reduce_data_file turns that into its result.
// Values read from the survey database become the channels' numbers here (empty and -99999
// become -1e32) and the channels' -1e32 becomes -99999 on the way back; a point with a
// missing input never reaches the channel databases.
#include "reduction/reduction.h"

#include "channels/channel_database.h"
#include "channels/expression.h"
#include "core/dates.h"
#include "core/missing_values.h"
#include "core/number_format.h"
#include "core/processing_error.h"
#include "core/status.h"
#include "db/engine/error.h"
#include "db/engine/query.h"
#include "db/engine/sql_translator.h"
#include "derived/bouguer.h"
#include "derived/follow_ups.h"
#include "derived/reading_values.h"
#include "geodesy/projection_definitions.h"
#include "gravity/anomalies.h"
#include "gravity/drift.h"
#include "gravity/earth_tide.h"
#include "gravity/formula_list.h"
#include "gravity/reading_time.h"
#include "reduction/loop_channels.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>

namespace reduction {
namespace {

using core::missing_value;
using db::KeptTable;

// Thrown to end a reduction early, by stop and directly; reduce_file catches it and returns the
// carried status as the file's result.
struct Stopped
{
    // The status reduce_file returns; a file with no data stops with success, so it still counts
    // as reduced in reduce_all_files.
    int status;
};

// Shows the message only when it is not empty, then always throws, so callers can treat it as the
// end of the step; the status defaults to failure.
[[noreturn]] void stop(core::Host& host, const std::string& message, int status = core::status::failure)
{
    if (!message.empty())
        host.message(message);
    throw Stopped {status};
}

// A value counts only when the channels treat it as present and it is finite, so NaN or infinity
// from a computation counts as missing too.
bool present(double value)
{
    return core::is_present(value) && std::isfinite(value);
}

// A number of the survey database as a channel number: empty, -99999 and anything the
// channels count as missing are missing.
double input_value(const db::Value& value)
{
    // A null field is missing before any conversion is tried.
    if (value.is_null())
        return missing_value;
    const double number = value.as_double();
    // The survey database's -99999 becomes the channels' missing value; for example a stored Grav
    // of -99999 leaves the reading's corrected value missing.
    return core::is_no_value(number) || !present(number) ? missing_value : number;
}

// Checks the column for null first, then reads it as a real and passes it through the Value
// overload, so both overloads follow the same rules.
double input_value(const db::Query& row, int column)
{
    return row.is_null(column) ? missing_value : input_value(db::Value(row.real(column)));
}

// A result for the survey database: the channels' missing value is -99999 there.
double stored_value(double value)
{
    // The reverse of input_value: a missing or non-finite channel value goes back as -99999, and a
    // present value is passed through unchanged.
    return present(value) ? value : core::no_value;
}

// A position with every part missing until it is filled; easting and northing are kept for the
// station lists, but complete() does not require them.
struct Place
{
    double longitude = missing_value, latitude = missing_value;
    double easting = missing_value, northing = missing_value;
    double elevation = missing_value;

    // What the tide and the free-air reduction need.
    bool complete() const { return present(longitude) && present(latitude) && present(elevation); }
    // Names the missing parts in the order longitude, latitude, elevation, joined by ", ", so a
    // missing latitude and elevation give "latitude, elevation"; the result is empty when the
    // place is complete.
    std::string missing_parts() const
    {
        std::string parts;
        for (const auto& [name, value] :
             {std::pair {"longitude", longitude}, std::pair {"latitude", latitude}, std::pair {"elevation", elevation}})
            if (!present(value))
                parts += (parts.empty() ? "" : ", ") + std::string(name);
        return parts;
    }
};

// One used reading of the file, in time order, with the place of its own location.
struct UsedReading
{
    int id = 0;
    int station = 0;
    // Read from ReadingTime; set_aside_untimed removes readings where this is missing before any
    // loop is formed.
    double time = missing_value; // day number
    // Set only when both Grav and ETC are present; otherwise it stays missing.
    double corrected = missing_value; // Grav - ETC, mGal
    double meter_tide = missing_value; // ETC
    double meter_height = missing_value; // metres
    double density = derived::missing; // g/cc
    double levelling_factor = derived::missing; // mGal
    // True whenever the LEFT JOIN found a location row, even if every value in that row is
    // missing.
    bool has_location = false;
    Place place;

    // What the loop needs of the reading itself, as a list of what it lacks ("" when nothing).
    // A reading without a time never reaches a loop (set_aside_untimed).
    std::string missing_inputs() const
    {
        std::string parts;
        for (const auto& [name, value] :
             {std::pair {"Grav or ETC", corrected}, std::pair {"meter height", meter_height}})
            if (!present(value))
                parts += (parts.empty() ? "" : ", ") + std::string(name);
        return parts;
    }
    // A reading is measured when it has both a corrected reading and a meter height; the loops use
    // only measured readings.
    bool measured() const { return missing_inputs().empty(); }
};

bool is_base(const UsedReading& reading)
{
    return core::is_base_station_reading(reading.station);
}

// Reads only the file's readings whose Use flag is set, ordered by time and then by ID so readings
// with equal times keep a fixed order. The LEFT JOIN keeps readings that have no location; their
// place stays entirely missing.
std::vector<UsedReading> used_readings(db::Database& database, int file_id)
{
    db::Query rows(database,
                   "SELECT r.ReadingID, r.StationNumber, r.ReadingTime, r.Grav, r.ETC, r.MeterHeight, l.LocationID, "
                   "l.Longitude, l.Latitude, l.Easting, l.Northing, l.Elevation, r.BouguerDensity, r.LevellingFactor "
                   "FROM [D:Readings] AS r LEFT JOIN "
                   "[D:Location] AS l ON l.LocationID = r.LocationID WHERE r.FileNameID = ?1 AND r.Use = True "
                   "ORDER BY r.ReadingTime, r.ReadingID");
    // The file ID is bound to ?1 as a 64-bit integer.
    rows.bind(1, std::int64_t {file_id});
    std::vector<UsedReading> readings;
    while (rows.next()) {
        UsedReading reading;
        reading.id = static_cast<int>(rows.integer(0));
        // A null station number becomes 0.
        reading.station = rows.is_null(1) ? 0 : static_cast<int>(rows.integer(1));
        reading.time = input_value(rows, 2);
        const double grav = input_value(rows, 3);
        reading.meter_tide = input_value(rows, 4);
        // For example, Grav 2345.678 and ETC 0.012 give 2345.666; if either one is missing,
        // corrected stays missing.
        if (present(grav) && present(reading.meter_tide))
            reading.corrected = grav - reading.meter_tide;
        reading.meter_height = input_value(rows, 5);
        reading.has_location = !rows.is_null(6);
        // Columns 7 to 11 fill Place in its declaration order: longitude, latitude, easting,
        // northing, elevation.
        reading.place = {input_value(rows, 7), input_value(rows, 8), input_value(rows, 9), input_value(rows, 10),
                         input_value(rows, 11)};
        // Density and levelling factor stay in survey-database form: a missing value becomes
        // -99999, and the derived-value rules receive them in that form.
        reading.density = stored_value(input_value(rows, 12));
        reading.levelling_factor = stored_value(input_value(rows, 13));
        readings.push_back(reading);
    }
    return readings;
}

// The value a loop end point takes from a base block: a reading (first or last) or the
// average of the block's readings; missing when a reading it comes from is missing.
struct BaseTie
{
    // The corrected reading (Grav - ETC) taken by the loop end point.
    double reading = missing_value;
    double time = missing_value;
    double height = 0;
    // A field is used here instead of a flag, so that a refusal can name the reading by its ID.
    int missing_reading = 0; // the reading whose inputs are missing; 0 when present
    std::string missing_inputs;

    // Present while no missing reading has been recorded; tie_of records one only for an
    // unmeasured reading.
    bool present() const { return missing_reading == 0; }
};

// Copies the reading's values; the reading's ID and its missing inputs are kept only when it is
// not measured.
BaseTie tie_of(const UsedReading& reading)
{
    return {reading.corrected, reading.time, reading.meter_height, reading.measured() ? 0 : reading.id,
            reading.missing_inputs()};
}

// The used readings of one block of consecutive base-station readings.
struct BaseBlock
{
    // Counts every reading of the block, measured or not.
    int count = 0;
    // first and last are taken as they are, even if unmeasured; average holds the tie of the
    // block's first unmeasured reading when there is one.
    BaseTie first, last, average;
};

// A gravity loop: its number, its end points and the field readings between them.
struct Loop
{
    int number = 0;
    BaseTie opening, closing;
    // A view into the run's vector of readings; it stays valid only because that vector is not
    // changed after the loops are formed.
    std::span<const UsedReading> field;
};

// One point of a loop database: a base end point (reading ID -1, with the base gravity) or a
// field reading with all its inputs.
struct LoopPoint
{
    int station = 0;
    // -1 marks a base end point; store_loop_results also finds the field points through `field`,
    // not through this ID.
    int reading_id = -1;
    // A day number; write_loop_gdb splits it into the Date and Time channels.
    double time = 0;
    double reading = 0;
    double height = 0;
    // Missing for field points, so the drift step fills them in; the end points carry the known
    // base gravity.
    double gravity = missing_value;
    Place place;
    const UsedReading* field = nullptr; // the field reading of the point; none for base end points
};

// The arguments for one create_formatted_channel call; text channels use -1 decimals.
struct ChannelSpec
{
    const char* name;
    channels::ChannelType type;
    int width;
    int decimals;
    channels::ChannelFormat format;
    const char* unit;
};

constexpr auto none = channels::ChannelFormat::none;
constexpr auto geographic = channels::ChannelFormat::geographic;

// The order matters: build_locations_gdb removes the second entry, which it expects to be
// "Gravity".
const ChannelSpec station_channels[] = {
    {"Station", channels::text_type(24), 10, -1, none, ""},
    {"Gravity", channels::double_type, 13, 2, none, "mgal"}, // bases only
    {"Longitude", channels::double_type, 14, 2, geographic, "dega"},
    {"Latitude", channels::double_type, 14, 2, geographic, "dega"},
    {"X", channels::double_type, 10, 2, none, "m"},
    {"Y", channels::double_type, 10, 2, none, "m"},
    {"Elevation", channels::double_type, 10, 2, none, "m"},
};

// Every channel that write_loop_gdb and reduce_loop_gdb write or read by name must be listed here;
// "_Gscale" holds the working reading for the drift step.
const ChannelSpec loop_channels[] = {
    {"Station", channels::text_type(24), 10, -1, none, ""},
    {"Type", channels::short_type, 5, 1, none, ""},
    {"Gravity", channels::double_type, 13, 3, none, "mgal"},
    {"Closure", channels::double_type, 8, 3, none, "mgal"},
    {"Tide", channels::double_type, 8, 4, none, "mgal"},
    {"Line", channels::text_type(24), 10, -1, none, ""},
    {"Date", channels::float_type, 11, 0, channels::ChannelFormat::date, ""},
    {"Time", channels::float_type, 10, 0, channels::ChannelFormat::time, ""},
    {"ReadingID", channels::long_type, 10, 0, channels::ChannelFormat::normal, ""},
    {"Reading", channels::double_type, 10, 3, none, ""},
    {"Bouguer", channels::double_type, 8, 4, none, "mgal"},
    {"FreeAir", channels::double_type, 8, 4, none, "mgal"},
    {"Height", channels::double_type, 10, 3, none, "m"},
    {"Density", channels::double_type, 8, 3, none, "g/cc"},
    {"Longitude", channels::double_type, 14, 2, geographic, "dega"},
    {"Latitude", channels::double_type, 14, 2, geographic, "dega"},
    {"X", channels::double_type, 10, 2, none, "m"},
    {"Y", channels::double_type, 10, 2, none, "m"},
    {"Elevation", channels::double_type, 10, 2, none, "m"},
    {"_Gscale", channels::double_type, 10, 3, none, "mgal"},
};

// Creates the channels on the line in array order.
void create_channels(channels::ChannelDatabase& database, channels::LineId line, std::span<const ChannelSpec> channels)
{
    for (const auto& channel : channels)
        channels::create_formatted_channel(database, channel.name, channel.type, channel.width, channel.decimals,
                                           channel.format, channel.unit, line);
}

// Locks the channel for writing around a single put, so no channel stays locked between steps.
template <typename Values>
void put(channels::ChannelDatabase& database, channels::LineId line, const char* channel, const Values& values)
{
    const auto id = database.find_channel(channel);
    channels::lock_channel_write(database, id);
    database.put_channel(line, id, values);
    database.unlock(id);
}

// Reads the whole channel of the line, looking the channel up by name each time.
std::vector<double> get(const channels::ChannelDatabase& database, channels::LineId line, const char* channel)
{
    return database.get_channel(line, database.find_channel(channel));
}

// The columns of "bases.gdb" and "locations.gdb", one entry per station row.
struct StationColumns
{
    std::vector<std::string> names;
    // Parallel columns: index i of every vector belongs to the same station row.
    std::vector<double> gravity, longitude, latitude, x, y, elevation;

    // The gravity defaults to missing, which is what the location rows get.
    void add(const std::string& name, const Place& place, double station_gravity = missing_value)
    {
        names.push_back(name);
        gravity.push_back(station_gravity);
        longitude.push_back(place.longitude);
        latitude.push_back(place.latitude);
        x.push_back(place.easting);
        y.push_back(place.northing);
        elevation.push_back(place.elevation);
    }

    // with_gravity must be false for a database created without the "Gravity" channel; that is how
    // build_locations_gdb calls it.
    void put_all(channels::ChannelDatabase& gdb, channels::LineId line, bool with_gravity) const
    {
        put(gdb, line, "Station", names);
        if (with_gravity)
            put(gdb, line, "Gravity", gravity);
        for (const auto& [channel, values] :
             {std::pair {"Longitude", &longitude}, std::pair {"Latitude", &latitude}, std::pair {"X", &x},
              std::pair {"Y", &y}, std::pair {"Elevation", &elevation}})
            put(gdb, line, channel, *values);
    }
};

// Adds "+" before zero and positive numbers only, so 10 gives "+10" and -10 gives "-10" for the
// GMT difference message.
std::string signed_number(double value)
{
    return (value >= 0 ? "+" : "") + core::general_number(value);
}

// Reduces one data file. run fills the members in order; afterwards reduce_file asks for the
// problem list and whether any loop was refused.
class Reduction
{
public:
    // The object keeps references to the context, its session, the session's open database and the
    // host, so all of them must outlive it.
    Reduction(ReductionContext& context, std::filesystem::path folder, std::string file_name)
        : context_(context)
        , session_(context.session)
        , database_(*context.session.database)
        , host_(context.host)
        , folder_(std::move(folder))
        , file_name_(std::move(file_name))
    { }

    void run();
    void store_missing();
    void report_problems() const;
    bool loop_refused() const { return loop_refused_; }

private:
    void find_file();
    void find_base_station();
    void find_meter();
    void check_base_station_numbers(const std::vector<UsedReading>& readings) const;
    void choose_base_method(const std::vector<UsedReading>& readings);
    BaseBlock read_base_block(const std::vector<UsedReading>& readings, size_t& position) const;
    void check_meter_tide(const std::vector<UsedReading>& readings);
    channels::ChannelDatabase new_channel_database(const std::string& name, channels::DatabaseCapacity capacity) const;
    void build_bases_gdb() const;
    void build_locations_gdb(const std::vector<UsedReading>& readings) const;
    void reduce_loop(const Loop& loop, const std::string& gdb_name);
    void write_loop_gdb(channels::ChannelDatabase& gdb, channels::LineId line,
                        const std::vector<LoopPoint>& points) const;
    void reduce_loop_gdb(channels::ChannelDatabase& gdb, channels::LineId line);
    void store_loop_results(channels::ChannelDatabase& gdb, channels::LineId line,
                            const std::vector<LoopPoint>& points);
    void give_missing_densities();
    void set_aside_untimed(std::vector<UsedReading>& readings);
    void refuse_loop(const Loop& loop, const std::string& reason);
    LoopPoint end_point(const BaseTie& tie) const;

    ReductionContext& context_;
    db::Session& session_;
    db::Database& database_;
    core::Host& host_;
    std::filesystem::path folder_;
    std::string file_name_;
    // Set by find_file; every later query filters on it.
    int file_id_ = 0;
    int meter_id_ = 0;
    int base_station_id_ = 0;
    // Stays missing when the base station has no absolute gravity; in that case every loop is
    // refused instead of the run stopping.
    double base_gravity_ = missing_value;
    Place base_place_;
    double gmt_difference_ = missing_value;
    // The number of base blocks minus one, since each loop runs from one base block to the next.
    int loop_count_ = 0;
    // Zero means the file has no field readings, which run treats as a stop.
    size_t longest_field_run_ = 0;
    // Loaded once, on the first loop, and reused by the later loops of the file; an empty string
    // means no free-air expression is applied.
    std::optional<std::string> free_air_formula_;
    // Prepared on first use and reused for every loop of the file.
    std::unique_ptr<db::Query> store_;
    // Readings that store_missing sets to -99999; filled by set_aside_untimed, refuse_loop and the
    // per-reading checks in reduce_loop.
    std::vector<int> missing_ids_; // readings that get -99999
    std::vector<std::string> problems_; // one line each, for the message
    bool loop_refused_ = false;
    // Set by find_meter; while it is non-empty, every loop is refused with this text.
    std::string meter_problem_; // what keeps every loop from a tide; empty when nothing
};

// Looks up the file by name in the kept source-file table, then takes the meter and base station
// from the file's lowest-numbered reading for the whole file.
void Reduction::find_file()
{
    auto& files = session_.tables[KeptTable::source_files];
    files.find_first("FileName = " + db::quote_text(file_name_));
    if (files.no_match())
        stop(host_, "No data was located for the file " + file_name_, core::status::success);
    file_id_ = files.value("ID").as_int();
    // The file's first reading in table order, through the FileNameID index: a find on the
    // kept recordset of all readings would first map every reading of the database.
    db::Query first(database_,
                    "SELECT MeterID, BaseStation FROM [D:Readings] WHERE FileNameID = ?1 ORDER BY "
                    "ReadingID LIMIT 1");
    first.bind(1, std::int64_t {file_id_});
    // A file with no readings at all also stops with success.
    if (!first.next())
        stop(host_, "No data was located for the file " + file_name_, core::status::success);
    // A null meter or base station becomes 0, and that ID is looked up like any other.
    meter_id_ = first.is_null(0) ? 0 : static_cast<int>(first.integer(0));
    base_station_id_ = first.is_null(1) ? 0 : static_cast<int>(first.integer(1));
}

// The file's base station: its gravity, and its position converted from its grid
// coordinates. The converted longitude and latitude are stored; when they cannot be
// converted the stored ones stay and are used.
void Reduction::find_base_station()
{
    // Stops when the session reports no base station names at all.
    if (session_.names.base_stations.count == 0)
        stop(host_, "No base station definitions were found");
    auto& bases = session_.tables[KeptTable::base_stations];
    bases.find_first("ID = " + std::to_string(base_station_id_));
    if (bases.no_match())
        stop(host_, "No base station with ID=" + std::to_string(base_station_id_) + "was located in the database");
    // A missing absolute gravity is not a stop here; reduce_loop refuses each loop instead.
    base_gravity_ = input_value(bases.value("AbsoluteGravity"));
    base_place_ = {input_value(bases.value("Longitude")), input_value(bases.value("Latitude")),
                   input_value(bases.value("Easting")), input_value(bases.value("Northing")),
                   input_value(bases.value("Elevation"))};
    const db::Value system = bases.value("CoordinateSystem");
    // Conversion needs both grid coordinates and a coordinate system; without them, the stored
    // longitude and latitude stay in use.
    if (!present(base_place_.easting) || !present(base_place_.northing) || system.is_null())
        return;
    geodesy::ProjectionHandles projection;
    geodesy::build_projection(context_.connection, host_, session_.tables[KeptTable::coord_sys], system.as_int(),
                              projection);
    if (!projection.built())
        return;
    // convert works in place: the easting goes in as the longitude variable and the northing as
    // the latitude variable, and both come back geographic.
    double longitude = base_place_.easting;
    double latitude = base_place_.northing;
    projection.conversion->convert(longitude, latitude);
    // A result that is missing or not finite leaves the stored position unchanged.
    if (!present(longitude) || !present(latitude))
        return;
    base_place_.longitude = longitude;
    base_place_.latitude = latitude;
    // The converted position is written back to the base station record inside the file's
    // transaction, so it stays even if the reduction stops later.
    bases.edit();
    bases.set_value("Longitude", longitude);
    bases.set_value("Latitude", latitude);
    bases.update();
}

// A missing meter record stops the file. A missing GMT difference does not: it becomes
// meter_problem_, which refuses every loop and skips check_meter_tide.
void Reduction::find_meter()
{
    auto& meters = session_.tables[KeptTable::meters];
    meters.find_first("ID = " + std::to_string(meter_id_));
    if (meters.no_match())
        stop(host_, "The meter for file " + file_name_ + " could not be located in the list of valid meters");
    gmt_difference_ = input_value(meters.value("GMTDiff"));
    if (!present(gmt_difference_))
        meter_problem_ = "the meter " + meters.value("SerialNo").as_text() + " has no GMT difference";
}

// All base readings must share one station number, and there must be at least one base reading;
// otherwise the file stops.
void Reduction::check_base_station_numbers(const std::vector<UsedReading>& readings) const
{
    std::optional<int> number;
    for (const auto& reading : readings) {
        if (!is_base(reading))
            continue;
        if (number && *number != reading.station)
            stop(host_,
                 "The data imported from the specified data file cannot be processed as there is more than one "
                 "base station ID");
        number = reading.station;
    }
    if (!number)
        stop(host_,
             "The data imported from the specified data file cannot be processed as there are no base "
             "station readings");
}

// Splits the readings into runs of base and field readings. For example, B B F F F B F B gives
// three base blocks, so two loops; the longest block has 2 readings and the longest field run has
// 3.
void Reduction::choose_base_method(const std::vector<UsedReading>& readings)
{
    int blocks = 0;
    size_t longest_block = 0;
    for (size_t i = 0; i < readings.size();) {
        const bool base = is_base(readings[i]);
        size_t end = i;
        while (end < readings.size() && is_base(readings[end]) == base)
            ++end;
        if (base) {
            ++blocks;
            longest_block = std::max(longest_block, end - i);
        } else {
            longest_field_run_ = std::max(longest_field_run_, end - i);
        }
        i = end;
    }
    loop_count_ = blocks - 1;
    // When every base block has one reading, first, last and average coincide, so the method is
    // not asked and context_.base_method stays as it was.
    if (longest_block <= 1)
        return;
    const std::vector<std::string> items(std::begin(base_method_items), std::end(base_method_items));
    for (;;) {
        // The highlighted item is the second one when the last method was 2 (averaging), otherwise
        // the first; item 0 becomes method 1 and item 1 becomes method 2.
        const auto choice =
            host_.choose_item(base_method_prompt, "Reduction method", items, context_.base_method == 2 ? 1 : 0);
        // Cancelling the prompt ends the file with the stopped status and no message.
        if (!choice)
            throw Stopped {core::status::stopped};
        if (*choice == 0 || *choice == 1) {
            context_.base_method = *choice + 1;
            return;
        }
        // Item 2 stops with a hint about the Base Station form; any other index shows "Invalid
        // selection" and asks again.
        if (*choice == 2)
            stop(host_, "Go to the Base Station form and select the base station readings to use in the reduction",
                 core::status::stopped);
        host_.message("Invalid selection");
    }
}

// Takes the consecutive base readings starting at position and leaves position at the next field
// reading or at the end. For example, two measured readings of 100.0 and 100.2 average to 100.1.
BaseBlock Reduction::read_base_block(const std::vector<UsedReading>& readings, size_t& position) const
{
    BaseBlock block;
    double sum_reading = 0, sum_time = 0, sum_height = 0;
    std::optional<BaseTie> missing;
    for (; position < readings.size() && is_base(readings[position]); ++position) {
        const auto& reading = readings[position];
        if (block.count++ == 0)
            block.first = tie_of(reading);
        block.last = tie_of(reading);
        if (!reading.measured()) {
            if (!missing)
                missing = tie_of(reading);
            continue;
        }
        sum_reading += reading.corrected;
        sum_time += reading.time;
        sum_height += reading.meter_height;
    }
    // A call that starts away from a base reading finds an empty block and stops with failure and
    // no message. run avoids this because the readings start and end with base readings.
    if (block.count == 0)
        throw Stopped {core::status::failure};
    // Division by count is used only when every reading was measured, so count equals the number
    // of values summed.
    block.average = missing
        ? *missing
        : BaseTie {sum_reading / block.count, sum_time / block.count, sum_height / block.count, 0, {}};
    return block;
}

// When the meter kept its own tide correction, it should agree with the computed one; a
// better fit with the other sign of the GMT difference or of the longitudes is worth a word.
void Reduction::check_meter_tide(const std::vector<UsedReading>& readings)
{
    // Without a GMT difference there is nothing to compare against.
    if (!present(gmt_difference_))
        return;
    size_t recorded = 0;
    for (const auto& reading : readings)
        recorded += present(reading.meter_tide) && reading.meter_tide != 0 ? 1 : 0;
    // The check runs only when more than half the readings carry a non-zero meter tide; with 10
    // readings, 5 are not enough and 6 are.
    if (recorded * 2 <= readings.size())
        return;
    double sums[3] = {0, 0, 0}; // as stored, GMT difference negated, longitude negated
    size_t count = 0;
    double longitude_shown = missing_value;
    for (const auto& reading : readings) {
        // Base readings use the base station's position, which may have been converted from its
        // grid coordinates; field readings use their own location.
        const Place& place = is_base(reading) ? base_place_ : reading.place;
        if (!present(reading.meter_tide) || reading.meter_tide == 0 || !present(reading.time) ||
            !present(place.latitude) || !present(place.longitude))
            continue;
        // The first usable longitude; it is used only in the message.
        if (!present(longitude_shown))
            longitude_shown = place.longitude;
        // Three candidates at elevation 0: as stored, with the GMT difference negated, and with
        // the longitude negated.
        const double tides[3] = {
            gravity::earth_tide_local(place.latitude, place.longitude, 0, reading.time, gmt_difference_),
            gravity::earth_tide_local(place.latitude, place.longitude, 0, reading.time, -gmt_difference_),
            gravity::earth_tide_local(place.latitude, -place.longitude, 0, reading.time, gmt_difference_),
        };
        for (int i = 0; i < 3; ++i)
            sums[i] += (reading.meter_tide - tides[i]) * (reading.meter_tide - tides[i]);
        ++count;
    }
    if (count == 0)
        return;
    // The root-mean-square difference between the meter's tide and candidate i over the counted
    // readings.
    const auto rms = [&](int i) { return std::sqrt(sums[i] / static_cast<double>(count)); };
    constexpr double tolerance = 0.02; // mGal
    if (rms(0) <= tolerance)
        return;
    // Each alternative counts only when negating actually changes something (a non-zero value) and
    // it fits strictly better than the stored settings.
    const bool gmt_fits = gmt_difference_ != 0 && rms(1) < rms(0);
    const bool longitude_fits = longitude_shown != 0 && rms(2) < rms(0);
    // The GMT alternative wins when it is at least as good as the longitude alternative; either
    // way this only shows a message and changes no values.
    if (gmt_fits && (!longitude_fits || rms(1) <= rms(2)))
        host_.message("The meter's own tide correction agrees better with GMT difference " +
                      signed_number(-gmt_difference_) + " than " + signed_number(gmt_difference_) + " for file " +
                      file_name_ + "; check the meter's GMT difference (hours east of Greenwich)");
    else if (longitude_fits)
        host_.message("The meter's own tide correction agrees better with longitude " +
                      core::general_number(-longitude_shown) + " than " + core::general_number(longitude_shown) +
                      " for file " + file_name_ + "; check the sign of the longitudes (degrees east)");
}

// A database file of the reductions folder, replaced when it exists.
channels::ChannelDatabase Reduction::new_channel_database(const std::string& name,
                                                          channels::DatabaseCapacity capacity) const
{
    // Creates the folder if needed and deletes any existing file, so the database always starts
    // empty.
    std::filesystem::create_directories(folder_);
    const auto path = folder_ / name;
    channels::delete_file(path);
    return channels::ChannelDatabase::create(path, capacity);
}

// Writes a single row: the base station's number, its gravity and its place.
void Reduction::build_bases_gdb() const
{
    auto gdb = new_channel_database("bases.gdb", {10, 10});
    const auto line = gdb.create_line("GravData");
    create_channels(gdb, line, station_channels);
    StationColumns columns;
    columns.add(std::to_string(base_station_id_), base_place_, base_gravity_);
    columns.put_all(gdb, line, true);
    gdb.close();
}

// One row for each used field reading, so a station read more than once appears more than once.
void Reduction::build_locations_gdb(const std::vector<UsedReading>& readings) const
{
    auto gdb = new_channel_database("locations.gdb", {10, 10});
    const auto line = gdb.create_line("Location");
    std::vector<ChannelSpec> channels(std::begin(station_channels), std::end(station_channels));
    // This relies on "Gravity" being the second entry of station_channels.
    channels.erase(channels.begin() + 1); // no "Gravity" channel
    create_channels(gdb, line, channels);
    StationColumns columns;
    for (const auto& reading : readings)
        if (!is_base(reading))
            columns.add(std::to_string(reading.station), reading.place);
    columns.put_all(gdb, line, false);
    gdb.close();
}

LoopPoint Reduction::end_point(const BaseTie& tie) const
{
    return {base_station_id_, -1, tie.time, tie.reading, tie.height, base_gravity_, base_place_};
}

void Reduction::write_loop_gdb(channels::ChannelDatabase& gdb, channels::LineId line,
                               const std::vector<LoopPoint>& points) const
{
    // Builds one column per channel; row i is point i, and store_loop_results relies on that
    // order.
    const size_t k = points.size();
    std::vector<std::string> station(k), line_name(k, "0");
    // Type starts at 1 for every row, and reduce_loop_gdb replaces it; `zero` clears the output
    // channels.
    std::vector<double> type(k, 1), date(k), time(k), reading_id(k), reading(k), longitude(k), latitude(k), x(k), y(k),
        elevation(k), gravity(k), height(k), density(k), zero(k, 0);
    for (size_t i = 0; i < k; ++i) {
        const LoopPoint& point = points[i];
        // Cut to 24 characters to fit the 24-character text channel.
        station[i] = std::to_string(point.station).substr(0, 24);
        date[i] = gravity::channel_date(point.time);
        // The fraction of the day in hours; for example, 0.5 of a day gives 12.
        time[i] = core::time_fraction(point.time) * 24;
        reading[i] = point.reading;
        reading_id[i] = point.reading_id;
        longitude[i] = point.place.longitude;
        latitude[i] = point.place.latitude;
        x[i] = point.place.easting;
        y[i] = point.place.northing;
        elevation[i] = point.place.elevation;
        gravity[i] = point.gravity;
        height[i] = point.height;
        // Only field points carry a density, and only when it is present; the base end points get
        // missing.
        density[i] = point.field != nullptr && present(point.field->density) ? point.field->density : missing_value;
    }
    put(gdb, line, "Station", station);
    put(gdb, line, "Line", line_name);
    const std::pair<const char*, const std::vector<double>*> columns[] = {
        {"Type", &type},
        {"Date", &date},
        {"Time", &time},
        {"Reading", &reading},
        {"_Gscale", &reading},
        {"ReadingID", &reading_id},
        {"Longitude", &longitude},
        {"Latitude", &latitude},
        {"X", &x},
        {"Y", &y},
        {"Elevation", &elevation},
        {"Gravity", &gravity},
        {"Height", &height},
        {"Density", &density},
        {"Closure", &zero},
        {"Tide", &zero},
        {"Bouguer", &zero},
        {"FreeAir", &zero},
    };
    for (const auto& [channel, values] : columns)
        put(gdb, line, channel, *values);
    // Committed so the channel steps that follow work on the stored rows.
    gdb.commit();
}

// Tide, meter height, drift, normal gravity and free air, Bouguer slab: all on the channels.
void Reduction::reduce_loop_gdb(channels::ChannelDatabase& gdb, channels::LineId line)
{
    const auto channel = [&gdb](const char* name) { return gdb.find_channel(name); };
    // gravity_tide requires its output to be locked read-write, so Tide, together with the
    // position channels, is locked only for the length of the call.
    for (const char* name : {"Tide", "Longitude", "Latitude"})
        channels::lock_channel_write(gdb, channel(name));
    gravity_tide(gdb, line, channel("Latitude"), channel("Longitude"), channel("Date"), channel("Time"),
                 gmt_difference_, channel("Tide"));
    for (const char* name : {"Tide", "Longitude", "Latitude"})
        gdb.unlock(channel(name));
    // Applied in order, each building on the one before: _Gscale = Reading + Tide + 0.308596 ×
    // Height. For example, 2345.666 + 0.05 + 0.308596 × 0.3 = 2345.8085788.
    for (const char* expression : {"_Gscale=Reading;", "_Gscale=_Gscale+Tide;", "_Gscale=_Gscale+0.308596*Height;"})
        channels::apply_expression(gdb, line, expression);
    for (const char* name : {"_Gscale", "Gravity", "Closure"})
        channels::lock_channel_write(gdb, channel(name));
    // Reads _Gscale as the readings and the known Gravity of the end points, then writes the
    // observed gravity into Gravity and the closures into Closure; both outputs are locked for the
    // call.
    gravity_drift(gdb, line, channel("Date"), channel("Time"), channel("_Gscale"), channel("Gravity"),
                  channel("Closure"));
    for (const char* name : {"_Gscale", "Gravity", "Closure"})
        gdb.unlock(channel(name));
    // Rows with a present closure become type 0 and all others type 1; store_loop_results writes
    // only type-1 rows.
    std::vector<double> type = get(gdb, line, "Closure");
    for (double& value : type)
        value = core::is_present(value) ? 0 : 1;
    put(gdb, line, "Type", type);
    if (!free_air_formula_) {
        const gravity::FormulaList formulas = gravity::load_gravity_formulas(folder_);
        std::string formula;
        // find returns a negative index when the name is not in the list, which leaves the formula
        // empty.
        if (const int item = formulas.find(reduction_formula); item >= 0) {
            formula = formulas.expression(item);
            // Each replacement keeps the length the same: "$sGravity" becomes "  Gravity" (9
            // characters), and "$rEm*" becomes five spaces. Each search starts again from the
            // beginning until no match is left.
            for (auto at = formula.find("$sGravity"); at != std::string::npos; at = formula.find("$sGravity"))
                formula.replace(at, 9, "  Gravity");
            for (auto at = formula.find("$rEm*"); at != std::string::npos; at = formula.find("$rEm*"))
                formula.replace(at, 5, "     ");
        }
        free_air_formula_ = formula;
    }
    if (!free_air_formula_->empty()) // a name missing from the list applies no free-air expression
        channels::apply_expression(gdb, line, *free_air_formula_);
    // Uses FreeAir, Density and Elevation per row; the base end points have a missing density.
    channels::apply_expression(gdb, line, "Bouguer=FreeAir-0.0419088*Density*Elevation;");
    gdb.commit();
}

// The results of the field points, each written by its reading ID through one statement. The
// anomalies are those of the derived-value rules, from the stored absolute gravity, so that a
// later recalculation finds them current to the last digit.
void Reduction::store_loop_results(channels::ChannelDatabase& gdb, channels::LineId line,
                                   const std::vector<LoopPoint>& points)
{
    // Reads the channels as left by reduce_loop_gdb.
    const auto type = get(gdb, line, "Type");
    const auto gravity = get(gdb, line, "Gravity");
    const auto tide = get(gdb, line, "Tide");
    // The first row is the opening end point, so this is its _Gscale value after the tide and
    // height terms.
    const double opening = get(gdb, line, "_Gscale").at(0);
    if (!store_)
        store_ = std::make_unique<db::Query>(
            database_,
            std::string("UPDATE [D:Readings] SET AbsG = ?1, Reading = ?2, TideC = ?3, FreeAir = ?4, "
                        "Bouguer = ?5, LevelledBouguer = ?6, Provenance = '") +
                derived::computed + "' WHERE ReadingID = ?7");
    // Channel rows and points line up by index, because write_loop_gdb wrote the points in order;
    // both sizes bound the loop.
    for (size_t i = 0; i < type.size() && i < points.size(); ++i) {
        const UsedReading* reading = points[i].field;
        if (type[i] != 1 || reading == nullptr)
            continue;
        derived::ReadingInputs inputs;
        inputs.absolute_gravity = stored_value(gravity[i]);
        // Normal gravity is computed from the reading's own latitude.
        inputs.normal_gravity = gravity::normal_gravity(reading->place.latitude);
        inputs.elevation = stored_value(reading->place.elevation);
        inputs.density = reading->density;
        inputs.levelling_factor = reading->levelling_factor;
        const derived::ReadingValues anomalies = derived::reading_values(inputs);
        // Reading = observed gravity - base gravity + opening reading. For example, 979812.345 -
        // 979800.000 + 2345.800 gives 2358.145.
        const double values[] = {inputs.absolute_gravity, stored_value(gravity[i] + opening - base_gravity_),
                                 stored_value(tide[i]),   anomalies.free_air,
                                 anomalies.bouguer,       anomalies.levelled_bouguer};
        // The six values bind to ?1 through ?6 in the order of the UPDATE's SET list.
        for (int column = 0; column < 6; ++column)
            store_->bind(column + 1, db::Value(values[column]));
        store_->bind(7, std::int64_t {reading->id});
        store_->execute();
    }
}

// Marks the file as failed, records the reason, and queues every field reading of the loop for
// -99999.
void Reduction::refuse_loop(const Loop& loop, const std::string& reason)
{
    loop_refused_ = true;
    problems_.push_back("loop " + std::to_string(loop.number) + " was not reduced: " + reason);
    for (const auto& reading : loop.field)
        missing_ids_.push_back(reading.id);
}

// Checks the meter, the base gravity, the base place and then both end points; the first failure
// refuses the whole loop. A field reading that fails its own check is only left out.
void Reduction::reduce_loop(const Loop& loop, const std::string& gdb_name)
{
    const auto base_text = "the base station " + std::to_string(base_station_id_);
    if (!meter_problem_.empty())
        return refuse_loop(loop, meter_problem_);
    if (!present(base_gravity_))
        return refuse_loop(loop, base_text + " has no absolute gravity");
    if (!base_place_.complete())
        return refuse_loop(loop, base_text + " has no " + base_place_.missing_parts());
    for (const auto& [tie, end] : {std::pair {&loop.opening, "opening"}, std::pair {&loop.closing, "closing"}})
        if (!tie->present())
            return refuse_loop(loop,
                               "the " + std::string(end) + " base reading " + std::to_string(tie->missing_reading) +
                                   " has no " + tie->missing_inputs);
    // The points are the opening end point, then the field readings that pass their checks, then
    // the closing end point.
    std::vector<LoopPoint> points {end_point(loop.opening)};
    for (const auto& reading : loop.field) {
        std::string missing;
        if (!reading.measured())
            missing = "no " + reading.missing_inputs();
        else if (!reading.has_location)
            missing = "no location";
        else if (!reading.place.complete())
            missing = "no " + reading.place.missing_parts() + " at its location";
        // A reading left out is reported and given -99999, but the loop still reduces with the
        // remaining readings.
        if (!missing.empty()) {
            problems_.push_back("loop " + std::to_string(loop.number) + ": reading " + std::to_string(reading.id) +
                                " (station " + std::to_string(reading.station) + ") has " + missing);
            missing_ids_.push_back(reading.id);
            continue;
        }
        // `&reading` points into run's vector of readings, which lives until every loop has been
        // stored.
        points.push_back({reading.station, reading.id, reading.time, reading.corrected, reading.meter_height,
                          missing_value, reading.place, &reading});
    }
    points.push_back(end_point(loop.closing));
    auto gdb = new_channel_database(gdb_name, {10, 50});
    const auto line = gdb.create_line("GravData", 200);
    create_channels(gdb, line, loop_channels);
    write_loop_gdb(gdb, line, points);
    // A processing error in the channel steps stops the file with its text and failure, so
    // store_loop_results is not reached for this loop.
    try {
        reduce_loop_gdb(gdb, line);
    } catch (const core::ProcessingError& error) {
        stop(host_, error.what());
    }
    store_loop_results(gdb, line, points);
    gdb.close();
}

// Runs one prepared UPDATE per queued reading ID.
void Reduction::store_missing()
{
    if (missing_ids_.empty())
        return;
    db::Query empty(database_,
                    "UPDATE [D:Readings] SET AbsG = -99999, Reading = -99999, TideC = -99999, FreeAir = "
                    "-99999, Bouguer = -99999, LevelledBouguer = -99999, Provenance = 'computed' WHERE "
                    "ReadingID = ?1");
    for (const int id : missing_ids_) {
        empty.bind(1, std::int64_t {id});
        empty.execute();
    }
}

// Lists at most 20 problems; with 25, the message shows 20 lines followed by "and 5 more".
void Reduction::report_problems() const
{
    if (problems_.empty())
        return;
    constexpr size_t listed = 20;
    std::string text = "Some readings of file " + file_name_ + " could not be reduced and were given -99999:";
    for (size_t i = 0; i < problems_.size() && i < listed; ++i)
        text += "\n" + problems_[i];
    if (problems_.size() > listed)
        text += "\nand " + std::to_string(problems_.size() - listed) + " more";
    host_.message(text);
}

// Every reading of the file gets a density before its Bouguer is computed with it.
void Reduction::give_missing_densities()
{
    // Covers every reading of the file, used or not. Because run calls it before used_readings,
    // the readings are read back with their new density.
    db::Query densities(database_,
                        "UPDATE [D:Readings] SET BouguerDensity = ?1 WHERE FileNameID = ?2 AND " +
                            derived::missing_sql("BouguerDensity"));
    densities.bind(1, db::Value(derived::default_density));
    densities.bind(2, std::int64_t {file_id_});
    densities.execute();
}

// A reading without a time has no place in the time order of the loops: it is left out, named,
// and given -99999, and the loops are formed from the others.
void Reduction::set_aside_untimed(std::vector<UsedReading>& readings)
{
    // Removes the untimed readings before any span into the vector is made, recording each as a
    // problem and queuing it for -99999.
    std::erase_if(readings, [this](const UsedReading& reading) {
        if (present(reading.time))
            return false;
        problems_.push_back("reading " + std::to_string(reading.id) + " (station " + std::to_string(reading.station) +
                            ") has no reading time and was left out of the loops");
        missing_ids_.push_back(reading.id);
        return true;
    });
}

// Each lookup supplies the IDs the next one needs: find_file gives the meter and base station that
// find_base_station and find_meter look up.
void Reduction::run()
{
    find_file();
    find_base_station();
    find_meter();
    give_missing_densities();
    auto readings = used_readings(database_, file_id_);
    set_aside_untimed(readings);
    check_base_station_numbers(readings);
    // Checked after untimed readings are removed; the smallest loop, base–field–base, needs three
    // readings.
    if (readings.size() <= 2)
        stop(host_, "Not enough data was imported from the specified data file to be processed");
    if (!is_base(readings.front()) || !is_base(readings.back()))
        stop(host_,
             "The data imported from the specified data file cannot be processed as it does not form a complete loop");
    choose_base_method(readings);
    // A file made only of base readings has no field run to reduce.
    if (longest_field_run_ == 0)
        stop(host_, "No gravity readings were located");
    check_meter_tide(readings);
    build_bases_gdb();
    build_locations_gdb(readings);
    size_t position = 0;
    // Consumes the first base block, leaving position at the first field reading.
    BaseBlock opening = read_base_block(readings, position);
    const bool average = context_.base_method == 2;
    for (int number = 1; number <= loop_count_; ++number) {
        Loop loop;
        loop.number = number;
        // Without averaging, loop 1 opens on the first reading of its block and later loops open
        // on the last reading of the shared block; each loop closes on the first reading of the
        // next block. For B1a B1b F B2a B2b F B3, loop 1 runs B1a to B2a and loop 2 runs B2b to
        // B3.
        loop.opening = average ? opening.average : number == 1 ? opening.first : opening.last;
        const size_t first_field = position;
        while (position < readings.size() && !is_base(readings[position]))
            ++position;
        // The field readings between the two base blocks.
        loop.field = std::span(readings).subspan(first_field, position - first_field);
        const BaseBlock closing = read_base_block(readings, position);
        loop.closing = average ? closing.average : closing.first;
        // A single loop uses the file name alone; otherwise each loop gets a "_loop<number>"
        // suffix.
        const std::string name =
            loop_count_ == 1 ? file_name_ + ".gdb" : file_name_ + "_loop" + std::to_string(number) + ".gdb";
        channels::delete_file(folder_ / name); // a loop that is not reduced leaves no older results behind
        reduce_loop(loop, name);
        // The closing block becomes the next loop's opening block.
        opening = closing;
    }
    store_missing();
    // Finally, every base reading of the file (a negative station number or the base station
    // number) gets -99999, whether or not its loop was reduced.
    database_.execute("UPDATE [D:Readings] SET AbsG = -99999, Reading = -99999, TideC = -99999, FreeAir = -99999, "
                      "Bouguer = -99999, LevelledBouguer = -99999, Provenance = 'computed' WHERE FileNameID = " +
                      std::to_string(file_id_) +
                      " AND (StationNumber < 0 OR StationNumber = " + std::to_string(core::base_station_number) + ")");
}

// The context's working folder when one is set, otherwise the reductions folder next to the
// database.
std::filesystem::path working_folder(const ReductionContext& context)
{
    if (!context.working_folder.empty())
        return context.working_folder;
    return reductions_folder(context.session.database->path());
}

} // namespace

// For example, "/data/survey.db" gives "/data/survey reductions".
std::filesystem::path reductions_folder(const std::filesystem::path& database_file)
{
    return database_file.parent_path() / (database_file.stem().string() + " reductions");
}

namespace {

// The locations' values after the readings of one or more files were reduced: a failure is
// named, and the reduction is then only partly done. The reduction wrote its readings' levelled
// Bouguer itself, and the averaged step sets each location's complete Bouguer with its average,
// so that step alone brings the locations up to date.
int follow_up(ReductionContext& context, int status, const std::string& done)
{
    // Only the averaged-Bouguer step runs; the names it returns are values left out of date.
    const std::vector<std::string> stale = derived::run_follow_ups(
        context.session, context.host, {{derived::recalc_averaged_bouguer, "averaged and complete Bouguer"}});
    if (stale.empty())
        return status;
    context.host.message(derived::stale_values_message(done, stale));
    // Out-of-date values turn success into partly_done; any other status is kept.
    return status == core::status::success ? core::status::partly_done : status;
}

int reduce_file(ReductionContext& context, const std::string& file_name)
{
    // Without a connection or an open database, nothing is done and success is returned.
    if (!context.connection.connected() || !context.session.database_open)
        return core::status::success;
    auto& database = *context.session.database;
    // One transaction for the file's writes; what was stored before a stop stays.
    db::BulkTransaction writes(database);
    Reduction reduction(context, working_folder(context), file_name);
    int status = core::status::success;
    try {
        // Problems are reported only when run returns normally; unreduced readings alone still
        // give success, while a refused loop gives failure.
        reduction.run();
        reduction.report_problems();
        status = reduction.loop_refused() ? core::status::failure : core::status::success;
    } catch (const Stopped& stopped) {
        status = stopped.status;
    } catch (const std::exception& error) {
        context.host.message(std::string("An error occurred while running processing the readings : ") + error.what());
        status = core::status::failure;
    }
    try {
        // Always attempted; a database error during commit or flush turns the result into failure.
        writes.commit();
        database.flush();
    } catch (const db::Error& error) {
        context.host.message(std::string("An error occurred while running processing the readings : ") +
                             error.description());
        status = core::status::failure;
    }
    return status;
}

} // namespace

int reduce_data_file(ReductionContext& context, const std::string& file_name, LocationFollowUp locations)
{
    if (!context.connection.connected() || !context.session.database_open)
        return core::status::success;
    const int status = reduce_file(context, file_name);
    // With by_caller the follow-up is skipped here, so the caller must run it.
    if (locations == LocationFollowUp::by_caller)
        return status;
    return follow_up(context, status, "The readings of " + file_name + " were reduced");
}

int reduce_all_files(ReductionContext& context)
{
    if (context.session.names.files.count == 0)
        return core::status::success;
    // The names first: each reduction moves the kept data-file recordset with its finds.
    std::vector<std::string> files;
    // The names are collected first because find_file moves this same recordset during each
    // reduction.
    auto& kept = context.session.tables[KeptTable::source_files];
    for (kept.move_first(); !kept.eof(); kept.move_next())
        files.push_back(kept.value("FileName").as_text());
    // Names with a dot are dropped before the run starts.
    std::erase_if(files, [](const std::string& name) {
        return name.find('.') != std::string::npos; // text imports keep their extension and are not reduced
    });
    context.host.busy(true);
    int reduced = 0, with_problems = 0;
    for (const auto& name : files) {
        context.host.set_status("Reducing " + name);
        context.host.pump();
        // Only success counts as reduced; stopped, partly_done and failure count as problems, and
        // the user may end the run, which leaves the rest not reached.
        if (reduce_file(context, name) == core::status::success) {
            ++reduced;
            continue;
        }
        ++with_problems;
        if (!context.host.ask_yes_no("Continue processing files?", "Quoravel"))
            break;
    }
    context.host.busy(false);
    const int not_reached = static_cast<int>(files.size()) - reduced - with_problems;
    const auto files_text = [](int count) {
        return std::to_string(count) + (count == 1 ? " data file" : " data files");
    };
    std::string summary =
        "Gravity reductions: " + files_text(reduced) + " reduced, " + std::to_string(with_problems) + " with problems";
    if (not_reached > 0)
        summary += ", " + std::to_string(not_reached) + " not reached (the run was stopped)";
    summary += ".\nThe loop databases, the station lists and Gravity_Formulas are in the folder\n" +
        working_folder(context).string();
    // With 5 files of which 3 are reduced, 1 has problems and 1 is not reached, the status is
    // partly_done; it is success only when every file is reduced.
    int status = with_problems == 0 && not_reached == 0 ? core::status::success
        : reduced > 0                                   ? core::status::partly_done
                                                        : core::status::failure;
    // The follow-up runs only when at least one file was attempted.
    if (reduced + with_problems > 0)
        status = follow_up(context, status, "The data files were reduced");
    context.host.set_status("Ready");
    context.host.message(summary);
    return status;
}

} // namespace reduction
