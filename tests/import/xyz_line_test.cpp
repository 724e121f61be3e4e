// The pieces of the XYZ import that work on one line: skipped lines, fields into the mapped
// variables (a column mapped twice, missing values, refused lines, station numbers), the values
// of the variables that are not mapped, and the synthetic reading times within the survey year.
#include "core/dates.h"
#include "import/error.h"
#include "import/xyz_data.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

using import::XyzMapping;
using import::XyzVariable;
using V = XyzVariable;
namespace xyz = import::xyz;

double value(const xyz::Values& values, V variable)
{
    return values[static_cast<size_t>(variable)];
}

TEST(XyzLine, SkippedLines)
{
    struct Case
    {
        const char* line;
        bool skipped;
    } cases[] = {{"", true},         {"! comment", true},   {"\\ section", true},  {"!", true},
                 {"/ 1 2 3", false}, {"101 1 2 3", false},  {"a ! b", false},      {"-1 2 3 4", false},
                 {"\t \t", true},    {"\t! comment", true}, {"\t101\t1\t2", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(xyz::is_skipped_line(c.line), c.skipped) << c.line;
    }
}

TEST(XyzLine, StartValuesOfVariablesThatAreNotMapped)
{
    XyzMapping mapping;
    mapping.bouguer_density = 2.4;
    const xyz::Values values = xyz::start_values(mapping);
    EXPECT_EQ(value(values, V::abs_gravity), -99999);
    EXPECT_EQ(value(values, V::bouguer), -99999);
    EXPECT_EQ(value(values, V::free_air), -99999);
    EXPECT_EQ(value(values, V::near_zone), 0);
    EXPECT_EQ(value(values, V::far_zone), 0);
    EXPECT_EQ(value(values, V::levelling_factor), 0);
    EXPECT_FLOAT_EQ(static_cast<float>(value(values, V::variable_density)), 2.4f);
    EXPECT_EQ(value(values, V::variable_bouguer), -99999);
}

TEST(XyzLine, FieldsGoToTheirVariablesAndShortLinesLackValues)
{
    XyzMapping mapping;
    // Station 1, easting 2, northing 3, elevation 4, Bouguer 6 and free air 6 (Bouguer comes
    // first), far zone 5, near zone 8; column 7 is not mapped.
    mapping.columns = {1, 2, 3, 4, 0, 6, 6, 8, 5, 0, 0, 0};
    xyz::Values values = xyz::start_values(mapping);
    std::string item;
    xyz::LineRead read = xyz::read_data_line("17.6, 500;600 12.5 0.3 9.75 x 0.2 99", mapping, values, item);
    EXPECT_EQ(read.not_numbers, 0);
    EXPECT_EQ(read.absent, 0);
    EXPECT_FALSE(read.refused_for);
    EXPECT_EQ(value(values, V::station), 18); // nearest whole number
    EXPECT_EQ(value(values, V::easting), 500);
    EXPECT_EQ(value(values, V::northing), 600);
    EXPECT_EQ(value(values, V::elevation), 12.5);
    EXPECT_EQ(value(values, V::far_zone), 0.3);
    EXPECT_EQ(value(values, V::bouguer), 9.75);
    EXPECT_EQ(value(values, V::free_air), -99999);
    EXPECT_EQ(value(values, V::near_zone), 0.2);
    EXPECT_EQ(item, "Near Zone");

    // A short line: the variables beyond its fourth field are missing, never the values of the
    // line before; fields that are not numbers are missing values and counted; a number's
    // prefix counts.
    read = xyz::read_data_line("19 501 601m *", mapping, values, item);
    EXPECT_EQ(read.not_numbers, 1);
    EXPECT_EQ(read.absent, 3) << "far zone, Bouguer and near zone";
    EXPECT_FALSE(read.refused_for);
    EXPECT_EQ(value(values, V::station), 19);
    EXPECT_EQ(value(values, V::easting), 501);
    EXPECT_EQ(value(values, V::northing), 601);
    EXPECT_EQ(value(values, V::elevation), -99999);
    EXPECT_EQ(value(values, V::far_zone), -99999);
    EXPECT_EQ(value(values, V::bouguer), -99999);
    EXPECT_EQ(value(values, V::near_zone), -99999);
    EXPECT_EQ(item, "Elevation");
}

// A line that lacks its station, easting or northing cannot be placed: it is refused, whether
// the field is missing at the end, empty between commas or not a number.
TEST(XyzLine, LinesWithoutStationEastingOrNorthingAreRefused)
{
    XyzMapping mapping; // station, easting, northing, elevation in columns 1 to 4
    struct Case
    {
        const char* line;
        std::optional<V> refused_for;
        int absent;
    } cases[] = {
        {"7101 745000.0 5841000.0 400.0", std::nullopt, 0},
        {"7102 745500.0 5841000.0", std::nullopt, 1},
        {"7103 746000.0", V::northing, 2},
        {"7104", V::easting, 3},
        {"7105,,5841000,400", V::easting, 1},
        {",745000,5841000,400", V::station, 1},
        {"7106 NA 5841000 400", V::easting, 0},
        {"7107 745000 -99999 400", V::northing, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        xyz::Values values = xyz::start_values(mapping);
        std::string item;
        const xyz::LineRead read = xyz::read_data_line(c.line, mapping, values, item);
        EXPECT_EQ(read.refused_for, c.refused_for);
        EXPECT_EQ(read.absent, c.absent);
    }
}

TEST(XyzLine, StationNumbersMustBeWholeNumbersOf32Bits)
{
    XyzMapping mapping;
    struct Case
    {
        const char* line;
        bool accepted;
        double station;
    } cases[] = {
        {"2147483647 1 2 3", true, 2147483647.0},
        {"-2147483648 1 2 3", true, -2147483648.0},
        {"2147483648 1 2 3", false, 0},
        {"4294967297 1 2 3", false, 0},
        {"/101 1 2 3", false, 0},
        {"STN 1 2 3", false, 0},
    };
    for (const Case& c : cases) {
        xyz::Values values = xyz::start_values(mapping);
        std::string item;
        if (c.accepted) {
            xyz::read_data_line(c.line, mapping, values, item);
            EXPECT_EQ(value(values, V::station), c.station) << c.line;
        } else {
            EXPECT_THROW(xyz::read_data_line(c.line, mapping, values, item), import::ImportError) << c.line;
            EXPECT_EQ(item, "Station") << c.line;
        }
    }
}

TEST(XyzLine, ReadingTimesStepTenMinutesFromTheTimeOfOpening)
{
    const double survey_date = core::make_day_number({1987, 1, 1});
    const double opened = core::make_day_number({2024, 5, 20}, {23, 45, 30, 0});
    EXPECT_NEAR(xyz::reading_time(survey_date, opened, 1), core::make_day_number({1987, 1, 1}, {23, 55, 30, 0}), 1e-9);
    // Past midnight the times go on into the next day, still ascending; 144 steps are a day.
    EXPECT_NEAR(xyz::reading_time(survey_date, opened, 2), core::make_day_number({1987, 1, 2}, {0, 5, 30, 0}), 1e-9);
    EXPECT_NEAR(xyz::reading_time(survey_date, opened, 146), core::make_day_number({1987, 1, 2}, {0, 5, 30, 0}) + 1,
                1e-9);
}

// The times of a file's readings stay within the survey year: ten minutes apart while they fit,
// closer when the file is long, refused when they would be closer than a second.
TEST(XyzLine, ReadingTimesStayWithinTheSurveyYear)
{
    const double opened = core::make_day_number({2024, 5, 20}, {23, 45, 30, 0});
    // 1987 has 365 days; from 23:45:30 on 1 January, 364 days and 14 min 30 s are left:
    // 31,450,470 seconds, less the last one.
    const double left = 364.0 * 86400 + 14 * 60 + 30 - 1;
    struct Case
    {
        int year;
        long long lines;
        int step;
    } cases[] = {
        {1987, 1, 600},
        {1987, 52417, 600}, // 52,417 * 600 = 31,450,200 fits
        {1987, 52418, 599}, // 31,450,800 would not
        {1987, 1000000, static_cast<int>(left / 1000000)}, // 31 s
        {1987, 31450469, 1},
        {1987, 31450470, 0},
        {9999, 60000, static_cast<int>(left / 60000)}, // 9999 is not a leap year either
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        const double survey_date = core::make_day_number({c.year, 1, 1});
        const int step = xyz::reading_step_seconds(survey_date, opened, c.lines);
        EXPECT_EQ(step, c.step);
        if (step > 0) {
            EXPECT_LT(xyz::reading_time(survey_date, opened, c.lines, step), core::make_day_number({c.year + 1, 1, 1}));
        }
    }
}

} // namespace
