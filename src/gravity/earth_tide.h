// The Earth-tide correction of gravity readings after Longman (1959): the vertical tidal
// acceleration of the Moon and the Sun on a rigid Earth, times the gravimetric factor, in
// milligal. The result is the correction to ADD to a reading: positive when the Moon or the Sun
// is near the zenith or the nadir (it lifts, so the meter reads low), negative near the horizon.
//
// I. M. Longman, "Formulas for computing the tidal accelerations due to the Moon and the Sun",
// Journal of Geophysical Research 64 (12), 2351-2355, 1959; the orbital elements are the mean
// elements of Schureman's Manual of Harmonic Analysis and Prediction of Tides (1958), the time
// argument Julian centuries from 1899-12-31 12:00 UT.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace gravity {

// How much more the elastic Earth's surface gravity changes than a rigid Earth's (1 + h - 3k/2).
inline constexpr double gravimetric_factor = 1.16;

// The correction in mGal at a latitude (degrees north), longitude (degrees east) and elevation
// (metres) at a moment in UTC, given as a day number (days since 1899-12-30 00:00, the time
// of day as the fraction). Missing inputs (not above -1e30) give the missing value -1e32.
double earth_tide(double latitude, double longitude, double elevation, double utc_day_number);

// The same for a reading taken at a local day number by a clock `gmt_difference` hours ahead
// of UTC: the moment is local time minus the GMT difference.
double earth_tide_local(double latitude, double longitude, double elevation, double local_day_number,
                        double gmt_difference);

// The correction for every point of a line at elevation 0 (a kilometre of height changes it by
// less than a microgal), from local day numbers. Rows where any input is missing get -1e32.
// Throws core::ProcessingError when the spans differ in length.
std::vector<double> earth_tide_column(std::span<const double> latitude, std::span<const double> longitude,
                                      std::span<const double> local_day_numbers, double gmt_difference);

} // namespace gravity
