// The location key: whole 1/16384-degree cells of each absolute coordinate as six hex digits.
// Called once per line of every import, so it formats by hand and allocates nothing beyond the
// two short texts.
#include "db/location_key.h"

#include <cmath>
#include <cstdint>

namespace db {
namespace {

constexpr double cells_per_degree = 16384.0;
constexpr double key_limit_degrees = 1024.0;
constexpr std::uint32_t full_cell = 0xFFFFFF;
constexpr int key_digits = 6;

// The key's binary subdivision (steps from 512 down to 1/16384 degree, 24 bits) is the whole part
// of the value times 16384: scaling by a power of two is exact, so truncation gives the same bits.
std::uint32_t cell_index(double degrees)
{
    const double magnitude = std::fabs(degrees);
    // Written as "not below" so that NaN falls here with the infinities and the large values.
    if (!(magnitude < key_limit_degrees)) {
        return full_cell;
    }
    return static_cast<std::uint32_t>(magnitude * cells_per_degree);
}

std::string six_hex_digits(std::uint32_t value)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text(key_digits, '0');
    for (int i = key_digits - 1; i >= 0; --i) {
        text[static_cast<std::size_t>(i)] = digits[value & 0xFU];
        value >>= 4U;
    }
    return text;
}

} // namespace

std::string location_quad_value(double degrees)
{
    return six_hex_digits(cell_index(degrees));
}

int key_side(double degrees)
{
    if (cell_index(degrees) == 0)
        return 0;
    return std::signbit(degrees) ? -1 : 1;
}

LocationKey make_location_key(double longitude, double latitude)
{
    return {location_quad_value(longitude), location_quad_value(latitude)};
}

} // namespace db
