// The XYZ column mapping: its start values and reset, the checks of Next (line numbers, the
// sample line, the column lists, columns dropped) and of Done in their order.
#include "import/xyz_mapping.h"
#include "support/temp_dir.h"

#include <fstream>
#include <gtest/gtest.h>

namespace {

using import::XyzMapping;
using import::XyzVariable;
using Columns = std::array<int, import::xyz_variable_count>;

// Columns of a Done press, by variable.
Columns columns(std::initializer_list<std::pair<XyzVariable, int>> chosen)
{
    // Value-initialised, so every variable not chosen gets column 0, that is, no column.
    Columns result {};
    for (const auto& [variable, column] : chosen)
        result[static_cast<size_t>(variable)] = column;
    return result;
}

// Station, easting, northing and elevation in columns 1 to 4: the least that Done accepts for a
// data file.
Columns location_columns()
{
    return columns({{XyzVariable::station, 1},
                    {XyzVariable::easting, 2},
                    {XyzVariable::northing, 3},
                    {XyzVariable::elevation, 4}});
}

// A names line and one data line of six fields, so columns 5 and 6 exist and any higher column is
// dropped by Next.
const std::vector<std::string> six_columns = {
    "/ STATION X Y ELEV GRAV BOUG",
    "101 753000 5831000 430 979912.3 12.5",
};

TEST(XyzMapping, ProgramWideStartValuesAndResetKeepsCancelled)
{
    XyzMapping& mapping = import::xyz_mapping();
    mapping.names_line = 0;
    mapping.first_data_line = 9;
    mapping.column(XyzVariable::bouguer) = 7;
    mapping.bouguer_density = 2.3;
    mapping.cancelled = true;
    import::reset_xyz_mapping();
    EXPECT_EQ(import::xyz_mapping().names_line, 1);
    EXPECT_EQ(import::xyz_mapping().first_data_line, 2);
    EXPECT_EQ(import::xyz_mapping().columns, (Columns {1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(import::xyz_mapping().cancelled);
    // The largest column number in the mapping is 4 after the reset; cancelled is cleared
    // afterwards so that later tests start from a mapping that is not cancelled.
    EXPECT_EQ(import::xyz_mapping().highest_column(), 4);
    import::xyz_mapping().cancelled = false;
}

TEST(XyzMapping, NextChecksInOrder)
{
    const std::vector<std::string> three_lines = {"STATION X Y ELEV GRAV", "1 2 3 4 5", "6 7 8 9 10"};
    const std::vector<std::string> four_fields = {"STATION X Y ELEV", "1 2 3 4"};
    // A file without a names line: its first station is not a line of column names.
    const std::vector<std::string> headerless = {"7101 745000.0 5841000.0 400.0 -10.0", "7102 745500 5841000 401 -9"};
    struct Case
    {
        const char* names;
        const char* data;
        const std::vector<std::string>* preview;
        const char* message;
    };
    // Each case gets the first failing check: a names line that is not a number is reported before
    // a bad data line, an empty field counts as not numeric, and both line numbers are checked
    // against the preview's three lines before the column count. Four fields are too few with or
    // without a names line; the last case shows that blanks are trimmed and a fractional line
    // number is accepted.
    const Case cases[] = {
        {"one", "x", &three_lines, "The number of the line containing the data names must be numeric"},
        {"", "2", &three_lines, "The number of the line containing the data names must be numeric"},
        {"-1", "x", &three_lines, "The number of the line containing the data names must be non-negative"},
        {"1", "", &three_lines, "The number of the first line containing the data values must be numeric"},
        {"1", "0", &three_lines, "The number of the first line containing the data values must be positive"},
        {"4", "2", &three_lines, "The line containing the data names is beyond the 3 lines read from this file"},
        {"1", "4", &three_lines, "The first line containing the data values is beyond the 3 lines read from this file"},
        {"1", "2", &four_fields, "There are not enough data columns in this file to allow data to be imported"},
        {"0", "2", &four_fields, "There are not enough data columns in this file to allow data to be imported"},
        {"1", "2", &headerless,
         "Line 1 looks like data, not column names: give 0 as the line of the column names (--names-line 0 on the "
         "command line) when the file has none"},
        {"0", "1", &headerless, ""},
        {" 1 ", "2.4", &three_lines, ""},
    };
    for (const Case& c : cases) {
        XyzMapping mapping;
        EXPECT_EQ(import::check_xyz_next(c.names, c.data, *c.preview, mapping).message, c.message)
            << c.names << " / " << c.data;
    }
    // Corrections need a station and one value.
    const std::vector<std::string> two_fields = {"STATION LF", "101 0.4"};
    const std::vector<std::string> one_field = {"STATION", "101"};
    XyzMapping corrections;
    // The fifth argument marks a corrections file, which needs only a station and one value, two
    // fields; without it the same two fields are too few.
    EXPECT_EQ(import::check_xyz_next("1", "2", two_fields, corrections, true).message, "");
    EXPECT_EQ(import::check_xyz_next("1", "2", one_field, corrections, true).message,
              "There are not enough data columns in this file to allow data to be imported");
    EXPECT_EQ(import::check_xyz_next("1", "2", two_fields, corrections, false).message,
              "There are not enough data columns in this file to allow data to be imported");
    XyzMapping mapping;
    import::check_xyz_next("0.6", "2.5", three_lines, mapping);
    EXPECT_EQ(mapping.names_line, 1);
    // 0.6 rounds to 1 and 2.5 to 2: line numbers go to the nearest whole number, halves to the
    // even one.
    EXPECT_EQ(mapping.first_data_line, 2); // nearest whole number, halves to even
}

TEST(XyzMapping, NextListsNamesOrNumbersAndDropsMissingColumns)
{
    XyzMapping mapping;
    mapping.column(XyzVariable::abs_gravity) = 5;
    mapping.column(XyzVariable::bouguer) = 6;
    mapping.column(XyzVariable::variable_bouguer) = 7;
    const import::XyzNextResult named = import::check_xyz_next("1", "2", six_columns, mapping);
    EXPECT_EQ(named.message, "");
    EXPECT_EQ(named.column_names, (std::vector<std::string> {"STATION", "X", "Y", "ELEV", "GRAV", "BOUG"}));
    EXPECT_EQ(mapping.columns, (Columns {1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0}));

    const std::vector<std::string> unnamed = {"! survey of 1987", "101,753000,5831000,430,12.5"};
    const import::XyzNextResult numbered = import::check_xyz_next("0", "2", unnamed, mapping);
    EXPECT_EQ(numbered.column_names, (std::vector<std::string> {"1", "2", "3", "4", "5"}));
    EXPECT_EQ(mapping.columns, (Columns {1, 2, 3, 4, 5, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(mapping.names_line, 0);

    // xyz_sample takes a line and a column, both counted from 1, and gives that field, or an empty
    // string past the line's fields or the preview's lines.
    EXPECT_EQ(import::xyz_sample(unnamed, 2, 4), "430");
    EXPECT_EQ(import::xyz_sample(unnamed, 2, 5), "12.5");
    EXPECT_EQ(import::xyz_sample(unnamed, 2, 6), "");
    EXPECT_EQ(import::xyz_sample(unnamed, 3, 1), "");
}

TEST(XyzMapping, DoneChecksInOrder)
{
    using V = XyzVariable;
    auto with = [](std::initializer_list<std::pair<XyzVariable, int>> more) {
        Columns result = location_columns();
        for (const auto& [variable, column] : more)
            result[static_cast<size_t>(variable)] = column;
        return result;
    };
    struct Case
    {
        Columns columns;
        const char* density;
        bool corrections;
        const char* message;
    };
    // Done checks station, easting, northing and elevation before the density, so the first row
    // reports the station despite the density x; then the density, which must be a positive number
    // with nothing after it; then the zones as a pair, where the variable density does not stand
    // in for one; and last free air and levelling factor, which need absolute or Bouguer gravity
    // unless the mapping is for corrections.
    const Case cases[] = {
        {columns({{V::easting, 2}}), "x", false, "No station column has been selected"},
        {columns({{V::station, 1}, {V::northing, 3}}), "2.6", false, "No easting column has been selected"},
        {columns({{V::station, 1}, {V::easting, 2}}), "2.6", false, "No northing column has been selected"},
        {columns({{V::station, 1}, {V::easting, 2}, {V::northing, 3}}), "2.6", false,
         "No elevation column has been selected"},
        {with({{V::near_zone, 5}}), "", false, "The specified density is invalid"},
        {with({}), "2.6 g", false, "The specified density is invalid"},
        {with({}), "0", false, "The specified density must be positive"},
        {with({}), "-2.6", false, "The specified density must be positive"},
        {with({{V::near_zone, 5}}), "2.6", false, "You must select both near and far zone terrain correction values"},
        {with({{V::far_zone, 5}, {V::variable_density, 6}}), "2.6", false,
         "You must select both near and far zone terrain correction values"},
        {with({{V::near_zone, 5}, {V::far_zone, 6}}), "2.6", false, ""},
        {with({{V::variable_density, 5}}), "2.6", false, ""},
        {with({{V::near_zone, 5}, {V::bouguer, 6}}), "2.6", false, ""},
        {with({{V::free_air, 5}}), "2.6", false,
         "You can only import the free air value if you are also importing absolute or Bouguer gravity values"},
        {with({{V::free_air, 5}, {V::levelling_factor, 6}}), "2.6", false,
         "You can only import the free air value if you are also importing absolute or Bouguer gravity values"},
        {with({{V::levelling_factor, 5}}), "2.6", false,
         "You can only import the levelling factor value if you are also importing absolute or Bouguer gravity "
         "values"},
        {with({{V::levelling_factor, 5}}), "2.6", true, ""},
        // Corrections need no elevation, and no position when they name the data file they correct;
        // a position needs both coordinates.
        {columns({{V::station, 1}, {V::levelling_factor, 2}}), "2.6", true, ""},
        {columns({{V::station, 1}, {V::easting, 2}, {V::northing, 3}, {V::levelling_factor, 4}}), "2.6", true, ""},
        {columns({{V::station, 1}, {V::easting, 2}, {V::levelling_factor, 4}}), "2.6", true,
         "No northing column has been selected"},
        {columns({{V::station, 1}, {V::northing, 3}, {V::near_zone, 4}, {V::far_zone, 5}}), "2.6", true,
         "No easting column has been selected"},
        {columns({{V::station, 1}, {V::levelling_factor, 2}}), "2.6", false, "No easting column has been selected"},
        {with({{V::free_air, 5}, {V::bouguer, 6}}), "2.6", false, ""},
        {with({{V::levelling_factor, 5}, {V::abs_gravity, 6}}), "2.6", false, ""},
    };
    int row = 0;
    // Every case starts from a cancelled default mapping: a refusal must leave both untouched, an
    // acceptance must copy the columns and clear cancelled; row identifies the case in the failure
    // output.
    for (const Case& c : cases) {
        XyzMapping mapping;
        mapping.cancelled = true;
        const std::string message = import::check_xyz_done(c.columns, c.density, mapping, c.corrections);
        EXPECT_EQ(message, c.message) << "row " << row;
        if (message.empty()) {
            EXPECT_EQ(mapping.columns, c.columns) << "row " << row;
            EXPECT_FALSE(mapping.cancelled) << "row " << row;
        } else {
            EXPECT_EQ(mapping.columns, XyzMapping {}.columns) << "row " << row;
            EXPECT_TRUE(mapping.cancelled) << "row " << row;
        }
        ++row;
    }
    XyzMapping mapping;
    // Called without the corrections argument, as for a data file; blanks around the density are
    // trimmed before it is read.
    EXPECT_EQ(import::check_xyz_done(location_columns(), " 2.67 ", mapping), "");
    EXPECT_EQ(mapping.bouguer_density, 2.67) << "the density as typed";
}

TEST(XyzMapping, PreviewReadsAtMostSixtyFourLines)
{
    testing_support::TempDir folder;
    std::string text = "NAMES\r\n";
    for (int i = 2; i <= 70; ++i)
        text += std::to_string(i) + " 1 2 3 4\r\n";
    // Binary mode writes the CR LF pairs as they are on every platform.
    std::ofstream(folder.file("long.xyz"), std::ios::binary) << text;
    const std::vector<std::string> preview = import::read_xyz_preview(folder.file("long.xyz"));
    ASSERT_EQ(preview.size(), 64U);
    EXPECT_EQ(preview.front(), "NAMES");
    EXPECT_EQ(preview.back(), "64 1 2 3 4");
    // A file that cannot be opened gives an empty preview rather than an exception.
    EXPECT_TRUE(import::read_xyz_preview(folder.file("absent.xyz")).empty());
}

} // namespace
