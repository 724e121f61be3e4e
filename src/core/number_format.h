// Number texts: the format patterns used in files, reports and SQL, implemented once.
#pragma once

#include <string>
#include <string_view>

namespace core {

// Formats a number with a digit pattern: "0", "0.0", "0.000", "#0", "###0", "##0.000", "#"
// (any run of '#' and '0' before an optional '.' and a run of '0' or '#' after it), or
// "General Number". A '0' forces a digit, a '#' shows one only when significant; there is
// no grouping. Halves round away from zero on the decimal value. A result that shows only
// zeros has no minus sign; the point is left out when no decimals follow it. NaN and
// infinities give "NaN", "Inf" and "-Inf". Any other pattern gives the general number text.
std::string format_number(double value, std::string_view pattern);

// The general number text: up to 15 significant digits, no trailing zeros, no grouping,
// exponent form ("1E+20", "1.5E-07") only outside 1e-5 .. 1e15 in magnitude.
std::string general_number(double value);

// The shortest text that reads back as exactly the same double ("144.41235", "5796489.777",
// "1e-07"): for numbers that SQL compares, where any rounding would move a limit.
std::string exact_number(double value);

// The number-to-text form: the general number text with a leading blank for values that
// are not negative (" 5", "-5", " 0.5", " 0" also for -0, " NaN").
std::string number_text(double value);

// An integer without grouping, as SQL texts need it ("-12").
std::string integer_text(long long value);

} // namespace core
