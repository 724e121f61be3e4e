// The channel-database output: the channel table and the one pass that fills the channels.
#include "output/gdb_output.h"

#include "channels/channel_database.h"
#include "core/missing_values.h"
#include "core/processing_error.h"
#include "core/status.h"
#include "db/engine/error.h"
#include "db/engine/query.h"
#include "output/output_columns.h"
#include "output/selection.h"

#include <cmath>
#include <cstring>
#include <string_view>

namespace output {
namespace {

// Every output database gets this one line, and write_output_gdb writes into the first selected
// line of the file that create_output_gdb makes.
constexpr const char* line_name = "GravData";
constexpr int line_category = 200;

// A variable's channel follows the column it reads (the name after the table; empty for
// "Station Number"), not its display name: the readings table shows its latitude as "Latitide".
struct ChannelRule
{
    std::vector<const char*> columns; // empty: any other variable
    channels::ChannelType type;
    int width;
    int decimals;
    channels::ChannelFormat format;
    const char* unit;
};

// rule_for searches these rules in order, and the first rule that names the variable's column
// wins. The last rule has no columns and takes every column the others miss, such as Reading,
// TideC or Bouguer. The "" in the integer rule is the column of "Station Number", so that
// variable's channel is a long.
const ChannelRule variable_rules[] = {
    {{"Longitude", "Latitude"}, channels::double_type, 14, 2, channels::ChannelFormat::geographic, "dega"},
    {{"VariableDensity"}, channels::double_type, 10, 3, channels::ChannelFormat::none, "g/cc"},
    // The meter's standard deviation, its error and its own Earth tide correction are gravity.
    {{"SD", "Error", "ETC"}, channels::double_type, 10, 3, channels::ChannelFormat::none, "mgal"},
    // The meter's temperature and tilts are stored as the meter logged them, in units it alone knows.
    {{"Temp", "Tiltx", "Tilty"}, channels::double_type, 10, 3, channels::ChannelFormat::none, ""},
    {{"Grav", "AbsG"}, channels::double_type, 13, 3, channels::ChannelFormat::none, "mgal"},
    {{"GridNumber", "LineNumber", "Dur", "Rej", ""}, channels::long_type, 10, 0, channels::ChannelFormat::normal, ""},
    {{}, channels::double_type, 8, 3, channels::ChannelFormat::none, "mgal"},
};

// Takes the text after the last dot, so "[D:Location].Latitude" gives "Latitude". A field with no
// dot, such as the empty field of "Station Number", is returned whole.
std::string_view column_of(const OutputVariable& variable)
{
    const std::string_view field = variable.field;
    const auto dot = field.rfind('.');
    return dot == std::string_view::npos ? field : field.substr(dot + 1);
}

// The match is exact and case-sensitive on the column, so "[D:Readings].Tiltx" (shown as "TiltX")
// matches the rule that lists "Tiltx".
const ChannelRule& rule_for(const OutputVariable& variable)
{
    const std::string_view column = column_of(variable);
    for (const ChannelRule& rule : variable_rules) {
        if (rule.columns.empty())
            return rule;
        for (const char* name : rule.columns)
            if (column == name)
                return rule;
    }
    return variable_rules[std::size(variable_rules) - 1];
}

// These channels hold Easting, Northing and Elevation, in the order of the SELECT's position
// columns; write_output_gdb puts positions[p] into position_channels[p].
const char* const position_channels[] = {"X", "Y", "Elevation"};

// A channel knows one missing value: an empty field, the database's -99999 and the -1e32 of
// computed values all become it, so that no marker is read as a number.
double channel_value(const db::Query& rows, int column)
{
    if (rows.is_null(column))
        return core::dummy_value;
    const double value = rows.real(column);
    return core::is_no_value(value) || !core::is_present(value) ? core::dummy_value : value;
}

// The channel is found by name, so create_output_gdb must have created it under exactly this name;
// a missing channel throws ProcessingError naming the channel and the file. The write happens
// between the channel's write lock and its unlock.
void put_locked(channels::ChannelDatabase& gdb, channels::LineId line, const std::string& name, const auto& values)
{
    const channels::ChannelId channel = gdb.find_channel(name);
    if (!channel)
        throw core::ProcessingError("The channel " + name + " is missing from " + gdb.path().string());
    channels::lock_channel_write(gdb, channel);
    gdb.put_channel(line, channel, values);
    gdb.unlock(channel);
}

} // namespace

// Trims only blanks at both ends and replaces inner blanks one for one. "  Near Zone " gives
// "Near_Zone" and "Terrain  Corrected" gives "Terrain__Corrected"; a name of blanks only gives an
// empty name.
std::string channel_name(const std::string& display_name)
{
    const auto first = display_name.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    std::string name = display_name.substr(first, display_name.find_last_not_of(' ') - first + 1);
    for (char& c : name)
        if (c == ' ')
            c = '_';
    return name;
}

int create_output_gdb(const std::string& path, int query_kind, const OutputVariableList& list, core::Host& host)
{
    // A failed delete is shown to the user but does not stop the creation that follows.
    try {
        channels::delete_file(path);
    } catch (const core::ProcessingError& error) {
        host.message(error.what());
    }
    // Any exception from here on ends in the creation message and a failure status.
    try {
        channels::ChannelDatabase gdb = channels::ChannelDatabase::create(path, {10, 50});
        const channels::LineId line = gdb.create_line(line_name, line_category);
        // Only a readings SELECT has a StationNumber column. Its channel is text of 24 characters,
        // which matches the cut made in write_output_gdb.
        if (query_kind == query::readings_query)
            channels::create_formatted_channel(gdb, "Station", channels::text_type(24), 10, -1,
                                               channels::ChannelFormat::none, "", line);
        for (const char* name : position_channels)
            channels::create_formatted_channel(gdb, name, channels::double_type, 10, 2, channels::ChannelFormat::none,
                                               "m", line);
        // Entries outside the current table are skipped with the same test that output_columns
        // uses. So the channels made here are exactly the variables that write_output_gdb later
        // fills, under the same channel_name.
        const auto& table = variable_table(query_kind);
        for (const OutputVariableEntry& entry : list.entries) {
            if (entry.index < 0 || entry.index >= static_cast<int>(table.size()))
                continue;
            const OutputVariable& variable = table[static_cast<std::size_t>(entry.index)];
            const ChannelRule& rule = rule_for(variable);
            channels::create_formatted_channel(gdb, channel_name(variable.display_name), rule.type, rule.width,
                                               rule.decimals, rule.format, rule.unit, line);
        }
        gdb.close();
    } catch (const std::exception& error) {
        host.message(std::string("An error occurred while creating the channel database: ") + error.what());
        return core::status::failure;
    }
    return core::status::success;
}

// Reads every row into memory first, one vector per channel. Only then does it open the database
// and write each channel whole, so a query error leaves the channels unwritten.
long long write_output_gdb(db::Database& database, const query::CurrentQuery& current, const OutputVariableList& list,
                           const std::string& path, core::Host& host)
{
    try {
        const OutputColumns columns = output_columns(current, list);
        const bool readings = columns.kind == query::readings_query;
        std::unordered_map<int, int> first_station;
        // Only a locations query with "Station Number" chosen needs the map from LocationID to a
        // station number.
        if (columns.needs_first_station)
            first_station = first_station_by_location(database);

        std::vector<std::string> stations;
        std::vector<std::vector<double>> positions(3);
        std::vector<std::vector<double>> variables(columns.variables.size());
        // A readings SELECT starts with StationNumber, so its positions are columns 1 to 3. A
        // locations SELECT has them at 0 to 2, with LocationID at 3.
        const int first_position = readings ? 1 : 0;
        db::Query rows(database, columns.select);
        while (rows.next()) {
            if (readings)
                stations.push_back(rows.is_null(0) ? std::string() : std::to_string(rows.integer(0)).substr(0, 24));
            for (int p = 0; p < 3; ++p)
                positions[static_cast<std::size_t>(p)].push_back(channel_value(rows, first_position + p));
            for (std::size_t v = 0; v < columns.variables.size(); ++v) {
                const int column = columns.variable_columns[v];
                if (column >= 0) {
                    variables[v].push_back(channel_value(rows, column));
                    continue;
                }
                // A variable without a column is "Station Number", and its value comes from the
                // map through the row's LocationID. A null LocationID or an unmapped location
                // gives the missing value.
                const auto found = rows.is_null(columns.location_column)
                    ? first_station.end()
                    : first_station.find(static_cast<int>(rows.integer(columns.location_column)));
                variables[v].push_back(found == first_station.end() ? core::dummy_value : found->second);
            }
        }
        // Each row pushes one value into each position vector, so the first vector's size is the
        // row count.
        const auto count = static_cast<long long>(positions[0].size());

        channels::ChannelDatabase gdb = channels::ChannelDatabase::open(path);
        const channels::LineId line = gdb.first_selected_line();
        if (readings)
            put_locked(gdb, line, "Station", stations);
        for (int p = 0; p < 3; ++p)
            put_locked(gdb, line, position_channels[p], positions[static_cast<std::size_t>(p)]);
        for (std::size_t v = 0; v < columns.variables.size(); ++v)
            put_locked(gdb, line, channel_name(columns.variables[v].display_name), variables[v]);
        gdb.close();
        return count;
    } catch (const db::Error& error) {
        host.message("An error occurred while writing the channel database: " + error.description());
    } catch (const std::exception& error) {
        host.message(std::string("An error occurred while writing the channel database: ") + error.what());
    }
    return -1;
}

} // namespace output
