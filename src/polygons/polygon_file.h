// Reading polygon files (extension "ply"): the polygons of a text, each with its name and
// corners, as the file holds them. Pure text work: nothing is converted or stored here.
#pragma once

#include "polygons/polygon_types.h"

#include <istream>
#include <string>
#include <vector>

namespace polygons {

struct FilePolygon
{
    std::string name;
    std::vector<Corner> corners;
    int line = 0; // line number of its "POLY" line, from 1
};

// Lines before the first line beginning "POLY" (any case) are ignored. Each polygon starts at
// such a line; the next non-empty line is its name line (first character dropped, trimmed, cut
// at the first ";"); the lines up to the next "POLY" line are corner lines, of which those whose
// first two tokens are numbers give a corner. Line ends may be LF or CR LF.
std::vector<FilePolygon> read_polygon_text(std::istream& in);

} // namespace polygons
