// Channel databases (".gdb"): lines of survey points and the channels that hold one value per
// point, in an SQLite file anyone can read with `sqlite3`. Owns the file format, the channel
// definitions, the read/read-write locks and the whole-vector reads and writes; it knows
// nothing of gravity. Every failure is a core::ProcessingError naming the file, line or channel.
//
// The file's tables (all names lower case):
//   database_info(name, value)       'format' = 'Quoravel channel database', 'version' = '1',
//                                    'max_lines', 'max_channels'
//   lines(id, name, category, selected)
//   channels(id, name, type, characters, width, decimals, format, unit)
//       type is 'text', 'short', 'long', 'float' or 'double'; characters is a text channel's
//       size; width, decimals, format and unit are NULL until set; format is 'normal',
//       'exponential', 'time', 'date' or 'geographic'
//   line_channels(line_id, channel_id)  which channels a line shows
//   channel_values(line_id, channel_id, row_count, value_list)  one row per line and channel:
//                                    the values in point order as a JSON array, a missing
//                                    value as null (one row per channel keeps writes cheap)
//   channel_data                     a view: line and channel names with row_index and value,
//                                    one row per point
// Names of lines and channels compare without regard to case.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace db {
class Value;
}

namespace channels {

// Handles of lines and channels; 0 is "none".
struct LineId
{
    int id = 0;
    explicit operator bool() const { return id > 0; }
    friend bool operator==(LineId, LineId) = default;
};

struct ChannelId
{
    int id = 0;
    explicit operator bool() const { return id > 0; }
    friend bool operator==(ChannelId, ChannelId) = default;
};

enum class ValueType
{
    text,
    short_integer, // 16 bits
    long_integer, // 32 bits
    float_number, // single precision
    double_number,
};

struct ChannelType
{
    ValueType value = ValueType::double_number;
    int characters = 0; // size of a text channel's values
    friend bool operator==(const ChannelType&, const ChannelType&) = default;
};

constexpr ChannelType text_type(int characters)
{
    return {ValueType::text, characters};
}
inline constexpr ChannelType short_type {ValueType::short_integer};
inline constexpr ChannelType long_type {ValueType::long_integer};
inline constexpr ChannelType float_type {ValueType::float_number};
inline constexpr ChannelType double_type {ValueType::double_number};

// How a channel's numbers are shown. `none` (-1) means "not set", as for create_formatted_channel.
enum class ChannelFormat : int
{
    none = -1,
    normal = 0,
    exponential = 1,
    time = 2,
    date = 3,
    geographic = 4,
};

enum class LockMode : int
{
    read = 0,
    read_write = 1,
};

// A channel's definition; width and decimals are -1 and format `none` until set.
struct ChannelDefinition
{
    std::string name;
    ChannelType type;
    int width = -1;
    int decimals = -1;
    ChannelFormat format = ChannelFormat::none;
    std::string unit;
};

// The most lines and channels a database takes; creating more is an error.
struct DatabaseCapacity
{
    int lines = 10;
    int channels = 50;
};

class ChannelDatabase
{
public:
    // Creates a new database file; an existing file of that name is an error (delete it with
    // delete_file first). The file is written without disk syncs: channel databases are
    // outputs that each run rebuilds, and a sync per file would cost more than the data.
    static ChannelDatabase create(const std::filesystem::path& path, DatabaseCapacity capacity = {});
    // Opens a file made by create(); any other file is an error.
    static ChannelDatabase open(const std::filesystem::path& path);

    // Closes, committing what was written (errors cannot be reported here: call close()).
    ~ChannelDatabase();
    ChannelDatabase(ChannelDatabase&&) noexcept;
    ChannelDatabase& operator=(ChannelDatabase&&) noexcept;

    // Makes every write so far permanent; writes are kept in one transaction until then.
    void commit();
    // Commits and closes the file; later calls other than is_open() throw.
    void close();
    bool is_open() const;
    const std::filesystem::path& path() const { return path_; }

    LineId create_line(std::string_view name, int category = 0);
    LineId find_line(std::string_view name) const; // none when absent
    std::vector<LineId> lines() const; // in creation order
    std::string line_name(LineId line) const;
    int line_category(LineId line) const;
    // Lines are selected when created.
    void select_line(LineId line, bool selected);
    LineId first_selected_line() const; // none when no line is selected
    int count_selected_lines() const;
    // Points on the line: the length of its longest channel vector.
    std::size_t row_count(LineId line) const;

    ChannelId create_channel(std::string_view name, ChannelType type);
    ChannelId find_channel(std::string_view name) const; // none when absent
    std::vector<ChannelId> channels() const; // in creation order
    const ChannelDefinition& definition(ChannelId channel) const;

    // The definition setters need the channel locked read-write. Width and decimals must be
    // 0 or more.
    void set_width(ChannelId channel, int width);
    void set_decimals(ChannelId channel, int decimals);
    void set_format(ChannelId channel, ChannelFormat format);
    void set_unit(ChannelId channel, std::string_view unit);

    // Shows the channel on the line (once; associating again changes nothing).
    void associate(ChannelId channel, LineId line);
    std::vector<ChannelId> associated_channels(LineId line) const; // in association order

    // Locks a channel for reading or for reading and writing (locking again changes the
    // mode); reads need no lock, every write needs read_write.
    void lock(ChannelId channel, LockMode mode);
    void unlock(ChannelId channel);
    std::optional<LockMode> lock_mode(ChannelId channel) const;

    // Replaces the channel's values on the line, as one step: on failure the old values stay.
    // Numbers into a text channel are written as text; text into a numeric channel is read as
    // a number, and text that is not one is missing. Integer channels round, and a value
    // outside their range is missing; float channels keep single precision; text longer than
    // a text channel's size is cut. Missing values (not above -1e30) are stored as NULL.
    void put_channel(LineId line, ChannelId channel, const std::vector<double>& values);
    void put_channel(LineId line, ChannelId channel, const std::vector<std::string>& values);
    // The channel's values on the line in point order (empty when never written): numbers
    // with -1e32 for missing, or texts with "" for missing (numbers as the shortest text that
    // reads back to the same value).
    std::vector<double> get_channel(LineId line, ChannelId channel) const;
    std::vector<std::string> get_channel_text(LineId line, ChannelId channel) const;

private:
    struct State;
    explicit ChannelDatabase(std::unique_ptr<State> state, std::filesystem::path path);

    State& state() const;
    void begin_write();
    void check_writable(ChannelId channel) const;
    void update_definition(ChannelId channel, const char* column, const db::Value& value);
    template <typename Values>
    void replace_values(LineId line, ChannelId channel, const Values& values);
    template <typename Values, typename Store>
    Values read_values(LineId line, ChannelId channel, typename Values::value_type missing, Store store) const;

    std::unique_ptr<State> state_;
    std::filesystem::path path_;
};

// Deletes a file when it exists; true when one was deleted. Throws core::ProcessingError when it exists
// but cannot be deleted.
bool delete_file(const std::filesystem::path& path);

// Creates a channel, then with the read-write lock sets its width when above 0, its decimals
// when 0 or more, its format when not `none` and its unit when not empty, unlocks it, and
// associates it with the line when the line is not none. Returns the channel; a failure
// throws core::ProcessingError.
ChannelId create_formatted_channel(ChannelDatabase& database, std::string_view name, ChannelType type, int width,
                                   int decimals, ChannelFormat format, std::string_view unit, LineId line);
// Lock mode 0 (read) and 1 (read and write).
void lock_channel_read(ChannelDatabase& database, ChannelId channel);
void lock_channel_write(ChannelDatabase& database, ChannelId channel);

} // namespace channels
