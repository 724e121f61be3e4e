// Tests of the text helpers: tokens and numbers, angle texts and path parts.
// Reference values are the published worked examples or worked out by hand in the comments;
// every row states one rule, and the edges (NaN, negative zero, NUL characters, huge texts) are rows too.
#include "core/angles.h"
#include "core/file_paths.h"
#include "core/text_fields.h"

#include <array>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace std::string_view_literals;
using core::AngleMode;

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// ---------------------------------------------------------------- next_token

struct TokenCase
{
    const char* name;
    std::string_view text;
    std::string_view token;
    std::string_view rest;
};

const TokenCase token_cases[] = {
    {"comma and blank", "12.5, 7", "12.5", "7"},
    {"blank and comma", "12.5 ,7", "12.5", "7"},
    {"doubled semicolon", "a;;b", "a", ";b"},
    {"leading delimiter gives empty token", ";b", "", "b"},
    {"blanks only", "     ", "", ""},
    {"empty", "", "", ""},
    {"single token", "abc", "abc", ""},
    {"single character", "x", "x", ""},
    {"single delimiter", ",", "", ""},
    {"trailing delimiter", "abc,", "abc", ""},
    {"tab separates", "a\tb", "a", "b"},
    {"escape separates",
     "a\x1b"
     "b",
     "a", "b"},
    {"quote delimits", "x'y", "x", "y"},
    {"leading separators skipped", " \t\x1b 5 6", "5", "6"},
    {"separators then one comma consumed", "5 \t ,6", "5", "6"},
    {"only one comma consumed", "5 , , 6", "5", ", 6"},
    {"semicolon after separator stays", "5 ;6", "5", ";6"},
    {"tabs only", "\t\t", "", ""},
    {"trailing escape", "a\x1b", "a", ""},
    {"NUL is an ordinary character", "a\0b c"sv, "a\0b"sv, "c"},
    {"NUL only", "\0"sv, "\0"sv, ""},
};

TEST(NextToken, SplitsOneTokenOffTheViewAndTheString)
{
    for (const auto& row : token_cases) {
        SCOPED_TRACE(row.name);
        std::string_view view = row.text;
        EXPECT_EQ(core::next_token(view), row.token);
        EXPECT_EQ(view, row.rest);

        std::string text(row.text);
        EXPECT_EQ(core::next_token(text), row.token);
        EXPECT_EQ(text, row.rest);
    }
}

struct SplitCase
{
    const char* name;
    std::string_view text;
    std::vector<std::string> tokens;
};

std::vector<std::string> split_all(std::string text)
{
    std::vector<std::string> tokens;
    while (!text.empty()) {
        const std::size_t before = text.size();
        tokens.push_back(core::next_token(text));
        if (text.size() >= before) { // a call that does not shorten the text would loop forever
            ADD_FAILURE() << "next_token did not shorten \"" << text << "\"";
            break;
        }
    }
    return tokens;
}

TEST(NextToken, SplitsWholeLines)
{
    const SplitCase cases[] = {
        {"import line",
         "101 5 2 2024-03-12 10:04:00 334512.12 6251234.55 123.4 1.23",
         {"101", "5", "2", "2024-03-12", "10:04:00", "334512.12", "6251234.55", "123.4", "1.23"}},
        {"empty field between commas", "1,,2", {"1", "", "2"}},
        {"mixed delimiters", "a ; b,c'd\te", {"a", "", "b", "c", "d", "e"}},
        {"blank comma blank is one break", "a , b , c", {"a", "b", "c"}},
        {"empty", "", {}},
        {"separators only", " \t \x1b ", {""}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(split_all(std::string(row.text)), row.tokens);
    }
}

TEST(NextToken, EndsOnVeryLongTexts)
{
    const std::size_t length = 1'000'000;
    std::string blanks(length, ' ');
    EXPECT_EQ(core::next_token(blanks), "");
    EXPECT_TRUE(blanks.empty());

    std::string one_token(length, 'x');
    EXPECT_EQ(core::next_token(one_token).size(), length);
    EXPECT_TRUE(one_token.empty());

    std::string tabs(length, '\t');
    EXPECT_EQ(split_all(tabs), std::vector<std::string> {""});

    std::string many;
    for (int i = 0; i < 100'000; ++i) {
        many += "1 ";
    }
    EXPECT_EQ(split_all(many), std::vector<std::string>(100'000, "1"));
}

// ---------------------------------------------------------------- numbers

struct NumberCase
{
    const char* name;
    std::string_view text;
    int status;
    double value;
    std::string_view rest;
};

const NumberCase number_cases[] = {
    {"decimal then rest", "12.5, 7", 0, 12.5, "7"},
    {"negative", "-3.25 x", 0, -3.25, "x"},
    {"plus sign", "+3", 0, 3.0, ""},
    {"leading point", "-.5", 0, -0.5, ""},
    {"trailing point", "5.", 0, 5.0, ""},
    {"exponent", "1.5E-3", 0, 0.0015, ""},
    {"exponent with sign", "2e+2;9", 0, 200.0, "9"},
    {"leading zeros", "007", 0, 7.0, ""},
    {"empty text", "", -1, 0.0, ""},
    {"blanks only", "   ", -1, 0.0, ""},
    {"word consumed", "abc 5", -1, 0.0, "5"},
    {"number with tail", "12abc", -1, 0.0, ""},
    {"point only", ".", -1, 0.0, ""},
    {"sign only", "-", -1, 0.0, ""},
    {"exponent without digits", "1e", -1, 0.0, ""},
    {"exponent sign without digits", "1e+", -1, 0.0, ""},
    {"two points", "1.2.3", -1, 0.0, ""},
    {"hexadecimal", "0x1F", -1, 0.0, ""},
    {"infinity word", "inf", -1, 0.0, ""},
    {"nan word", "nan", -1, 0.0, ""},
    {"overflow", "1e999", -1, 0.0, ""},
    {"underflow", "1e-400", -1, 0.0, ""},
    {"empty token before comma", ",5", -1, 0.0, "5"},
    {"NUL inside",
     "1\0"
     "2 3"sv,
     -1, 0.0, "3"},
};

TEST(NextNumber, ReadsOneNumberAndConsumesItsToken)
{
    for (const auto& row : number_cases) {
        SCOPED_TRACE(row.name);
        std::string_view view = row.text;
        double value = 42.0;
        EXPECT_EQ(core::next_number(view, value), row.status);
        EXPECT_EQ(value, row.value); // decimal texts that read exactly as the literal
        EXPECT_EQ(view, row.rest);

        std::string text(row.text);
        double from_string = 42.0;
        EXPECT_EQ(core::next_number(text, from_string), row.status);
        EXPECT_EQ(from_string, row.value);
        EXPECT_EQ(text, row.rest);
    }
}

TEST(NextNumber, KeepsTheSignOfNegativeZero)
{
    std::string text = "-0";
    double value = 1.0;
    ASSERT_EQ(core::next_number(text, value), 0);
    EXPECT_EQ(value, 0.0);
    EXPECT_TRUE(std::signbit(value));
}

struct ReadNumbersCase
{
    const char* name;
    std::string_view text;
    std::size_t count;
    int status;
    std::vector<double> values; // all elements afterwards; untouched ones stay -1
};

TEST(ReadNumbers, FillsEveryElementOrFails)
{
    const ReadNumbersCase cases[] = {
        {"three numbers", "1 2 3", 3, 0, {1, 2, 3}},
        {"mixed delimiters", "1,2;3", 3, 0, {1, 2, 3}},
        {"extra tokens ignored", "1 2 3 4", 3, 0, {1, 2, 3}},
        {"too few", "1 2", 3, -1, {1, 2, 0}},
        {"bad middle field stops", "1 a 3", 3, -1, {1, 0, -1}},
        {"empty text", "", 3, -1, {-1, -1, -1}},
        {"empty text and no numbers wanted", "", 0, -1, {}},
        {"no numbers wanted", "x", 0, 0, {}},
        {"blanks", "   ", 1, -1, {0}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        std::vector<double> values(row.count, -1.0);
        EXPECT_EQ(core::read_numbers(row.text, values), row.status);
        EXPECT_EQ(values, row.values);
    }
}

// ---------------------------------------------------------------- angles

struct ParseAngleCase
{
    const char* name;
    std::string_view text;
    AngleMode mode;
    double degrees;
};

// 151 12 33.48 = 151 + (12 + 33.48 / 60) / 60 = 151 + 12.558 / 60 = 151.2093;
// 33 52 7.68 = 33 + 52.128 / 60 = 33.8688.
const ParseAngleCase parse_angle_cases[] = {
    {"east longitude", "151 12 33.48E", AngleMode::longitude, 151.2093},
    {"south latitude with blank and lower case", "33 52 7.68 s", AngleMode::latitude, -33.8688},
    {"north latitude", "33 52 7.68N", AngleMode::latitude, 33.8688},
    {"west lower case", "151 12 33.48w", AngleMode::longitude, -151.2093},
    {"no letter", "151 12 33.48", AngleMode::longitude, 151.2093},
    {"minus sign", "-151 12 33.48", AngleMode::longitude, -151.2093},
    {"minus sign and west cancel", "-151 12 33.48W", AngleMode::longitude, 151.2093},
    {"S does not turn a longitude", "33 52 7.68S", AngleMode::longitude, 33.8688},
    {"W does not turn a latitude", "33 52 7.68W", AngleMode::latitude, 33.8688},
    {"other letter", "151 12 33.48X", AngleMode::longitude, 151.2093},
    {"commas", "151,12,33.48E", AngleMode::longitude, 151.2093},
    {"surrounding blanks", "   151 12 33.48E   ", AngleMode::longitude, 151.2093},
    {"further tokens ignored", "151 12 33.48 99", AngleMode::longitude, 151.2093},
    {"minus zero degrees", "-0 30 0", AngleMode::longitude, -0.5},
    {"minus zero degrees and west", "-0 30 0W", AngleMode::longitude, 0.5},
    {"trailing NUL is the letter", "12 30 0\0"sv, AngleMode::latitude, 12.5},
    {"exponent", "1e2 6 0", AngleMode::longitude, 100.1},
    {"seconds missing", "151 12", AngleMode::longitude, core::invalid_angle},
    {"empty", "", AngleMode::longitude, core::invalid_angle},
    {"blanks", "    ", AngleMode::latitude, core::invalid_angle},
    {"letter only", "E", AngleMode::longitude, core::invalid_angle},
    {"word degrees", "abc 12 30", AngleMode::longitude, core::invalid_angle},
    {"nan degrees", "nan 0 0", AngleMode::longitude, core::invalid_angle},
    {"NUL inside a field", "12\0 30 0"sv, AngleMode::longitude, core::invalid_angle},
    {"letter not last", "151E 12 33", AngleMode::longitude, core::invalid_angle},
    // 1.797e308 + 1.797e308 / 60 exceeds the largest double (1.7977e308).
    {"overflows", "0 1.797e308 1.797e308", AngleMode::longitude, core::invalid_angle},
};

TEST(ParseAngle, ReadsDegreesMinutesSecondsAndHemisphere)
{
    // A microdegree is about 0.1 m on the ground; the arithmetic is good to about 1e-13 degree.
    constexpr double tolerance = 1e-9;
    for (const auto& row : parse_angle_cases) {
        SCOPED_TRACE(row.name);
        const double degrees = core::parse_angle(row.text, row.mode);
        if (row.degrees == core::invalid_angle) {
            EXPECT_EQ(degrees, core::invalid_angle);
        } else {
            EXPECT_NEAR(degrees, row.degrees, tolerance);
        }
    }
}

struct FormatAngleCase
{
    const char* name;
    double degrees;
    AngleMode mode;
    std::string_view text;
};

const FormatAngleCase format_angle_cases[] = {
    {"east longitude", 151.2093, AngleMode::longitude, "151 12 33.480E"},
    {"south latitude", -33.8688, AngleMode::latitude, "33 52 7.680S"},
    {"half a degree north", 0.5, AngleMode::latitude, "0 30 0.000N"},
    {"west longitude", -151.2093, AngleMode::longitude, "151 12 33.480W"},
    {"zero", 0.0, AngleMode::longitude, "0 0 0.000E"},
    {"negative zero is not negative", -0.0, AngleMode::latitude, "0 0 0.000N"},
    {"projection failure value", 1500.0, AngleMode::longitude, "1500 0 0.000E"},
    // 1/256 degree = 14.0625 seconds exactly: the half goes down to the even 14.062 ...
    {"half to even down", 0.00390625, AngleMode::longitude, "0 0 14.062E"},
    // ... and 3/256 degree = 42.1875 seconds goes up to the even 42.188.
    {"half to even up", 0.01171875, AngleMode::longitude, "0 0 42.188E"},
    // For these doubles, |value| * 3600 * 1000 is exactly 59999.5, 3599999.5 and 39599999.5 in
    // IEEE double arithmetic (checked with exact rational arithmetic): 59.9995 seconds, rounded to
    // the even 60.000, carries into the minutes, then into the degrees.
    {"seconds carry into minutes", 0.016666527777777777, AngleMode::longitude, "0 1 0.000E"},
    {"minutes carry into degrees", 0.999999861111111, AngleMode::latitude, "1 0 0.000N"},
    {"carry through both", -10.99999986111111, AngleMode::longitude, "11 0 0.000W"},
    // 0.0001 degree = 0.36 seconds; a negative value that shows as zero keeps its letter.
    {"small value", 0.0001, AngleMode::longitude, "0 0 0.360E"},
    {"tiny negative", -1e-12, AngleMode::latitude, "0 0 0.000S"},
    // 2e12 degrees = 7.2e18 thousandths, still countable.
    {"huge but countable", 2e12, AngleMode::longitude, "2000000000000 0 0.000E"},
    {"too large to count", 1e13, AngleMode::longitude, ""},
    {"not a number", nan_value, AngleMode::longitude, ""},
    {"infinity", infinity, AngleMode::latitude, ""},
    {"minus infinity", -infinity, AngleMode::longitude, ""},
};

TEST(FormatAngle, WritesThousandthsOfASecondHalvesToEven)
{
    for (const auto& row : format_angle_cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(core::format_angle(row.degrees, row.mode), row.text);
    }
}

TEST(FormatAngle, ReadsBackWithinHalfAThousandthOfASecond)
{
    // Rounding to 0.001 second moves a value by at most 0.0005 / 3600 degree.
    constexpr double tolerance = 0.0005 / 3600.0 + 1e-12;
    const std::array<double, 6> values = {151.2093, -33.8688, 0.0001, -179.99999, 89.123456789, -0.75};
    for (const AngleMode mode : {AngleMode::longitude, AngleMode::latitude}) {
        for (const double value : values) {
            SCOPED_TRACE(std::to_string(value));
            EXPECT_NEAR(core::parse_angle(core::format_angle(value, mode), mode), value, tolerance);
        }
    }
}

// ---------------------------------------------------------------- clean text and logarithm

TEST(CleanText, TrimsBlanksAndTrailingNuls)
{
    struct Case
    {
        const char* name;
        std::string_view text;
        std::string_view cleaned;
    };
    const Case cases[] = {
        {"blanks", "  abc  ", "abc"},
        {"trailing NULs", "abc\0\0\0"sv, "abc"},
        {"blank before NULs", "abc \0\0"sv, "abc"},
        {"NUL before blank", "abc\0 "sv, "abc"},
        {"inner NUL stays", " a\0b "sv, "a\0b"sv},
        {"NULs only", "\0\0"sv, ""},
        {"empty", "", ""},
        {"tabs are not blanks", "\tabc\t", "\tabc\t"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(core::clean_text(row.text), row.cleaned);
    }
}

TEST(Log10Abs, TakesTheLogarithmOfTheMagnitude)
{
    struct Case
    {
        const char* name;
        float value;
        double logarithm;
        double tolerance;
    };
    // Powers of ten that a float holds exactly have exact logarithms; 0.001f is 0.001 within a
    // float's relative 6e-8, which moves the logarithm by about 3e-8.
    const Case cases[] = {
        {"hundred", 100.0F, 2.0, 1e-12},
        {"negative thousand", -1000.0F, 3.0, 1e-12},
        {"one", 1.0F, 0.0, 0.0},
        {"thousandth", 0.001F, -3.0, 1e-7},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_NEAR(core::log10_abs(row.value), row.logarithm, row.tolerance);
    }
}

TEST(Log10Abs, FollowsTheLimitsAtZeroNanAndInfinity)
{
    EXPECT_EQ(core::log10_abs(0.0F), -infinity);
    EXPECT_EQ(core::log10_abs(-0.0F), -infinity);
    EXPECT_TRUE(std::isnan(core::log10_abs(std::numeric_limits<float>::quiet_NaN())));
    EXPECT_EQ(core::log10_abs(-std::numeric_limits<float>::infinity()), infinity);
}

// ---------------------------------------------------------------- paths

// What a relative path becomes in the current folder, built by plain concatenation.
std::string in_current_folder(std::string_view relative)
{
    std::string folder = std::filesystem::current_path().string();
    if (folder.back() != '/') {
        folder += '/';
    }
    return folder + std::string(relative);
}

struct PathCase
{
    const char* name;
    std::string_view path;
    std::string file_name;
    std::string folder;
    std::string extension;
    std::string base_name;
};

TEST(FilePaths, SplitsPathsIntoParts)
{
    const PathCase cases[] = {
        {"absolute file", "/data/survey.MDB", "survey.MDB", "/data/", "MDB", "survey"},
        {"bare name", "survey.mdb", "survey.mdb", "", "mdb", "survey"},
        {"bare name with blanks", "  survey.mdb  ", "survey.mdb", "", "mdb", "survey"},
        {"empty", "", "", "", "", ""},
        {"blanks only", "   ", "", "", "", ""},
        {"folder with trailing separator", "/data/", "", "/data/", "", ""},
        {"relative folder kept as given", "data/", "", "data/", "", ""},
        {"folder with a dot made absolute", "/data/./x/", "", "/data/x/", "", ""},
        {"folder with dot dot", "/data/x/../", "", "/data/", "", ""},
        {"dot dot in file path", "/data/x/../survey.mdb", "survey.mdb", "/data/", "mdb", "survey"},
        {"path ending in dot dot", "/data/x/..", "data", "/", "", "data"},
        {"path ending in dot", "/data/x/.", "x", "/data/", "", "x"},
        {"file in root", "/x.dat", "x.dat", "/", "dat", "x"},
        {"root", "/", "", "/", "", ""},
        {"relative file", "data/LINE12.DAT", "LINE12.DAT", in_current_folder("data/"), "DAT", "LINE12"},
        {"two extensions", "/a/archive.tar.gz", "archive.tar.gz", "/a/", "gz", "archive.tar"},
        {"dot in folder only", "/data.d/noext", "noext", "/data.d/", "", "noext"},
        {"name ending in dot", "/a/name.", "name.", "/a/", "", "name"},
        {"hidden file", "/home/u/.profile", ".profile", "/home/u/", "profile", ""},
        {"backslash is no separator", "C:\\data\\x.dat", "C:\\data\\x.dat", "", "dat", "C:\\data\\x"},
        {"trailing NULs", "/data/survey.mdb\0\0\0"sv, "survey.mdb", "/data/", "mdb", "survey"},
        {"text after the first NUL dropped", "/data/a.dat\0junk/x.y\0"sv, "a.dat", "/data/", "dat", "a"},
        {"blank before NUL", "/data/a.dat \0"sv, "a.dat", "/data/", "dat", "a"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(core::file_name_part(row.path), row.file_name);
        EXPECT_EQ(core::folder_part(row.path), row.folder);
        EXPECT_EQ(core::file_extension(row.path), row.extension);
        EXPECT_EQ(core::file_base_name(row.path), row.base_name);
    }
}

} // namespace
