// Reads a text file line by line for the importers: LF or CRLF line ends, UTF-8 with or
// without a byte-order mark, and lines that are not valid UTF-8 read as Latin-1 (so every
// line handed out is UTF-8). Counts the bytes consumed so far for progress. Never changes
// the file and never throws once the file is open.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

namespace import {

class LineReader
{
public:
    // Opens the file for reading; is_open() tells whether that worked.
    explicit LineReader(const std::string& path);

    bool is_open() const { return file_.is_open(); }
    // Size of the file in bytes when it was opened.
    std::uint64_t size() const { return size_; }
    // Reads the next line into `line` without its line end. False at the end of the file
    // (a last line without a line end is still a line).
    bool next(std::string& line);
    // True when no line is left.
    bool at_end();
    // Bytes consumed so far, the byte-order mark included.
    std::uint64_t offset() const { return offset_; }
    // Lines read so far (the line just read is line number line_number()).
    long long line_number() const { return line_number_; }
    // Back to the first line.
    void rewind();
    void close() { file_.close(); }

private:
    std::ifstream file_;
    std::uint64_t size_ = 0;
    std::uint64_t offset_ = 0;
    long long line_number_ = 0;
};

// Whether the bytes are valid UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);
// The bytes as UTF-8: unchanged when they are valid UTF-8, otherwise read as Latin-1.
std::string to_utf8(std::string_view bytes);

} // namespace import
