// The output variable tables, the chosen list's checks and the variable list file.
#include "output/output_variables.h"

#include "core/number_format.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace output {
namespace {

// The list and the list file store indexes into this table, so the order of its rows fixes their
// meaning. Each format pattern sets that variable's decimals in the text output.
const std::vector<OutputVariable> location_variables = {
    {"Station Number", "", "0"},
    {"Longitude", "[D:Location].Longitude", "0.000000"},
    {"Latitude", "[D:Location].Latitude", "0.000000"},
    {"Bouguer", "[D:Location].Bouguer", "0.000"},
    {"Near Zone", "[D:Location].NearZone", "0.000"},
    {"Far Zone", "[D:Location].FarZone", "0.000"},
    {"Terrain Corrected", "[D:Location].CompleteBouguer", "0.000"},
    {"Density", "[D:Location].VariableDensity", "0.000"},
    {"Variable Density Bouguer", "[D:Location].VariableDensityBouguer", "0.000"},
};

// This table has no "Station Number" row, since StationNumber is already the first column of a
// readings SELECT. Its display names are also the headers of the text output.
const std::vector<OutputVariable> reading_variables = {
    {"Grid Number", "[D:Readings].GridNumber", "0"},
    {"Line Number", "[D:Readings].LineNumber", "0"},
    {"Longitude", "[D:Location].Longitude", "0.000000"},
    {"Latitide", "[D:Location].Latitude", "0.000000"},
    {"Reading", "[D:Readings].Reading", "0.000"},
    {"Gravity", "[D:Readings].Grav", "0.000"},
    {"Tide Correction", "[D:Readings].TideC", "0.000"},
    {"Absolute Gravity", "[D:Readings].AbsG", "0.000"},
    {"Free Air", "[D:Readings].FreeAir", "0.000"},
    {"Bouguer", "[D:Location].Bouguer", "0.000"},
    {"Levelling Factor", "[D:Readings].LevellingFactor", "0.000"},
    {"Levelled Bouguer", "[D:Readings].LevelledBouguer", "0.000"},
    {"SD", "[D:Readings].SD", "0.000"},
    {"Error", "[D:Readings].Error", "0.00"},
    {"ETC", "[D:Readings].ETC", "0.00"},
    {"Temp", "[D:Readings].Temp", "0.0"},
    {"Dur", "[D:Readings].Dur", "0"},
    {"TiltX", "[D:Readings].Tiltx", "0"},
    {"TiltY", "[D:Readings].Tilty", "0"},
    {"Rejects", "[D:Readings].Rej", "0"},
};

// The largest table's size: an index of a list file must lie below it.
const int any_table_size = static_cast<int>(reading_variables.size());

// Integers of the list file: a leading blank when not negative, a trailing blank.
std::string list_integer(int value)
{
    return core::number_text(value) + " ";
}

// Splits on any of blank, tab, comma, CR and LF; a run of separators gives empty tokens, which are
// skipped. A token that from_chars cannot read whole, such as "1.5", "+3" or a value beyond int,
// makes the whole text invalid. Example: " 1 " CR LF " 4  0 " gives 1, 4, 0.
std::optional<std::vector<int>> list_numbers(std::string_view text)
{
    std::vector<int> numbers;
    std::size_t position = 0;
    while (position < text.size()) {
        const std::size_t end = text.find_first_of(" \t,\r\n", position);
        const std::string_view token = text.substr(position, end == std::string_view::npos ? end : end - position);
        if (!token.empty()) {
            int value = 0;
            const auto [last, error] = std::from_chars(token.data(), token.data() + token.size(), value);
            if (error != std::errc() || last != token.data() + token.size())
                return std::nullopt;
            numbers.push_back(value);
        }
        if (end == std::string_view::npos)
            break;
        position = end + 1;
    }
    return numbers;
}

} // namespace

const std::vector<OutputVariable>& variable_table(int query_kind)
{
    // Kind 0 gets the locations table, and every other kind gets the readings table.
    return query_kind == 0 ? location_variables : reading_variables;
}

// Blanks entries in place, and output_columns, create_output_gdb and writes_a_variable all skip an
// index of -1 afterwards. Entries past the sixteenth are left as they are and get no cell.
std::vector<std::string> setup_variable_grid(OutputVariableList& list, int query_kind)
{
    const auto& table = variable_table(query_kind);
    std::vector<std::string> cells(max_output_variables);
    for (std::size_t i = 0; i < list.entries.size() && i < cells.size(); ++i) {
        OutputVariableEntry& entry = list.entries[i];
        if (entry.index < 0 || entry.index >= static_cast<int>(table.size())) {
            entry.index = -1;
            entry.name.clear();
        } else {
            entry.name = table[static_cast<std::size_t>(entry.index)].display_name;
        }
        cells[i] = entry.name;
    }
    return cells;
}

// Runs the checks in order and stops at the first failure; a name of blanks only counts as no
// name.
int check_output_request(std::string_view file_name, const OutputVariableList& list, core::Host& host)
{
    const auto first = file_name.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        host.message("No file name has been specified");
        return -1;
    }
    if (list.entries.empty()) {
        host.message("No data variables have been selected");
        return -1;
    }
    // Each entry is compared with every earlier one, and blanked entries (-1) never clash. Indexes
    // 3, 5, 3 report the third entry's name as already at location 1.
    for (std::size_t j = 1; j < list.entries.size(); ++j) {
        for (std::size_t i = 0; i < j; ++i) {
            if (list.entries[j].index >= 0 && list.entries[i].index == list.entries[j].index) {
                host.message("The data variable " + list.entries[j].name + " is already in the list at location " +
                             std::to_string(i + 1));
                return -1;
            }
        }
    }
    return 0;
}

std::string variable_list_text(const OutputVariableList& list)
{
    // The count line comes first, then index and spare for each entry. One entry with index 4 and
    // spare 0 gives the lines " 1 " and " 4  0 ".
    std::string text = list_integer(list.count()) + "\r\n";
    for (const OutputVariableEntry& entry : list.entries)
        text += list_integer(entry.index) + list_integer(entry.spare) + "\r\n";
    return text;
}

// Numbers after the last pair are ignored. The index is checked against the readings table's 20
// rows whatever the query kind, so an index that is valid only there passes here and is blanked
// later by setup_variable_grid. The names stay empty until then.
std::optional<OutputVariableList> parse_variable_list(std::string_view text)
{
    const auto numbers = list_numbers(text);
    if (!numbers || numbers->empty())
        return std::nullopt;
    const int count = numbers->front();
    if (count < 0 || count > max_output_variables || numbers->size() < 1 + 2 * static_cast<std::size_t>(count))
        return std::nullopt;
    OutputVariableList list;
    for (int i = 0; i < count; ++i) {
        const int index = (*numbers)[1 + 2 * static_cast<std::size_t>(i)];
        if (index < 0 || index >= any_table_size)
            return std::nullopt;
        list.entries.push_back({index, "", (*numbers)[2 + 2 * static_cast<std::size_t>(i)]});
    }
    return list;
}

int write_variable_list(const std::string& path, const OutputVariableList& list, core::Host& host)
{
    if (list.entries.empty()) {
        host.message("The current list is empty");
        return -1;
    }
    const std::string text = variable_list_text(list);
    // Binary mode keeps the CR LF line ends as written. The stream state is checked after both the
    // write and the close, so a failing close is reported too.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (file)
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (file)
        file.close();
    if (!file) {
        host.message("An error occurred while writing the variable list file: " + std::string(std::strerror(errno)));
        return -1;
    }
    return 0;
}

int read_variable_list(const std::string& path, OutputVariableList& list, int query_kind, core::Host& host)
{
    std::error_code error;
    // The error_code form reports a missing or unreadable path as false instead of throwing.
    if (!std::filesystem::is_regular_file(path, error)) {
        host.message("The specified file does not exist");
        return -1;
    }
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    const auto read = parse_variable_list(text.str());
    // Both the stream's state after reading and the parse must pass, and `list` is assigned only
    // after both do.
    if (!file || !read) {
        host.message("The specified file is not a valid variable list file");
        return -1;
    }
    list = *read;
    // The names come from the table of the current kind, and indexes that are valid only for the
    // other kind become -1 here.
    setup_variable_grid(list, query_kind);
    return 0;
}

} // namespace output
