// The JSON writer of the --json summaries.
#include "cli/json_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace cli {

std::string json_quoted(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

// Writes a comma before each item except the first in its container. A value right after a key
// gets none and clears after_key_.
void JsonText::separate()
{
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (!first_)
        text_ += ",";
    first_ = false;
}

JsonText& JsonText::begin_object()
{
    separate();
    text_ += "{";
    first_ = true;
    return *this;
}

JsonText& JsonText::end_object()
{
    text_ += "}";
    first_ = false;
    return *this;
}

// A nonempty name writes its key first, so the array becomes that key's value.
JsonText& JsonText::begin_array(std::string_view name)
{
    if (!name.empty())
        key(name);
    separate();
    text_ += "[";
    first_ = true;
    return *this;
}

JsonText& JsonText::end_array()
{
    text_ += "]";
    first_ = false;
    return *this;
}

// Sets after_key_ so the next item writes no comma.
JsonText& JsonText::key(std::string_view name)
{
    separate();
    text_ += json_quoted(name) + ":";
    after_key_ = true;
    return *this;
}

JsonText& JsonText::value(std::string_view text)
{
    separate();
    text_ += json_quoted(text);
    return *this;
}

JsonText& JsonText::value(long long number)
{
    separate();
    text_ += std::to_string(number);
    return *this;
}

// JSON has no NaN or infinity, so these become null.
JsonText& JsonText::value(double number)
{
    if (!std::isfinite(number))
        return null();
    separate();
    char digits[32];
    // to_chars writes the shortest text that reads back as the same double.
    const auto result = std::to_chars(digits, digits + sizeof digits, number);
    text_.append(digits, result.ptr);
    return *this;
}

JsonText& JsonText::value(bool flag)
{
    separate();
    text_ += flag ? "true" : "false";
    return *this;
}

JsonText& JsonText::null()
{
    separate();
    text_ += "null";
    return *this;
}

} // namespace cli
