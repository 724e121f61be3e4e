// Longman's formulas, in his notation: the Moon's and the Sun's zenith angles and distances
// from mean orbital elements, then the vertical tidal acceleration in gal (cgs units, as in the
// paper), converted to milligal and scaled by the gravimetric factor.
#include "gravity/earth_tide.h"

#include "core/missing_values.h"
#include "core/processing_error.h"

#include <cmath>
#include <numbers>

namespace gravity {
namespace {

constexpr double degree = std::numbers::pi / 180.0;

// Constants of the paper (cgs).
constexpr double gravitational_constant = 6.670e-8;
constexpr double moon_mass = 7.3537e25; // g
constexpr double sun_mass = 1.993e33; // g
constexpr double moon_mean_distance = 3.84402e10; // cm, c
constexpr double sun_mean_distance = 1.495e13; // cm, c1
constexpr double equatorial_radius = 6.378270e8; // cm, a
constexpr double moon_eccentricity = 0.054899720; // e
constexpr double mean_motion_ratio = 0.074804; // m: the Sun's mean motion over the Moon's
constexpr double moon_inclination = 5.14537628 * degree; // i, to the ecliptic: 5 deg 08' 43.3546"
// 1899-12-31 12:00 UT as a day number: the origin of the paper's time argument T.
constexpr double epoch_day_number = 1.5;
constexpr double gal_to_milligal = 1000.0;

// Mean elements at T Julian centuries from the epoch, in radians.
struct Elements
{
    double s; // mean longitude of the Moon
    double p; // mean longitude of the lunar perigee
    double h; // mean longitude of the Sun
    double node; // N, longitude of the Moon's ascending node
    double p1; // mean longitude of the solar perigee
    double e1; // eccentricity of the Earth's orbit
    double obliquity; // omega, of the ecliptic
};

Elements elements_at(double T)
{
    const double T2 = T * T, T3 = T2 * T;
    Elements e {};
    e.s = (270.434164 + 481267.8831 * T - 0.001133 * T2 + 0.0000019 * T3) * degree;
    e.p = (334.329556 + 4069.0347 * T - 0.010325 * T2 - 0.0000125 * T3) * degree;
    e.h = (279.696678 + 36000.768925 * T + 0.0003025 * T2) * degree;
    e.node = (259.183275 - 1934.142008 * T + 0.002078 * T2 + 0.0000022 * T3) * degree;
    e.p1 = (281.220833 + 1.719175 * T + 0.000453 * T2 + 0.000003 * T3) * degree;
    e.e1 = 0.01675104 - 0.0000418 * T - 0.000000126 * T2;
    e.obliquity = (23.452294 - 0.0130125 * T - 0.00000164 * T2 + 0.000000503 * T3) * degree;
    return e;
}

// The cosine of a body's zenith angle from its longitude `l` in an orbit inclined by `tilt` to
// the equator, `chi` being the right ascension of the meridian reckoned from the same origin.
double zenith_cosine(double latitude, double tilt, double l, double chi)
{
    const double half = tilt / 2.0;
    return std::sin(latitude) * std::sin(tilt) * std::sin(l) +
        std::cos(latitude) *
        (std::cos(half) * std::cos(half) * std::cos(l - chi) + std::sin(half) * std::sin(half) * std::cos(l + chi));
}

// The Moon's vertical acceleration in gal at distance r (cm) from the Earth's centre, t being
// the hour angle of the mean Sun.
double moon_acceleration(const Elements& el, double latitude, double r, double t)
{
    const double e = moon_eccentricity, m = mean_motion_ratio;
    const double cos_I = std::cos(el.obliquity) * std::cos(moon_inclination) -
        std::sin(el.obliquity) * std::sin(moon_inclination) * std::cos(el.node);
    const double I = std::acos(cos_I);
    const double nu = std::asin(std::sin(moon_inclination) * std::sin(el.node) / std::sin(I));
    const double cos_alpha =
        std::cos(el.node) * std::cos(nu) + std::sin(el.node) * std::sin(nu) * std::cos(el.obliquity);
    const double sin_alpha = std::sin(el.obliquity) * std::sin(el.node) / std::sin(I);
    const double alpha = 2.0 * std::atan(sin_alpha / (1.0 + cos_alpha));
    const double xi = el.node - alpha;
    const double sigma = el.s - xi;
    const double l = sigma + 2.0 * e * std::sin(el.s - el.p) + 1.25 * e * e * std::sin(2.0 * (el.s - el.p)) +
        3.75 * m * e * std::sin(el.s - 2.0 * el.h + el.p) + 1.375 * m * m * std::sin(2.0 * (el.s - el.h));
    const double chi = t + el.h - nu;
    const double cos_theta = zenith_cosine(latitude, I, l, chi);
    const double a_prime = 1.0 / (moon_mean_distance * (1.0 - e * e));
    const double inverse_distance = 1.0 / moon_mean_distance + a_prime * e * std::cos(el.s - el.p) +
        a_prime * e * e * std::cos(2.0 * (el.s - el.p)) + 1.875 * a_prime * m * e * std::cos(el.s - 2.0 * el.h + el.p) +
        a_prime * m * m * std::cos(2.0 * (el.s - el.h));
    const double mu_m = gravitational_constant * moon_mass;
    const double d3 = inverse_distance * inverse_distance * inverse_distance;
    return mu_m * r * d3 * (3.0 * cos_theta * cos_theta - 1.0) +
        1.5 * mu_m * r * r * d3 * inverse_distance * (5.0 * cos_theta * cos_theta * cos_theta - 3.0 * cos_theta);
}

double sun_acceleration(const Elements& el, double latitude, double r, double t)
{
    const double chi = t + el.h;
    const double l = el.h + 2.0 * el.e1 * std::sin(el.h - el.p1);
    const double cos_phi = zenith_cosine(latitude, el.obliquity, l, chi);
    const double a_prime = 1.0 / (sun_mean_distance * (1.0 - el.e1 * el.e1));
    const double inverse_distance = 1.0 / sun_mean_distance + a_prime * el.e1 * std::cos(el.h - el.p1);
    return gravitational_constant * sun_mass * r * inverse_distance * inverse_distance * inverse_distance *
        (3.0 * cos_phi * cos_phi - 1.0);
}

bool usable(double value)
{
    return core::is_present(value) && std::isfinite(value);
}

} // namespace

double earth_tide(double latitude, double longitude, double elevation, double utc_day_number)
{
    if (!usable(latitude) || !usable(longitude) || !usable(elevation) || !usable(utc_day_number))
        return core::missing_value;
    const double T = (utc_day_number - epoch_day_number) / 36525.0;
    const double hours = (utc_day_number - std::floor(utc_day_number)) * 24.0;
    const Elements el = elements_at(T);
    const double phi = latitude * degree;
    // The hour angle of the mean Sun, westward from the place: 15 degrees an hour from noon.
    const double t = (15.0 * (hours - 12.0) + longitude) * degree;
    // Distance from the Earth's centre: the ellipsoid's radius at the latitude plus the height.
    const double C = 1.0 / std::sqrt(1.0 + 0.006738 * std::sin(phi) * std::sin(phi));
    const double r = C * equatorial_radius + elevation * 100.0;
    const double gal = moon_acceleration(el, phi, r, t) + sun_acceleration(el, phi, r, t);
    return gal * gal_to_milligal * gravimetric_factor;
}

double earth_tide_local(double latitude, double longitude, double elevation, double local_day_number,
                        double gmt_difference)
{
    if (!usable(local_day_number) || !usable(gmt_difference))
        return core::missing_value;
    return earth_tide(latitude, longitude, elevation, local_day_number - gmt_difference / 24.0);
}

std::vector<double> earth_tide_column(std::span<const double> latitude, std::span<const double> longitude,
                                      std::span<const double> local_day_numbers, double gmt_difference)
{
    if (latitude.size() != longitude.size() || latitude.size() != local_day_numbers.size())
        throw core::ProcessingError(
            "The tide needs as many latitudes, longitudes and times: " + std::to_string(latitude.size()) + ", " +
            std::to_string(longitude.size()) + " and " + std::to_string(local_day_numbers.size()));
    std::vector<double> tide(latitude.size());
    for (std::size_t i = 0; i < tide.size(); ++i)
        tide[i] = earth_tide_local(latitude[i], longitude[i], 0.0, local_day_numbers[i], gmt_difference);
    return tide;
}

} // namespace gravity
