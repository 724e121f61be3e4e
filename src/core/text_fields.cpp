// Tokens, numbers and clean texts of text-file lines. Everything works on string views over the
// caller's text; the std::string forms copy the token out and shorten the caller's text in place.
#include "core/text_fields.h"

#include "core/status.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace core {
namespace {

constexpr char escape_character = 27;

bool is_separator(char c)
{
    return c == ' ' || c == '\t' || c == escape_character;
}

bool is_delimiter(char c)
{
    return is_separator(c) || c == ',' || c == ';' || c == '\'';
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

std::size_t digits_from(std::string_view text, std::size_t start)
{
    std::size_t end = start;
    while (end < text.size() && is_digit(text[end])) {
        ++end;
    }
    return end - start;
}

std::size_t separators_from(std::string_view text, std::size_t start)
{
    std::size_t end = start;
    while (end < text.size() && is_separator(text[end])) {
        ++end;
    }
    return end - start;
}

// The shape of a decimal number; from_chars alone would also take "inf", "nan" and leave a tail.
bool is_number_text(std::string_view token)
{
    std::size_t at = 0;
    if (at < token.size() && (token[at] == '+' || token[at] == '-')) {
        ++at;
    }
    const std::size_t whole_digits = digits_from(token, at);
    at += whole_digits;
    std::size_t fraction_digits = 0;
    if (at < token.size() && token[at] == '.') {
        fraction_digits = digits_from(token, at + 1);
        at += 1 + fraction_digits;
    }
    if (whole_digits + fraction_digits == 0) {
        return false;
    }
    if (at < token.size() && (token[at] == 'e' || token[at] == 'E')) {
        ++at;
        if (at < token.size() && (token[at] == '+' || token[at] == '-')) {
            ++at;
        }
        const std::size_t exponent_digits = digits_from(token, at);
        if (exponent_digits == 0) {
            return false;
        }
        at += exponent_digits;
    }
    return at == token.size();
}

// Puts the remaining view back into the string it views, in place.
void keep_rest(std::string& text, std::string_view rest)
{
    if (rest.empty()) {
        text.clear();
        return;
    }
    const auto offset = static_cast<std::size_t>(rest.data() - text.data());
    text.erase(offset + rest.size());
    text.erase(0, offset);
}

} // namespace

std::string_view trim_blanks(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string_view next_token(std::string_view& text)
{
    const std::string_view line = trim_blanks(text);
    const std::size_t start = separators_from(line, 0);
    std::size_t end = start;
    while (end < line.size() && !is_delimiter(line[end])) {
        ++end;
    }
    const std::string_view token = line.substr(start, end - start);
    if (end >= line.size()) {
        text = {};
        return token;
    }
    std::size_t rest = end + 1; // the delimiter that ended the token
    if (is_separator(line[end])) {
        rest += separators_from(line, rest);
        if (rest < line.size() && line[rest] == ',') {
            ++rest;
        }
    }
    // Trimmed so that "12.5, 7" leaves "7"; the next call trims anyway.
    text = trim_blanks(line.substr(rest));
    return token;
}

std::string next_token(std::string& text)
{
    std::string_view rest = text;
    std::string token(next_token(rest));
    keep_rest(text, rest);
    return token;
}

bool parse_number(std::string_view token, double& value)
{
    if (!is_number_text(token)) {
        return false;
    }
    if (token.front() == '+') { // from_chars takes no plus sign
        token.remove_prefix(1);
    }
    double parsed = 0.0;
    const char* const end = token.data() + token.size();
    const auto [stop, error] = std::from_chars(token.data(), end, parsed);
    if (error != std::errc {} || stop != end) {
        return false;
    }
    value = parsed;
    return true;
}

int next_number(std::string_view& text, double& value)
{
    value = 0.0;
    if (text.empty()) {
        return core::status::failure;
    }
    return parse_number(next_token(text), value) ? core::status::success : core::status::failure;
}

int next_number(std::string& text, double& value)
{
    std::string_view rest = text;
    const int status = next_number(rest, value);
    keep_rest(text, rest);
    return status;
}

int read_numbers(std::string_view text, std::span<double> values)
{
    if (text.empty()) {
        return core::status::failure;
    }
    for (double& value : values) {
        if (next_number(text, value) != core::status::success) {
            return core::status::failure;
        }
    }
    return core::status::success;
}

std::string clean_text(std::string_view text)
{
    // Blanks before the NULs and NULs before the blanks both go: the buffer's end is not the text's.
    constexpr std::string_view trailing_padding(" \0", 2);
    const std::size_t last = text.find_last_not_of(trailing_padding);
    if (last == std::string_view::npos) {
        return {};
    }
    return std::string(trim_blanks(text.substr(0, last + 1)));
}

double log10_abs(float value)
{
    return std::log10(std::fabs(static_cast<double>(value)));
}

} // namespace core
