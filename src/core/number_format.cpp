// Number texts for files, reports and SQL. Every text starts from the value's 15 significant
// decimal digits, so rounding works on the decimal value a user sees (2.0005 rounds up even
// though its binary value lies just below). Never uses the locale: the point is always '.'.
#include "core/number_format.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <optional>

namespace core {

namespace {

constexpr int significant_digits = 15;

// |value| = 0.digits x 10^point: `point` digits stand before the decimal point.
struct Decimal
{
    bool negative = false;
    std::string digits;
    int point = 0;
};

Decimal to_decimal(double value)
{
    const std::string text = fmt::format("{:.{}e}", std::fabs(value), significant_digits - 1);
    const std::size_t e = text.find('e');
    Decimal result;
    result.negative = std::signbit(value);
    result.digits = text.substr(0, 1) + text.substr(2, e - 2);
    result.point = std::stoi(text.substr(e + 1)) + 1;
    return result;
}

// Adds one to a digit string; true when the carry runs out of the front ("99" -> "00").
bool increment(std::string& digits)
{
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return false;
        }
        *it = '0';
    }
    return true;
}

struct FixedDigits
{
    std::string integer; // without leading zeros, empty for zero
    std::string fraction; // exactly the requested number of decimals
};

// Rounds half away from zero on the decimal digits.
FixedDigits round_to_decimals(const Decimal& value, int decimals)
{
    std::string all = value.digits;
    int point = value.point;
    if (point < 1) {
        all.insert(0, static_cast<std::size_t>(1 - point), '0');
        point = 1;
    }
    const auto keep = static_cast<std::size_t>(point + decimals);
    if (all.size() <= keep)
        all.append(keep + 1 - all.size(), '0');
    const bool round_up = all[keep] >= '5';
    all.resize(keep);
    if (round_up && increment(all)) {
        all.insert(0, 1, '1');
        ++point;
    }
    const auto integer_end = static_cast<std::size_t>(point);
    const std::size_t first_nonzero = std::min(all.find_first_not_of('0'), integer_end);
    return {all.substr(first_nonzero, integer_end - first_nonzero), all.substr(integer_end)};
}

struct DigitPattern
{
    std::size_t integer_zeros = 0; // digits always shown before the point
    std::size_t fraction_zeros = 0; // decimals always shown
    std::size_t fraction_places = 0; // decimals at most
};

std::optional<DigitPattern> parse_pattern(std::string_view pattern)
{
    const std::size_t dot = pattern.find('.');
    const std::string_view integer = pattern.substr(0, dot);
    const std::string_view fraction = dot == std::string_view::npos ? std::string_view {} : pattern.substr(dot + 1);
    const auto digits_only = [](std::string_view part) {
        return part.find_first_not_of("#0") == std::string_view::npos;
    };
    if (integer.size() + fraction.size() == 0 || !digits_only(integer) || !digits_only(fraction))
        return std::nullopt;
    return DigitPattern {static_cast<std::size_t>(std::count(integer.begin(), integer.end(), '0')),
                         static_cast<std::size_t>(std::count(fraction.begin(), fraction.end(), '0')), fraction.size()};
}

std::optional<std::string> non_finite_text(double value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value < 0 ? "-Inf" : "Inf";
    return std::nullopt;
}

std::string exponent_text(const std::string& digits, int exponent)
{
    const std::string mantissa = digits.size() == 1 ? digits : digits.substr(0, 1) + "." + digits.substr(1);
    return fmt::format("{}E{}{:02}", mantissa, exponent < 0 ? '-' : '+', std::abs(exponent));
}

std::string plain_text(const std::string& digits, int point)
{
    if (point <= 0)
        return "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    const auto integer_end = static_cast<std::size_t>(point);
    if (digits.size() <= integer_end)
        return digits + std::string(integer_end - digits.size(), '0');
    return digits.substr(0, integer_end) + "." + digits.substr(integer_end);
}

} // namespace

std::string format_number(double value, std::string_view pattern)
{
    if (auto text = non_finite_text(value))
        return *text;
    const auto digit_pattern = parse_pattern(pattern);
    if (!digit_pattern) // "General Number", and any pattern this program does not write
        return general_number(value);

    const Decimal decimal = to_decimal(value);
    auto [integer, fraction] = round_to_decimals(decimal, static_cast<int>(digit_pattern->fraction_places));
    if (integer.size() < digit_pattern->integer_zeros)
        integer.insert(0, digit_pattern->integer_zeros - integer.size(), '0');
    while (fraction.size() > digit_pattern->fraction_zeros && fraction.back() == '0')
        fraction.pop_back();

    const bool shows_nonzero = (integer + fraction).find_first_not_of('0') != std::string::npos;
    const char* sign = decimal.negative && shows_nonzero ? "-" : "";
    return fraction.empty() ? sign + integer : sign + integer + "." + fraction;
}

std::string exact_number(double value)
{
    if (auto text = non_finite_text(value))
        return *text;
    return fmt::format("{}", value);
}

std::string general_number(double value)
{
    if (auto text = non_finite_text(value))
        return *text;
    if (value == 0)
        return "0"; // also for -0
    Decimal decimal = to_decimal(value);
    decimal.digits.erase(decimal.digits.find_last_not_of('0') + 1);
    const int exponent = decimal.point - 1;
    const std::string text = exponent < -5 || exponent >= 15 ? exponent_text(decimal.digits, exponent)
                                                             : plain_text(decimal.digits, decimal.point);
    return decimal.negative ? "-" + text : text;
}

std::string number_text(double value)
{
    std::string text = general_number(value);
    return text.front() == '-' ? text : " " + text;
}

std::string integer_text(long long value)
{
    return fmt::format("{}", value);
}

} // namespace core
