// Fixed-decimal texts of the output, checked against hand-written texts and against the
// program's general formatter for the same pattern.
#include "core/number_format.h"
#include "output/fixed_number.h"

#include <gtest/gtest.h>
#include <random>

namespace {

TEST(FixedNumber, TextsAsTheFormatPatternsGiveThem)
{
    const struct
    {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {1203, 1, "1203.0"},
        {-99999, 3, "-99999.000"},
        {2.0005, 3, "2.001"}, // the decimal value rounds up though its binary value lies below
        {1.25, 1, "1.3"},
        {-1.25, 1, "-1.3"},
        {0.5, 0, "1"},
        {-0.5, 0, "-1"},
        {-0.0004, 3, "0.000"}, // no minus sign on a zero text
        {9.9995, 3, "10.000"},
        {0.05, 1, "0.1"},
        {0.0049999, 2, "0.00"},
        {0.005, 2, "0.01"},
        {1e-20, 6, "0.000000"},
        {143.851, 6, "143.851000"},
        {-37.559, 6, "-37.559000"},
        {123456789012.345, 3, "123456789012.345"},
        {1e25, 0, "10000000000000000000000000"},
        {0, 2, "0.00"},
        {99.96, 1, "100.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = "x";
        output::append_fixed(text, c.value, c.decimals);
        EXPECT_EQ(text, std::string("x") + c.text);
        const char* patterns[] = {"0", "0.0", "0.00", "0.000", "0.0000", "0.00000", "0.000000"};
        EXPECT_EQ(text.substr(1), core::format_number(c.value, patterns[c.decimals]));
    }
    EXPECT_EQ(output::pattern_decimals("0.000000"), 6);
    EXPECT_EQ(output::pattern_decimals("0"), 0);
}

// Many values of every magnitude the output meets, and values a hair from a half, agree with
// the general formatter digit for digit.
TEST(FixedNumber, AgreesWithTheGeneralFormatterOnManyValues)
{
    std::mt19937_64 random(20261213);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-8, 12);
    std::uniform_int_distribution<int> places(0, 6);
    const char* patterns[] = {"0", "0.0", "0.00", "0.000", "0.0000", "0.00000", "0.000000"};
    int differences = 0;
    for (int i = 0; i < 200000; ++i) {
        const int decimals = places(random);
        double value = mantissa(random) * std::pow(10.0, exponent(random));
        if (i % 4 == 0) // on a half of the last decimal, or one binary step beside it
            value = std::nextafter((std::round(value * 1e3) + 0.5) / std::pow(10.0, decimals), i % 8 ? 1e300 : -1e300);
        std::string text;
        output::append_fixed(text, value, decimals);
        const std::string expected = core::format_number(value, patterns[decimals]);
        if (text != expected && ++differences <= 5) {
            ADD_FAILURE() << "value " << value << " with " << decimals << " decimals: " << text << " instead of "
                          << expected;
        }
    }
    EXPECT_EQ(differences, 0);
}

} // namespace
