// Linear drift between base ties: find the ties, then give every point the offset (gravity
// minus reading) interpolated in time between the ties around it.
#include "gravity/drift.h"

#include "channels/channel_database.h"
#include "core/missing_values.h"
#include "core/processing_error.h"
#include "gravity/reading_time.h"

#include <cmath>

namespace gx {
namespace {

bool usable(double value)
{
    return is_present(value) && std::isfinite(value);
}

std::vector<std::size_t> find_ties(std::span<const double> times, std::span<const double> readings,
                                   std::span<const double> base_gravity)
{
    std::vector<std::size_t> ties;
    for (std::size_t i = 0; i < times.size(); ++i)
        if (usable(times[i]) && usable(readings[i]) && usable(base_gravity[i]))
            ties.push_back(i);
    return ties;
}

// The offset G - R the drift line gives at time t between ties a and b.
double offset_between(std::size_t a, std::size_t b, double t, std::span<const double> times,
                      std::span<const double> readings, std::span<const double> base_gravity)
{
    const double offset_a = base_gravity[a] - readings[a];
    const double offset_b = base_gravity[b] - readings[b];
    const double span = times[b] - times[a];
    if (a == b || span == 0.0)
        return offset_a;
    return offset_a + (offset_b - offset_a) * (t - times[a]) / span;
}

} // namespace

DriftResult drift_correction(std::span<const double> times, std::span<const double> readings,
                             std::span<const double> base_gravity)
{
    if (times.size() != readings.size() || times.size() != base_gravity.size())
        throw Error("The drift correction needs as many times, readings and base gravity values: " +
                    std::to_string(times.size()) + ", " + std::to_string(readings.size()) + " and " +
                    std::to_string(base_gravity.size()));
    const std::vector<std::size_t> ties = find_ties(times, readings, base_gravity);
    if (ties.empty())
        throw Error("The drift correction needs at least one base station tie: a point with a time, a reading and a "
                    "known gravity");
    DriftResult result {std::vector<double>(times.size(), missing_value),
                        std::vector<double>(times.size(), missing_value)};
    std::size_t next = 0; // index into ties of the first tie at or after the point
    for (std::size_t i = 0; i < times.size(); ++i) {
        while (next < ties.size() && ties[next] < i)
            ++next;
        const std::size_t after = next < ties.size() ? ties[next] : ties.back();
        const std::size_t before = next > 0 && (next == ties.size() || ties[next] != i) ? ties[next - 1] : after;
        if (usable(times[i]) && usable(readings[i]))
            result.gravity[i] = readings[i] + offset_between(before, after, times[i], times, readings, base_gravity);
    }
    result.closure[ties.front()] = 0.0;
    for (std::size_t k = 1; k < ties.size(); ++k) {
        const std::size_t a = ties[k - 1], b = ties[k];
        result.closure[b] = (readings[b] - readings[a]) - (base_gravity[b] - base_gravity[a]);
    }
    return result;
}

void gravity_drift(ChannelDatabase& database, LineId line, ChannelId date, ChannelId time, ChannelId reading,
                   ChannelId gravity, ChannelId closure)
{
    for (const ChannelId output : {gravity, closure})
        if (database.lock_mode(output) != LockMode::read_write)
            throw Error("The channel \"" + database.definition(output).name + "\" is not locked for writing");
    const std::size_t rows = database.row_count(line);
    const std::vector<double> dates = database.get_channel(line, date);
    const std::vector<double> hours = database.get_channel(line, time);
    std::vector<double> readings = database.get_channel(line, reading);
    std::vector<double> known = database.get_channel(line, gravity);
    readings.resize(rows, missing_value);
    known.resize(rows, missing_value);
    std::vector<double> times(rows, missing_value);
    for (std::size_t i = 0; i < rows; ++i)
        if (i < dates.size() && i < hours.size())
            times[i] = day_number_from_channels(dates[i], hours[i]);
    const DriftResult result = drift_correction(times, readings, known);
    database.put_channel(line, gravity, result.gravity);
    database.put_channel(line, closure, result.closure);
}

} // namespace gx
