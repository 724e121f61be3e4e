// Number texts: every pattern the program writes, half-way rounding on the decimal value,
// signs of values that round to zero, and the general number text. Expected texts are
// worked out by hand from the decimal values.
#include "core/number_format.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

struct PatternRow
{
    const char* name;
    double value;
    const char* pattern;
    const char* expected;
};

const PatternRow pattern_rows[] = {
    {"integer", 5, "0", "5"},
    {"half rounds up", 5.5, "0", "6"},
    {"half rounds away from zero, not to even", 2.5, "0", "3"},
    {"negative half rounds away from zero", -5.5, "0", "-6"},
    {"half of one", 0.5, "0", "1"},
    {"below half", 0.49, "0", "0"},
    {"small negative shows no sign", -0.4, "0", "0"},
    {"large integer", 1e20, "0", "100000000000000000000"},
    {"beyond fifteen significant digits", 123456789012345678.0, "0", "123456789012346000"},
    {"one decimal", 1234.5678, "0.0", "1234.6"},
    {"one decimal, binary value below the half", 0.05, "0.0", "0.1"},
    {"one decimal of a negative", -0.05, "0.0", "-0.1"},
    {"one decimal keeps a zero", 3, "0.0", "3.0"},
    {"three decimals, binary value below the half", 2.0005, "0.000", "2.001"},
    {"three decimals of 1.0005", 1.0005, "0.000", "1.001"},
    {"three decimals of a negative half", -2.0005, "0.000", "-2.001"},
    {"three decimals pad with zeros", 0.5, "0.000", "0.500"},
    {"tiny negative shows no sign", -0.0001, "0.000", "0.000"},
    {"negative zero", -0.0, "0.000", "0.000"},
    {"two decimals of an exact half", 0.125, "0.00", "0.13"},
    {"carry through nines", 9.9996, "0.000", "10.000"},
    {"carry into a new digit", 999.5, "0", "1000"},
    {"#0 of zero", 0, "#0", "0"},
    {"#0 of a fraction", 7.2, "#0", "7"},
    {"#0 of a negative", -7.6, "#0", "-8"},
    {"###0 shows every digit", 12345.4, "###0", "12345"},
    {"###0 of zero", 0, "###0", "0"},
    {"###0 does not pad", 5, "###0", "5"},
    {"##0.000 of a fraction", 0.1234, "##0.000", "0.123"},
    {"##0.000 of a negative", -12.3456, "##0.000", "-12.346"},
    {"##0.000 of a thousand", 1234.5, "##0.000", "1234.500"},
    {"# of zero is empty", 0, "#", ""},
    {"# of a value rounding to zero is empty", 0.4, "#", ""},
    {"# of a negative value rounding to zero is empty", -0.4, "#", ""},
    {"# of a half", 42.5, "#", "43"},
    {"# of a negative", -42.5, "#", "-43"},
    {"zeros pad on the left", 5, "000", "005"},
    {"optional decimals are dropped when zero", 2, "0.0#", "2.0"},
    {"optional decimals show when needed", 1.23456, "0.0##", "1.235"},
    {"no decimals shown drops the point", 5, "0.##", "5"},
    {"no integer zero forced", 0.5, "#.00", ".50"},
    {"general number pattern", 0.1 + 0.2, "General Number", "0.3"},
    {"unknown pattern gives the general number", 2.5, "0,000", "2.5"},
    {"NaN", nan, "0.000", "NaN"},
    {"infinity", infinity, "0.000", "Inf"},
    {"negative infinity", -infinity, "#", "-Inf"},
};

TEST(NumberFormat, Patterns)
{
    for (const auto& row : pattern_rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(core::format_number(row.value, row.pattern), row.expected);
    }
}

struct GeneralRow
{
    const char* name;
    double value;
    const char* expected;
};

TEST(NumberFormat, GeneralNumber)
{
    const GeneralRow rows[] = {
        {"zero", 0, "0"},
        {"negative zero", -0.0, "0"},
        {"integer", 100, "100"},
        {"negative", -2.5, "-2.5"},
        {"binary noise hidden by fifteen digits", 0.1 + 0.2, "0.3"},
        {"a third", 1.0 / 3, "0.333333333333333"},
        {"two thirds rounds the last digit", 2.0 / 3, "0.666666666666667"},
        {"fifteen digits stay plain", 123456789012345.0, "123456789012345"},
        {"1E15 is written with an exponent", 1e15, "1E+15"},
        {"rounding up to 1E15", 999999999999999.9, "1E+15"},
        {"large value", 1e20, "1E+20"},
        {"very large value", 1e300, "1E+300"},
        {"long mantissa", 123456789012345678.0, "1.23456789012346E+17"},
        {"smallest plain value", 1e-5, "0.00001"},
        {"small plain value", 1.5e-5, "0.000015"},
        {"largest value with an exponent below one", 1e-6, "1E-06"},
        {"small value with exponent", 1.5e-7, "1.5E-07"},
        {"negative small value with exponent", -1.5e-7, "-1.5E-07"},
        {"gravity value", 978032.67715, "978032.67715"},
        {"sentinel", -99999, "-99999"},
        {"dummy value", -1e32, "-1E+32"},
        {"NaN", nan, "NaN"},
        {"infinity", infinity, "Inf"},
        {"negative infinity", -infinity, "-Inf"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(core::general_number(row.value), row.expected);
    }
}

// The exact text reads back as the same double, however many digits that takes.
TEST(NumberFormat, ExactNumberReadsBackAsTheSameDouble)
{
    const double values[] = {0.0,         -2.5, 0.1 + 0.2, 1.0 / 3, 144 + 24 / 60.0 + 44.46 / 3600, -37.559123456789012,
                             5796489.777, 1e-7, 1e20,      -99999};
    for (const double value : values) {
        const std::string text = core::exact_number(value);
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
    }
    EXPECT_EQ(core::exact_number(0.1 + 0.2), "0.30000000000000004") << "not rounded to fifteen digits";
    EXPECT_EQ(core::exact_number(5796489.777), "5796489.777") << "no more digits than needed";
}

TEST(NumberFormat, NumberTextHasALeadingBlankUnlessNegative)
{
    const GeneralRow rows[] = {
        {"positive", 5, " 5"},         {"negative", -5, "-5"},
        {"fraction", 0.5, " 0.5"},     {"zero", 0, " 0"},
        {"negative zero", -0.0, " 0"}, {"exponent", 1e20, " 1E+20"},
        {"NaN", nan, " NaN"},          {"negative infinity", -infinity, "-Inf"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(core::number_text(row.value), row.expected);
    }
}

TEST(NumberFormat, IntegerText)
{
    struct Row
    {
        const char* name;
        long long value;
        const char* expected;
    };
    const Row rows[] = {
        {"zero", 0, "0"},
        {"negative", -12, "-12"},
        {"no grouping", 1234567, "1234567"},
        {"largest", std::numeric_limits<long long>::max(), "9223372036854775807"},
        {"smallest", std::numeric_limits<long long>::min(), "-9223372036854775808"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(core::integer_text(row.value), row.expected);
    }
}

} // namespace
