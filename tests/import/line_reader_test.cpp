// The importers' line reader: line ends, byte-order mark, Latin-1 fallback, byte offsets,
// a last line without a line end, rewinding.
#include "import/line_reader.h"
#include "support/temp_dir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using testing_support::TempDir;

// Writes the bytes in binary mode, so line ends and the byte-order mark reach the reader
// unchanged, and returns the path for the reader's constructor.
std::string write_file(const TempDir& folder, const std::string& bytes)
{
    const std::string path = folder.file("lines.txt");
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Calls next() until it returns false and collects every line, so the result also shows that no
// extra empty line follows a final line end.
std::vector<std::string> read_all(import::LineReader& reader)
{
    std::vector<std::string> lines;
    std::string line;
    while (reader.next(line))
        lines.push_back(line);
    return lines;
}

TEST(LineReader, ReadsEveryKindOfFileAlike)
{
    // Every input must give these three lines: the empty middle line is kept, line ends are
    // removed, and the third line comes back in UTF-8 even when the file holds Latin-1.
    const std::vector<std::string> expected = {"Stn 1", "", "caf\xC3\xA9 12.5"};
    const struct
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"LF", "Stn 1\n\ncaf\xC3\xA9 12.5\n"},
        {"CRLF", "Stn 1\r\n\r\ncaf\xC3\xA9 12.5\r\n"},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBFStn 1\n\ncaf\xC3\xA9 12.5\n"},
        {"Latin-1 (e acute is one byte)", "Stn 1\n\ncaf\xE9 12.5\n"},
        {"no line end after the last line", "Stn 1\r\n\r\ncaf\xC3\xA9 12.5"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        TempDir folder;
        import::LineReader reader(write_file(folder, row.bytes));
        ASSERT_TRUE(reader.is_open());
        // size() is the file's full byte count, byte-order mark and carriage returns included.
        EXPECT_EQ(reader.size(), row.bytes.size());
        EXPECT_EQ(read_all(reader), expected);
        // After the last line the offset equals the file size, so the mark and every line-end byte
        // are counted exactly once.
        EXPECT_EQ(reader.offset(), row.bytes.size()) << "every byte is counted once at the end";
        // Three lines even when the last has no line end, so a final unterminated line is still
        // counted.
        EXPECT_EQ(reader.line_number(), 3);
        EXPECT_TRUE(reader.at_end());
    }
}

TEST(LineReader, OffsetCountsTheBytesOfEachLineAndRewindStartsAgain)
{
    TempDir folder;
    import::LineReader reader(write_file(folder,
                                         "\xEF\xBB\xBF"
                                         "ab\r\ncde\nf"));
    std::string line;
    ASSERT_TRUE(reader.next(line));
    EXPECT_EQ(line, "ab");
    // Worked: the 3-byte mark, plus "ab", plus CR and LF, gives 3 + 4 = 7.
    EXPECT_EQ(reader.offset(), 3u + 4u) << "mark, two characters, CR and LF";
    EXPECT_FALSE(reader.at_end());
    ASSERT_TRUE(reader.next(line));
    // "cde" plus its LF adds 4 bytes: 7 + 4 = 11.
    EXPECT_EQ(reader.offset(), 11u);
    ASSERT_TRUE(reader.next(line));
    EXPECT_EQ(line, "f");
    // at_end() is already true after the unterminated "f", before next() reports that there is
    // nothing more.
    EXPECT_TRUE(reader.at_end());
    EXPECT_FALSE(reader.next(line));
    // rewind() resets line_number to 0 and starts again before the mark, which next() skips once
    // more.
    reader.rewind();
    EXPECT_EQ(reader.line_number(), 0);
    ASSERT_TRUE(reader.next(line));
    EXPECT_EQ(line, "ab") << "the mark is skipped again";
}

TEST(LineReader, MissingAndEmptyFiles)
{
    TempDir folder;
    import::LineReader missing(folder.file("nothing.txt"));
    // A missing file leaves the reader closed, and next() then returns false rather than throwing.
    EXPECT_FALSE(missing.is_open());
    std::string line;
    EXPECT_FALSE(missing.next(line));
    import::LineReader empty(write_file(folder, ""));
    ASSERT_TRUE(empty.is_open());
    // An empty file opens fine and is at its end at once.
    EXPECT_TRUE(empty.at_end());
    EXPECT_FALSE(empty.next(line));
}

TEST(LineReader, Utf8Validation)
{
    const struct
    {
        const char* name;
        std::string bytes;
        bool valid;
    } cases[] = {
        {"ASCII", "abc", true},
        {"two-byte", "\xC3\xA9", true},
        {"three-byte", "\xE2\x82\xAC", true},
        {"four-byte", "\xF0\x9F\x98\x80", true},
        {"lone continuation byte", "\x80", false},
        {"overlong slash", "\xC0\xAF", false},
        {"truncated sequence", "\xE2\x82", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Overlong forms, truncated sequences, surrogates and code points above the Unicode
        // maximum are all rejected; well-formed sequences of one to four bytes pass.
        EXPECT_EQ(import::is_valid_utf8(row.bytes), row.valid);
    }
    // to_utf8 reads each byte as Latin-1, so one byte at 0x80 or above becomes a two-byte UTF-8
    // sequence, while ASCII bytes pass through unchanged.
    EXPECT_EQ(import::to_utf8("\xB0"
                              "C"),
              "\xC2\xB0"
              "C")
        << "the degree sign of Latin-1";
    EXPECT_EQ(import::to_utf8("\xFF"), "\xC3\xBF");
}

} // namespace
