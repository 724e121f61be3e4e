// Normal gravity of the Geodetic Reference System 1967 in its closed form, and the two anomalies
// every reading carries: the free-air anomaly (observed minus normal gravity, plus the free-air
// gradient times the height) and the simple Bouguer anomaly (the free-air anomaly less the
// attraction of an infinite slab of the reading's density as thick as the height). Values in
// mGal, heights in metres, densities in g/cc.
#pragma once

namespace gravity {

inline constexpr double equatorial_gravity = 978031.846;
inline constexpr double gravity_sin2 = 0.005278895;
inline constexpr double gravity_sin4 = 0.000023462;
inline constexpr double degrees_per_radian = 57.29578;
// mGal per metre of height.
inline constexpr double free_air_gradient = 0.308596;
// 2 pi G in mGal per metre per g/cc.
inline constexpr double bouguer_slab_factor = 0.0419088;

double normal_gravity(double latitude_degrees);

constexpr double free_air_anomaly(double observed_gravity, double normal, double elevation)
{
    return observed_gravity - normal + free_air_gradient * elevation;
}

constexpr double simple_bouguer_anomaly(double free_air, double density, double elevation)
{
    return free_air - bouguer_slab_factor * density * elevation;
}

} // namespace gravity
