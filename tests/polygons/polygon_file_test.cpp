// Reading polygon files: name lines with their markers and comments, "POLY" lines in any case,
// the corner separators, empty and non-corner lines among the corners.
#include "polygons/polygon_file.h"

#include <gtest/gtest.h>
#include <sstream>

namespace {

using polygons::Corner;
using polygons::FilePolygon;

// Wraps the text in a stream, so each case reads like a file from disk.
std::vector<FilePolygon> read(const std::string& text)
{
    std::istringstream in(text);
    return polygons::read_polygon_text(in);
}

TEST(PolygonFile, PolygonsWithTheirNamesAndCorners)
{
    // Lines before the first POLY line are ignored. "POLYGON 3 concave" starts a polygon because
    // it begins with POLY, so the first polygon's line is 3. Text after a ';' in a name line is
    // dropped. "110 200 300" keeps only its first two numbers.
    const std::string text = "Header text before the first polygon\n"
                             "1 2\n"
                             "POLYGON 3 concave\n"
                             "#Area 1 ; the northern block\n"
                             "100.0,200.0\n"
                             "\n"
                             "110 200 300\n"
                             "110, 210\n"
                             "x 5 6\n"
                             "100\t210\n"
                             "Poly\n"
                             "\n"
                             "* Creek;\n"
                             "1 1\n"
                             "2 2\n"
                             "POLY\r\n"
                             ">O'Brien's\r\n"
                             "5 5\r\n"
                             "6 6\r\n"
                             "7 5\r\n";
    const std::vector<FilePolygon> polygons = read(text);
    ASSERT_EQ(polygons.size(), 3u);
    EXPECT_EQ(polygons[0].name, "Area 1");
    EXPECT_EQ(polygons[0].corners, (std::vector<Corner> {{100, 200}, {110, 200}, {110, 210}, {100, 210}}))
        << "comma, comma-blank, blank and tab separators; a third number ignored; a letter line skipped";
    // `line` is the 1-based number of the polygon's POLY line.
    EXPECT_EQ(polygons[0].line, 3);
    EXPECT_EQ(polygons[1].name, "Creek") << "the empty line before the name line is skipped";
    EXPECT_EQ(polygons[1].corners.size(), 2u) << "kept here; the import drops it";
    EXPECT_EQ(polygons[2].name, "O'Brien's") << "CR LF line ends";
    EXPECT_EQ(polygons[2].corners, (std::vector<Corner> {{5, 5}, {6, 6}, {7, 5}}));
}

TEST(PolygonFile, FilesWithoutPolygons)
{
    // A polygon needs a POLY line of at least four characters and a following name line. A name
    // line with no corners still counts as one polygon.
    const struct
    {
        const char* name;
        const char* text;
        size_t polygons;
    } cases[] = {
        {"empty file", "", 0},
        {"no POLY line", "#Area\n1 2\n3 4\n5 6\n", 0},
        {"POLY line at the end", "POLY\n", 0},
        {"POLY then only empty lines", "POLY\n\n\n", 0},
        {"short line is no POLY line", "POL\n#A\n1 1\n2 2\n3 1\n", 0},
        {"name line and no corners", "poly\n#Lonely\n", 1},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(read(row.text).size(), row.polygons);
    }
}

TEST(PolygonFile, TheNameLineIsNeverACorner)
{
    // The first line after POLY is always taken as the name line, even when it looks like a
    // corner.
    const auto polygons = read("POLY\n 12 34\n1 1\n2 2\n3 1\n");
    ASSERT_EQ(polygons.size(), 1u);
    EXPECT_EQ(polygons[0].name, "12 34") << "its first character (a blank here) is dropped";
    EXPECT_EQ(polygons[0].corners.size(), 3u);
}

} // namespace
