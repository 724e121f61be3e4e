// Tests of the reference tables as CSV files: reading quoted fields, comments and line ends,
// searching without regard to case, editing with the modified flag, the exact text a save
// writes, malformed files refused with the line named, and a failed save leaving no damage.
#include "core/processing_error.h"
#include "geodesy/table.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace {

using testing_support::TempDir;

void write_file(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// What the load of `text` throws, or "" when it loads.
std::string load_failure(const std::filesystem::path& path)
{
    try {
        geodesy::Table::load(path);
    } catch (const core::ProcessingError& error) {
        return error.what();
    }
    return {};
}

const char* sample_table = "# Source: a published list\n"
                           "#   second comment line\n"
                           "NAME,VALUE,NOTE\n"
                           "alpha,1,\"with, comma\"\n"
                           "\"Beta\" , 2 ,\"say \"\"hi\"\"\"\n"
                           "\n"
                           "gamma,3,\n";

TEST(Table, ReadsFieldsCommentsAndQuotes)
{
    TempDir dir;
    write_file(dir.file("sample.csv"), sample_table);
    const geodesy::Table table = geodesy::Table::load(dir.file("sample.csv"));

    EXPECT_EQ(table.comments(), (std::vector<std::string> {"# Source: a published list", "#   second comment line"}));
    EXPECT_EQ(table.field_names(), (std::vector<std::string> {"NAME", "VALUE", "NOTE"}));
    ASSERT_EQ(table.record_count(), 3); // the blank line is no record
    EXPECT_EQ(table.get_string(0, 2), "with, comma");
    EXPECT_EQ(table.get_string(1, 0), "Beta");
    EXPECT_EQ(table.get_string(1, 1), "2"); // blanks around an unquoted field are not part of it
    EXPECT_EQ(table.get_string(1, 2), "say \"hi\"");
    EXPECT_EQ(table.get_string(2, 2), "");
    EXPECT_FALSE(table.modified());
}

TEST(Table, SearchesKeysAndFieldsWithoutRegardToCase)
{
    TempDir dir;
    write_file(dir.file("sample.csv"), sample_table);
    const geodesy::Table table = geodesy::Table::load(dir.file("sample.csv"));

    EXPECT_EQ(table.search("beta"), 1);
    EXPECT_EQ(table.search("GAMMA"), 2);
    EXPECT_EQ(table.search("delta"), -1);
    EXPECT_EQ(table.search("with, comma"), -1); // only the first field is a key
    EXPECT_EQ(table.find_field("note"), 2);
    EXPECT_EQ(table.find_field("Value"), 1);
    EXPECT_EQ(table.find_field("MISSING"), -1);
}

TEST(Table, EditsSetTheModifiedFlagAndSaveClearsIt)
{
    TempDir dir;
    write_file(dir.file("sample.csv"), sample_table);
    geodesy::Table table = geodesy::Table::load(dir.file("sample.csv"));

    table.set_string(2, 2, "two\nlines");
    EXPECT_TRUE(table.modified());
    table.save();
    EXPECT_FALSE(table.modified());

    EXPECT_EQ(table.add_record("delta"), 3);
    EXPECT_TRUE(table.modified());
    EXPECT_EQ(table.search("DELTA"), 3);
    EXPECT_EQ(table.get_string(3, 1), "");
    table.set_modified(false); // the caller may also clear it
    EXPECT_FALSE(table.modified());
}

TEST(Table, SaveWritesQuotedFieldsAndKeepsComments)
{
    TempDir dir;
    write_file(dir.file("sample.csv"), sample_table);
    geodesy::Table table = geodesy::Table::load(dir.file("sample.csv"));
    table.set_string(2, 2, "two\nlines");
    const int padded = table.add_record("#not a comment");
    table.set_string(padded, 2, " padded ");
    table.save();

    // Quotes exactly where a field needs them; the rest written as it is.
    EXPECT_EQ(read_file(dir.file("sample.csv")),
              "# Source: a published list\n"
              "#   second comment line\n"
              "NAME,VALUE,NOTE\n"
              "alpha,1,\"with, comma\"\n"
              "Beta,2,\"say \"\"hi\"\"\"\n"
              "gamma,3,\"two\nlines\"\n"
              "\"#not a comment\",,\" padded \"\n");

    const geodesy::Table again = geodesy::Table::load(dir.file("sample.csv"));
    ASSERT_EQ(again.record_count(), 4);
    EXPECT_EQ(again.comments().size(), 2u);
    EXPECT_EQ(again.get_string(2, 2), "two\nlines");
    EXPECT_EQ(again.get_string(3, 0), "#not a comment");
    EXPECT_EQ(again.get_string(3, 2), " padded ");
    EXPECT_EQ(again.get_string(1, 2), "say \"hi\"");
}

TEST(Table, ReadsWindowsLineEndsAndAByteOrderMark)
{
    TempDir dir;
    write_file(dir.file("crlf.csv"),
               "\xEF\xBB\xBF"
               "KEY,VALUE\r\n"
               "a,\"quoted\"\r\n"
               "b,plain\r\n");
    const geodesy::Table table = geodesy::Table::load(dir.file("crlf.csv"));
    EXPECT_EQ(table.field_names(), (std::vector<std::string> {"KEY", "VALUE"}));
    ASSERT_EQ(table.record_count(), 2);
    EXPECT_EQ(table.get_string(0, 1), "quoted");
    EXPECT_EQ(table.get_string(1, 1), "plain");
}

TEST(Table, RefusesMalformedFilesNamingTheLine)
{
    struct Row
    {
        const char* name;
        const char* text;
        const char* message;
    };
    const Row rows[] = {
        {"only comments", "# nothing else\n\n", "has no header row"},
        {"empty file", "", "has no header row"},
        {"unterminated quote", "A,B\nx,\"open\n", "malformed at line 2: a quoted field has no closing quote"},
        {"text after a quote", "A,B\nx,\"q\"z\n", "malformed at line 2: text follows the closing quote"},
        {"too many fields", "A,B\nx,y,z\n", "malformed at line 2: the record has 3 fields, the header has 2"},
        {"too few fields", "A,B,C\nx,y\n", "malformed at line 2: the record has 2 fields, the header has 3"},
        {"line counted past a quoted line break", "A,B\nx,\"two\nlines\"\ny,z,w\n",
         "malformed at line 4: the record has 3 fields"},
        {"unnamed field", "A,,C\n", "malformed at line 1: field 2 of the header has no name"},
        {"repeated field", "# c\nA,b,B\n", "malformed at line 2: the header names the field \"B\" twice"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        write_file(dir.file("bad.csv"), row.text);
        const std::string failure = load_failure(dir.file("bad.csv"));
        EXPECT_NE(failure.find(dir.file("bad.csv")), std::string::npos) << failure;
        EXPECT_NE(failure.find(row.message), std::string::npos) << failure;
    }
}

TEST(Table, RefusesAMissingFileOrAFolder)
{
    TempDir dir;
    EXPECT_EQ(load_failure(dir.file("absent.csv")),
              "The reference table " + dir.file("absent.csv") + " does not exist or is not a file");
    EXPECT_EQ(load_failure(dir.path()),
              "The reference table " + dir.path().string() + " does not exist or is not a file");
}

TEST(Table, RefusesBadIndexesAndKeys)
{
    TempDir dir;
    write_file(dir.file("sample.csv"), sample_table);
    geodesy::Table table = geodesy::Table::load(dir.file("sample.csv"));

    EXPECT_THROW(table.get_string(3, 0), core::ProcessingError);
    EXPECT_THROW(table.get_string(0, 3), core::ProcessingError);
    EXPECT_THROW(table.get_string(-1, 0), core::ProcessingError);
    EXPECT_THROW(table.set_string(0, -1, "x"), core::ProcessingError);
    EXPECT_THROW(table.add_record("ALPHA"), core::ProcessingError); // keys are unique regardless of case
    EXPECT_THROW(table.add_record(""), core::ProcessingError);
    EXPECT_EQ(table.record_count(), 3);
    EXPECT_FALSE(table.modified()); // refused edits change nothing
}

TEST(Table, RenamingAKeyMovesItsSearch)
{
    TempDir dir;
    write_file(dir.file("sample.csv"), sample_table);
    geodesy::Table table = geodesy::Table::load(dir.file("sample.csv"));
    table.set_string(0, 0, "*alpha");
    EXPECT_EQ(table.search("alpha"), -1);
    EXPECT_EQ(table.search("*ALPHA"), 0);
}

TEST(Table, AFailedSaveLeavesNoFileBehind)
{
    TempDir dir;
    write_file(dir.file("sample.csv"), sample_table);
    geodesy::Table table = geodesy::Table::load(dir.file("sample.csv"));
    table.set_string(0, 1, "changed");
    // The table's file is replaced by a folder: renaming a file over it must fail.
    std::filesystem::remove(dir.file("sample.csv"));
    std::filesystem::create_directory(dir.file("sample.csv"));

    EXPECT_THROW(table.save(), core::ProcessingError);
    EXPECT_TRUE(table.modified()); // the edit is still unsaved
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("sample.csv")));
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1); // no temporary file left beside it
}

} // namespace
