// Normal gravity against published values of the 1967 formula, and the two anomalies worked by
// hand.
#include "gravity/anomalies.h"

#include <gtest/gtest.h>

namespace {

TEST(NormalGravity, MatchesPublishedValues)
{
    // 978031.846 mGal at the equator by definition; 983217.7 at the pole and 980619.05 at 45
    // degrees (the 1967 formula worked by hand, sin² = 1/2), within what the rounded radian factor moves.
    EXPECT_DOUBLE_EQ(gravity::normal_gravity(0.0), 978031.846);
    EXPECT_NEAR(gravity::normal_gravity(90.0), 983217.7, 0.1);
    EXPECT_NEAR(gravity::normal_gravity(-45.0), 980619.05, 0.01);
}

TEST(Anomalies, FreeAirAndSimpleBouguerWorkedByHand)
{
    // 979 812.345 mGal observed where normal gravity is 979 700.000, 150 m up: free air
    // 112.345 + 46.2894 = 158.6344 mGal; the slab of 2.67 g/cc takes 0.0419088 x 2.67 x 150 =
    // 16.7844744 mGal of it.
    const double free_air = gravity::free_air_anomaly(979812.345, 979700.0, 150.0);
    EXPECT_NEAR(free_air, 158.6344, 1e-9);
    EXPECT_NEAR(gravity::simple_bouguer_anomaly(free_air, 2.67, 150.0), 141.8499256, 1e-9);
    // Below sea level the free-air term is taken off and the slab is given back.
    EXPECT_NEAR(gravity::free_air_anomaly(979812.345, 979700.0, -20.0), 112.345 - 6.17192, 1e-9);
    EXPECT_NEAR(gravity::simple_bouguer_anomaly(10.0, 2.0, -20.0), 10.0 + 1.676352, 1e-9);
}

} // namespace
