// The polygon file reader.
#include "polygons/polygon_file.h"

#include "core/text_fields.h"

#include <cctype>

namespace polygons {
namespace {

// True when the line starts with the letters POLY in any case. Each of the first four characters
// is upper-cased before it is compared, so "poly 3" and "Poly" both match. A shorter line such as
// "POL" fails the size check before any character is read.
bool is_poly_line(std::string_view line)
{
    static constexpr std::string_view poly = "POLY";
    if (line.size() < poly.size())
        return false;
    for (size_t i = 0; i < poly.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(line[i])) != poly[i])
            return false;
    }
    return true;
}

// Drops the first character, trims, then cuts at the first semicolon and trims again: "#  Lake
// North ; note" gives "Lake North". The reader passes only non-empty lines, so substr(1) stays in
// range.
std::string name_of(std::string_view line)
{
    std::string_view name = core::trim_blanks(line.substr(1));
    if (const auto semicolon = name.find(';'); semicolon != std::string_view::npos)
        name = core::trim_blanks(name.substr(0, semicolon));
    return std::string(name);
}

// The corner of a line whose first two tokens are numbers.
bool read_corner(std::string_view line, Corner& corner)
{
    const std::string_view first = core::next_token(line);
    const std::string_view second = core::next_token(line);
    return core::parse_number(first, corner.x) && core::parse_number(second, corner.y);
}

} // namespace

std::vector<FilePolygon> read_polygon_text(std::istream& in)
{
    std::vector<FilePolygon> polygons;
    // Lines before the first POLY line match no branch and are dropped. The name check comes
    // before the POLY check, so the line after a POLY line becomes the name even when it begins
    // with POLY itself.
    enum class Expect
    {
        first_poly,
        name,
        corners
    } expect = Expect::first_poly;
    std::string text;
    int number = 0;
    while (std::getline(in, text)) {
        // Every line is counted, empty and skipped ones too, so FilePolygon::line is the 1-based
        // line of the file.
        ++number;
        std::string_view line = text;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (expect == Expect::name) {
            if (line.empty())
                continue;
            polygons.back().name = name_of(line);
            expect = Expect::corners;
            continue;
        }
        if (is_poly_line(line)) {
            // back() is used later only in the name and corners states, and both are reached only
            // after this push.
            polygons.push_back({{}, {}, number});
            expect = Expect::name;
            continue;
        }
        Corner corner;
        // A line is read as a corner only in the corners state. An empty line, or one whose first
        // two tokens are not both numbers, adds nothing.
        if (expect == Expect::corners && !line.empty() && read_corner(line, corner))
            polygons.back().corners.push_back(corner);
    }
    // A "POLY" line without a name line after it starts no polygon.
    if (expect == Expect::name)
        polygons.pop_back();
    return polygons;
}

} // namespace polygons
