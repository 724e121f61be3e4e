// Reads a line's channels into columns of numbers, runs the gravity formulas on them and
// writes the results back; rows a channel does not reach are missing.
#include "reduction/loop_channels.h"

#include "core/missing_values.h"
#include "core/processing_error.h"
#include "gravity/drift.h"
#include "gravity/earth_tide.h"
#include "gravity/reading_time.h"

#include <vector>

namespace reduction {
namespace {

// Full day numbers of a line's points from its "Date" and "Time" channels.
std::vector<double> day_numbers(const channels::ChannelDatabase& database, channels::LineId line,
                                channels::ChannelId date, channels::ChannelId time, std::size_t rows)
{
    const std::vector<double> dates = database.get_channel(line, date);
    const std::vector<double> hours = database.get_channel(line, time);
    // Every moment starts as missing and is computed only where both the date and the time channel
    // reach row i, so a row either channel lacks stays missing.
    std::vector<double> moments(rows, core::missing_value);
    for (std::size_t i = 0; i < rows; ++i)
        if (i < dates.size() && i < hours.size())
            moments[i] = gravity::day_number_from_channels(dates[i], hours[i]);
    return moments;
}

} // namespace

void gravity_tide(channels::ChannelDatabase& database, channels::LineId line, channels::ChannelId latitude,
                  channels::ChannelId longitude, channels::ChannelId date, channels::ChannelId time,
                  double gmt_difference, channels::ChannelId tide)
{
    // A channel can hold fewer values than the line's row count; padding with missing values makes
    // all columns the same length. With 10 rows and 8 latitudes, rows 8 and 9 get a missing
    // latitude.
    std::vector<double> latitudes = database.get_channel(line, latitude);
    std::vector<double> longitudes = database.get_channel(line, longitude);
    const std::size_t rows = database.row_count(line);
    latitudes.resize(rows, core::missing_value);
    longitudes.resize(rows, core::missing_value);
    const std::vector<double> moments = day_numbers(database, line, date, time, rows);
    // The tide column returned by earth_tide_column replaces the contents of the tide channel for
    // this line.
    database.put_channel(line, tide, gravity::earth_tide_column(latitudes, longitudes, moments, gmt_difference));
}

void gravity_drift(channels::ChannelDatabase& database, channels::LineId line, channels::ChannelId date,
                   channels::ChannelId time, channels::ChannelId reading, channels::ChannelId gravity,
                   channels::ChannelId closure)
{
    // Both output channels are checked before anything is read, so an unwritable channel throws
    // ProcessingError with its name and neither channel is changed.
    for (const channels::ChannelId output : {gravity, closure})
        if (database.lock_mode(output) != channels::LockMode::read_write)
            throw core::ProcessingError("The channel \"" + database.definition(output).name +
                                        "\" is not locked for writing");
    const std::size_t rows = database.row_count(line);
    std::vector<double> readings = database.get_channel(line, reading);
    // The gravity channel is both an input (known values) and an output: result.gravity overwrites
    // it below.
    std::vector<double> known = database.get_channel(line, gravity);
    readings.resize(rows, core::missing_value);
    known.resize(rows, core::missing_value);
    // Day numbers use the same padding to `rows` as the readings, so all three columns line up row
    // for row.
    const std::vector<double> times = day_numbers(database, line, date, time, rows);
    const gravity::DriftResult result = gravity::drift_correction(times, readings, known);
    // The gravity channel is written first and the closure second; a throw from the second write
    // would leave the gravity channel already replaced.
    database.put_channel(line, gravity, result.gravity);
    database.put_channel(line, closure, result.closure);
}

} // namespace reduction
