// The column mapping of XYZ and gravity-correction files: which file column holds which of the
// twelve variables, the line of the column names, the first data line and the Bouguer density.
// It is program-wide, kept from one file to the next and reset when a database is closed.
// The checks of the mapping dialog's two buttons are here as plain functions that return the
// message to show (empty when the check passes); the dialog only shows pages and messages.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace import {

// The variables, in the order that decides which one receives a column mapped twice.
enum class XyzVariable
{
    station,
    easting,
    northing,
    elevation,
    abs_gravity,
    bouguer,
    free_air,
    near_zone,
    far_zone,
    levelling_factor,
    variable_density,
    variable_bouguer,
};
inline constexpr int xyz_variable_count = 12;

struct XyzMapping
{
    // Number of the line holding the column names; 0 when the file has none.
    int names_line = 1;
    // Number of the first line holding data values (1 or more).
    int first_data_line = 2;
    // Column of each variable, counted from 1; 0 = not mapped. Indexed by XyzVariable.
    std::array<int, xyz_variable_count> columns {1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0};
    double bouguer_density = 2.6;
    // The dialog was left with Cancel.
    bool cancelled = false;

    int column(XyzVariable variable) const { return columns[static_cast<size_t>(variable)]; }
    int& column(XyzVariable variable) { return columns[static_cast<size_t>(variable)]; }
    bool mapped(XyzVariable variable) const { return column(variable) > 0; }
    // The highest column number of the mapping (how many fields a data line is read to).
    int highest_column() const;
};

// The program-wide mapping and its start values. The reset keeps the cancelled flag.
XyzMapping& xyz_mapping();
void reset_xyz_mapping();

// The preview: the first lines of the file (at most this many), numbered from 1.
inline constexpr int xyz_preview_lines = 64;
// Reads the preview lines of a file (LF or CRLF, any encoding as the line reader gives it);
// empty when the file cannot be read.
std::vector<std::string> read_xyz_preview(const std::string& path);

// Next on the first page: the texts of the two line boxes, checked in order against the
// preview lines. A gravity-correction file needs two columns (a station and one value), any
// other file five. On success the mapping holds the two line numbers, every column beyond the
// sample line's fields is 0, and `column_names` holds the entries of the column lists.
struct XyzNextResult
{
    std::string message; // empty when the column page may be shown
    std::vector<std::string> column_names;
};
XyzNextResult check_xyz_next(std::string_view names_line_text, std::string_view data_line_text,
                             const std::vector<std::string>& preview, XyzMapping& mapping,
                             bool gravity_corrections = false);

// The sample of a column: the field at `column` (from 1) of the first data line; empty when
// there is none.
std::string xyz_sample(const std::vector<std::string>& preview, int first_data_line, int column);

// Done on the column page: the column chosen in each list (0 = no selection) and the density
// text, checked in order. On success they are stored in the mapping and cancelled is cleared.
// A gravity-correction file carries no gravity values, so for it the levelling factor (and the
// unused free air) need no absolute or Bouguer gravity column beside them.
std::string check_xyz_done(const std::array<int, xyz_variable_count>& chosen, std::string_view density_text,
                           XyzMapping& mapping, bool gravity_corrections = false);

} // namespace import
