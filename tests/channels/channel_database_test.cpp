// Tests of channel databases: the loop database's channel definitions surviving a reopen, the
// file read back with plain SQL, values of every type (rounding, ranges, single precision, text
// sizes, missing values), the read/read-write lock rules, lines and selection, and refusals:
// existing or foreign files, repeated names, full databases, unknown handles, a closed file.
#include "channels/channel_database.h"
#include "core/missing_values.h"
#include "core/processing_error.h"
#include "db/engine/database.h"
#include "db/engine/query.h"
#include "support/temp_dir.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace {

using testing_support::TempDir;

// The value a channel reads back for anything it cannot hold.
constexpr double missing = core::missing_value;
// A quiet NaN, written in the value cases to show that it reads back as missing.
constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();

// What `action` throws as core::ProcessingError, or "" when it does not throw.
template <typename Action>
std::string failure(Action&& action)
{
    // Only core::ProcessingError is caught, so any other exception escapes and fails the test; the
    // empty result lets callers check for a throw and search its text with find.
    try {
        action();
    } catch (const core::ProcessingError& error) {
        return error.what();
    }
    return {};
}

// One channel definition as passed to create_formatted_channel, holding the values expected back
// after a reopen.
struct ChannelRow
{
    const char* name;
    channels::ChannelType type;
    int width;
    int decimals;
    channels::ChannelFormat format;
    const char* unit;
};

// A selection of the loop database's channels, with "not set" written as -1 / none / "".
const ChannelRow loop_channels[] = {
    {"Station", channels::text_type(24), 10, -1, channels::ChannelFormat::none, ""},
    {"Type", channels::short_type, 5, 1, channels::ChannelFormat::none, ""},
    {"Gravity", channels::double_type, 13, 3, channels::ChannelFormat::none, "mgal"},
    {"Date", channels::float_type, 11, 0, channels::ChannelFormat::date, ""},
    {"Time", channels::float_type, 10, 0, channels::ChannelFormat::time, ""},
    {"ReadingID", channels::long_type, 10, 0, channels::ChannelFormat::normal, ""},
    {"Longitude", channels::double_type, 14, 2, channels::ChannelFormat::geographic, "dega"},
    {"_Gscale", channels::double_type, 0, -1, channels::ChannelFormat::none, ""}, // width 0 is "not set" too
};

TEST(ChannelDatabase, DefinitionsSurviveReopeningAsCreateGxChannelSetsThem)
{
    TempDir dir;
    const auto path = dir.path() / "loop.gdb";
    {
        // The limits are lines, then channels, as the Refusals test shows with {1, 2}; here there
        // is room for 10 lines and 50 channels.
        auto database = channels::ChannelDatabase::create(path, {10, 50});
        // Category 200 is stored with the line and read back after the reopen.
        const channels::LineId line = database.create_line("GravData", 200);
        // Each channel is created in table order and associated with the line, which the order
        // check below relies on.
        for (const auto& row : loop_channels)
            channels::create_formatted_channel(database, row.name, row.type, row.width, row.decimals, row.format,
                                               row.unit, line);
        // Closing writes everything before the file is opened again.
        database.close();
    }
    auto database = channels::ChannelDatabase::open(path);
    // Lines are found regardless of case, while the stored name keeps its original case.
    const channels::LineId line = database.find_line("gravdata");
    ASSERT_TRUE(line);
    EXPECT_EQ(database.line_name(line), "GravData");
    EXPECT_EQ(database.line_category(line), 200);
    // The line's associated channels come back in creation order, one per table row.
    ASSERT_EQ(database.associated_channels(line).size(), std::size(loop_channels));
    for (std::size_t i = 0; i < std::size(loop_channels); ++i) {
        const auto& row = loop_channels[i];
        SCOPED_TRACE(row.name);
        const channels::ChannelId channel = database.find_channel(row.name);
        ASSERT_TRUE(channel);
        EXPECT_EQ(database.associated_channels(line)[i], channel);
        const channels::ChannelDefinition& definition = database.definition(channel);
        EXPECT_EQ(definition.name, row.name);
        EXPECT_EQ(definition.type, row.type);
        // A width of zero or less reads back as -1: _Gscale's 0 becomes -1, and the others keep
        // theirs.
        EXPECT_EQ(definition.width, row.width > 0 ? row.width : -1);
        EXPECT_EQ(definition.decimals, row.decimals);
        EXPECT_EQ(definition.format, row.format);
        EXPECT_EQ(definition.unit, row.unit);
        EXPECT_FALSE(database.lock_mode(channel).has_value()); // create_formatted_channel unlocks
    }
}

TEST(ChannelDatabase, CreateGxChannelWithoutLineLeavesItUnassociated)
{
    TempDir dir;
    auto database = channels::ChannelDatabase::create(dir.path() / "a.gdb");
    const channels::LineId line = database.create_line("L1");
    // An empty LineId creates the channel without associating it with any line.
    channels::create_formatted_channel(database, "X", channels::double_type, 10, 2, channels::ChannelFormat::none, "m",
                                       channels::LineId {});
    EXPECT_TRUE(database.associated_channels(line).empty());
    // Channel names are found regardless of case.
    EXPECT_TRUE(database.find_channel("x"));
}

// One type's case: the values written and the values expected back, compared exactly.
struct ValueCase
{
    const char* name;
    channels::ChannelType type;
    std::vector<double> written;
    std::vector<double> read;
};

// Worked numbers: -1e30 + 1e16 lies above -1e30 and stays, while -2e30 and -1e32 fall below it and
// read as missing; 0.1 becomes 0.100000001490116119384765625 in single precision; a short rounds
// 2.5 to 2 and -3.6 to -4 and turns 32768 into missing; a long rounds -7.5 to -8 and turns
// 2147483648 into missing.
const ValueCase value_cases[] = {
    {"double keeps every digit; missing, NaN and below -1e30 read as missing",
     channels::double_type,
     {979812.123456789, -1e32, nan_value, -2e30, -1e30 + 1e16, 0.0},
     {979812.123456789, missing, missing, missing, -1e30 + 1e16, 0.0}},
    {"float keeps single precision",
     channels::float_type,
     {0.1, 2024.0 + 31.0 / 366.0, -1e32},
     {0.100000001490116119384765625, static_cast<double>(static_cast<float>(2024.0 + 31.0 / 366.0)), missing}},
    {"short rounds to nearest (halves to even) and refuses what 16 bits cannot hold",
     channels::short_type,
     {1.4, 2.5, -3.6, 32767.0, 32768.0, -40000.0, missing},
     {1.0, 2.0, -4.0, 32767.0, missing, missing, missing}},
    {"long holds 32 bits", channels::long_type, {2147483647.0, 2147483648.0, -7.5}, {2147483647.0, missing, -8.0}},
    {"text holds numbers as their shortest exact text",
     channels::text_type(24),
     {1.0, 979812.125, -1e32},
     {1.0, 979812.125, missing}},
};

TEST(ChannelDatabase, NumbersOfEveryType)
{
    // Each case gets its own directory and file, so no case sees another's channel.
    for (const auto& row : value_cases) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        auto database = channels::ChannelDatabase::create(dir.path() / "values.gdb");
        const channels::LineId line = database.create_line("L0");
        const channels::ChannelId channel = database.create_channel("C", row.type);
        // Writing needs the read-write lock, which this helper takes.
        channels::lock_channel_write(database, channel);
        database.put_channel(line, channel, row.written);
        const std::vector<double> read = database.get_channel(line, channel);
        ASSERT_EQ(read.size(), row.read.size());
        for (std::size_t i = 0; i < read.size(); ++i)
            EXPECT_EQ(read[i], row.read[i]) << "row " << i;
    }
}

TEST(ChannelDatabase, TextsAreCutToTheChannelSizeAndReadAsNumbersWhereTheyAreNumbers)
{
    TempDir dir;
    auto database = channels::ChannelDatabase::create(dir.path() / "text.gdb");
    const channels::LineId line = database.create_line("L0");
    const channels::ChannelId station = database.create_channel("Station", channels::text_type(4));
    const channels::ChannelId number = database.create_channel("Number", channels::long_type);
    channels::lock_channel_write(database, station);
    channels::lock_channel_write(database, number);
    // A text channel of size 4 cuts 123456 to 1234; texts that read as numbers, with spaces around
    // them allowed, come back as numbers and the others as missing, while the text itself keeps
    // its spaces.
    database.put_channel(line, station, std::vector<std::string> {"1001", "123456", "", "A7", " 12 "});
    EXPECT_EQ(database.get_channel_text(line, station), (std::vector<std::string> {"1001", "1234", "", "A7", " 12 "}));
    EXPECT_EQ(database.get_channel(line, station), (std::vector<double> {1001.0, 1234.0, missing, missing, 12.0}));

    // Text written to a long channel is parsed: +3 becomes 3, while x and an empty text become
    // missing, and missing reads back as an empty text.
    database.put_channel(line, number, std::vector<std::string> {"17", "x", "", "+3"});
    EXPECT_EQ(database.get_channel(line, number), (std::vector<double> {17.0, missing, missing, 3.0}));
    EXPECT_EQ(database.get_channel_text(line, number), (std::vector<std::string> {"17", "", "", "3"}));
}

TEST(ChannelDatabase, APutReplacesTheWholeVectorAndTheLongestChannelCountsTheRows)
{
    TempDir dir;
    auto database = channels::ChannelDatabase::create(dir.path() / "rows.gdb");
    const channels::LineId line = database.create_line("L0");
    const channels::LineId other = database.create_line("L1");
    const channels::ChannelId a = database.create_channel("A", channels::double_type);
    const channels::ChannelId b = database.create_channel("B", channels::double_type);
    channels::lock_channel_write(database, a);
    channels::lock_channel_write(database, b);
    EXPECT_EQ(database.row_count(line), 0u);
    EXPECT_TRUE(database.get_channel(line, a).empty());

    // The row count is the longest channel on the line: A has 5 and B has 2, so 5; line L1 is
    // counted apart.
    database.put_channel(line, a, std::vector<double> {1, 2, 3, 4, 5});
    database.put_channel(line, b, std::vector<double> {7, 8});
    database.put_channel(other, a, std::vector<double> {9});
    EXPECT_EQ(database.row_count(line), 5u);
    // Putting one value replaces all of A, so the longest channel is now B, with 2.
    database.put_channel(line, a, std::vector<double> {6});
    EXPECT_EQ(database.get_channel(line, a), std::vector<double> {6});
    EXPECT_EQ(database.row_count(line), 2u);
    EXPECT_EQ(database.get_channel(other, a), std::vector<double> {9});
    // Emptying B leaves A's single value as the longest: 1.
    database.put_channel(line, b, std::vector<double> {});
    EXPECT_EQ(database.row_count(line), 1u);
}

TEST(ChannelDatabase, WritesNeedTheReadWriteLock)
{
    TempDir dir;
    auto database = channels::ChannelDatabase::create(dir.path() / "locks.gdb");
    const channels::LineId line = database.create_line("L0");
    const channels::ChannelId channel = database.create_channel("Gravity", channels::double_type);
    const std::vector<double> values {1.0};

    // An unlocked write throws with the channel's name in quotes and the reason.
    const std::string unlocked = failure([&] { database.put_channel(line, channel, values); });
    EXPECT_NE(unlocked.find("\"Gravity\""), std::string::npos) << unlocked;
    EXPECT_NE(unlocked.find("not locked for writing"), std::string::npos) << unlocked;
    // Changing the definition needs the write lock too.
    EXPECT_NE(failure([&] { database.set_width(channel, 10); }), "");

    // The read lock still refuses writes and definition changes but allows reading, which gives an
    // empty vector because nothing has been written yet.
    channels::lock_channel_read(database, channel);
    EXPECT_EQ(database.lock_mode(channel), channels::LockMode::read);
    EXPECT_NE(failure([&] { database.put_channel(line, channel, values); }), "");
    EXPECT_NE(failure([&] { database.set_unit(channel, "mgal"); }), "");
    EXPECT_TRUE(database.get_channel(line, channel).empty()); // reads need no write lock

    // With the write lock, both the data write and the unit change succeed.
    channels::lock_channel_write(database, channel);
    database.put_channel(line, channel, values);
    database.set_unit(channel, "mgal");
    // Unlocking leaves no lock mode; writes are refused again, while the written data stays
    // readable.
    database.unlock(channel);
    EXPECT_FALSE(database.lock_mode(channel).has_value());
    EXPECT_NE(failure([&] { database.put_channel(line, channel, values); }), "");
    EXPECT_EQ(database.get_channel(line, channel), values);
}

TEST(ChannelDatabase, TheFileReadsWithPlainSql)
{
    TempDir dir;
    const auto path = dir.path() / "plain.gdb";
    {
        // Created without limits; the object is destroyed at the end of the scope, which commits
        // the writes.
        auto database = channels::ChannelDatabase::create(path);
        const channels::LineId line = database.create_line("GravData", 200);
        const channels::ChannelId gravity = channels::create_formatted_channel(
            database, "Gravity", channels::double_type, 13, 3, channels::ChannelFormat::none, "mgal", line);
        // create_formatted_channel leaves the channel unlocked, so the write lock is taken before
        // the put.
        channels::lock_channel_write(database, gravity);
        database.put_channel(line, gravity, std::vector<double> {979800.5, missing});
        // no close(): the destructor commits
    }
    // The file opens as a plain database; values sit in channel_data, keyed by line name, channel
    // name and row index.
    auto plain = db::Database::open(path.string());
    db::Query values(*plain, "SELECT line, channel, row_index, value FROM channel_data ORDER BY row_index");
    ASSERT_TRUE(values.next());
    EXPECT_EQ(values.value(0).as_text(), "GravData");
    EXPECT_EQ(values.value(1).as_text(), "Gravity");
    EXPECT_EQ(values.integer(2), 0);
    EXPECT_EQ(values.real(3), 979800.5);
    ASSERT_TRUE(values.next());
    EXPECT_TRUE(values.is_null(3)); // missing is NULL
    EXPECT_FALSE(values.next());
    // The definition row is found by the lowercase name; a format of none is stored as NULL, and
    // the other fields as given.
    db::Query definition(*plain, "SELECT type, width, decimals, format, unit FROM channels WHERE name = 'gravity'");
    ASSERT_TRUE(definition.next());
    EXPECT_EQ(definition.value(0).as_text(), "double");
    EXPECT_EQ(definition.integer(1), 13);
    EXPECT_EQ(definition.integer(2), 3);
    EXPECT_TRUE(definition.is_null(3));
    EXPECT_EQ(definition.value(4).as_text(), "mgal");
    while (definition.next()) { }
}

TEST(ChannelDatabase, LinesAndTheirSelection)
{
    TempDir dir;
    auto database = channels::ChannelDatabase::create(dir.path() / "lines.gdb");
    // An empty database has no selected line and a count of 0.
    EXPECT_FALSE(database.first_selected_line());
    EXPECT_EQ(database.count_selected_lines(), 0);
    const channels::LineId first = database.create_line("L10");
    const channels::LineId second = database.create_line("L20", 100);
    EXPECT_EQ(database.lines(), (std::vector<channels::LineId> {first, second}));
    // New lines start selected, so the first line created is the first selected.
    EXPECT_EQ(database.first_selected_line(), first);
    EXPECT_EQ(database.count_selected_lines(), 2);
    // Deselecting the first line makes the second the first selected.
    database.select_line(first, false);
    EXPECT_EQ(database.first_selected_line(), second);
    EXPECT_EQ(database.count_selected_lines(), 1);
    EXPECT_FALSE(database.find_line("L30"));
    database.close();

    // The selection survives closing and reopening.
    auto reopened = channels::ChannelDatabase::open(dir.path() / "lines.gdb");
    EXPECT_EQ(reopened.first_selected_line(), reopened.find_line("L20"));
    EXPECT_EQ(reopened.count_selected_lines(), 1);
}

TEST(ChannelDatabase, Refusals)
{
    TempDir dir;
    const auto path = dir.path() / "refusals.gdb";
    // Limits of one line and two channels, so the cases below reach both limits.
    auto database = channels::ChannelDatabase::create(path, {1, 2});
    const channels::LineId line = database.create_line("L0");
    const channels::ChannelId channel = database.create_channel("A", channels::double_type);
    // B fills the second and last channel place.
    database.create_channel("B", channels::double_type);

    struct Case
    {
        const char* name;
        std::function<void()> action;
        const char* expected;
    };
    // The cases run in order on one database. The line and channel limits are hit because L0, A
    // and B exist; l0 and a clash regardless of case; text_type(0) has no size; ids 99 and 7 were
    // never made; and the negative-width case takes the write lock first, so the width check
    // itself refuses.
    const Case cases[] = {
        {"existing file", [&] { channels::ChannelDatabase::create(path); }, "already exists"},
        {"repeated line, other case", [&] { database.create_line("l0"); }, "has a line \"l0\" already"},
        {"too many lines", [&] { database.create_line("L1"); }, "at most 1 lines"},
        {"repeated channel", [&] { database.create_channel("a", channels::double_type); },
         "has a channel \"a\" already"},
        {"too many channels", [&] { database.create_channel("C", channels::double_type); }, "at most 2 channels"},
        {"text without size", [&] { database.create_channel("T", channels::text_type(0)); }, "impossible size"},
        {"unknown channel", [&] { database.get_channel(line, channels::ChannelId {99}); }, "no channel number 99"},
        {"unknown line", [&] { database.get_channel(channels::LineId {7}, channel); }, "no line number 7"},
        {"negative width",
         [&] {
             channels::lock_channel_write(database, channel);
             database.set_width(channel, -2);
         },
         "cannot be negative"},
        {"empty line name", [&] { database.create_line(""); }, "needs a name"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const std::string message = failure(row.action);
        // Each case must throw a ProcessingError containing its text; a case that does not throw
        // gives an empty message and fails here.
        EXPECT_NE(message.find(row.expected), std::string::npos) << message;
    }
    // After close, is_open is false, and a lookup throws with a message saying the file is closed.
    database.close();
    EXPECT_FALSE(database.is_open());
    EXPECT_NE(failure([&] { database.find_channel("A"); }).find("is closed"), std::string::npos);
}

TEST(ChannelDatabase, OpeningRefusesFilesThatAreNotChannelDatabases)
{
    TempDir dir;
    {
        // A text file given the channel database extension.
        std::ofstream text(dir.path() / "notes.gdb");
        text << "not a database\n";
    }
    // A real database whose only table, t, has nothing to do with channels.
    db::Database::create(dir.file("other.gdb"))->execute("CREATE TABLE t (x LONG)");

    // A missing file and the text file are refused with messages naming the file; the plain
    // database is refused as not a channel database.
    EXPECT_NE(failure([&] { channels::ChannelDatabase::open(dir.path() / "missing.gdb"); }).find("missing.gdb"),
              std::string::npos);
    EXPECT_NE(failure([&] { channels::ChannelDatabase::open(dir.path() / "notes.gdb"); }).find("notes.gdb"),
              std::string::npos);
    EXPECT_NE(
        failure([&] { channels::ChannelDatabase::open(dir.path() / "other.gdb"); }).find("is not a channel database"),
        std::string::npos);
}

TEST(ChannelDatabase, DeleteFileSaysWhetherThereWasOne)
{
    TempDir dir;
    const auto path = dir.path() / "bases.gdb";
    // Created and closed at once, leaving only the file.
    channels::ChannelDatabase::create(path).close();
    // The first delete removes the file and returns true; the second finds none and returns false
    // instead of throwing.
    EXPECT_TRUE(channels::delete_file(path));
    EXPECT_FALSE(channels::delete_file(path));
    channels::ChannelDatabase::create(path).close(); // the name is free again
    // A folder holding a file cannot be deleted this way and throws.
    std::filesystem::create_directory(dir.path() / "folder");
    std::ofstream(dir.path() / "folder" / "inside") << "x";
    EXPECT_NE(failure([&] { channels::delete_file(dir.path() / "folder"); }).find("could not be deleted"),
              std::string::npos);
}

} // namespace
