// The preferences file Quoravel.prf: its text format, the reading rules, the recent-database
// list and writing the file safely. Plain C++ with no widget, so that every rule is tested
// without a window; the main window applies what this module reads.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

inline constexpr std::string_view preferences_file_name = "Quoravel.prf";
inline constexpr std::string_view preferences_header = "Quoravel user preferences";
inline constexpr int recent_count = 4;
// A preferences file is a few hundred bytes; only this much of one is ever read, so that a
// huge file (a mistake, or the wrong file under the name) cannot stall or exhaust start-up.
inline constexpr std::size_t preferences_read_limit = 1 << 20;

using RecentList = std::array<std::string, recent_count>;

struct Preferences
{
    RecentList recent; // entry 0 is the most recent; an empty entry ends the list
    std::string picture; // the opening picture, may be empty
    double panel_width = 0; // twips
    double panel_height = 0;
};

// The fields of a preferences text as the reader sees them: a field ends at a comma or at
// the end of a line, leading blanks are skipped, and a field that starts with a double
// quote is taken up to the closing quote without the quotes (the rest of it is dropped).
std::vector<std::string> preference_fields(std::string_view text);

// Reads a preferences text into `preferences`: the recent list and the picture are emptied
// first; the panel size keeps its value unless the text gives one. False when the first field
// is not the header (the caller says "Preference file is invalid"), and then nothing else is read.
bool parse_preferences(std::string_view text, Preferences& preferences);

// The file as written at every close and at exit (eleven lines).
std::string preferences_text(const Preferences& preferences);
// The file created at a first start (eight lines: empty entries and picture).
std::string new_preferences_text();

// Puts `name` at the top of the list. A name equal but for letter case to an entry moves that
// entry up instead of adding another; entries behind an empty one are never compared.
void add_recent_database(RecentList& recent, std::string_view name);
// The captions of the recent-file items, "&1 <path>" to "&4 <path>", stopping at the first
// empty entry. An '&' inside a path is doubled so that it shows as itself.
std::vector<std::string> recent_captions(const RecentList& recent);

// The value of a field: the text after its first ':', trimmed (the whole field without one).
std::string field_value(std::string_view field);
// The numeric value at the start of a text, as the file's numbers are read: leading blanks,
// a sign, digits, a point and an exponent; 0 when there is no number or it is out of range.
double leading_number(std::string_view text);
std::string trim_blanks(std::string_view text);

// Reading and writing the file. `text` is empty when the file does not exist; `error` says why
// a file could not be read or written. Only a regular file is read (a pipe or a device under
// the name is reported, never waited on).
struct FileRead
{
    bool exists = false;
    std::string text;
    std::string error;
};
FileRead read_preferences_file(const std::filesystem::path& path);
// Writes the whole text to a temporary file with a unique name beside the file, syncs it and
// renames it over the file, creating the folder when needed; a failure leaves the old file as
// it was. A symbolic link is followed (the file it names is replaced, the link stays) and the
// file keeps its permissions; a name that is not a regular file is refused. Returns the error.
std::optional<std::string> write_preferences_file(const std::filesystem::path& path, std::string_view text);

} // namespace app
