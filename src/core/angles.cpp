// Angle texts: parsing "d m s" with a hemisphere letter and formatting in whole thousandths of a
// second. Formatting counts in integers so that carries into minutes and degrees are exact.
#include "core/angles.h"

#include "core/status.h"
#include "core/text_fields.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace core {
namespace {

constexpr double seconds_per_degree = 3600.0;
constexpr double thousandths_per_second = 1000.0;
constexpr std::uint64_t thousandths_per_minute = 60'000;
constexpr std::uint64_t thousandths_per_degree = 3'600'000;
// Thousandths from here on no longer fit the unsigned 64-bit count.
constexpr double thousandths_limit = 0x1p63;

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

char upper_case(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool letter_negates(char letter, AngleMode mode)
{
    return (mode == AngleMode::longitude && letter == 'W') || (mode == AngleMode::latitude && letter == 'S');
}

char hemisphere_letter(bool negative, AngleMode mode)
{
    if (mode == AngleMode::longitude) {
        return negative ? 'W' : 'E';
    }
    return negative ? 'S' : 'N';
}

// Rounds a non-negative value to a whole number, halves to the even neighbour. Done by hand
// rather than with nearbyint so that no floating-point rounding mode can change the texts.
double round_half_even(double value)
{
    const double below = std::floor(value);
    const double fraction = value - below; // exact for doubles
    if (fraction < 0.5) {
        return below;
    }
    if (fraction > 0.5) {
        return below + 1.0;
    }
    return std::fmod(below, 2.0) == 0.0 ? below : below + 1.0;
}

} // namespace

double parse_angle(std::string_view text, AngleMode mode)
{
    std::string_view fields = trim_blanks(text);
    if (fields.empty()) {
        return invalid_angle;
    }
    char letter = '\0';
    if (!is_digit(fields.back())) {
        letter = upper_case(fields.back());
        fields.remove_suffix(1);
    }
    std::array<double, 3> parts {};
    if (read_numbers(fields, parts) != core::status::success) {
        return invalid_angle;
    }
    const auto [degrees, minutes, seconds] = parts;
    double value = std::fabs(degrees) + (minutes + seconds / 60.0) / 60.0;
    // signbit rather than "< 0" so that "-0 30 0" keeps its sign.
    if (std::signbit(degrees)) {
        value = -value;
    }
    if (letter_negates(letter, mode)) {
        value = -value;
    }
    return std::isfinite(value) ? value : invalid_angle;
}

std::string format_angle(double degrees, AngleMode mode)
{
    const double thousandths = round_half_even(std::fabs(degrees) * seconds_per_degree * thousandths_per_second);
    // Written as "not below" so that NaN is refused along with the infinities.
    if (!(thousandths < thousandths_limit)) {
        return {};
    }
    const auto count = static_cast<std::uint64_t>(thousandths);
    const std::uint64_t second_thousandths = count % thousandths_per_minute;
    std::array<char, 64> buffer {};
    const int length = std::snprintf(buffer.data(), buffer.size(), "%llu %llu %llu.%03llu%c",
                                     static_cast<unsigned long long>(count / thousandths_per_degree),
                                     static_cast<unsigned long long>(count / thousandths_per_minute % 60),
                                     static_cast<unsigned long long>(second_thousandths / 1000),
                                     static_cast<unsigned long long>(second_thousandths % 1000),
                                     hemisphere_letter(degrees < 0.0, mode));
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

} // namespace core
