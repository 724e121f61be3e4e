// Reading and writing reference tables as CSV: quoted fields may hold commas, quotes and line
// breaks; unquoted fields are trimmed of blanks. A save never leaves a half-written file under
// the table's name: it writes a temporary file beside it, syncs it and renames it over.
#include "geodesy/table.h"

#include "core/processing_error.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace geodesy {
namespace {

// Folds only ASCII letters; other bytes, including UTF-8 sequences, are kept, so accented keys
// match only when their bytes are identical.
std::string fold_case(std::string_view text)
{
    std::string folded(text);
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return folded;
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// '\r' is stripped too, so files with CRLF line ends read the same as LF files.
std::string trim_blanks(std::string_view text)
{
    while (!text.empty() && (is_blank(text.front()) || text.front() == '\r')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (is_blank(text.back()) || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

core::ProcessingError file_error(const std::filesystem::path& path, const std::string& reason)
{
    return core::ProcessingError("The reference table " + path.string() + " " + reason);
}

core::ProcessingError line_error(const std::filesystem::path& path, int line, const std::string& reason)
{
    return file_error(path, "is malformed at line " + std::to_string(line) + ": " + reason);
}

// Walks the text of one file record by record; `line` is the 1-based line of `pos`.
class CsvReader
{
public:
    // The reader holds a reference to `path` and a view of `text`, so both must outlive it, as
    // they do in Table::load.
    CsvReader(const std::filesystem::path& path, std::string_view text) : path_(path), text_(text) { }

    bool at_end() const { return pos_ >= text_.size(); }
    int line() const { return line_; }

    // Comment lines ('#' first) and blank lines before the header.
    std::vector<std::string> read_comments()
    {
        std::vector<std::string> comments;
        while (!at_end()) {
            // On a last line without a newline, `end` equals the text's size, so advance_line puts
            // pos_ one past the end, which at_end counts as the end.
            const std::size_t end = std::min(text_.find('\n', pos_), text_.size());
            const std::string_view raw = text_.substr(pos_, end - pos_);
            const std::string trimmed = trim_blanks(raw);
            if (!trimmed.empty() && trimmed.front() != '#') {
                break;
            }
            if (!trimmed.empty()) {
                std::string_view comment = raw;
                if (!comment.empty() && comment.back() == '\r') {
                    comment.remove_suffix(1);
                }
                comments.emplace_back(comment);
            }
            advance_line(end);
        }
        return comments;
    }

    // The next non-blank record; false at the end of the text.
    bool read_record(std::vector<std::string>& fields, int& first_line)
    {
        while (!at_end()) {
            first_line = line_;
            fields.clear();
            bool any_quoted = false;
            bool more = true;
            while (more) {
                bool quoted = false;
                fields.push_back(read_field(quoted, first_line));
                any_quoted = any_quoted || quoted;
                more = pos_ < text_.size() && text_[pos_] == ',';
                // Stepping one past the end is allowed because at_end compares with >=.
                ++pos_; // past ',' or '\n' (or beyond the end)
            }
            // Counts the newline that ended the record. Newlines inside quoted fields were already
            // counted by read_quoted.
            if (pos_ <= text_.size() && pos_ > 0 && text_[pos_ - 1] == '\n') {
                ++line_;
            }
            // A line of blanks reads as one empty unquoted field and is skipped. A line holding
            // just "" is a record with one empty field.
            const bool blank_line = fields.size() == 1 && fields.front().empty() && !any_quoted;
            if (!blank_line) {
                return true;
            }
        }
        return false;
    }

private:
    void advance_line(std::size_t end)
    {
        pos_ = end + 1;
        ++line_;
    }

    std::string read_field(bool& quoted, int first_line)
    {
        // Blanks are skipped before the quote test, so a field written as   "a,b" is quoted and
        // holds a,b.
        while (pos_ < text_.size() && is_blank(text_[pos_])) {
            ++pos_;
        }
        quoted = pos_ < text_.size() && text_[pos_] == '"';
        return quoted ? read_quoted(first_line) : read_plain();
    }

    std::string read_plain()
    {
        // A plain field ends at a comma or a line break; trim_blanks then removes the blanks and
        // the '\r' of a CRLF.
        const std::size_t end = std::min(text_.find_first_of(",\n", pos_), text_.size());
        std::string value = trim_blanks(text_.substr(pos_, end - pos_));
        pos_ = end;
        return value;
    }

    std::string read_quoted(int first_line)
    {
        std::string value;
        ++pos_; // opening quote
        for (;;) {
            if (pos_ >= text_.size()) {
                throw line_error(path_, first_line, "a quoted field has no closing quote");
            }
            const char c = text_[pos_++];
            // Inside quotes, a doubled quote stands for one: "a""b" reads as a"b.
            if (c == '"') {
                if (pos_ < text_.size() && text_[pos_] == '"') {
                    value += '"';
                    ++pos_;
                    continue;
                }
                break;
            }
            // A line break inside quotes belongs to the value and advances the line count, so
            // later messages give the right line.
            if (c == '\n') {
                ++line_;
            }
            value += c;
        }
        // Blanks and a '\r' may follow the closing quote; anything else before the comma or line
        // break throws.
        while (pos_ < text_.size() && (is_blank(text_[pos_]) || text_[pos_] == '\r')) {
            ++pos_;
        }
        if (pos_ < text_.size() && text_[pos_] != ',' && text_[pos_] != '\n') {
            // Reports line_, the line of the closing quote. An unclosed quote is reported at the
            // record's first line instead.
            throw line_error(path_, line_, "text follows the closing quote of a field");
        }
        return value;
    }

    const std::filesystem::path& path_;
    std::string_view text_;
    std::size_t pos_ = 0;
    int line_ = 1;
};

std::string read_whole_file(const std::filesystem::path& path)
{
    std::error_code error;
    // The error code keeps is_regular_file from throwing, so a missing file and a directory get
    // the same message.
    if (!std::filesystem::is_regular_file(path, error)) {
        throw file_error(path, "does not exist or is not a file");
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in || in.bad()) {
        throw file_error(path, "cannot be read");
    }
    std::string content = text.str();
    // Dropping the mark keeps it out of the first header field's name.
    if (content.rfind("\xEF\xBB\xBF", 0) == 0) { // a byte-order mark left by spreadsheet programs
        content.erase(0, 3);
    }
    return content;
}

bool needs_quotes(const std::string& value)
{
    // An empty field is written as nothing between commas, which reads back as empty.
    if (value.empty()) {
        return false;
    }
    // Leading or trailing blanks force quotes, because reading trims blanks from unquoted fields.
    return value.find_first_of(",\"\r\n") != std::string::npos || is_blank(value.front()) || is_blank(value.back());
}

void append_field(std::string& out, const std::string& value)
{
    if (!needs_quotes(value)) {
        out += value;
        return;
    }
    out += '"';
    // Each quote is written twice, the form read_quoted turns back into one.
    for (char c : value) {
        out += c;
        if (c == '"') {
            out += '"';
        }
    }
    out += '"';
}

// A record's line. A first field starting with '#' and a lone empty field are quoted so that
// reading the file again does not take the line for a comment or a blank line.
void append_record(std::string& out, const std::vector<std::string>& fields)
{
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        const bool ambiguous =
            (i == 0 && !fields[i].empty() && fields[i].front() == '#') || (fields.size() == 1 && fields[i].empty());
        // A field that needs quotes anyway is quoted by append_field, so it is not wrapped twice.
        if (ambiguous && !needs_quotes(fields[i])) {
            out += '"' + fields[i] + '"';
        } else {
            append_field(out, fields[i]);
        }
    }
    out += '\n';
}

// Loops because write may take only part of the text. EINTR is retried, and a return of 0 ends in
// an error instead of looping forever.
void write_all(int descriptor, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(descriptor, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            throw std::system_error(errno, std::generic_category());
        }
        done += static_cast<std::size_t>(written);
    }
}

// Writes `text` to a fresh temporary file beside `path` and renames it over `path`.
void replace_file(const std::filesystem::path& path, const std::string& text)
{
    // mkstemp replaces the trailing XXXXXX with a unique suffix and creates the file in the
    // table's own directory, so the rename stays on one file system.
    std::string temporary = path.string() + ".XXXXXX";
    const int descriptor = ::mkstemp(temporary.data());
    if (descriptor < 0) {
        throw file_error(path, std::string("cannot be written: ") + std::strerror(errno));
    }
    bool open = true;
    try {
        struct stat original
        { };
        // The existing file's permission bits are copied so the table keeps its access rights; a
        // table with no file yet gets 0644.
        const mode_t mode = ::stat(path.c_str(), &original) == 0 ? (original.st_mode & 07777) : 0644;
        ::fchmod(descriptor, mode); // mkstemp's 0600 would hide the table from other users
        write_all(descriptor, text);
        // fsync before the rename ensures the new contents are on disk before they take the
        // table's name.
        if (::fsync(descriptor) != 0) {
            throw std::system_error(errno, std::generic_category());
        }
        // Cleared before close so that a failing close is not followed by a second close in the
        // handler.
        open = false;
        if (::close(descriptor) != 0) {
            throw std::system_error(errno, std::generic_category());
        }
        // On POSIX the rename replaces the old file in one step, so readers see either the old
        // table or the new one.
        std::filesystem::rename(temporary, path);
    } catch (const std::exception& failure) {
        if (open) {
            ::close(descriptor);
        }
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw file_error(path, std::string("cannot be written: ") + failure.what());
    }
}

} // namespace

Table Table::load(const std::filesystem::path& path)
{
    const std::string text = read_whole_file(path);
    CsvReader reader(path, text);
    Table table;
    table.path_ = path;
    table.comments_ = reader.read_comments();
    int line = 0;
    // The first record after the comments is the header; a file holding only comments or blank
    // lines has none.
    if (!reader.read_record(table.fields_, line)) {
        throw file_error(path, "has no header row");
    }
    for (std::size_t i = 0; i < table.fields_.size(); ++i) {
        if (table.fields_[i].empty()) {
            throw line_error(path, line, "field " + std::to_string(i + 1) + " of the header has no name");
        }
        // find_field returns the first match ignoring case, so a later duplicate gets an earlier
        // index. Example: the header "NAME,Code,name" throws at "name", its third field.
        if (table.find_field(table.fields_[i]) != static_cast<int>(i)) {
            throw line_error(path, line, "the header names the field \"" + table.fields_[i] + "\" twice");
        }
    }
    std::vector<std::string> record;
    while (reader.read_record(record, line)) {
        // Every record needs exactly the header's field count. A stray trailing comma adds a field
        // and fails here.
        if (record.size() != table.fields_.size()) {
            throw line_error(path, line,
                             "the record has " + std::to_string(record.size()) + " fields, the header has " +
                                 std::to_string(table.fields_.size()));
        }
        table.records_.push_back(record);
    }
    table.rebuild_key_index();
    return table;
}

void Table::save()
{
    std::string text;
    for (const std::string& comment : comments_) {
        text += comment + '\n';
    }
    append_record(text, fields_);
    for (const auto& record : records_) {
        append_record(text, record);
    }
    replace_file(path_, text);
    // Cleared only after replace_file returns, so a failed save leaves the table marked as
    // modified.
    modified_ = false;
}

int Table::search(std::string_view key) const
{
    // The lookup folds case, so "gda94" finds "GDA94"; -1 when no record has the key.
    const auto found = key_index_.find(fold_case(key));
    return found == key_index_.end() ? -1 : found->second;
}

int Table::find_field(std::string_view name) const
{
    const std::string folded = fold_case(name);
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        if (fold_case(fields_[i]) == folded) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

const std::string& Table::get_string(int record, int field) const
{
    // A bad index throws a core::ProcessingError naming the table instead of reading outside the
    // records.
    check_index(record, field);
    return records_[static_cast<std::size_t>(record)][static_cast<std::size_t>(field)];
}

void Table::set_string(int record, int field, std::string value)
{
    check_index(record, field);
    records_[static_cast<std::size_t>(record)][static_cast<std::size_t>(field)] = std::move(value);
    modified_ = true;
    // Field 0 is the key, so changing it makes the index stale; rebuilding keeps search correct.
    if (field == 0) {
        rebuild_key_index();
    }
}

int Table::add_record(std::string key)
{
    // Empty keys and duplicates (ignoring case) are refused, so every record added here can be
    // found with search.
    if (key.empty()) {
        throw file_error(path_, "cannot take a record without a key");
    }
    if (search(key) >= 0) {
        throw file_error(path_, "has a record \"" + key + "\" already");
    }
    std::vector<std::string> record(fields_.size());
    record.front() = std::move(key);
    // The new record's index is record_count() before the push: with 5 records it is 4, the value
    // returned below.
    key_index_.emplace(fold_case(record.front()), record_count());
    records_.push_back(std::move(record));
    modified_ = true;
    return record_count() - 1;
}

void Table::check_index(int record, int field) const
{
    if (record < 0 || record >= record_count() || field < 0 || field >= field_count()) {
        throw file_error(path_,
                         "has no record " + std::to_string(record) + ", field " + std::to_string(field) + " (it has " +
                             std::to_string(record_count()) + " records of " + std::to_string(field_count()) +
                             " fields)");
    }
}

// Keys are few (hundreds) and change rarely (a new projection), so a full rebuild is simplest.
void Table::rebuild_key_index()
{
    key_index_.clear();
    for (std::size_t i = 0; i < records_.size(); ++i) {
        // emplace never overwrites, so when a loaded file holds the same key twice, search finds
        // the earlier record.
        key_index_.emplace(fold_case(records_[i].front()), static_cast<int>(i)); // the first wins
    }
}

} // namespace geodesy
