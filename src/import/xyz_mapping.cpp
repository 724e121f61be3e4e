// The XYZ column mapping and the checks of its dialog.
#include "import/xyz_mapping.h"

#include "core/text_fields.h"
#include "import/line_reader.h"

#include <algorithm>
#include <cmath>

namespace import {

namespace {

// The one mapping shared by the whole program: xyz_mapping hands out a reference to it, so edits
// made for one file are offered again for the next, and reset_xyz_mapping reassigns it.
XyzMapping program_mapping;

// Whether the text, trimmed, is a number (the dialog's boxes accept nothing else).
bool read_number(std::string_view text, double& value)
{
    return core::parse_number(core::trim_blanks(text), value);
}

// Splits the trimmed line into tokens with core::next_token, which consumes `rest` until it is
// empty; an empty or all-blank line gives no fields.
std::vector<std::string> fields_of(std::string_view line)
{
    std::vector<std::string> fields;
    std::string_view rest = core::trim_blanks(line);
    while (!rest.empty())
        fields.emplace_back(core::next_token(rest));
    return fields;
}

// A line of column names that holds only numbers is a line of data.
bool all_numbers(const std::vector<std::string>& fields)
{
    // `value` is only a scratch target for the parse; the result matters only for a names line
    // that has fields, since field lists too short are refused before this is called.
    double value = 0;
    return std::all_of(fields.begin(), fields.end(),
                       [&](const std::string& field) { return core::parse_number(field, value); });
}

// Lines are numbered from 1; 0, a negative number or a number past the preview gives an empty
// string, which then yields no fields.
std::string line_at(const std::vector<std::string>& preview, int number)
{
    if (number < 1 || number > static_cast<int>(preview.size()))
        return {};
    return preview[static_cast<size_t>(number - 1)];
}

// A selection of 0 or less means the variable has no column.
bool chosen(const std::array<int, xyz_variable_count>& columns, XyzVariable variable)
{
    return columns[static_cast<size_t>(variable)] > 0;
}

} // namespace

// The largest column over all twelve variables; with the default columns {1, 2, 3, 4, 0, ...} this
// is 4.
int XyzMapping::highest_column() const
{
    return *std::max_element(columns.begin(), columns.end());
}

XyzMapping& xyz_mapping()
{
    return program_mapping;
}

void reset_xyz_mapping()
{
    // Every member except the cancelled flag returns to its default, so a Cancel chosen before the
    // reset is still seen after it.
    const bool cancelled = program_mapping.cancelled;
    program_mapping = XyzMapping {};
    program_mapping.cancelled = cancelled;
}

std::vector<std::string> read_xyz_preview(const std::string& path)
{
    std::vector<std::string> lines;
    // An unreadable file gives an empty preview, and check_xyz_next then refuses any first data
    // line as beyond the 0 lines read.
    LineReader reader(path);
    if (!reader.is_open())
        return lines;
    std::string line;
    // Reading stops after xyz_preview_lines (64) lines or at the end of the file, whichever comes
    // first.
    while (static_cast<int>(lines.size()) < xyz_preview_lines && reader.next(line))
        lines.push_back(line);
    return lines;
}

XyzNextResult check_xyz_next(std::string_view names_line_text, std::string_view data_line_text,
                             const std::vector<std::string>& preview, XyzMapping& mapping, bool gravity_corrections)
{
    XyzNextResult result;
    double names_line = 0;
    // The checks run in order and the first failure returns its message; the mapping is not
    // written until both numbers have passed the range checks below.
    if (!read_number(names_line_text, names_line)) {
        result.message = "The number of the line containing the data names must be numeric";
        return result;
    }
    if (names_line < 0) {
        result.message = "The number of the line containing the data names must be non-negative";
        return result;
    }
    double data_line = 0;
    if (!read_number(data_line_text, data_line)) {
        result.message = "The number of the first line containing the data values must be numeric";
        return result;
    }
    if (data_line < 1) {
        result.message = "The number of the first line containing the data values must be positive";
        return result;
    }
    const int lines_read = static_cast<int>(preview.size());
    const double names_whole = std::nearbyint(names_line);
    const double data_whole = std::nearbyint(data_line);
    // Only the lines read from this file can be shown and sampled.
    if (names_whole > lines_read) {
        result.message = "The line containing the data names is beyond the " + std::to_string(lines_read) +
            " lines read from this file";
        return result;
    }
    if (data_whole > lines_read) {
        result.message = "The first line containing the data values is beyond the " + std::to_string(lines_read) +
            " lines read from this file";
        return result;
    }
    mapping.names_line = static_cast<int>(names_whole);
    mapping.first_data_line = static_cast<int>(data_whole);

    std::string sample;
    // With no names line the first data line supplies the fields; otherwise the names line does,
    // with one leading '/' and the blanks around it removed, so "/ Station X Y" gives Station, X
    // and Y.
    if (mapping.names_line == 0) {
        sample = line_at(preview, mapping.first_data_line);
    } else {
        const std::string names_text = line_at(preview, mapping.names_line);
        std::string_view names = core::trim_blanks(names_text);
        if (!names.empty() && names.front() == '/')
            names.remove_prefix(1);
        sample = std::string(core::trim_blanks(names));
    }
    const std::vector<std::string> fields = fields_of(sample);
    const int field_count = static_cast<int>(fields.size());
    // A gravity-correction file needs a station and one value (2 fields), any other file at least
    // 5.
    if (field_count < (gravity_corrections ? 2 : 5)) {
        result.message = "There are not enough data columns in this file to allow data to be imported";
        return result;
    }
    // A names line whose every field parses as a number is refused, since it reads as a data line.
    if (mapping.names_line > 0 && all_numbers(fields)) {
        result.message = "Line " + std::to_string(mapping.names_line) +
            " looks like data, not column names: give 0 as the line of the column names (--names-line 0 on the "
            "command line) when the file has none";
        return result;
    }
    if (mapping.names_line == 0) {
        // Without names, the lists show column numbers: three fields give "1", "2" and "3".
        for (int i = 1; i <= field_count; ++i)
            result.column_names.push_back(std::to_string(i));
    } else {
        result.column_names = fields;
    }
    // Columns past the sample's fields are unmapped so no list selects a column the file lacks:
    // with 4 fields a variable on column 6 becomes 0.
    for (int& column : mapping.columns)
        if (column > field_count)
            column = 0;
    return result;
}

std::string xyz_sample(const std::vector<std::string>& preview, int first_data_line, int column)
{
    // A column past the first data line's fields, or a data line past the preview, gives an empty
    // sample.
    const std::vector<std::string> fields = fields_of(line_at(preview, first_data_line));
    if (column < 1 || column > static_cast<int>(fields.size()))
        return {};
    return fields[static_cast<size_t>(column - 1)];
}

std::string check_xyz_done(const std::array<int, xyz_variable_count>& columns, std::string_view density_text,
                           XyzMapping& mapping, bool gravity_corrections)
{
    using V = XyzVariable;
    if (!chosen(columns, V::station))
        return "No station column has been selected";
    // Corrections may come without a position (they then apply to one chosen data file) and
    // never use an elevation.
    const bool placed = !gravity_corrections || chosen(columns, V::easting) || chosen(columns, V::northing);
    // For a correction file, choosing neither easting nor northing needs neither; choosing only
    // one of them asks for the other.
    if (placed && !chosen(columns, V::easting))
        return "No easting column has been selected";
    if (placed && !chosen(columns, V::northing))
        return "No northing column has been selected";
    if (!gravity_corrections && !chosen(columns, V::elevation))
        return "No elevation column has been selected";
    double density = 0;
    // The density must parse as a number and be above 0; zero or a negative value gets its own
    // message.
    if (!read_number(density_text, density))
        return "The specified density is invalid";
    if (density <= 0)
        return "The specified density must be positive";
    const bool abs_gravity = chosen(columns, V::abs_gravity);
    const bool bouguer = chosen(columns, V::bouguer);
    const bool free_air = chosen(columns, V::free_air);
    const bool levelling = chosen(columns, V::levelling_factor);
    const bool near_zone = chosen(columns, V::near_zone);
    const bool far_zone = chosen(columns, V::far_zone);
    // With none of the four gravity-related columns chosen, only the terrain corrections are
    // checked: near and far zone must be chosen together, so near zone alone is refused while
    // variable density alone passes.
    if (!abs_gravity && !bouguer && !levelling && !free_air) {
        const bool corrections =
            near_zone || far_zone || chosen(columns, V::variable_density) || chosen(columns, V::variable_bouguer);
        if (corrections && near_zone != far_zone)
            return "You must select both near and far zone terrain correction values";
    } else if (!abs_gravity && !bouguer && !gravity_corrections) {
        if (free_air)
            return "You can only import the free air value if you are also importing absolute or Bouguer gravity "
                   "values";
        if (levelling)
            return "You can only import the levelling factor value if you are also importing absolute or Bouguer "
                   "gravity values";
    }
    // Only a passing check reaches here; every failure above leaves the mapping as it was.
    mapping.columns = columns;
    mapping.bouguer_density = density;
    mapping.cancelled = false;
    return {};
}

} // namespace import
