// Channel databases on the engine layer: the schema, the in-memory copy of the line and
// channel definitions (so lookups cost no query), and whole-vector writes as one savepoint
// inside the database's single open transaction.
#include "channels/channel_database.h"

#include "core/missing_values.h"
#include "core/processing_error.h"
#include "db/engine/database.h"
#include "db/engine/error.h"
#include "db/engine/query.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <system_error>

namespace channels {
namespace {

// Written under "format" in database_info by create(); open() refuses any file whose stored value
// differs, so changing this text makes every existing channel database unreadable.
constexpr const char* format_name = "Quoravel channel database";

// Run in order by create() inside one transaction. Line and channel names are NOCASE-unique,
// matching the case folding used by the in-memory lookups. channel_values holds one JSON array per
// line and channel pair. The channel_data view flattens it with json_each into one row per value,
// with the array index as row_index.
const char* const schema[] = {
    "CREATE TABLE database_info (name TEXT PRIMARY KEY, value TEXT)",
    "CREATE TABLE lines (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE COLLATE NOCASE, "
    "category INTEGER NOT NULL DEFAULT 0, selected INTEGER NOT NULL DEFAULT 1)",
    "CREATE TABLE channels (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE COLLATE NOCASE, type TEXT NOT NULL, "
    "characters INTEGER NOT NULL DEFAULT 0, width INTEGER, decimals INTEGER, format TEXT, unit TEXT)",
    "CREATE TABLE line_channels (line_id INTEGER NOT NULL, channel_id INTEGER NOT NULL, "
    "PRIMARY KEY (line_id, channel_id))",
    "CREATE TABLE channel_values (line_id INTEGER NOT NULL, channel_id INTEGER NOT NULL, row_count INTEGER NOT NULL, "
    "value_list TEXT NOT NULL, PRIMARY KEY (line_id, channel_id)) WITHOUT ROWID",
    "CREATE VIEW channel_data AS SELECT lines.name AS line, channels.name AS channel, "
    "CAST(point.key AS INTEGER) AS row_index, point.value AS value FROM channel_values JOIN lines ON lines.id = "
    "line_id JOIN channels ON channels.id = channel_id, json_each(channel_values.value_list) AS point",
};

// Pairs a ValueType with the text kept in the channels.type column; the table is searched in both
// directions.
struct TypeName
{
    ValueType type;
    const char* name;
};
// type_text and type_from_text search only these rows, so a type without a row here would be
// written as "double" and refused by open().
constexpr TypeName type_names[] = {
    {ValueType::text, "text"},          {ValueType::short_integer, "short"},  {ValueType::long_integer, "long"},
    {ValueType::float_number, "float"}, {ValueType::double_number, "double"},
};

struct FormatName
{
    ChannelFormat format;
    const char* name;
};
constexpr FormatName format_names[] = {
    {ChannelFormat::normal, "normal"}, {ChannelFormat::exponential, "exponential"}, {ChannelFormat::time, "time"},
    {ChannelFormat::date, "date"},     {ChannelFormat::geographic, "geographic"},
};

// A type not listed falls back to "double".
std::string type_text(ValueType type)
{
    for (const auto& entry : type_names)
        if (entry.type == type)
            return entry.name;
    return "double";
}

// Exact, case-sensitive match; nullopt makes open() throw for that channel.
std::optional<ValueType> type_from_text(std::string_view text)
{
    for (const auto& entry : type_names)
        if (text == entry.name)
            return entry.type;
    return std::nullopt;
}

// Empty for a format not listed; set_format writes null rather than this for ChannelFormat::none.
std::string format_text(ChannelFormat format)
{
    for (const auto& entry : format_names)
        if (entry.format == format)
            return entry.name;
    return {};
}

// Any text not in the table, empty included, gives ChannelFormat::none rather than an error.
ChannelFormat format_from_text(std::string_view text)
{
    for (const auto& entry : format_names)
        if (text == entry.name)
            return entry.format;
    return ChannelFormat::none;
}

// Shortest text that reads back to the same double, always with '.', e.g. 0.1 gives "0.1"; 32
// bytes hold any double's shortest form.
std::string number_text(double value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// The whole text must be one number. Blanks are trimmed and one leading '+' is dropped, since
// from_chars rejects it. Anything left over gives the missing value: " +2.5 " reads as 2.5, while
// "2.5m" and "" read as missing.
double number_from_text(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size())
        return core::missing_value;
    return value;
}

// False for the missing value and for infinities and NaN alike, so each of these is stored as
// null.
bool usable(double value)
{
    return core::is_present(value) && std::isfinite(value);
}

// Rounds to the nearest integer (ties to even in the default rounding mode), giving null beyond
// ±limit. For example, 3.7 gives 4, 2.5 gives 2, and 40000 against the short limit gives null.
db::Value integer_value(double value, double limit)
{
    if (!usable(value))
        return {};
    const double rounded = std::nearbyint(value);
    if (std::abs(rounded) > limit)
        return {};
    return db::Value(static_cast<int>(rounded));
}

// The stored form of a number in a channel of the given type.
db::Value stored_value(const ChannelType& type, double value)
{
    switch (type.value) {
    case ValueType::text:
        return usable(value) ? db::Value(number_text(value)) : db::Value();
    // The test is on the absolute value, so the short range kept is -32767 to 32767.
    case ValueType::short_integer:
        return integer_value(value, std::numeric_limits<std::int16_t>::max());
    case ValueType::long_integer:
        return integer_value(value, std::numeric_limits<std::int32_t>::max());
    // The value is kept at single precision, so 0.1 is stored as the float nearest 0.1. A finite
    // double beyond float range, e.g. 1e39, turns infinite and is stored as null.
    case ValueType::float_number: {
        const float single = static_cast<float>(value);
        return usable(value) && std::isfinite(single) ? db::Value(static_cast<double>(single)) : db::Value();
    }
    case ValueType::double_number:
        break;
    }
    return usable(value) ? db::Value(value) : db::Value();
}

// For a non-text channel the string is parsed whole, so "12 m" is stored as null. For a text
// channel an empty string is null, and a longer string is cut to `characters` bytes: with 3,
// "abcdef" is stored as "abc".
db::Value stored_value(const ChannelType& type, const std::string& text)
{
    if (type.value != ValueType::text)
        return stored_value(type, number_from_text(text));
    if (text.empty())
        return {};
    if (type.characters > 0 && text.size() > static_cast<std::size_t>(type.characters))
        return db::Value(text.substr(0, static_cast<std::size_t>(type.characters)));
    return db::Value(text);
}

// One stored value as an element of a JSON array: null, a number in its shortest exact
// form, or a string.
void append_json(std::string& list, const db::Value& value)
{
    // Every element but the first is preceded by a comma; replace_values adds the surrounding
    // brackets in SQL.
    if (!list.empty())
        list += ',';
    switch (value.kind()) {
    case db::ValueKind::null:
        list += "null";
        return;
    case db::ValueKind::text:
        list += '"';
        for (const char c : value.as_text()) {
            if (c == '"' || c == '\\') {
                list += '\\';
                list += c;
            } else if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
                list += escaped;
            } else {
                list += c;
            }
        }
        list += '"';
        return;
    // Every non-null, non-text kind is written through as_double. JSON has no infinity or NaN, so
    // those are written as null.
    default: {
        const double number = value.as_double();
        if (!std::isfinite(number)) {
            list += "null";
            return;
        }
        char digits[32];
        const auto written = std::to_chars(digits, digits + sizeof digits, number);
        list.append(digits, written.ptr);
    }
    }
}

// Lowercases ASCII letters only; gives the keys of channel_by_name and the comparison in
// find_line.
std::string fold_case(std::string_view text)
{
    std::string folded(text);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

} // namespace

// The open handle plus the cached line and channel rows. Each write method updates the cache only
// after its statement has succeeded. definitions[i] belongs to ids[i], and channel_by_name maps a
// folded name to that shared index. Locks exist only here and are never stored in the file.
struct ChannelDatabase::State
{
    struct Line
    {
        LineId id;
        std::string name;
        int category = 0;
        bool selected = true;
    };

    std::unique_ptr<db::Database> database;
    // Limits enforced by create_line and create_channel; open() reads them from database_info.
    DatabaseCapacity capacity;
    std::vector<Line> lines;
    std::vector<ChannelDefinition> definitions; // in creation order, beside their ids
    // ids[i] is the database id of definitions[i]; the two vectors always grow together.
    std::vector<ChannelId> ids;
    std::map<std::string, std::size_t> channel_by_name; // folded name -> index
    std::map<int, LockMode> locks;

    // Linear search by id. It throws naming the file when the channel is absent, so several
    // methods call it only to validate an id.
    std::size_t channel_index(ChannelId channel, const std::filesystem::path& path) const
    {
        for (std::size_t i = 0; i < ids.size(); ++i)
            if (ids[i] == channel)
                return i;
        throw core::ProcessingError("The channel database " + path.string() + " has no channel number " +
                                    std::to_string(channel.id));
    }

    // Same as channel_index, for lines; the reference points into `lines` and is only used before
    // that vector grows again.
    const Line& line(LineId id, const std::filesystem::path& path) const
    {
        for (const Line& entry : lines)
            if (entry.id == id)
                return entry;
        throw core::ProcessingError("The channel database " + path.string() + " has no line number " +
                                    std::to_string(id.id));
    }
};

namespace {

// Runs an engine call, turning its db::Error into a core::ProcessingError naming the file.
template <typename Action>
auto guarded(const std::filesystem::path& path, Action&& action)
{
    // Only db::Error is translated; any other exception, such as a ProcessingError thrown by the
    // action, passes through unchanged, and the action's result is returned as is.
    try {
        return action();
    } catch (const db::Error& error) {
        throw core::ProcessingError("The channel database " + path.string() +
                                    " could not be used: " + error.description());
    }
}

// A plain INSERT: writing the same name twice fails on the primary key, and create() writes each
// name once.
void write_info(db::Database& database, const std::string& name, const std::string& value)
{
    db::Query insert(database, "INSERT INTO database_info (name, value) VALUES (?1, ?2)");
    insert.bind(1, db::Value(name));
    insert.bind(2, db::Value(value));
    insert.execute();
}

// The last matching row wins. An absent name gives an empty string, which open() treats as "not a
// channel database" for "format".
std::string read_info(db::Database& database, const std::string& name)
{
    db::Query select(database, "SELECT value FROM database_info WHERE name = ?1");
    select.bind(1, db::Value(name));
    std::string value;
    while (select.next())
        value = select.value(0).as_text();
    return value;
}

// Channel databases are rebuilt by every run: no disk syncs, and the rollback journal in memory.
void configure(db::Database& database)
{
    database.execute_native("PRAGMA journal_mode = MEMORY");
    database.execute_native("PRAGMA synchronous = OFF");
}

// A missing, non-numeric, infinite or non-positive entry gives the fallback; a fractional entry is
// truncated, so "2.9" gives 2.
int capacity_value(db::Database& database, const std::string& name, int fallback)
{
    const std::string text = read_info(database, name);
    const double value = number_from_text(text);
    return usable(value) && value > 0 ? static_cast<int>(value) : fallback;
}

} // namespace

ChannelDatabase::ChannelDatabase(std::unique_ptr<State> state, std::filesystem::path path)
    : state_(std::move(state)), path_(std::move(path))
{ }

// close() commits any pending writes; an error from it is swallowed here.
ChannelDatabase::~ChannelDatabase()
{
    try {
        close();
    } catch (const core::ProcessingError&) {
        // A destructor cannot report; close() reports when called directly.
    }
}

// The moved-from object keeps a null state_, so its close() returns at once.
ChannelDatabase::ChannelDatabase(ChannelDatabase&&) noexcept = default;

// The database being replaced is committed and closed before taking over the other's state.
ChannelDatabase& ChannelDatabase::operator=(ChannelDatabase&& other) noexcept
{
    if (this != &other) {
        try {
            close();
        } catch (const core::ProcessingError&) {
            // As in the destructor: the database being replaced cannot report.
        }
        state_ = std::move(other.state_);
        path_ = std::move(other.path_);
    }
    return *this;
}

// Checks run before anything is created. An error while checking existence counts as "absent". The
// schema and all four info rows go in one transaction, committed before the object is returned.
ChannelDatabase ChannelDatabase::create(const std::filesystem::path& path, DatabaseCapacity capacity)
{
    if (capacity.lines < 1 || capacity.channels < 1)
        throw core::ProcessingError("A channel database needs room for at least one line and one channel: " +
                                    path.string());
    std::error_code ignored;
    if (std::filesystem::exists(path, ignored))
        throw core::ProcessingError("The channel database " + path.string() + " already exists");
    auto state = std::make_unique<State>();
    state->capacity = capacity;
    guarded(path, [&] {
        state->database = db::Database::create(path.string());
        configure(*state->database);
        state->database->begin_transaction();
        for (const char* statement : schema)
            state->database->execute_native(statement);
        write_info(*state->database, "format", format_name);
        write_info(*state->database, "version", "1");
        write_info(*state->database, "max_lines", std::to_string(capacity.lines));
        write_info(*state->database, "max_channels", std::to_string(capacity.channels));
        state->database->commit_transaction();
    });
    return ChannelDatabase(std::move(state), path);
}

ChannelDatabase ChannelDatabase::open(const std::filesystem::path& path)
{
    auto state = std::make_unique<State>();
    guarded(path, [&] {
        state->database = db::Database::open(path.string());
        db::Database& database = *state->database;
        if (!database.has_table("database_info") || read_info(database, "format") != format_name)
            throw core::ProcessingError("The file " + path.string() + " is not a channel database");
        configure(database);
        state->capacity.lines = capacity_value(database, "max_lines", state->capacity.lines);
        state->capacity.channels = capacity_value(database, "max_channels", state->capacity.channels);
        db::Query line_rows(database, "SELECT id, name, category, selected FROM lines ORDER BY id");
        while (line_rows.next())
            state->lines.push_back({LineId {static_cast<int>(line_rows.integer(0))}, line_rows.value(1).as_text(),
                                    static_cast<int>(line_rows.integer(2)), line_rows.integer(3) != 0});
        db::Query channel_rows(database,
                               "SELECT id, name, type, characters, width, decimals, format, unit "
                               "FROM channels ORDER BY id");
        while (channel_rows.next()) {
            // An unknown type aborts the whole open; the partly filled state is freed with the
            // exception.
            const auto type = type_from_text(channel_rows.value(2).as_text());
            if (!type)
                throw core::ProcessingError("The channel database " + path.string() +
                                            " has a channel of unknown type \"" + channel_rows.value(2).as_text() +
                                            "\"");
            ChannelDefinition definition;
            definition.name = channel_rows.value(1).as_text();
            definition.type = {*type, static_cast<int>(channel_rows.integer(3))};
            // A null width or decimals is kept as -1.
            definition.width = channel_rows.is_null(4) ? -1 : static_cast<int>(channel_rows.integer(4));
            definition.decimals = channel_rows.is_null(5) ? -1 : static_cast<int>(channel_rows.integer(5));
            definition.format = format_from_text(channel_rows.value(6).as_text());
            definition.unit = channel_rows.value(7).as_text();
            // The size before push_back is exactly the index the new definition is about to get.
            state->channel_by_name[fold_case(definition.name)] = state->definitions.size();
            state->definitions.push_back(std::move(definition));
            state->ids.push_back(ChannelId {static_cast<int>(channel_rows.integer(0))});
        }
    });
    return ChannelDatabase(std::move(state), path);
}

// Every member except is_open and close goes through this, so a closed or moved-from database
// throws a ProcessingError naming the file.
ChannelDatabase::State& ChannelDatabase::state() const
{
    if (!state_ || !state_->database)
        throw core::ProcessingError("The channel database " + path_.string() + " is closed");
    return *state_;
}

bool ChannelDatabase::is_open() const
{
    return state_ && state_->database;
}

// Starts a transaction only when none is open. It then stays open across later writes until
// commit() or close(), so many writes share one commit.
void ChannelDatabase::begin_write()
{
    db::Database& database = *state().database;
    if (!database.in_transaction())
        guarded(path_, [&] { database.begin_transaction(); });
}

// Does nothing when no transaction is open.
void ChannelDatabase::commit()
{
    db::Database& database = *state().database;
    if (database.in_transaction())
        guarded(path_, [&] { database.commit_transaction(); });
}

// If the commit fails, the connection is still closed and the state dropped before rethrowing, so
// the object ends closed either way.
void ChannelDatabase::close()
{
    if (!is_open())
        return;
    try {
        commit();
    } catch (const core::ProcessingError&) {
        state_->database->close();
        state_.reset();
        throw;
    }
    guarded(path_, [&] { state_->database->close(); });
    state_.reset();
}

// All checks come before any write: an empty name, a case-insensitive duplicate, and capacity. The
// cached row starts as selected, matching the column default.
LineId ChannelDatabase::create_line(std::string_view name, int category)
{
    State& s = state();
    if (name.empty())
        throw core::ProcessingError("A line of the channel database " + path_.string() + " needs a name");
    if (find_line(name))
        throw core::ProcessingError("The channel database " + path_.string() + " has a line \"" + std::string(name) +
                                    "\" already");
    if (static_cast<int>(s.lines.size()) >= s.capacity.lines)
        throw core::ProcessingError("The channel database " + path_.string() + " holds at most " +
                                    std::to_string(s.capacity.lines) + " lines");
    begin_write();
    const int id = guarded(path_, [&] {
        db::Query insert(*s.database, "INSERT INTO lines (name, category) VALUES (?1, ?2)");
        insert.bind(1, db::Value(std::string(name)));
        insert.bind(2, db::Value(category));
        insert.execute();
        // The new id is read back on the same connection, straight after the insert.
        db::Query last(*s.database, "SELECT last_insert_rowid()");
        last.next();
        const int value = static_cast<int>(last.integer(0));
        while (last.next()) { }
        return value;
    });
    s.lines.push_back({LineId {id}, std::string(name), category, true});
    return LineId {id};
}

// Case-insensitive linear scan; gives a default LineId when no line matches.
LineId ChannelDatabase::find_line(std::string_view name) const
{
    const std::string folded = fold_case(name);
    for (const auto& line : state().lines)
        if (fold_case(line.name) == folded)
            return line.id;
    return {};
}

std::vector<LineId> ChannelDatabase::lines() const
{
    std::vector<LineId> result;
    for (const auto& line : state().lines)
        result.push_back(line.id);
    return result;
}

std::string ChannelDatabase::line_name(LineId line) const
{
    return state().line(line, path_).name;
}

int ChannelDatabase::line_category(LineId line) const
{
    return state().line(line, path_).category;
}

// The line is validated first, so an unknown id throws before any transaction opens.
void ChannelDatabase::select_line(LineId line, bool selected)
{
    State& s = state();
    s.line(line, path_);
    begin_write();
    guarded(path_, [&] {
        db::Query update(*s.database, "UPDATE lines SET selected = ?1 WHERE id = ?2");
        update.bind(1, db::Value(selected ? 1 : 0));
        update.bind(2, db::Value(line.id));
        update.execute();
    });
    for (auto& entry : s.lines)
        if (entry.id == line)
            entry.selected = selected;
}

// The first selected line in id order, or a default LineId when none is selected.
LineId ChannelDatabase::first_selected_line() const
{
    for (const auto& line : state().lines)
        if (line.selected)
            return line.id;
    return {};
}

int ChannelDatabase::count_selected_lines() const
{
    const auto& all = state().lines;
    return static_cast<int>(std::count_if(all.begin(), all.end(), [](const auto& line) { return line.selected; }));
}

// The longest list stored for any channel of the line; a line with no stored values gives 0,
// because max() over no rows is null.
std::size_t ChannelDatabase::row_count(LineId line) const
{
    State& s = state();
    s.line(line, path_);
    return guarded(path_, [&] {
        db::Query count(*s.database, "SELECT max(row_count) FROM channel_values WHERE line_id = ?1");
        count.bind(1, db::Value(line.id));
        std::size_t rows = 0;
        while (count.next())
            rows = count.is_null(0) ? 0 : static_cast<std::size_t>(count.integer(0));
        return rows;
    });
}

// Text channels need one character or more, and other types need zero. For example, {text, 0} and
// {double, 8} are both refused.
ChannelId ChannelDatabase::create_channel(std::string_view name, ChannelType type)
{
    State& s = state();
    if (name.empty())
        throw core::ProcessingError("A channel of the channel database " + path_.string() + " needs a name");
    if (find_channel(name))
        throw core::ProcessingError("The channel database " + path_.string() + " has a channel \"" + std::string(name) +
                                    "\" already");
    if (type.value == ValueType::text ? type.characters < 1 : type.characters != 0)
        throw core::ProcessingError("The channel \"" + std::string(name) +
                                    "\" has an impossible size: a text channel needs one "
                                    "character or more, other channels none");
    if (static_cast<int>(s.ids.size()) >= s.capacity.channels)
        throw core::ProcessingError("The channel database " + path_.string() + " holds at most " +
                                    std::to_string(s.capacity.channels) + " channels");
    begin_write();
    const int id = guarded(path_, [&] {
        db::Query insert(*s.database, "INSERT INTO channels (name, type, characters) VALUES (?1, ?2, ?3)");
        insert.bind(1, db::Value(std::string(name)));
        insert.bind(2, db::Value(type_text(type.value)));
        insert.bind(3, db::Value(type.characters));
        insert.execute();
        db::Query last(*s.database, "SELECT last_insert_rowid()");
        last.next();
        const int value = static_cast<int>(last.integer(0));
        while (last.next()) { }
        return value;
    });
    ChannelDefinition definition;
    definition.name = std::string(name);
    definition.type = type;
    s.channel_by_name[fold_case(name)] = s.definitions.size();
    s.definitions.push_back(std::move(definition));
    s.ids.push_back(ChannelId {id});
    return ChannelId {id};
}

// A map lookup on the folded name, so "DEPTH" finds "depth"; absent gives a default ChannelId.
ChannelId ChannelDatabase::find_channel(std::string_view name) const
{
    const State& s = state();
    const auto found = s.channel_by_name.find(fold_case(name));
    return found == s.channel_by_name.end() ? ChannelId {} : s.ids[found->second];
}

// A copy of the ids in id order.
std::vector<ChannelId> ChannelDatabase::channels() const
{
    return state().ids;
}

const ChannelDefinition& ChannelDatabase::definition(ChannelId channel) const
{
    const State& s = state();
    return s.definitions[s.channel_index(channel, path_)];
}

// Only a read_write lock passes; no lock, or a read lock, throws.
void ChannelDatabase::check_writable(ChannelId channel) const
{
    const auto mode = lock_mode(channel);
    if (mode != LockMode::read_write)
        throw core::ProcessingError("The channel \"" + definition(channel).name + "\" of " + path_.string() +
                                    " is not locked for writing");
}

// The column name is pasted into the SQL text. Callers pass only the fixed names width, decimals,
// format and unit.
void ChannelDatabase::update_definition(ChannelId channel, const char* column, const db::Value& value)
{
    check_writable(channel);
    begin_write();
    guarded(path_, [&] {
        db::Query update(*state().database, std::string("UPDATE channels SET ") + column + " = ?1 WHERE id = ?2");
        update.bind(1, value);
        update.bind(2, db::Value(channel.id));
        update.execute();
    });
}

// The row is updated first and the cache second, so a failed update leaves the cached definition
// unchanged.
void ChannelDatabase::set_width(ChannelId channel, int width)
{
    if (width < 0)
        throw core::ProcessingError("A channel width cannot be negative: " + std::to_string(width));
    update_definition(channel, "width", db::Value(width));
    state().definitions[state().channel_index(channel, path_)].width = width;
}

void ChannelDatabase::set_decimals(ChannelId channel, int decimals)
{
    if (decimals < 0)
        throw core::ProcessingError("A channel's decimals cannot be negative: " + std::to_string(decimals));
    update_definition(channel, "decimals", db::Value(decimals));
    state().definitions[state().channel_index(channel, path_)].decimals = decimals;
}

void ChannelDatabase::set_format(ChannelId channel, ChannelFormat format)
{
    // ChannelFormat::none is stored as null.
    update_definition(channel, "format", format == ChannelFormat::none ? db::Value() : db::Value(format_text(format)));
    state().definitions[state().channel_index(channel, path_)].format = format;
}

void ChannelDatabase::set_unit(ChannelId channel, std::string_view unit)
{
    update_definition(channel, "unit", db::Value(std::string(unit)));
    state().definitions[state().channel_index(channel, path_)].unit = std::string(unit);
}

// Both ids are validated first. INSERT OR IGNORE makes repeating an existing pair a no-op.
void ChannelDatabase::associate(ChannelId channel, LineId line)
{
    State& s = state();
    s.channel_index(channel, path_);
    s.line(line, path_);
    begin_write();
    guarded(path_, [&] {
        db::Query insert(*s.database, "INSERT OR IGNORE INTO line_channels (line_id, channel_id) VALUES (?1, ?2)");
        insert.bind(1, db::Value(line.id));
        insert.bind(2, db::Value(channel.id));
        insert.execute();
    });
}

// Channel ids in the table's rowid order.
std::vector<ChannelId> ChannelDatabase::associated_channels(LineId line) const
{
    State& s = state();
    s.line(line, path_);
    return guarded(path_, [&] {
        db::Query select(*s.database, "SELECT channel_id FROM line_channels WHERE line_id = ?1 ORDER BY rowid");
        select.bind(1, db::Value(line.id));
        std::vector<ChannelId> result;
        while (select.next())
            result.push_back(ChannelId {static_cast<int>(select.integer(0))});
        return result;
    });
}

// Memory only, with no transaction; a second call replaces the previous mode.
void ChannelDatabase::lock(ChannelId channel, LockMode mode)
{
    State& s = state();
    s.channel_index(channel, path_);
    s.locks[channel.id] = mode;
}

void ChannelDatabase::unlock(ChannelId channel)
{
    State& s = state();
    s.channel_index(channel, path_);
    s.locks.erase(channel.id);
}

// nullopt when the channel is unlocked; the channel id is still validated.
std::optional<LockMode> ChannelDatabase::lock_mode(ChannelId channel) const
{
    const State& s = state();
    s.channel_index(channel, path_);
    const auto found = s.locks.find(channel.id);
    return found == s.locks.end() ? std::nullopt : std::optional<LockMode>(found->second);
}

// All checks run before the JSON text is built, and that text is built before the statement.
// row_count is values.size() with nulls included: {1.5, missing, 3} in a double channel is stored
// as [1.5,null,3] with row_count 3.
template <typename Values>
void ChannelDatabase::replace_values(LineId line, ChannelId channel, const Values& values)
{
    State& s = state();
    s.line(line, path_);
    check_writable(channel);
    const ChannelType type = definition(channel).type;
    begin_write();
    db::Database& database = *s.database;
    std::string list;
    // A size estimate of twelve bytes per value, only to limit reallocation.
    list.reserve(values.size() * 12);
    for (const auto& value : values)
        append_json(list, stored_value(type, value));
    guarded(path_, [&] {
        // One statement replaces the channel's whole list, so a failure leaves the old one.
        db::Query replace(database,
                          "INSERT OR REPLACE INTO channel_values (line_id, channel_id, row_count, value_list) "
                          "VALUES (?1, ?2, ?3, '[' || ?4 || ']')");
        replace.bind(1, db::Value(line.id));
        replace.bind(2, db::Value(channel.id));
        replace.bind(3, static_cast<std::int64_t>(values.size()));
        replace.bind(4, db::Value(list));
        replace.execute();
    });
}

void ChannelDatabase::put_channel(LineId line, ChannelId channel, const std::vector<double>& values)
{
    replace_values(line, channel, values);
}

void ChannelDatabase::put_channel(LineId line, ChannelId channel, const std::vector<std::string>& values)
{
    replace_values(line, channel, values);
}

// Reads the channel's list on the line, giving each present value to `store` with its row.
template <typename Values, typename Store>
Values ChannelDatabase::read_values(LineId line, ChannelId channel, typename Values::value_type missing,
                                    Store store) const
{
    State& s = state();
    s.line(line, path_);
    // definition() also validates the channel id before the query runs.
    const bool is_text = definition(channel).type.value == ValueType::text;
    return guarded(path_, [&] {
        db::Query select(*s.database,
                         "SELECT CAST(point.key AS INTEGER), point.value FROM channel_values, "
                         "json_each(channel_values.value_list) AS point WHERE line_id = ?1 AND channel_id = ?2");
        select.bind(1, db::Value(line.id));
        select.bind(2, db::Value(channel.id));
        Values values;
        // Each array element arrives with its index. The vector grows to index + 1 and fills gaps
        // with `missing`, so a null element stays `missing`. [1.5,null,3] reads back as {1.5,
        // missing, 3}; a pair never written reads as an empty vector.
        while (select.next()) {
            const auto row = static_cast<std::size_t>(select.integer(0));
            values.resize(row + 1, missing);
            if (!select.is_null(1))
                values[row] = store(select, is_text);
        }
        return values;
    });
}

std::vector<double> ChannelDatabase::get_channel(LineId line, ChannelId channel) const
{
    return read_values<std::vector<double>>(
        line, channel, core::missing_value, [](const db::Query& select, bool is_text) {
            // Text channels hold strings, which are parsed back, so "abc" reads as missing.
            return is_text ? number_from_text(select.value(1).as_text()) : select.real(1);
        });
}

std::vector<std::string> ChannelDatabase::get_channel_text(LineId line, ChannelId channel) const
{
    return read_values<std::vector<std::string>>(
        line, channel, std::string(), [](const db::Query& select, bool is_text) {
            // Numbers come back as their shortest text, e.g. a stored 2 reads as "2".
            return is_text ? select.value(1).as_text() : number_text(select.real(1));
        });
}

// False when there was no file to remove; throws on any other failure.
bool delete_file(const std::filesystem::path& path)
{
    std::error_code error;
    const bool removed = std::filesystem::remove(path, error);
    if (error)
        throw core::ProcessingError("The file " + path.string() + " could not be deleted: " + error.message());
    return removed;
}

// The channel is locked read_write only while its setters run, since update_definition requires
// that lock, and unlocked afterwards. Width is set only when above 0, decimals when 0 or more, the
// format unless none, and the unit unless empty. The channel is associated only when `line`
// converts to true.
ChannelId create_formatted_channel(ChannelDatabase& database, std::string_view name, ChannelType type, int width,
                                   int decimals, ChannelFormat format, std::string_view unit, LineId line)
{
    const ChannelId channel = database.create_channel(name, type);
    database.lock(channel, LockMode::read_write);
    if (width > 0)
        database.set_width(channel, width);
    if (decimals >= 0)
        database.set_decimals(channel, decimals);
    if (format != ChannelFormat::none)
        database.set_format(channel, format);
    if (!unit.empty())
        database.set_unit(channel, unit);
    database.unlock(channel);
    if (line)
        database.associate(channel, line);
    return channel;
}

// A read lock does not satisfy check_writable, so put_channel and the setters still throw for this
// channel.
void lock_channel_read(ChannelDatabase& database, ChannelId channel)
{
    database.lock(channel, LockMode::read);
}

void lock_channel_write(ChannelDatabase& database, ChannelId channel)
{
    database.lock(channel, LockMode::read_write);
}

} // namespace channels
