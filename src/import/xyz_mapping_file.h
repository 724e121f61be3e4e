// The XYZ column mapping as text: the mapping file ("key = value" lines, written by the column
// dialog's "Save mapping…" and read by its "Load mapping…" and by the command line) and the
// short form "station=1,easting=2,…" of the command line. The variables are named station,
// easting, northing, elevation, gravity, freeair, bouguer, levelling, nearzone, farzone,
// density (the variable-density column) and vbouguer; the file's other keys are names-line,
// first-line and bouguer-density.
#pragma once

#include "import/xyz_mapping.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace import {

// The command-line name of each variable, indexed by XyzVariable.
inline constexpr std::array<const char*, xyz_variable_count> xyz_variable_keys = {
    "station", "easting",  "northing", "elevation", "gravity", "bouguer",
    "freeair", "nearzone", "farzone",  "levelling", "density", "vbouguer"};

// The variable of a key (any case); nothing for another word.
std::optional<XyzVariable> xyz_variable_of(std::string_view key);

// What a mapping text gives: the columns (0 = not mapped) and, when the text has them, the
// line numbers and the density. `problem` is empty when the text was read.
struct XyzMappingText
{
    std::array<int, xyz_variable_count> columns {};
    std::optional<int> names_line;
    std::optional<int> first_data_line;
    std::optional<double> bouguer_density;
    std::string problem;
};

// "station=1,easting=2,..." (blanks allowed around names and numbers).
XyzMappingText parse_xyz_columns(std::string_view text);
// A mapping file's text: one "key = value" per line; blank lines and lines starting with '#'
// are passed over.
XyzMappingText parse_xyz_mapping_file(std::string_view text);
// The text of a mapping file for `mapping` (LF line ends).
std::string format_xyz_mapping_file(const XyzMapping& mapping);

} // namespace import
