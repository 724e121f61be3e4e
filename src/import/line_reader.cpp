// The importers' line reader.
#include "import/line_reader.h"

#include <filesystem>
#include <system_error>

namespace import {

namespace {
constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
}

// The size comes from the file system, not the stream, so a file that cannot be sized reports 0
// instead of throwing; rewind then skips a leading byte-order mark.
LineReader::LineReader(const std::string& path) : file_(path, std::ios::binary)
{
    std::error_code error;
    const auto bytes = std::filesystem::file_size(path, error);
    size_ = error ? 0 : bytes;
    rewind();
}

void LineReader::rewind()
{
    if (!file_.is_open())
        return;
    // The state flags are cleared first because the eof and fail bits left by an earlier read
    // would make seekg fail.
    file_.clear();
    file_.seekg(0);
    offset_ = 0;
    line_number_ = 0;
    char mark[3] = {};
    file_.read(mark, 3);
    // Only a full three-byte match is skipped; a shorter file or other bytes send the stream back
    // to byte 0 with offset_ still 0.
    if (file_.gcount() == 3 && std::string_view(mark, 3) == byte_order_mark) {
        offset_ = 3;
    } else {
        file_.clear();
        file_.seekg(0);
    }
}

bool LineReader::at_end()
{
    return !file_.is_open() || file_.peek() == std::ifstream::traits_type::eof();
}

bool LineReader::next(std::string& line)
{
    line.clear();
    if (at_end())
        return false;
    std::string bytes;
    std::getline(file_, bytes);
    offset_ += bytes.size();
    // getline sets eof only when the last line had no '\n', so the line end is counted only when
    // one was consumed; for "ab\ncd" the offsets are 3, then 5.
    if (!file_.eof())
        offset_ += 1; // the '\n'
    // Only failbit is dropped; eofbit stays, so at_end keeps reporting the end through peek.
    file_.clear(file_.rdstate() & ~std::ios::failbit);
    // The '\r' was already counted in offset_ above, so the offset still matches the bytes on
    // disk.
    if (!bytes.empty() && bytes.back() == '\r')
        bytes.pop_back();
    line = to_utf8(bytes);
    ++line_number_;
    return true;
}

bool is_valid_utf8(std::string_view bytes)
{
    size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        std::uint32_t code = 0;
        // Leads 0xC0 and 0xC1 are excluded because they could only begin overlong two-byte forms,
        // and leads above 0xF4 would go past U+10FFFF.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0Fu;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07u;
        } else {
            return false;
        }
        // A sequence cut short by the end of the text makes the whole text invalid.
        if (i + static_cast<size_t>(length) > bytes.size())
            return false;
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + static_cast<size_t>(k)]);
            if ((next & 0xC0u) != 0x80u)
                return false;
            code = (code << 6) | (next & 0x3Fu);
        }
        // Rejects overlong three- and four-byte forms, values above U+10FFFF and the UTF-16
        // surrogate range.
        if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) || code > 0x10FFFF ||
            (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += static_cast<size_t>(length);
    }
    return true;
}

// The choice is made for the whole text: one invalid sequence makes every byte from 0x80 up
// re-encoded as Latin-1, even bytes that were valid UTF-8 elsewhere in it.
std::string to_utf8(std::string_view bytes)
{
    if (is_valid_utf8(bytes))
        return std::string(bytes);
    std::string text;
    // Twice the input is the most the result can need, since each byte becomes at most two.
    text.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text += c;
        } else {
            // A Latin-1 byte b becomes U+00b in two bytes; for example 0xE9 gives 0xC0|3 = 0xC3
            // and 0x80|0x29 = 0xA9.
            text += static_cast<char>(0xC0 | (byte >> 6));
            text += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return text;
}

} // namespace import
