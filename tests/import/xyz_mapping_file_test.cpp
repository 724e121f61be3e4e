// The XYZ column mapping as text: the command line's column list and the mapping file, their
// refusals, and a file written for a mapping read back to the same mapping.
#include "import/xyz_mapping_file.h"

#include <gtest/gtest.h>

namespace {

using import::XyzVariable;

// Reads the column a parsed text gives a variable, indexing the array by the variable's enum
// value; 0 means the variable has no column.
int column(const import::XyzMappingText& text, XyzVariable variable)
{
    return text.columns[static_cast<size_t>(variable)];
}

TEST(XyzColumnList, NamesEveryVariableInAnyCaseWithBlanks)
{
    // Names match in any case, blanks may stand around the name and the equals sign, and a
    // trailing comma is accepted; each of the twelve variables has its own key.
    const auto text = import::parse_xyz_columns(
        " Station=1, easting = 2,NORTHING=3,elevation=4,gravity=5,freeair=6,bouguer=7,levelling=8,nearzone=9,"
        "farzone=10,density=11,vbouguer=12,");
    ASSERT_EQ(text.problem, "");
    const std::pair<XyzVariable, int> expected[] = {
        {XyzVariable::station, 1},   {XyzVariable::easting, 2},           {XyzVariable::northing, 3},
        {XyzVariable::elevation, 4}, {XyzVariable::abs_gravity, 5},       {XyzVariable::free_air, 6},
        {XyzVariable::bouguer, 7},   {XyzVariable::levelling_factor, 8},  {XyzVariable::near_zone, 9},
        {XyzVariable::far_zone, 10}, {XyzVariable::variable_density, 11}, {XyzVariable::variable_bouguer, 12},
    };
    for (const auto& [variable, number] : expected)
        EXPECT_EQ(column(text, variable), number) << import::xyz_variable_keys[static_cast<size_t>(variable)];
    // The list never sets the line of the column names, which keeps a flag of its own, so that
    // optional stays empty.
    EXPECT_FALSE(text.names_line);
}

TEST(XyzColumnList, RefusesWhatIsNotAColumnOfAVariable)
{
    const struct
    {
        const char* text;
        const char* problem_part;
    } cases[] = {
        {"station=1,height=2", "\"height\" is not one of the variables"},
        {"station=one", "The value of \"station\" must be a whole number"},
        {"station=-1", "The value of \"station\" must be a whole number"},
        {"station=1.5", "The value of \"station\" must be a whole number"},
        {"station", "\"station\" is not of the form name=number"},
        {"station=1,names-line=2", "the lines and the density have flags of their own"},
    };
    // A case passes when the problem merely contains its fragment; a negative or fractional number
    // is refused just as a word is.
    for (const auto& c : cases) {
        const auto text = import::parse_xyz_columns(c.text);
        EXPECT_NE(text.problem.find(c.problem_part), std::string::npos) << c.text << " gave: " << text.problem;
    }
}

TEST(XyzMappingFile, ReadsLinesCommentsAndCrLf)
{
    // Lines starting with # and blank lines are skipped and CR LF endings are accepted; besides
    // the variables, the file takes names-line, first-line and bouguer-density.
    const auto text = import::parse_xyz_mapping_file("# saved by hand\r\n\r\nnames-line = 0\r\nfirst-line=3\r\n"
                                                     "bouguer-density = 2.67\r\nstation=2\r\neasting=3\r\n");
    ASSERT_EQ(text.problem, "");
    EXPECT_EQ(text.names_line, 0);
    EXPECT_EQ(text.first_data_line, 3);
    EXPECT_DOUBLE_EQ(*text.bouguer_density, 2.67);
    EXPECT_EQ(column(text, XyzVariable::station), 2);
    EXPECT_EQ(column(text, XyzVariable::easting), 3);
    // A variable the file does not name reads 0, not the column 3 that a fresh mapping gives
    // northing.
    EXPECT_EQ(column(text, XyzVariable::northing), 0);

    // A first data line of 0 and a negative density are each refused.
    EXPECT_NE(import::parse_xyz_mapping_file("first-line = 0\n").problem, "");
    EXPECT_NE(import::parse_xyz_mapping_file("bouguer-density = -2\n").problem, "");
}

TEST(XyzMappingFile, AWrittenMappingReadsBackTheSame)
{
    import::XyzMapping mapping;
    mapping.names_line = 3;
    mapping.first_data_line = 5;
    mapping.bouguer_density = 2.2;
    mapping.columns = {1, 2, 3, 4, 5, 0, 7, 0, 0, 10, 0, 12};
    // Formatting then parsing must keep every field; the density is compared as a float because
    // its text need not give back 2.2 to the last bit.
    const auto text = import::parse_xyz_mapping_file(import::format_xyz_mapping_file(mapping));
    ASSERT_EQ(text.problem, "");
    EXPECT_EQ(text.columns, mapping.columns);
    EXPECT_EQ(text.names_line, 3);
    EXPECT_EQ(text.first_data_line, 5);
    EXPECT_FLOAT_EQ(static_cast<float>(*text.bouguer_density), 2.2f);
}

} // namespace
