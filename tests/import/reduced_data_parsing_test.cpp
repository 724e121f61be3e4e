// The pieces of a reduced-data file: the header line, the date line, data lines with their
// missing and malformed fields, skipped lines, numbers by their prefix and the stored name.
#include "import/error.h"
#include "import/reduced_data.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

namespace reduced = import::reduced;

// Grid and line come from the second and third values, and the meter serial from the fifth.
// Non-numbers give -1 for grid and line and no serial. Decimals are rounded to the nearest whole
// number with halves to even: 2.5 gives 2, 3.5 gives 4, and 416.6 gives 417.
TEST(ReducedDataParsing, HeaderLineTakesTheSecondThirdAndFifthValues)
{
    const struct
    {
        const char* line;
        int grid;
        int line_number;
        std::optional<int> serial;
    } cases[] = {
        {"Job: 16  Grid: 3  Line: 12  Operator: 5  Meter: 417", 3, 12, 417},
        {"Job:16,Grid:4,Line:7,Op:x,Meter:B-12", 4, 7, std::nullopt},
        {"Job: 1 Grid: 2.5 Line: 3.5 Op: 4 Meter: 416.6", 2, 4, 417}, // nearest whole number, halves to even
        {"Job: 1 Grid: * Line: NA Op: 4 Meter: 5", -1, -1, 5},
        {"no colons at all", -1, -1, std::nullopt},
        {"", -1, -1, std::nullopt},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.line);
        const reduced::Header header = reduced::parse_header_line(row.line);
        EXPECT_EQ(header.grid_number, row.grid);
        EXPECT_EQ(header.line_number, row.line_number);
        EXPECT_EQ(header.meter_serial, row.serial);
    }
}

// A single-digit month is accepted, as is the leap day 2000/2/29. A gb= that comes before dt= is
// not taken as the base gravity.
TEST(ReducedDataParsing, DateLineIsYearMonthDayWithTheBaseGravity)
{
    // 2024-01-01 is day 45292; 2000-02-29 is day 36585.
    const struct
    {
        const char* line;
        double day;
        std::optional<double> gravity;
    } cases[] = {
        {"Reduced data   dt=2024/03/12   gb=979912.36", 45292 + 31 + 29 + 11, 979912.36},
        {"dt=2000/2/29 gb=979800", 36585, 979800.0},
        {"gb=1 comes before dt=2024/01/01", 45292, std::nullopt},
        {"dt=2024/01/01 gb=*", 45292, std::nullopt},
        {"dt=2024/01/01", 45292, std::nullopt},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.line);
        const reduced::DateLine line = reduced::parse_date_line(row.line);
        EXPECT_EQ(line.survey_date, row.day);
        EXPECT_EQ(line.base_gravity, row.gravity);
    }
    // Each of these throws ImportError: an impossible day or month, the wrong separators or order,
    // too few parts, a fraction, an empty date, or no dt= at all.
    for (const char* bad : {"dt=2024/02/30", "dt=12-03-2024", "dt=2024/13/01", "dt=a/b/c", "dt=2024/3",
                            "dt=", "dt=2024/03/12.5", "no date here"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(reduced::parse_date_line(bad), import::ImportError);
    }
}

TEST(ReducedDataParsing, DataLineFields)
{
    std::string item;
    // The twelfth field "extra" is ignored. item is an output parameter that names the column
    // being read when a failure occurs.
    const reduced::DataLine data = reduced::parse_data_line("101  273741.297 5796489.777   09:15:30   1012.345   0.25  "
                                                            " 412.50   0.061   979925.120    12.75   -33.50  extra",
                                                            item);
    EXPECT_EQ(data.station, 101);
    EXPECT_EQ(data.x, 273741.297);
    EXPECT_EQ(data.y, 5796489.777);
    EXPECT_DOUBLE_EQ(data.time_of_day, (9 * 3600 + 15 * 60 + 30) / 86400.0);
    EXPECT_EQ(data.reading, 1012.345);
    EXPECT_EQ(data.instrument_height, 0.25);
    EXPECT_EQ(data.elevation, 412.5);
    EXPECT_EQ(data.tide_c, 0.061);
    EXPECT_EQ(data.abs_g, 979925.12);
    EXPECT_EQ(data.free_air, 12.75);
    EXPECT_EQ(data.bouguer, -33.5);
    EXPECT_EQ(data.missing, 0);

    // Fields "*", "NA", "-" and "x" become -99999 and make missing 4. "12.5mGal" is read as 12.5
    // and is not counted as missing. The time 23:59 has no seconds part and is accepted.
    const reduced::DataLine missing = reduced::parse_data_line("7,1,2,23:59,*,NA,-,12.5mGal,x,1e2,.5", item);
    EXPECT_EQ(missing.station, 7);
    EXPECT_DOUBLE_EQ(missing.time_of_day, (23 * 3600 + 59 * 60) / 86400.0);
    EXPECT_EQ(missing.reading, -99999.0);
    EXPECT_EQ(missing.instrument_height, -99999.0);
    EXPECT_EQ(missing.elevation, -99999.0);
    EXPECT_EQ(missing.tide_c, 12.5) << "a field read by its numeric prefix";
    EXPECT_EQ(missing.abs_g, -99999.0);
    EXPECT_EQ(missing.free_air, 100.0);
    EXPECT_EQ(missing.bouguer, 0.5);
    EXPECT_EQ(missing.missing, 4);
}

// On each failure, item holds the column that failed; a short line names its first absent column.
// 4294967296 is out of range for a station. 24:00:00 and a minute of 60 are rejected, as are times
// with one part or four.
TEST(ReducedDataParsing, DataLineFailuresNameTheColumn)
{
    const struct
    {
        const char* line;
        const char* item;
    } cases[] = {
        {"101", "X"},
        {"101 1 2 10:00:00 1 2 3 4", "AbsG"},
        {"101 1 2 10:00:00 1 2 3 4 5 6", "Bouguer"},
        {"* 1 2 10:00:00 1 2 3 4 5 6 7", "Station"},
        {"4294967296 1 2 10:00:00 1 2 3 4 5 6 7", "Station"},
        {"101 east 2 10:00:00 1 2 3 4 5 6 7", "X"},
        {"101 1 - 10:00:00 1 2 3 4 5 6 7", "Y"},
        {"101 1 2 24:00:00 1 2 3 4 5 6 7", "Time"},
        {"101 1 2 10:60 1 2 3 4 5 6 7", "Time"},
        {"101 1 2 10 1 2 3 4 5 6 7", "Time"},
        {"101 1 2 10:00:00:00 1 2 3 4 5 6 7", "Time"},
        {"101 1 2 morning 1 2 3 4 5 6 7", "Time"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.line);
        std::string item;
        EXPECT_THROW(reduced::parse_data_line(row.line, item), import::ImportError);
        EXPECT_EQ(item, row.item);
    }
}

TEST(ReducedDataParsing, SkippedLinesNumbersAndNames)
{
    // Skipped lines: an empty line, the column header with its wide blanks, a header line, and any
    // line holding dt=.
    for (const char* line : {"", "Stn           X           Y   Time", "Job: 16 Grid: 3", "page 2 dt=2024/03/12"})
        EXPECT_TRUE(reduced::is_skipped_line(line)) << line;
    EXPECT_FALSE(reduced::is_skipped_line("Stn X Y")) << "only the header with its blanks";
    EXPECT_FALSE(reduced::is_skipped_line("101 1 2"));

    // The number is read from the field's leading characters: a sign, a decimal point and an
    // exponent are allowed. A bare "e" is dropped, so "1e" gives 1. A value that overflows, like
    // 1e999, gives no number.
    const struct
    {
        const char* field;
        std::optional<double> value;
    } numbers[] = {
        {"12.5", 12.5},      {"12.5mGal", 12.5},      {"-3", -3.0},        {"+2", 2.0},
        {".5", 0.5},         {"1e3", 1000.0},         {"1e", 1.0},         {"2E-1x", 0.2},
        {"*", std::nullopt}, {"NA", std::nullopt},    {"-", std::nullopt}, {".", std::nullopt},
        {"", std::nullopt},  {"1e999", std::nullopt},
    };
    for (const auto& row : numbers) {
        SCOPED_TRACE(row.field);
        EXPECT_EQ(reduced::numeric_prefix(row.field), row.value);
    }

    // Only the last extension is removed, so "line.12.dat" keeps "line.12". Blanks around the
    // result are trimmed, and a name without a dot is kept whole.
    EXPECT_EQ(reduced::stored_file_name("LINE12.DAT"), "LINE12");
    EXPECT_EQ(reduced::stored_file_name("line.12.dat"), "line.12");
    EXPECT_EQ(reduced::stored_file_name("NOEXT"), "NOEXT");
    EXPECT_EQ(reduced::stored_file_name(" LINE 7 .dat"), "LINE 7");
}

} // namespace
