// The preferences file: field reading as the file has always been read (comma or line end
// ends a field, quotes around a whole field), the eleven-line form written at every close,
// and the recent-database list. Never uses the locale: numbers are read and written with '.'.
#include "app/window/preferences.h"

#include "core/number_format.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace app {

namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

char lower_ascii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Letter case is ignored for ASCII letters; other bytes must match exactly.
bool equal_ignoring_case(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return lower_ascii(x) == lower_ascii(y); });
}

bool contains_ignoring_case(std::string_view text, std::string_view part)
{
    const auto found = std::search(text.begin(), text.end(), part.begin(), part.end(),
                                   [](char x, char y) { return lower_ascii(x) == lower_ascii(y); });
    return found != text.end();
}

std::string without_carriage_return(std::string_view field)
{
    if (!field.empty() && field.back() == '\r')
        field.remove_suffix(1);
    return std::string(field);
}

// A field that starts with a quote: the text up to the closing quote (or the line end);
// whatever stands between the closing quote and the next comma or line end is dropped.
std::size_t read_quoted(std::string_view text, std::size_t i, std::string& field)
{
    const std::size_t close = text.find_first_of("\"\n", i);
    const std::size_t end = close == std::string_view::npos ? text.size() : close;
    field = without_carriage_return(text.substr(i, end - i));
    i = end;
    if (i < text.size() && text[i] == '"')
        ++i;
    while (i < text.size() && text[i] != ',' && text[i] != '\n')
        ++i;
    return i;
}

// One line of the written file. A value holding a comma would be cut there when read back,
// so such a line is written as one quoted field (a value that also holds a quote cannot be).
std::string written_line(std::string_view label, std::string_view value)
{
    std::string line = std::string(label) + std::string(value);
    if (value.find(',') != std::string_view::npos && value.find('"') == std::string_view::npos)
        line = "\"" + line + "\"";
    return line + "\n";
}

} // namespace

std::string trim_blanks(std::string_view text)
{
    while (!text.empty() && is_blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

std::vector<std::string> preference_fields(std::string_view text)
{
    std::vector<std::string> fields;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_blank(text[i]))
            ++i;
        std::string field;
        if (i < text.size() && text[i] == '"') {
            i = read_quoted(text, i + 1, field);
        } else {
            const std::size_t end = std::min(text.find_first_of(",\n", i), text.size());
            field = without_carriage_return(text.substr(i, end - i));
            i = end;
        }
        fields.push_back(std::move(field));
        if (i < text.size())
            ++i; // past the comma or the line end
    }
    return fields;
}

std::string field_value(std::string_view field)
{
    const std::size_t colon = field.find(':');
    return trim_blanks(colon == std::string_view::npos ? field : field.substr(colon + 1));
}

double leading_number(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && is_blank(text[i]))
        ++i;
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        ++i;
    // Only digits or a point may follow the sign: from_chars would also take a second sign,
    // "inf" and "nan", none of which is a number here.
    if (i == text.size() || !(std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.'))
        return 0;
    double value = 0;
    const auto result = std::from_chars(text.data() + i, text.data() + text.size(), value);
    if (result.ec != std::errc() || !std::isfinite(value))
        return 0;
    return negative ? -value : value;
}

bool parse_preferences(std::string_view text, Preferences& preferences)
{
    preferences.recent = {};
    preferences.picture.clear();
    const std::vector<std::string> fields = preference_fields(text);
    if (fields.empty() || trim_blanks(fields.front()) != preferences_header)
        return false;
    std::size_t next = 2; // past the header and the empty line below it
    for (auto& entry : preferences.recent) {
        if (next < fields.size())
            entry = field_value(fields[next]);
        ++next;
    }
    for (; next < fields.size(); ++next) {
        const std::string& field = fields[next];
        if (contains_ignoring_case(field, "PICTURE"))
            preferences.picture = field_value(field);
        if (field.starts_with("Form Width"))
            preferences.panel_width = leading_number(field_value(field));
        if (field.starts_with("Form Height"))
            preferences.panel_height = leading_number(field_value(field));
    }
    return true;
}

std::string new_preferences_text()
{
    std::string text = std::string(preferences_header) + "\n\n";
    for (int i = 1; i <= recent_count; ++i)
        text += "File " + std::to_string(i) + ": \n";
    return text + "\nOpening picture: \n";
}

std::string preferences_text(const Preferences& preferences)
{
    std::string text = std::string(preferences_header) + "\n\n";
    for (int i = 0; i < recent_count; ++i)
        text += written_line("File " + std::to_string(i + 1) + ": ", trim_blanks(preferences.recent[i]));
    text += "\n" + written_line("Opening picture: ", trim_blanks(preferences.picture));
    text += "\nForm Width : " + core::format_number(preferences.panel_width, "0") + "\n";
    text += "Form Height : " + core::format_number(preferences.panel_height, "0") + "\n";
    return text;
}

void add_recent_database(RecentList& recent, std::string_view name)
{
    if (name.empty())
        return; // an empty entry would end the list
    int found = -1;
    for (int i = 0; i < recent_count && !recent[i].empty(); ++i) {
        if (equal_ignoring_case(recent[i], name)) {
            found = i;
            break;
        }
    }
    if (found == 0)
        return;
    if (found > 0) {
        std::move(recent.begin() + found + 1, recent.end(), recent.begin() + found);
        recent.back().clear();
    }
    std::move_backward(recent.begin(), recent.end() - 1, recent.end());
    recent.front() = std::string(name);
}

std::vector<std::string> recent_captions(const RecentList& recent)
{
    std::vector<std::string> captions;
    for (int i = 0; i < recent_count; ++i) {
        const std::string entry = trim_blanks(recent[i]);
        if (entry.empty())
            break;
        std::string caption = "&" + std::to_string(i + 1) + " ";
        for (char c : entry)
            caption += c == '&' ? std::string("&&") : std::string(1, c);
        captions.push_back(std::move(caption));
    }
    return captions;
}

FileRead read_preferences_file(const std::filesystem::path& path)
{
    FileRead result;
    std::error_code error;
    result.exists = std::filesystem::exists(path, error);
    if (!result.exists)
        return result;
    // Opened without waiting, so that a pipe under the name cannot hang start-up; only a regular
    // file (or a link to one) is read.
    const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        result.error = std::strerror(errno);
        return result;
    }
    struct stat status = {};
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(descriptor);
        result.error = "it is not a regular file";
        return result;
    }
    result.text.resize(preferences_read_limit);
    std::size_t filled = 0;
    while (filled < result.text.size()) {
        const ssize_t got = read(descriptor, result.text.data() + filled, result.text.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            result.error = "the file could not be read";
            break;
        }
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    close(descriptor);
    result.text.resize(filled);
    return result;
}

std::optional<std::string> write_preferences_file(const std::filesystem::path& path, std::string_view text)
{
    namespace fs = std::filesystem;
    std::error_code error;
    // A link is followed: the file it names is replaced and the link stays.
    fs::path target = path;
    for (int hops = 0; hops < 40 && fs::is_symlink(target, error); ++hops) {
        const fs::path next = fs::read_symlink(target, error);
        if (error)
            return error.message();
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    struct stat existing = {};
    const bool exists = stat(target.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode))
        return std::string("it is not a regular file");
    if (target.has_parent_path())
        fs::create_directories(target.parent_path(), error);
    if (error)
        return error.message();
    std::string temporary = target.string() + ".XXXXXX";
    const int descriptor = mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor < 0)
        return std::string(std::strerror(errno));
    fchmod(descriptor, exists ? (existing.st_mode & 07777) : 0644);
    std::size_t written = 0;
    bool failed = false;
    while (written < text.size() && !failed) {
        const ssize_t put = write(descriptor, text.data() + written, text.size() - written);
        if (put < 0 && errno == EINTR)
            continue;
        failed = put <= 0;
        if (!failed)
            written += static_cast<std::size_t>(put);
    }
    failed = failed || fsync(descriptor) != 0;
    const std::string reason = std::strerror(errno);
    close(descriptor);
    if (failed) {
        unlink(temporary.c_str());
        return "the file could not be written completely: " + reason;
    }
    fs::rename(temporary, target, error);
    if (error) {
        unlink(temporary.c_str());
        return error.message();
    }
    return std::nullopt;
}

} // namespace app
