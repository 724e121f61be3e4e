// Reading and writing the XYZ column mapping as text.
#include "import/xyz_mapping_file.h"

#include "core/text_fields.h"
#include "db/engine/names.h"

#include <charconv>
#include <cstdio>

namespace import {

namespace {

// Accepts only text that, once trimmed, is wholly a base-10 integer within int range: " 12 "
// passes, while "12a", "+3", an empty text and "99999999999" fail.
bool read_whole(std::string_view text, int& value)
{
    text = core::trim_blanks(text);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// The same whole-text rule for a real number in plain or exponent form, so "2.67" and "2.67e0"
// pass; a leading '+' does not.
bool read_real(std::string_view text, double& value)
{
    text = core::trim_blanks(text);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// One "key=value" entry into the result; false (with the problem set) when it cannot be.
bool read_entry(std::string_view entry, XyzMappingText& result)
{
    // Only the first '=' splits the entry; the key is trimmed here and the value by the readers.
    const size_t equals = entry.find('=');
    if (equals == std::string_view::npos) {
        result.problem = "\"" + std::string(core::trim_blanks(entry)) + "\" is not of the form name=number";
        return false;
    }
    const std::string_view key = core::trim_blanks(entry.substr(0, equals));
    const std::string_view value = entry.substr(equals + 1);
    const auto bad_value = [&](const char* what) {
        result.problem = "The value of \"" + std::string(key) + "\" must be " + what;
        return false;
    };
    // The density is the one real-valued key, so it is read before the whole-number rule shared by
    // every other key.
    if (db::same_name(key, "bouguer-density")) {
        double density = 0;
        if (!read_real(value, density) || density <= 0)
            return bad_value("a positive number");
        result.bouguer_density = density;
        return true;
    }
    int number = 0;
    // This rule comes first, so "first-line=-1" reports "0 or more" while "first-line=0" reports
    // "1 or more".
    if (!read_whole(value, number) || number < 0)
        return bad_value("a whole number of 0 or more");
    if (db::same_name(key, "names-line")) {
        result.names_line = number;
    } else if (db::same_name(key, "first-line")) {
        if (number < 1)
            return bad_value("a whole number of 1 or more");
        result.first_data_line = number;
    } else if (const auto variable = xyz_variable_of(key)) {
        result.columns[static_cast<size_t>(*variable)] = number;
    } else {
        result.problem = "\"" + std::string(key) +
            "\" is not one of the variables station, easting, northing, "
            "elevation, gravity, freeair, bouguer, levelling, nearzone, "
            "farzone, density, vbouguer";
        return false;
    }
    return true;
}

template <typename Split>
XyzMappingText parse_entries(std::string_view text, char separator, Split skip)
{
    XyzMappingText result;
    size_t start = 0;
    // `<=` reads the piece after the last separator too: "a,b" gives "a" and "b", and a trailing
    // separator gives an empty last piece for `skip`.
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view entry = text.substr(start, end - start);
        if (!entry.empty() && entry.back() == '\r')
            entry.remove_suffix(1);
        if (!skip(core::trim_blanks(entry)) && !read_entry(entry, result))
            return result;
        start = end + 1;
    }
    return result;
}

} // namespace

std::optional<XyzVariable> xyz_variable_of(std::string_view key)
{
    // A key's index in xyz_variable_keys is its XyzVariable value.
    for (size_t i = 0; i < xyz_variable_keys.size(); ++i)
        if (db::same_name(xyz_variable_keys[i], key))
            return static_cast<XyzVariable>(i);
    return std::nullopt;
}

XyzMappingText parse_xyz_columns(std::string_view text)
{
    XyzMappingText result = parse_entries(text, ',', [](std::string_view entry) { return entry.empty(); });
    // The short form may name only variables; a line number or density in it is refused after a
    // successful parse.
    if (result.problem.empty() && (result.names_line || result.first_data_line || result.bouguer_density))
        result.problem = "The column list names variables only; the lines and the density have flags of their own";
    return result;
}

XyzMappingText parse_xyz_mapping_file(std::string_view text)
{
    // '#' starts a comment only as the first non-blank character of a line.
    return parse_entries(text, '\n', [](std::string_view line) { return line.empty() || line.front() == '#'; });
}

std::string format_xyz_mapping_file(const XyzMapping& mapping)
{
    // Every key is written, one per line, so parse_xyz_mapping_file reads the text back to the
    // same mapping except that "%.6g" keeps 6 significant digits of the density: 2.6 stays "2.6",
    // 2.6712345 becomes "2.67123".
    std::string text = "# Quoravel XYZ column mapping: the file column (from 1) of each variable, 0 when absent\n";
    text += "names-line = " + std::to_string(mapping.names_line) + "\n";
    text += "first-line = " + std::to_string(mapping.first_data_line) + "\n";
    char density[32];
    std::snprintf(density, sizeof density, "%.6g", mapping.bouguer_density);
    text += std::string("bouguer-density = ") + density + "\n";
    for (size_t i = 0; i < xyz_variable_keys.size(); ++i)
        text += std::string(xyz_variable_keys[i]) + " = " + std::to_string(mapping.columns[i]) + "\n";
    return text;
}

} // namespace import
