// Fixed-decimal number texts: the decimal digits come from std::to_chars in scientific form
// (15 significant digits, as core::format_number takes them) and are rounded in place.
#include "output/fixed_number.h"

#include "core/number_format.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace output {
namespace {

constexpr int significant_digits = 15;
// Beyond this many integer digits the general formatter takes over.
constexpr int largest_point = 20;
constexpr const char* patterns[] = {"0",       "0.0",      "0.00",      "0.000",      "0.0000",
                                    "0.00000", "0.000000", "0.0000000", "0.00000000", "0.000000000"};

} // namespace

int pattern_decimals(const char* pattern)
{
    const char* dot = std::strchr(pattern, '.');
    return dot ? static_cast<int>(std::strlen(dot + 1)) : 0;
}

// Values whose scaled magnitude stays below this take the fast path.
constexpr double fast_limit = 1e9;
constexpr double powers_of_ten[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

// The common case without the digit string: the value scaled by 10^decimals, rounded half away
// from zero. Decimal rounding on 15 significant digits can only differ from the rounding of the
// binary value when the scaled value lies next to a half, so those values go the long way.
bool append_fixed_fast(std::string& out, double value, int decimals)
{
    const double scaled = std::fabs(value) * powers_of_ten[decimals];
    if (!(scaled < fast_limit))
        return false;
    const double whole = std::floor(scaled);
    const double fraction = scaled - whole;
    if (std::fabs(fraction - 0.5) < 1e-4)
        return false;
    const auto rounded = static_cast<unsigned long long>(whole) + (fraction > 0.5 ? 1 : 0);
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, rounded).ptr;
    auto size = static_cast<int>(end - digits);
    if (rounded != 0 && std::signbit(value))
        out += '-';
    if (size <= decimals) { // below 1: leading zeros
        out += '0';
        if (decimals > 0) {
            out += '.';
            out.append(static_cast<std::size_t>(decimals - size), '0');
            out.append(digits, static_cast<std::size_t>(size));
        }
        return true;
    }
    out.append(digits, static_cast<std::size_t>(size - decimals));
    if (decimals > 0) {
        out += '.';
        out.append(digits + size - decimals, static_cast<std::size_t>(decimals));
    }
    return true;
}

void append_fixed(std::string& out, double value, int decimals)
{
    if (decimals >= 0 && decimals < 10 && append_fixed_fast(out, value, decimals))
        return;
    char scientific[40];
    const auto result = std::to_chars(scientific, scientific + sizeof scientific, std::fabs(value),
                                      std::chars_format::scientific, significant_digits - 1);
    const int exponent = std::isfinite(value) ? std::atoi(std::strchr(scientific, 'e') + 1) : 0;
    if (!std::isfinite(value) || result.ec != std::errc() || exponent + 1 > largest_point) {
        out += core::format_number(value, patterns[decimals]);
        return;
    }
    // digits: zeros before the first significant digit of a value below 1, then its 15
    // significant digits; `point` digits stand before the decimal point.
    char digits[64];
    int point = exponent + 1;
    int size = 0;
    const auto append_significant = [&] {
        digits[size++] = scientific[0];
        std::memcpy(digits + size, scientific + 2, significant_digits - 1);
        size += significant_digits - 1;
    };
    if (point < 1) {
        const int zeros = 1 - point;
        point = 1;
        if (zeros > decimals + 1) { // the first significant digit lies beyond the rounding digit
            size = decimals + 2;
            std::memset(digits, '0', static_cast<std::size_t>(size));
        } else {
            std::memset(digits, '0', static_cast<std::size_t>(zeros));
            size = zeros;
            append_significant();
        }
    } else {
        append_significant();
    }
    const int keep = point + decimals;
    while (size <= keep)
        digits[size++] = '0';
    if (digits[keep] >= '5') {
        int i = keep - 1;
        while (i >= 0 && digits[i] == '9')
            digits[i--] = '0';
        if (i >= 0) {
            ++digits[i];
        } else {
            std::memmove(digits + 1, digits, static_cast<std::size_t>(keep));
            digits[0] = '1';
            ++point;
        }
    }
    const int end = point + decimals;
    int first = 0;
    while (first < point - 1 && digits[first] == '0')
        ++first;
    bool nonzero = false;
    for (int i = first; i < end && !nonzero; ++i)
        nonzero = digits[i] != '0';
    if (std::signbit(value) && nonzero)
        out += '-';
    out.append(digits + first, static_cast<std::size_t>(point - first));
    if (decimals > 0) {
        out += '.';
        out.append(digits + point, static_cast<std::size_t>(decimals));
    }
}

} // namespace output
