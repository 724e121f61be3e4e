// The preferences file without a window: field reading, the eleven- and eight-line forms,
// the recent-list rules, number reading and the file I/O on bad files. Expected values are
// worked out by hand from the file format.
#include "app/window/preferences.h"
#include "support/temp_dir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using app::Preferences;
using app::RecentList;

// One case for parse_preferences: the input text, the expected return value, and the recent list,
// picture and panel size expected afterwards.
struct ParseRow
{
    const char* name;
    std::string text;
    bool valid;
    RecentList recent;
    std::string picture;
    double width; // the panel size starts at 111 x 222 before each row
    double height;
};

// The eleven-line form as preferences_text writes it: header, blank, four recent entries, blank,
// picture, blank, then the two size lines.
const std::string full_file = "Quoravel user preferences\n\n"
                              "File 1: /data/Kimberley.mdb\n"
                              "File 2: /data/Pilbara.mdb\n"
                              "File 3: \n"
                              "File 4: \n\n"
                              "Opening picture: /pictures/camp.png\n\n"
                              "Form Width : 12000\n"
                              "Form Height : 9000\n";

// Builds 4096 bytes from a fixed formula, so every run sees the same input. Because 131 is odd,
// each run of 256 values of i gives every byte value once. The first byte is not the header, so
// the parse must fail.
std::string binary_text()
{
    std::string text;
    for (int i = 0; i < 4096; ++i)
        text += static_cast<char>((i * 131 + 7) % 256);
    return text;
}

const ParseRow parse_rows[] = {
    {"full file",
     full_file,
     true,
     {"/data/Kimberley.mdb", "/data/Pilbara.mdb", "", ""},
     "/pictures/camp.png",
     12000,
     9000},
    {"first-start file keeps the panel size", app::new_preferences_text(), true, {}, "", 111, 222},
    {"header with blanks around it",
     "   Quoravel user preferences  \n\nFile 1: a\n",
     true,
     {"a", "", "", ""},
     "",
     111,
     222},
    {"header in quotes", "\"Quoravel user preferences\"\n\nFile 1: a\n", true, {"a", "", "", ""}, "", 111, 222},
    {"other first line", "Some other program\n\nFile 1: a\nForm Width : 5\n", false, {}, "", 111, 222},
    {"header in another case", "quoravel user preferences\n\nFile 1: a\n", false, {}, "", 111, 222},
    {"empty file", "", false, {}, "", 111, 222},
    {"binary file", binary_text(), false, {}, "", 111, 222},
    {"header alone, no line end", "Quoravel user preferences", true, {}, "", 111, 222},
    {"truncated after the second entry",
     "Quoravel user preferences\n\nFile 1: a\nFile 2: b",
     true,
     {"a", "b", "", ""},
     "",
     111,
     222},
    {"truncated inside a number",
     "Quoravel user preferences\n\nFile 1: a\n\n\n\n\nForm Width : 12",
     true,
     {"a", "", "", ""},
     "",
     12,
     222},
    {"Windows line ends",
     "Quoravel user preferences\r\n\r\nFile 1: C:\\a.mdb\r\nFile 2: b\r\nFile 3: \r\nFile 4: \r\n\r\nOpening picture: "
     "p.bmp\r\n\r\nForm Width : 9000\r\nForm Height : 7000\r\n",
     true,
     {"C:\\a.mdb", "b", "", ""},
     "p.bmp",
     9000,
     7000},
    {"entry without a colon is the whole field",
     "Quoravel user preferences\n\n/data/a.mdb\n",
     true,
     {"/data/a.mdb", "", "", ""},
     "",
     111,
     222},
    {"a colon inside the path is kept",
     "Quoravel user preferences\n\nFile 1: /data/x:y.mdb\n",
     true,
     {"/data/x:y.mdb", "", "", ""},
     "",
     111,
     222},
    {"unquoted comma ends the field and the rest becomes the next entry",
     "Quoravel user preferences\n\nFile 1: /data/a,b.mdb\nFile 2: /c.mdb\nFile 3: /d.mdb\nFile 4: /e.mdb\n",
     true,
     {"/data/a", "b.mdb", "/c.mdb", "/d.mdb"},
     "",
     111,
     222},
    {"quoted line keeps its comma",
     "Quoravel user preferences\n\n\"File 1: /data/a,b.mdb\"\nFile 2: /c.mdb\n",
     true,
     {"/data/a,b.mdb", "/c.mdb", "", ""},
     "",
     111,
     222},
    {"text after a closing quote is dropped",
     "Quoravel user preferences\n\n\"File 1: /a.mdb\" junk\nFile 2: /b.mdb\n",
     true,
     {"/a.mdb", "/b.mdb", "", ""},
     "",
     111,
     222},
    {"unterminated quote ends at the line end",
     "Quoravel user preferences\n\n\"File 1: /a.mdb\nFile 2: /b.mdb\n",
     true,
     {"/a.mdb", "/b.mdb", "", ""},
     "",
     111,
     222},
    {"picture found in any case and any place",
     "Quoravel user preferences\n\n\n\n\n\nForm Height : 50\nmy picture: /p.svg\n",
     true,
     {},
     "/p.svg",
     111,
     50},
    {"junk after a number",
     "Quoravel user preferences\n\n\n\n\n\nForm Width : 12000abc\nForm Height : abc\n",
     true,
     {},
     "",
     12000,
     0},
    {"number out of range reads as zero",
     "Quoravel user preferences\n\n\n\n\n\nForm Width : 1e999\nForm Height : -1e999\n",
     true,
     {},
     "",
     0,
     0},
    {"negative and fractional sizes",
     "Quoravel user preferences\n\n\n\n\n\nForm Width : -40\nForm Height : 7000.6\n",
     true,
     {},
     "",
     -40,
     7000.6},
    {"size lines need their exact start",
     "Quoravel user preferences\n\n\n\n\n\nform width : 12\nWidth : 13\n",
     true,
     {},
     "",
     111,
     222},
    {"NUL bytes inside an entry",
     std::string("Quoravel user preferences\n\nFile 1: a\0b\n", 39),
     true,
     {std::string("a\0b", 3), "", "", ""},
     "",
     111,
     222},
};

// Each row starts from filled-in preferences, so the expected values show what parse_preferences
// overwrites: the rows expect the recent list and picture to be replaced on every parse, even a
// failed one, while the panel size changes only when a size line is read.
TEST(Preferences, ParsesEveryKindOfFile)
{
    for (const ParseRow& row : parse_rows) {
        SCOPED_TRACE(row.name);
        Preferences preferences;
        preferences.recent = {"old 1", "old 2", "old 3", "old 4"};
        preferences.picture = "old picture";
        preferences.panel_width = 111;
        preferences.panel_height = 222;
        // The return value only says whether the header matched; invalid rows still expect the
        // recent list and picture to be cleared.
        EXPECT_EQ(app::parse_preferences(row.text, preferences), row.valid);
        EXPECT_EQ(preferences.recent, row.recent);
        EXPECT_EQ(preferences.picture, row.picture);
        EXPECT_DOUBLE_EQ(preferences.panel_width, row.width);
        EXPECT_DOUBLE_EQ(preferences.panel_height, row.height);
    }
}

TEST(Preferences, HugeFileIsReadOnlyToItsLimit)
{
    // Valid start, then 8 MiB of one line: the parse sees the limit's worth and stays valid.
    std::string text = "Quoravel user preferences\n\nFile 1: /a.mdb\n";
    // 8u << 20 is 8,388,608 bytes of one line with no comma or line end.
    text += std::string(8u << 20, 'x');
    testing_support::TempDir folder;
    const auto path = folder.path() / "Quoravel.prf";
    // Binary mode stops the stream from changing line ends, so the file size is exactly
    // text.size().
    std::ofstream(path, std::ios::binary) << text;

    const app::FileRead file = app::read_preferences_file(path);
    ASSERT_TRUE(file.exists);
    EXPECT_EQ(file.text.size(), app::preferences_read_limit);
    Preferences preferences;
    EXPECT_TRUE(app::parse_preferences(file.text, preferences));
    EXPECT_EQ(preferences.recent[0], "/a.mdb");
    // The x's have no colon, so the whole field up to the cut becomes the second entry. The x's
    // start at offset 42 (26 + 1 + 14 + 1), so the entry is 42 bytes shorter than the limit.
    EXPECT_EQ(preferences.recent[1].size(), app::preferences_read_limit - text.find("xxx"));
}

// The writer drops blanks around each entry and rounds the sizes to whole numbers: 8895.4 gives
// 8895, and 6405.5 gives 6406, so a half rounds up here.
TEST(Preferences, WritesTheElevenLineForm)
{
    Preferences preferences;
    preferences.recent = {"  /data/a.mdb ", "/data/b.mdb", "", ""};
    preferences.picture = "/p/camp.png";
    preferences.panel_width = 8895.4;
    preferences.panel_height = 6405.5;
    EXPECT_EQ(app::preferences_text(preferences),
              "Quoravel user preferences\n"
              "\n"
              "File 1: /data/a.mdb\n"
              "File 2: /data/b.mdb\n"
              "File 3: \n"
              "File 4: \n"
              "\n"
              "Opening picture: /p/camp.png\n"
              "\n"
              "Form Width : 8895\n"
              "Form Height : 6406\n");
}

// The first-start form stops after the picture line, with no size lines, which is why reading it
// leaves the panel size alone.
TEST(Preferences, FirstStartFormHasEightLines)
{
    EXPECT_EQ(app::new_preferences_text(),
              "Quoravel user preferences\n\nFile 1: \nFile 2: \nFile 3: \nFile 4: \n\n"
              "Opening picture: \n");
}

// Writes each list and parses it back. Commas, "&" and letters beyond ASCII must survive the trip.
TEST(Preferences, WrittenFileReadsBackTheSame)
{
    const RecentList lists[] = {
        {"/data/a.mdb", "/data/b.mdb", "/data/c.mdb", "/data/d.mdb"},
        {"/data/with,comma.mdb", "/data/R&D.mdb", "/données/été.mdb", ""},
        {"/data/two,commas,here.mdb", "/data/quote\"and,comma.mdb", "", ""},
    };
    for (const RecentList& recent : lists) {
        SCOPED_TRACE(recent[0]);
        Preferences written;
        written.recent = recent;
        // A comma and a space in the picture path show that the picture line is kept whole as
        // well.
        written.picture = "/pictures/a, b.png";
        written.panel_width = 9000;
        written.panel_height = 7000;
        Preferences read;
        ASSERT_TRUE(app::parse_preferences(app::preferences_text(written), read));
        // A path holding both a quote and a comma cannot be kept whole; it is cut at the comma
        // and the rest shifts into the next entry, as the reading rules say.
        if (recent[1].find('"') != std::string::npos) {
            EXPECT_EQ(read.recent[0], recent[0]);
            EXPECT_EQ(read.recent[1], "/data/quote\"and");
            EXPECT_EQ(read.recent[2], "comma.mdb");
        } else {
            EXPECT_EQ(read.recent, recent);
        }
        EXPECT_EQ(read.picture, written.picture);
        // Exact comparison is sound here because whole sizes are written without a fraction and
        // read back unchanged.
        EXPECT_EQ(read.panel_width, 9000);
        EXPECT_EQ(read.panel_height, 7000);
    }
}

struct RecentRow
{
    const char* name;
    RecentList before;
    const char* added;
    RecentList after;
};

// The rows give the rules. The new name is compared, ignoring ASCII case, with the entries before
// the first empty one. A match in place 1 leaves the list as it is. A match elsewhere is removed
// and the new spelling goes on top. With no match, the name is put on top and the last entry falls
// off. In the "behind an empty one" row, "/c" in place 3 is not seen, so it is added on top and
// the trailing "" drops: {"/c", "/a", "", "/c"}.
const RecentRow recent_rows[] = {
    {"first database", {}, "/a", {"/a", "", "", ""}},
    {"new name goes on top", {"/a", "/b", "", ""}, "/c", {"/c", "/a", "/b", ""}},
    {"a full list drops its last entry", {"/a", "/b", "/c", "/d"}, "/e", {"/e", "/a", "/b", "/c"}},
    {"found first: the list stays, spelling too", {"/A", "/b", "", ""}, "/a", {"/A", "/b", "", ""}},
    {"found second moves to the top", {"/a", "/b", "/c", "/d"}, "/b", {"/b", "/a", "/c", "/d"}},
    {"found last moves to the top", {"/a", "/b", "/c", "/d"}, "/d", {"/d", "/a", "/b", "/c"}},
    {"case-only difference matches entry 3",
     {"/a", "/b", "/data/Survey.mdb", "/d"},
     "/DATA/survey.MDB",
     {"/DATA/survey.MDB", "/a", "/b", "/d"}},
    {"entries behind an empty one are not compared", {"/a", "", "/c", ""}, "/c", {"/c", "/a", "", "/c"}},
    {"an empty name changes nothing", {"/a", "/b", "", ""}, "", {"/a", "/b", "", ""}},
    {"letters beyond ASCII must match exactly", {"/été", "", "", ""}, "/ÉTÉ", {"/ÉTÉ", "/été", "", ""}},
};

TEST(RecentDatabases, FollowTheListRules)
{
    for (const RecentRow& row : recent_rows) {
        SCOPED_TRACE(row.name);
        RecentList recent = row.before;
        app::add_recent_database(recent, row.added);
        EXPECT_EQ(recent, row.after);
    }
}

// Each add puts its name on top, so four adds leave the list in reverse order of opening.
TEST(RecentDatabases, ReopeningTheSecondOfFourPutsItFirst)
{
    RecentList recent;
    for (const char* name : {"/w.mdb", "/x.mdb", "/y.mdb", "/z.mdb"})
        app::add_recent_database(recent, name);
    ASSERT_EQ(recent, (RecentList {"/z.mdb", "/y.mdb", "/x.mdb", "/w.mdb"}));
    app::add_recent_database(recent, "/y.mdb");
    EXPECT_EQ(recent, (RecentList {"/y.mdb", "/z.mdb", "/x.mdb", "/w.mdb"}));
}

// Captions are built from the trimmed entries up to the first empty or blank one, with "&" doubled
// and "&1 " to "&4 " put in front. A blank first entry therefore gives no captions at all.
TEST(RecentDatabases, CaptionsCarryTheirAccessDigit)
{
    EXPECT_EQ(app::recent_captions({" /a.mdb ", "/R&D.mdb", "", "/after-gap.mdb"}),
              (std::vector<std::string> {"&1 /a.mdb", "&2 /R&&D.mdb"}));
    EXPECT_EQ(app::recent_captions({"/1", "/2", "/3", "/4"}),
              (std::vector<std::string> {"&1 /1", "&2 /2", "&3 /3", "&4 /4"}));
    EXPECT_TRUE(app::recent_captions({"   ", "/b", "", ""}).empty());
}

struct NumberRow
{
    const char* text;
    double expected;
};

// Only a sign, decimal digits, a point and an exponent are read, and reading stops at the first
// other character. Hex, "inf", "nan", a value too large for a double and text with no number all
// give 0, so the reader never returns a non-finite size.
TEST(Preferences, LeadingNumberReadsLikeTheFileWasWritten)
{
    const NumberRow rows[] = {
        {"12000", 12000}, {"  7", 7},    {"-40", -40}, {"+5", 5},  {"3.5", 3.5}, {".5", 0.5},
        {"1e3", 1000},    {"12abc", 12}, {"abc", 0},   {"", 0},    {"--5", 0},   {"-", 0},
        {"inf", 0},       {"nan", 0},    {"1e999", 0}, {"5 6", 5}, {"1,5", 1},   {"0x10", 0},
    };
    for (const NumberRow& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_DOUBLE_EQ(app::leading_number(row.text), row.expected);
    }
}

TEST(Preferences, FieldsEndAtCommasAndLineEnds)
{
    // Traced: "a" and "b" from the first line; "" from the empty line; "c " with its leading
    // blanks dropped but its trailing blank kept; "d"; "e,f" from the quotes, with the "g" after
    // the closing quote dropped; then "h".
    EXPECT_EQ(app::preference_fields("a,b\n\n  c , d\n\"e,f\"g,h"),
              (std::vector<std::string> {"a", "b", "", "c ", "d", "e,f", "h"}));
    // A trailing comma adds an empty field, but the final line end does not add another.
    EXPECT_EQ(app::preference_fields("a,\n"), (std::vector<std::string> {"a", ""}));
    EXPECT_TRUE(app::preference_fields("").empty());
}

// A missing file is reported through exists alone, so the caller can fall back to first-start
// preferences without showing an error.
TEST(PreferencesFile, MissingFileIsNotAnError)
{
    testing_support::TempDir folder;
    const app::FileRead file = app::read_preferences_file(folder.path() / "none.prf");
    EXPECT_FALSE(file.exists);
    EXPECT_TRUE(file.text.empty());
    EXPECT_TRUE(file.error.empty());
}

// The folders on the path do not exist yet, so the write must create them. The shorter second
// write must leave no tail of the first one.
TEST(PreferencesFile, WritesIntoANewFolderAndReplacesWhole)
{
    testing_support::TempDir folder;
    const auto path = folder.path() / "config" / "Quoravel" / "Quoravel.prf";
    ASSERT_EQ(app::write_preferences_file(path, "first version, longer than the second\n"), std::nullopt);
    ASSERT_EQ(app::write_preferences_file(path, "second\n"), std::nullopt);
    EXPECT_EQ(app::read_preferences_file(path).text, "second\n");
    // Exactly one entry in the folder shows that the write leaves only the preferences file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()), {}), 1)
        << "no temporary file is left beside it";
}

// A FIFO with no writer would block a plain open for reading. The reader must see that it is not a
// regular file and return an error, and the writer must refuse it.
TEST(PreferencesFile, APipeUnderTheNameIsReportedNotWaitedOn)
{
    testing_support::TempDir folder;
    const auto path = folder.path() / "Quoravel.prf";
    // 0600 lets only the owner read and write the pipe.
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    const app::FileRead file = app::read_preferences_file(path);
    EXPECT_TRUE(file.exists);
    EXPECT_TRUE(file.text.empty());
    EXPECT_EQ(file.error, "it is not a regular file");
    EXPECT_TRUE(app::write_preferences_file(path, "text\n").has_value());
    EXPECT_TRUE(std::filesystem::is_fifo(path)) << "the pipe is not replaced";
}

// The write must replace the file the link points to, not the link itself, and must keep that
// file's owner-only permissions.
TEST(PreferencesFile, ALinkedFileIsWrittenThroughItsLinkAndKeepsItsPermissions)
{
    testing_support::TempDir folder;
    std::filesystem::create_directory(folder.path() / "shared");
    const auto target = folder.path() / "shared" / "real.prf";
    std::ofstream(target) << "old\n";
    std::filesystem::permissions(target, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const auto link = folder.path() / "Quoravel.prf";
    // The relative link target is resolved from the link's own folder, so it points at
    // shared/real.prf inside the temporary folder.
    std::filesystem::create_symlink("shared/real.prf", link);
    ASSERT_EQ(app::write_preferences_file(link, "new\n"), std::nullopt);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(app::read_preferences_file(target).text, "new\n");
    EXPECT_EQ(app::read_preferences_file(link).text, "new\n");
    EXPECT_EQ(std::filesystem::status(target).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// The parent path is a regular file, so the folder cannot be created. The write must fail with a
// message and leave nothing at the path.
TEST(PreferencesFile, UnwritableFolderGivesAnErrorAndKeepsNothingHalfWritten)
{
    testing_support::TempDir folder;
    std::ofstream(folder.path() / "not-a-folder") << "x";
    const auto path = folder.path() / "not-a-folder" / "Quoravel.prf";
    const auto error = app::write_preferences_file(path, "text\n");
    ASSERT_TRUE(error.has_value());
    EXPECT_FALSE(error->empty());
    EXPECT_FALSE(std::filesystem::exists(path));
}

} // namespace
