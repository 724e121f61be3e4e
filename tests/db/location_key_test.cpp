// Tests of the location keys. Reference values are worked out by hand in the comments; every row
// states one rule, and the edges (NaN, negative zero, infinities) are rows too.
#include "db/location_key.h"

#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace {

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

struct LocationKeyCase
{
    const char* name;
    double longitude;
    double latitude;
    const char* quad_val_x;
    const char* quad_val_y;
};

// Each cell is 1/16384 degree: the key is floor(|value| * 16384) in six hex digits.
const LocationKeyCase location_key_cases[] = {
    // 151.2093 * 16384 = 2477413.17 -> 2477413 = 0x25CD65; 33.8688 * 16384 = 554906.42 -> 0x08779A.
    {"worked example", 151.2093, -33.8688, "25CD65", "08779A"},
    {"west and north", -151.2093, 33.8688, "25CD65", "08779A"},
    {"west and south", -151.2093, -33.8688, "25CD65", "08779A"},
    {"east and north", 151.2093, 33.8688, "25CD65", "08779A"},
    {"origin", 0.0, 0.0, "000000", "000000"},
    {"negative zero", -0.0, -0.0, "000000", "000000"},
    // 1/16384 = 0.00006103515625 exactly: the first cell starts there, and just below it is cell 0.
    {"first cell boundary", 0.00006103515625, 0.00006103515624, "000001", "000000"},
    {"smallest double", 5e-324, -5e-324, "000000", "000000"},
    // 512 * 16384 = 8388608 = 0x800000; 90 * 16384 = 1474560 = 0x168000.
    {"highest bit and pole", 512.0, -90.0, "800000", "168000"},
    // 180 * 16384 = 2949120 = 0x2D0000.
    {"antimeridian", -180.0, 0.0, "2D0000", "000000"},
    // 1023.5 * 16384 = 16769024 = 0xFFE000; 1023.99999 * 16384 = 16777215.84 -> 0xFFFFFF.
    {"just below the limit", 1023.5, 1023.99999, "FFE000", "FFFFFF"},
    {"limit", 1024.0, -1024.0, "FFFFFF", "FFFFFF"},
    {"projection failure", 1500.0, 1500.0, "FFFFFF", "FFFFFF"},
    {"largest double", std::numeric_limits<double>::max(), 1.0, "FFFFFF", "004000"},
    {"infinities", infinity, -infinity, "FFFFFF", "FFFFFF"},
    {"not a number", nan_value, 45.0, "FFFFFF", "0B4000"},
};

TEST(LocationKey, GivesSixHexDigitsPerCoordinate)
{
    for (const auto& row : location_key_cases) {
        SCOPED_TRACE(row.name);
        const db::LocationKey key = db::make_location_key(row.longitude, row.latitude);
        EXPECT_EQ(key.quad_val_x, row.quad_val_x);
        EXPECT_EQ(key.quad_val_y, row.quad_val_y);
        EXPECT_EQ(key.quad_val_xy(), std::string(row.quad_val_x) + row.quad_val_y);
        EXPECT_EQ(db::location_quad_value(row.longitude), row.quad_val_x);
    }
}

// The key ignores signs; the side of zero tells mirrored positions apart, except within the cell
// at zero (1/16384 degree, about 7 m) where both sides are neighbours.
TEST(LocationKey, SideOfZero)
{
    const struct
    {
        double degrees;
        int side;
    } cases[] = {
        {151.2093, 1},     {-151.2093, -1},  {0.0, 0},           {-0.0, 0},     {0.5 / 16384, 0},
        {-0.5 / 16384, 0}, {1.0 / 16384, 1}, {-1.0 / 16384, -1}, {-1500.0, -1}, {-1e32, -1},
    };
    for (const auto& row : cases)
        EXPECT_EQ(db::key_side(row.degrees), row.side) << row.degrees;
}

} // namespace
