// The drift correction of a gravity loop: the meter's reading drifts linearly in time between
// successive ties to base stations of known gravity. Owns the formula below; which points are
// ties is given by the data (a known base gravity), nothing else.
//
// Points are in reading order; time t is a full day number (date and time, so a loop may cross
// midnight); R is the reading (mGal, tide and meter height already applied); G is the known
// gravity, present only at ties. A tie is a point whose t, R and G are all present. For ties a
// and b in succession, the misclosure of the segment is
//     D(a,b) = (R_b - R_a) - (G_b - G_a)
// and a point i from a to b gets the observed gravity
//     g_i = G_a + (R_i - R_a) - D(a,b) * (t_i - t_a) / (t_b - t_a)      (D's share 0 when t_b = t_a)
// which is G at both ties. Points before the first tie or after the last take that tie's
// offset: g_i = G_a + (R_i - R_a). The closure is D(a,b) at tie b, 0 at the first tie and
// missing at every other point. A point whose t or R is missing gets missing gravity.
#pragma once

#include <span>
#include <vector>

namespace gravity {

struct DriftResult
{
    std::vector<double> gravity; // observed gravity at every point
    std::vector<double> closure; // at ties only; -1e32 elsewhere
};

// Throws core::ProcessingError when the spans differ in length or no point is a tie.
DriftResult drift_correction(std::span<const double> times, std::span<const double> readings,
                             std::span<const double> base_gravity);

} // namespace gravity
