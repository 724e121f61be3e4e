// Linear drift between base ties: find the ties, then give every point the offset (gravity
// minus reading) interpolated in time between the ties around it.
#include "gravity/drift.h"

#include "core/missing_values.h"
#include "core/processing_error.h"

#include <cmath>

namespace gravity {
namespace {

bool usable(double value)
{
    return core::is_present(value) && std::isfinite(value);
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
        throw core::ProcessingError("The drift correction needs as many times, readings and base gravity values: " +
                                    std::to_string(times.size()) + ", " + std::to_string(readings.size()) + " and " +
                                    std::to_string(base_gravity.size()));
    const std::vector<std::size_t> ties = find_ties(times, readings, base_gravity);
    if (ties.empty())
        throw core::ProcessingError(
            "The drift correction needs at least one base station tie: a point with a time, a reading and a "
            "known gravity");
    DriftResult result {std::vector<double>(times.size(), core::missing_value),
                        std::vector<double>(times.size(), core::missing_value)};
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

} // namespace gravity
