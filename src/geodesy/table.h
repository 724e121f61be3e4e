// A reference table: a CSV file with a header row, keyed by its first field. Owns reading,
// searching, editing and the safe rewrite of one such file; it knows nothing of what the
// fields mean. Comment lines starting with '#' before the header (source citations) are
// kept and written back unchanged.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace geodesy {

class Table
{
public:
    // Reads the file. Throws core::ProcessingError naming the file when it is missing or unreadable, has
    // no header row, an empty or repeated field name, an unterminated quote, text after a
    // closing quote, or a record whose field count differs from the header's.
    static Table load(const std::filesystem::path& path);

    // Writes the table to its own file through a temporary file beside it, renamed over the
    // original only once complete; clears the modified flag. Throws core::ProcessingError on failure,
    // leaving the original file as it was.
    void save();

    const std::filesystem::path& path() const { return path_; }
    int record_count() const { return static_cast<int>(records_.size()); }
    int field_count() const { return static_cast<int>(fields_.size()); }
    const std::vector<std::string>& field_names() const { return fields_; }
    const std::vector<std::string>& comments() const { return comments_; }

    // Index of the first record whose key equals `key` regardless of ASCII case; -1 if none.
    int search(std::string_view key) const;
    // Index of the field named `name` regardless of ASCII case; -1 if none.
    int find_field(std::string_view name) const;

    // Record and field indexes count from 0; out-of-range indexes throw core::ProcessingError.
    const std::string& get_string(int record, int field) const;
    void set_string(int record, int field, std::string value);
    // Appends a record with the key and every other field empty; returns its index. Throws
    // core::ProcessingError when the key is empty or a record with that key exists already.
    int add_record(std::string key);

    bool modified() const { return modified_; }
    void set_modified(bool modified) { modified_ = modified; }

private:
    Table() = default;
    void check_index(int record, int field) const;
    void rebuild_key_index();

    std::filesystem::path path_;
    std::vector<std::string> comments_;
    std::vector<std::string> fields_;
    std::vector<std::vector<std::string>> records_;
    std::unordered_map<std::string, int> key_index_; // folded key -> first record
    bool modified_ = false;
};

} // namespace geodesy
