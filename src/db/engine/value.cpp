// Conversions between value kinds and to declared field types.
#include "db/engine/value.h"

#include "core/dates.h"
#include "core/number_format.h"
#include "db/engine/error.h"
#include "db/engine/names.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace db {
namespace {

// A single keeps the precision of a float, and reads back as the shortest decimal that gives
// the same float: 2.67 stays 2.67 rather than 2.6700000762939453, so a query for the number
// the user typed finds it.
double single_precision(double value)
{
    char text[32];
    const auto written = std::to_chars(std::begin(text), std::end(text), static_cast<float>(value));
    double shortest = value;
    std::from_chars(std::begin(text), written.ptr, shortest);
    return shortest;
}

std::string trimmed_lower(const std::string& text)
{
    auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    auto last = text.find_last_not_of(" \t\r\n");
    return lower_case(text.substr(first, last - first + 1));
}

double number_from_text(const std::string& text)
{
    const std::string clean = trimmed_lower(text);
    if (clean == "true" || clean == "yes")
        return -1.0;
    if (clean == "false" || clean == "no")
        return 0.0;
    char* end = nullptr;
    errno = 0;
    const double number = std::strtod(clean.c_str(), &end);
    if (clean.empty() || end != clean.c_str() + clean.size() || errno == ERANGE)
        throw Error("Type mismatch: '" + text + "' is not a number");
    return number;
}

std::int32_t integer_from_double(double number)
{
    const double rounded = std::nearbyint(number); // the default rounding mode rounds halves to even
    if (!std::isfinite(rounded) || rounded < std::numeric_limits<std::int32_t>::min() ||
        rounded > std::numeric_limits<std::int32_t>::max())
        throw Error("Overflow: " + core::general_number(number) + " does not fit a 32-bit integer field");
    return static_cast<std::int32_t>(rounded);
}

template <class... Ts>
struct Overloaded : Ts...
{
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

} // namespace

double Value::as_double() const
{
    return std::visit(Overloaded {
                          [](std::monostate) { return 0.0; },
                          [](bool b) { return b ? -1.0 : 0.0; },
                          [](std::int32_t i) { return static_cast<double>(i); },
                          [](double d) { return d; },
                          [](const std::string& s) { return number_from_text(s); },
                          [](DayNumber d) { return d.days; },
                      },
                      data_);
}

bool Value::as_bool() const
{
    if (const auto* b = std::get_if<bool>(&data_))
        return *b;
    return as_double() != 0.0;
}

std::int32_t Value::as_int() const
{
    if (const auto* i = std::get_if<std::int32_t>(&data_))
        return *i;
    return integer_from_double(as_double());
}

std::string Value::as_text() const
{
    return std::visit(Overloaded {
                          [](std::monostate) { return std::string(); },
                          [](bool b) { return std::string(b ? "True" : "False"); },
                          [](std::int32_t i) { return core::integer_text(i); },
                          [](double d) { return core::general_number(d); },
                          [](const std::string& s) { return s; },
                          [](DayNumber d) { return core::format_general_date(d.days); },
                      },
                      data_);
}

double Value::as_date() const
{
    if (const auto* s = std::get_if<std::string>(&data_)) {
        if (auto parsed = core::parse_date(*s))
            return *parsed;
        throw Error("Type mismatch: '" + *s + "' is not a date");
    }
    return as_double();
}

Value Value::converted_to(FieldType type) const
{
    if (is_null())
        return {};
    switch (type) {
    case FieldType::yes_no:
        return Value(as_bool());
    case FieldType::integer:
        return Value(static_cast<int>(as_int()));
    case FieldType::single:
        return Value(single_precision(as_double()));
    case FieldType::real:
        return Value(as_double());
    case FieldType::date:
        return Value::date(core::normalise_to_milliseconds(as_date()));
    case FieldType::text:
    case FieldType::memo:
        return Value(as_text());
    }
    return *this;
}

FieldType field_type_from_declared(const std::string& declared)
{
    struct Name
    {
        const char* prefix;
        FieldType type;
    };
    static const Name names[] = {
        {"yesno", FieldType::yes_no},    {"bit", FieldType::yes_no},    {"bool", FieldType::yes_no},
        {"counter", FieldType::integer}, {"long", FieldType::integer},  {"int", FieldType::integer},
        {"single", FieldType::single},   {"double", FieldType::real},   {"real", FieldType::real},
        {"float", FieldType::real},      {"datetime", FieldType::date}, {"date", FieldType::date},
        {"memo", FieldType::memo},       {"text", FieldType::text},     {"varchar", FieldType::text},
    };
    const std::string lower = trimmed_lower(declared);
    for (const auto& name : names)
        if (lower.rfind(name.prefix, 0) == 0)
            return name.type;
    return FieldType::text;
}

std::string declared_type_name(FieldType type, int size, bool auto_increment)
{
    switch (type) {
    case FieldType::yes_no:
        return "YESNO";
    case FieldType::integer:
        return auto_increment ? "INTEGER" : "LONG";
    case FieldType::single:
        return "SINGLE";
    case FieldType::real:
        return "DOUBLE";
    case FieldType::date:
        return "DATETIME";
    case FieldType::text:
        return "TEXT(" + std::to_string(size > 0 ? size : 255) + ")";
    case FieldType::memo:
        return "MEMO";
    }
    return "TEXT";
}

} // namespace db
