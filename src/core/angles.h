// Longitude and latitude texts in degrees, minutes and seconds with a hemisphere letter, as the
// query limits take them and the editors and reports show them ("151 12 33.480E").
// Pure text work; it never touches the database.
#pragma once

#include <string>
#include <string_view>

namespace core {

// Which coordinate a text holds; it decides the letters (E/W or N/S).
enum class AngleMode
{
    longitude = 1,
    latitude = -1,
};

// What parse_angle returns for a text that is no angle.
inline constexpr double invalid_angle = -999.0;

// Reads "degrees minutes seconds" with an optional hemisphere letter at the end (any character
// that is not a digit counts as the letter and is dropped). The value is |degrees| + (minutes +
// seconds / 60) / 60, negative when the degrees are, and negated once more by "W" for a longitude
// or "S" for a latitude (either case; other letters change nothing), so "-151 12 33.48W" is
// east. "-0 30 0" is west of the meridian: a minus sign on zero degrees keeps its meaning.
// Fewer than three numbers, a field that is no number, or a result beyond the range of a double
// give invalid_angle; tokens after the seconds are ignored.
double parse_angle(std::string_view text, AngleMode mode);

// "d m s.sssL": whole degrees, a blank, minutes, a blank, seconds with three decimals and the
// letter (E/W or N/S; W and S for negative values, so negative zero gives E or N). The value is
// rounded to thousandths of a second with halves going to the even neighbour, and a carry runs
// through minutes into degrees (10.99999986111111 gives "11 0 0.000E"). NaN, infinities and
// magnitudes too large to count in thousandths of a second (beyond about 2.5e12 degrees) are no
// angle and give empty text.
std::string format_angle(double degrees, AngleMode mode);

} // namespace core
