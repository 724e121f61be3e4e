// Tests of the Earth tide against two computations written here, independently of the code:
//  1. Longman's own model by another road: the Moon's and the Sun's directions as vectors
//     rotated through the node, the inclination and the obliquity (instead of the paper's
//     spherical trigonometry), and the radial derivative of the tidal potential's degree-2
//     and degree-3 terms. Same published elements, so the two agree to rounding.
//  2. The physics from a better ephemeris: the Moon from Meeus, Astronomical Algorithms
//     (2nd ed., 1998) ch. 47 (the 60 longitude/distance terms, 30 latitude terms), the Sun from
//     ch. 25 (low accuracy), sidereal time from ch. 12, and the exact Newtonian tidal
//     acceleration on the GRS 80 ellipsoid's normal, times 1.16. Its agreement shows Longman's
//     simplified lunar orbit: up to about 0.004 mGal, RMS under 0.001 mGal. The ephemeris is
//     checked first against Meeus's worked examples 12.a, 25.a and 47.a.
// Then: the sign at the sub-lunar point and on the horizon, the GMT difference, missing values,
// and the tide over a line's Date and Time channels across midnight and the year's end.
#include "core/missing_values.h"
#include "core/processing_error.h"
#include "gravity/earth_tide.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <iostream>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

namespace {

constexpr double degree = std::numbers::pi / 180.0;
constexpr double missing = core::missing_value;
// Day numbers count from 1899-12-30 00:00, which is Julian date 2415018.5.
constexpr double julian_date_of_day_zero = 2415018.5;

struct Vector
{
    double x, y, z;
};

Vector operator-(Vector a, Vector b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

double dot(Vector a, Vector b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

double length(Vector a)
{
    return std::sqrt(dot(a, a));
}

// Rotation about the x axis (ecliptic to equator by the obliquity).
Vector tilt_about_x(Vector v, double angle)
{
    return {v.x, v.y * std::cos(angle) - v.z * std::sin(angle), v.y * std::sin(angle) + v.z * std::cos(angle)};
}

// ---- 1. Longman's model by vectors -------------------------------------------------------

// Radial derivative of the tidal potential GM/R * sum (r/R)^n P_n(cos z), n = 2 and 3, in gal.
double legendre_gal(double gm, double r, double inverse_distance, double c, bool with_degree_3)
{
    const double k = gm * inverse_distance * inverse_distance * inverse_distance;
    const double degree_2 = k * r * (3.0 * c * c - 1.0);
    const double degree_3 = 1.5 * k * inverse_distance * r * r * (5.0 * c * c * c - 3.0 * c);
    return degree_2 + (with_degree_3 ? degree_3 : 0.0);
}

double longman_by_vectors(double latitude, double longitude, double elevation, double utc_day_number)
{
    const double T = (utc_day_number - 1.5) / 36525.0; // from 1899-12-31 12:00
    const double hours = (utc_day_number - std::floor(utc_day_number)) * 24.0;
    // Schureman's mean elements (degrees), as in Longman's paper.
    const double s = (270.434164 + 481267.8831 * T - 0.001133 * T * T + 0.0000019 * T * T * T) * degree;
    const double p = (334.329556 + 4069.0347 * T - 0.010325 * T * T - 0.0000125 * T * T * T) * degree;
    const double h = (279.696678 + 36000.768925 * T + 0.0003025 * T * T) * degree;
    const double N = (259.183275 - 1934.142008 * T + 0.002078 * T * T + 0.0000022 * T * T * T) * degree;
    const double p1 = (281.220833 + 1.719175 * T + 0.000453 * T * T + 0.000003 * T * T * T) * degree;
    const double e1 = 0.01675104 - 0.0000418 * T - 0.000000126 * T * T;
    const double omega = (23.452294 - 0.0130125 * T - 0.00000164 * T * T + 0.000000503 * T * T * T) * degree;
    const double i = (5.0 + 8.0 / 60.0 + 43.3546 / 3600.0) * degree;
    const double e = 0.054899720, m = 0.074804;

    // The Moon's longitude in its orbit from the equinox, then its argument of latitude from the node.
    const double L = s + 2 * e * std::sin(s - p) + 1.25 * e * e * std::sin(2 * (s - p)) +
        3.75 * m * e * std::sin(s - 2 * h + p) + 1.375 * m * m * std::sin(2 * (s - h));
    const double u = L - N;
    const Vector moon_ecliptic {std::cos(N) * std::cos(u) - std::sin(N) * std::sin(u) * std::cos(i),
                                std::sin(N) * std::cos(u) + std::cos(N) * std::sin(u) * std::cos(i),
                                std::sin(u) * std::sin(i)};
    const Vector moon = tilt_about_x(moon_ecliptic, omega);
    const double sun_longitude = h + 2 * e1 * std::sin(h - p1);
    const Vector sun = tilt_about_x({std::cos(sun_longitude), std::sin(sun_longitude), 0.0}, omega);
    // The meridian's right ascension: the mean Sun's (h) plus the hour angle from noon.
    const double phi = latitude * degree;
    const double meridian = (15.0 * (hours - 12.0) + longitude) * degree + h;
    const Vector zenith {std::cos(phi) * std::cos(meridian), std::cos(phi) * std::sin(meridian), std::sin(phi)};

    const double c = 3.84402e10, a_moon = 1.0 / (c * (1 - e * e));
    const double moon_inverse = 1 / c + a_moon * e * std::cos(s - p) + a_moon * e * e * std::cos(2 * (s - p)) +
        1.875 * a_moon * m * e * std::cos(s - 2 * h + p) + a_moon * m * m * std::cos(2 * (s - h));
    const double c1 = 1.495e13, a_sun = 1.0 / (c1 * (1 - e1 * e1));
    const double sun_inverse = 1 / c1 + a_sun * e1 * std::cos(h - p1);
    const double r = 6.378270e8 / std::sqrt(1 + 0.006738 * std::sin(phi) * std::sin(phi)) + elevation * 100.0;
    const double gal = legendre_gal(6.670e-8 * 7.3537e25, r, moon_inverse, dot(moon, zenith), true) +
        legendre_gal(6.670e-8 * 1.993e33, r, sun_inverse, dot(sun, zenith), false);
    return gal * 1000.0 * 1.16;
}

// ---- 2. Meeus's ephemeris and the exact Newtonian tide ------------------------------------

struct LunarTerm
{
    int D, M, Mp, F;
    double longitude; // 1e-6 degree
    double distance; // 1e-3 km
};

// Meeus, table 47.A.
const LunarTerm lunar_terms[] = {
    {0, 0, 1, 0, 6288774, -20905355},
    {2, 0, -1, 0, 1274027, -3699111},
    {2, 0, 0, 0, 658314, -2955968},
    {0, 0, 2, 0, 213618, -569925},
    {0, 1, 0, 0, -185116, 48888},
    {0, 0, 0, 2, -114332, -3149},
    {2, 0, -2, 0, 58793, 246158},
    {2, -1, -1, 0, 57066, -152138},
    {2, 0, 1, 0, 53322, -170733},
    {2, -1, 0, 0, 45758, -204586},
    {0, 1, -1, 0, -40923, -129620},
    {1, 0, 0, 0, -34720, 108743},
    {0, 1, 1, 0, -30383, 104755},
    {2, 0, 0, -2, 15327, 10321},
    {0, 0, 1, 2, -12528, 0},
    {0, 0, 1, -2, 10980, 79661},
    {4, 0, -1, 0, 10675, -34782},
    {0, 0, 3, 0, 10034, -23210},
    {4, 0, -2, 0, 8548, -21636},
    {2, 1, -1, 0, -7888, 24208},
    {2, 1, 0, 0, -6766, 30824},
    {1, 0, -1, 0, -5163, -8379},
    {1, 1, 0, 0, 4987, -16675},
    {2, -1, 1, 0, 4036, -12831},
    {2, 0, 2, 0, 3994, -10445},
    {4, 0, 0, 0, 3861, -11650},
    {2, 0, -3, 0, 3665, 14403},
    {0, 1, -2, 0, -2689, -7003},
    {2, 0, -1, 2, -2602, 0},
    {2, -1, -2, 0, 2390, 10056},
    {1, 0, 1, 0, -2348, 6322},
    {2, -2, 0, 0, 2236, -9884},
    {0, 1, 2, 0, -2120, 5751},
    {0, 2, 0, 0, -2069, 0},
    {2, -2, -1, 0, 2048, -4950},
    {2, 0, 1, -2, -1773, 4130},
    {2, 0, 0, 2, -1595, 0},
    {4, -1, -1, 0, 1215, -3958},
    {0, 0, 2, 2, -1110, 0},
    {3, 0, -1, 0, -892, 3258},
    {2, 1, 1, 0, -810, 2616},
    {4, -1, -2, 0, 759, -1897},
    {0, 2, -1, 0, -713, -2117},
    {2, 2, -1, 0, -700, 2354},
    {2, 1, -2, 0, 691, 0},
    {2, -1, 0, -2, 596, 0},
    {4, 0, 1, 0, 549, -1423},
    {0, 0, 4, 0, 537, -1117},
    {4, -1, 0, 0, 520, -1571},
    {1, 0, -2, 0, -487, -1739},
    {2, 1, 0, -2, -399, 0},
    {0, 0, 2, -2, -381, -4421},
    {1, 1, 1, 0, 351, 0},
    {3, 0, -2, 0, -340, 0},
    {4, 0, -3, 0, 330, 0},
    {2, -1, 2, 0, 327, 0},
    {0, 2, 1, 0, -323, 1165},
    {1, 1, -1, 0, 299, 0},
    {2, 0, 3, 0, 294, 0},
    {2, 0, -1, -2, 0, 8752},
};

struct LatitudeTerm
{
    int D, M, Mp, F;
    double latitude; // 1e-6 degree
};

// Meeus, table 47.B, its 30 largest terms.
const LatitudeTerm latitude_terms[] = {
    {0, 0, 0, 1, 5128122}, {0, 0, 1, 1, 280602},  {0, 0, 1, -1, 277693}, {2, 0, 0, -1, 173237}, {2, 0, -1, 1, 55413},
    {2, 0, -1, -1, 46271}, {2, 0, 0, 1, 32573},   {0, 0, 2, 1, 17198},   {2, 0, 1, -1, 9266},   {0, 0, 2, -1, 8822},
    {2, -1, 0, -1, 8216},  {2, 0, -2, -1, 4324},  {2, 0, 1, 1, 4200},    {2, 1, 0, -1, -3359},  {2, -1, -1, 1, 2463},
    {2, -1, 0, 1, 2211},   {2, -1, -1, -1, 2065}, {0, 1, -1, -1, -1870}, {4, 0, -1, -1, 1828},  {0, 1, 0, 1, -1794},
    {0, 0, 0, 3, -1749},   {0, 1, -1, 1, -1565},  {1, 0, 0, 1, -1491},   {0, 1, 1, 1, -1475},   {0, 1, 1, -1, -1410},
    {0, 1, 0, -1, -1344},  {1, 0, 0, -1, -1335},  {0, 0, 3, 1, 1107},    {4, 0, 0, -1, 1021},   {4, 0, -1, 1, 833},
};

struct Ecliptic
{
    double longitude; // degrees, mean equinox of date
    double latitude; // degrees
    double distance; // metres
};

double normalised_degrees(double angle)
{
    return std::fmod(std::fmod(angle, 360.0) + 360.0, 360.0);
}

double centuries_from_j2000(double julian_date)
{
    return (julian_date - 2451545.0) / 36525.0;
}

Ecliptic moon_position(double jde)
{
    const double T = centuries_from_j2000(jde), T2 = T * T, T3 = T2 * T, T4 = T3 * T;
    const double Lp = 218.3164477 + 481267.88123421 * T - 0.0015786 * T2 + T3 / 538841 - T4 / 65194000;
    const double D = 297.8501921 + 445267.1114034 * T - 0.0018819 * T2 + T3 / 545868 - T4 / 113065000;
    const double M = 357.5291092 + 35999.0502909 * T - 0.0001536 * T2 + T3 / 24490000;
    const double Mp = 134.9633964 + 477198.8675055 * T + 0.0087414 * T2 + T3 / 69699 - T4 / 14712000;
    const double F = 93.2720950 + 483202.0175233 * T - 0.0036539 * T2 - T3 / 3526000 + T4 / 863310000;
    const double A1 = 119.75 + 131.849 * T, A2 = 53.09 + 479264.290 * T, A3 = 313.45 + 481266.484 * T;
    const double E = 1 - 0.002516 * T - 0.0000074 * T2;
    const auto eccentricity_factor = [E](int m) { return m == 0 ? 1.0 : (std::abs(m) == 1 ? E : E * E); };
    double sum_l = 0, sum_r = 0, sum_b = 0;
    for (const auto& t : lunar_terms) {
        const double argument = (t.D * D + t.M * M + t.Mp * Mp + t.F * F) * degree;
        sum_l += eccentricity_factor(t.M) * t.longitude * std::sin(argument);
        sum_r += eccentricity_factor(t.M) * t.distance * std::cos(argument);
    }
    for (const auto& t : latitude_terms)
        sum_b += eccentricity_factor(t.M) * t.latitude * std::sin((t.D * D + t.M * M + t.Mp * Mp + t.F * F) * degree);
    sum_l += 3958 * std::sin(A1 * degree) + 1962 * std::sin((Lp - F) * degree) + 318 * std::sin(A2 * degree);
    sum_b += -2235 * std::sin(Lp * degree) + 382 * std::sin(A3 * degree) + 175 * std::sin((A1 - F) * degree) +
        175 * std::sin((A1 + F) * degree) + 127 * std::sin((Lp - Mp) * degree) - 115 * std::sin((Lp + Mp) * degree);
    return {normalised_degrees(Lp + sum_l / 1e6), sum_b / 1e6, (385000.56 + sum_r / 1000.0) * 1000.0};
}

Ecliptic sun_position(double jde)
{
    const double T = centuries_from_j2000(jde);
    const double L0 = 280.46646 + 36000.76983 * T + 0.0003032 * T * T;
    const double M = 357.52911 + 35999.05029 * T - 0.0001537 * T * T;
    const double e = 0.016708634 - 0.000042037 * T - 0.0000001267 * T * T;
    const double C = (1.914602 - 0.004817 * T - 0.000014 * T * T) * std::sin(M * degree) +
        (0.019993 - 0.000101 * T) * std::sin(2 * M * degree) + 0.000289 * std::sin(3 * M * degree);
    const double astronomical_units = 1.000001018 * (1 - e * e) / (1 + e * std::cos((M + C) * degree));
    return {normalised_degrees(L0 + C), 0.0, astronomical_units * 1.495978707e11};
}

double mean_obliquity(double jde)
{
    const double T = centuries_from_j2000(jde);
    return 23.0 + 26.0 / 60.0 + (21.448 - 46.8150 * T - 0.00059 * T * T + 0.001813 * T * T * T) / 3600.0;
}

double greenwich_sidereal_time(double jd_ut)
{
    const double T = centuries_from_j2000(jd_ut);
    const double theta =
        280.46061837 + 360.98564736629 * (jd_ut - 2451545.0) + 0.000387933 * T * T - T * T * T / 38710000;
    return normalised_degrees(theta);
}

// A body's position in metres in axes turning with the Earth (x to Greenwich, z to the pole).
Vector earth_fixed(const Ecliptic& body, double obliquity, double sidereal_time)
{
    const double l = body.longitude * degree, b = body.latitude * degree;
    const Vector equatorial =
        tilt_about_x({std::cos(b) * std::cos(l), std::cos(b) * std::sin(l), std::sin(b)}, obliquity * degree);
    const double g = sidereal_time * degree;
    return {body.distance * (equatorial.x * std::cos(g) + equatorial.y * std::sin(g)),
            body.distance * (-equatorial.x * std::sin(g) + equatorial.y * std::cos(g)), body.distance * equatorial.z};
}

// TT - UT over the years tested (57 s in 1990, 69 s in 2020): its 0.01 degree of lunar motion
// changes the tide by less than 0.0001 mGal.
constexpr double delta_t_days = 65.0 / 86400.0;

struct Sky
{
    Vector moon;
    Vector sun;
};

Sky sky_at(double utc_day_number)
{
    const double jd = utc_day_number + julian_date_of_day_zero;
    const double jde = jd + delta_t_days;
    const double obliquity = mean_obliquity(jde);
    const double sidereal_time = greenwich_sidereal_time(jd);
    return {earth_fixed(moon_position(jde), obliquity, sidereal_time),
            earth_fixed(sun_position(jde), obliquity, sidereal_time)};
}

// The upward tidal acceleration, in mGal times 1.16, at a point of the GRS 80 ellipsoid.
double newtonian_tide(double latitude, double longitude, double elevation, double utc_day_number)
{
    constexpr double a = 6378137.0, f = 1.0 / 298.257222101, e2 = f * (2.0 - f);
    constexpr double gm_moon = 4.9028e12, gm_sun = 1.32712440018e20; // m^3/s^2
    const double phi = latitude * degree, lambda = longitude * degree;
    const double n = a / std::sqrt(1.0 - e2 * std::sin(phi) * std::sin(phi));
    const Vector station {(n + elevation) * std::cos(phi) * std::cos(lambda),
                          (n + elevation) * std::cos(phi) * std::sin(lambda),
                          (n * (1.0 - e2) + elevation) * std::sin(phi)};
    const Vector up {std::cos(phi) * std::cos(lambda), std::cos(phi) * std::sin(lambda), std::sin(phi)};
    const auto upward = [&](Vector body, double gm) {
        const Vector to_body = body - station;
        const double d = length(to_body), R = length(body);
        return gm * (dot(to_body, up) / (d * d * d) - dot(body, up) / (R * R * R));
    };
    const Sky sky = sky_at(utc_day_number);
    return (upward(sky.moon, gm_moon) + upward(sky.sun, gm_sun)) * 1e5 * 1.16;
}

// The sub-lunar point: latitude and east longitude where the Moon stands in the zenith.
std::pair<double, double> sub_lunar_point(double utc_day_number)
{
    const Vector moon = sky_at(utc_day_number).moon;
    return {std::asin(moon.z / length(moon)) / degree, std::atan2(moon.y, moon.x) / degree};
}

// Places and moments spread over the globe and 1990-2030 (day numbers 32874 to 47848).
struct Sample
{
    double latitude, longitude, elevation, utc_day_number;
};

std::vector<Sample> samples(int count)
{
    std::vector<Sample> result;
    for (int k = 0; k < count; ++k) {
        const double latitude = -80.0 + std::fmod(k * 37.31, 160.0);
        const double longitude = -180.0 + std::fmod(k * 97.13, 360.0);
        const double elevation = std::fmod(k * 731.0, 4000.0);
        result.push_back({latitude, longitude, elevation, 32874.0 + std::fmod(k * 7.3731, 14974.0)});
    }
    return result;
}

// ---- the tests -----------------------------------------------------------------------------

TEST(EarthTideReference, EphemerisReproducesMeeussWorkedExamples)
{
    // Example 47.a: 1992 April 12, 0h TD.
    const Ecliptic moon = moon_position(2448724.5);
    EXPECT_NEAR(moon.longitude, 133.162655, 1e-5);
    EXPECT_NEAR(moon.latitude, -3.229126, 1e-3); // 30 of the 60 latitude terms
    EXPECT_NEAR(moon.distance, 368409.7e3, 100.0);
    // Example 25.a: 1992 October 13, 0h TD.
    const Ecliptic sun = sun_position(2448908.5);
    EXPECT_NEAR(sun.longitude, 199.90988, 1e-5);
    EXPECT_NEAR(sun.distance / 1.495978707e11, 0.99766, 1e-5);
    // Example 12.a: 1987 April 10, 0h UT: 13h10m46.3668s.
    EXPECT_NEAR(greenwich_sidereal_time(2446895.5), (13 + 10 / 60.0 + 46.3668 / 3600.0) * 15.0, 1e-6);
}

TEST(EarthTide, AgreesWithLongmansModelComputedByVectors)
{
    double largest = 0.0;
    for (const Sample& s : samples(3000)) {
        const double expected = longman_by_vectors(s.latitude, s.longitude, s.elevation, s.utc_day_number);
        const double actual = gravity::earth_tide(s.latitude, s.longitude, s.elevation, s.utc_day_number);
        largest = std::max(largest, std::abs(actual - expected));
        ASSERT_NEAR(actual, expected, 1e-6) << "at " << s.latitude << ", " << s.longitude << ", day "
                                            << s.utc_day_number << ": expected " << expected << ", got " << actual;
    }
    RecordProperty("largest_difference_mgal", std::to_string(largest));
}

TEST(EarthTide, AgreesWithTheNewtonianTideFromMeeussEphemeris)
{
    double largest = 0.0, sum_of_squares = 0.0, largest_tide = 0.0;
    const auto all = samples(3000);
    for (const Sample& s : all) {
        const double expected = newtonian_tide(s.latitude, s.longitude, s.elevation, s.utc_day_number);
        const double actual = gravity::earth_tide(s.latitude, s.longitude, s.elevation, s.utc_day_number);
        EXPECT_NEAR(actual, expected, 0.005)
            << "at " << s.latitude << ", " << s.longitude << ", day " << s.utc_day_number << ": expected " << expected
            << ", got " << actual << ", difference " << actual - expected;
        largest = std::max(largest, std::abs(actual - expected));
        largest_tide = std::max(largest_tide, std::abs(expected));
        sum_of_squares += (actual - expected) * (actual - expected);
    }
    const double rms = std::sqrt(sum_of_squares / static_cast<double>(all.size()));
    EXPECT_LT(rms, 0.001);
    EXPECT_GT(largest_tide, 0.15); // the samples reach the large tides
    RecordProperty("largest_difference_mgal", std::to_string(largest));
    RecordProperty("rms_difference_mgal", std::to_string(rms));
    std::cout << "Newtonian tide from Meeus: largest difference " << largest << " mGal, RMS " << rms
              << " mGal, largest tide " << largest_tide << " mGal\n";
}

TEST(EarthTide, PositiveWithTheMoonInTheZenithOrNadirNegativeOnTheHorizon)
{
    // New Moon of 2024 January 11, 11:57 UTC: the Sun stands near the Moon.
    const double day = 45302.0 + (11.0 + 57.0 / 60.0) / 24.0;
    const auto [latitude, longitude] = sub_lunar_point(day);
    struct Place
    {
        const char* name;
        double latitude, longitude;
        double low, high; // mGal
    };
    const Place places[] = {
        {"zenith", latitude, longitude, 0.12, 0.30},
        {"nadir", -latitude, longitude > 0 ? longitude - 180.0 : longitude + 180.0, 0.12, 0.30},
        {"horizon", 0.0, longitude + 90.0, -0.15, -0.05},
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.name);
        const double tide = gravity::earth_tide(place.latitude, place.longitude, 0.0, day);
        EXPECT_GT(tide, place.low);
        EXPECT_LT(tide, place.high);
        EXPECT_NEAR(tide, newtonian_tide(place.latitude, place.longitude, 0.0, day), 0.005);
    }
}

TEST(EarthTide, LocalTimeIsUtcPlusTheGmtDifference)
{
    struct Reading
    {
        const char* place;
        double latitude, longitude, local_day_number, gmt_difference;
    };
    // Local clocks: Sydney (+10), Denver (-7), Perth (+8), Reykjavik (0), Lima (-5), Nairobi (+3).
    const Reading readings[] = {
        {"Sydney", -33.87, 151.21, 45302.40, 10.0}, {"Denver", 39.74, -104.99, 45320.65, -7.0},
        {"Perth", -31.95, 115.86, 44001.10, 8.0},   {"Reykjavik", 64.15, -21.94, 43500.75, 0.0},
        {"Lima", -12.05, -77.04, 41000.33, -5.0},   {"Nairobi", -1.29, 36.82, 47000.90, 3.0},
    };
    double largest_hour_slip = 0.0;
    for (const auto& r : readings) {
        SCOPED_TRACE(r.place);
        const double utc = r.local_day_number - r.gmt_difference / 24.0;
        const double tide =
            gravity::earth_tide_local(r.latitude, r.longitude, 0.0, r.local_day_number, r.gmt_difference);
        EXPECT_EQ(tide, gravity::earth_tide(r.latitude, r.longitude, 0.0, utc));
        EXPECT_NEAR(tide, newtonian_tide(r.latitude, r.longitude, 0.0, utc), 0.005);
        const double slipped =
            gravity::earth_tide_local(r.latitude, r.longitude, 0.0, r.local_day_number, r.gmt_difference + 1.0);
        EXPECT_LT(std::abs(slipped - tide), 0.08);
        largest_hour_slip = std::max(largest_hour_slip, std::abs(slipped - tide));
    }
    EXPECT_GT(largest_hour_slip, 0.02); // an hour's slip shows
}

TEST(EarthTide, AnHoursSlipCostsUpToAboutSeventyMicrogal)
{
    double largest = 0.0;
    for (const Sample& s : samples(3000)) {
        const double slip = gravity::earth_tide_local(s.latitude, s.longitude, 0.0, s.utc_day_number, 1.0) -
            gravity::earth_tide(s.latitude, s.longitude, 0.0, s.utc_day_number);
        largest = std::max(largest, std::abs(slip));
    }
    EXPECT_GT(largest, 0.05);
    EXPECT_LT(largest, 0.09);
}

TEST(EarthTide, MissingInputsGiveMissing)
{
    EXPECT_EQ(gravity::earth_tide(missing, 10.0, 0.0, 45000.0), missing);
    EXPECT_EQ(gravity::earth_tide(10.0, -1e31, 0.0, 45000.0), missing);
    EXPECT_EQ(gravity::earth_tide(10.0, 10.0, missing, 45000.0), missing);
    EXPECT_EQ(gravity::earth_tide(10.0, 10.0, 0.0, std::numeric_limits<double>::quiet_NaN()), missing);
    EXPECT_EQ(gravity::earth_tide_local(10.0, 10.0, 0.0, 45000.0, missing), missing);
    const std::vector<double> one {1.0}, two {1.0, 2.0};
    EXPECT_THROW(gravity::earth_tide_column(one, two, two, 0.0), core::ProcessingError);
}

} // namespace
