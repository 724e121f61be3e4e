// The 1967 normal-gravity series in the sine of the latitude.
#include "gravity/anomalies.h"

#include <cmath>

namespace gravity {

double normal_gravity(double latitude_degrees)
{
    const double sine = std::sin(latitude_degrees / degrees_per_radian);
    const double sine_squared = sine * sine;
    return equatorial_gravity * (1 + gravity_sin2 * sine_squared + gravity_sin4 * sine_squared * sine_squared);
}

} // namespace gravity
