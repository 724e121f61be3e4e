// The output variables: the variable tables of a locations and a readings query (display
// name, field, number format), the chosen list (OutputVariableList) with its checks, and the
// variable list file (".var"). Knows nothing of files other than the list file's text.
#pragma once

#include "core/host.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace output {

inline constexpr int max_output_variables = 16;

// One row of a variable table. An empty field means "Station Number": the station of the
// location's first reading.
struct OutputVariable
{
    const char* display_name;
    const char* field; // qualified column of the query's selection
    const char* format;
};

// The table of a query kind (query::locations_query or query::readings_query).
const std::vector<OutputVariable>& variable_table(int query_kind);

struct OutputVariableEntry
{
    int index = 0; // position in the variable table; -1 when blanked by setup_variable_grid
    std::string name; // display name
    int spare = 0; // carried through the variable list file
    friend bool operator==(const OutputVariableEntry&, const OutputVariableEntry&) = default;
};

// The chosen variables in order (at most 16). Survives between openings of the output dialog.
struct OutputVariableList
{
    std::vector<OutputVariableEntry> entries;
    int count() const { return static_cast<int>(entries.size()); }
    void clear() { entries.clear(); }
};

// The names of the current table for every entry: an index beyond the table becomes -1 with
// an empty name. Returns the sixteen cell texts of the grid's rows 1 to 16.
std::vector<std::string> setup_variable_grid(OutputVariableList& list, int query_kind);

// The checks of "Output Data" before anything is written: a file name, at least one
// variable, no variable twice. Shows the first failing check's message; 0 or -1.
int check_output_request(std::string_view file_name, const OutputVariableList& list, core::Host& host);

// The ".var" text: the count, then one line per entry, each integer with a leading blank when
// not negative and a trailing blank, lines ended by CR LF.
std::string variable_list_text(const OutputVariableList& list);
// Parses a ".var" text (numbers separated by blanks, tabs, commas or line ends; empty
// entries between separators are skipped). Nothing when the count is not 0..16, a number is
// not an integer, the pairs are fewer than the count, or an index lies outside 0..19.
std::optional<OutputVariableList> parse_variable_list(std::string_view text);

// Writes the list file; -1 after "An error occurred while writing the variable list file: "
// with the reason, 0 on success. Refuses an empty list ("The current list is empty").
int write_variable_list(const std::string& path, const OutputVariableList& list, core::Host& host);
// Reads the list file into `list` (replacing it) and sets the names for the query kind;
// a missing file gives "The specified file does not exist", an invalid one "The specified
// file is not a valid variable list file"; the list is unchanged on failure.
int read_variable_list(const std::string& path, OutputVariableList& list, int query_kind, core::Host& host);

} // namespace output
