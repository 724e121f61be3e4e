// Splitting text-file lines into tokens and numbers the way every reader of the program does,
// plus the small text clean-ups that go with it. Pure functions on standard strings: no locale,
// no database, and no input (empty, huge, NUL characters, separators only) makes them fail or loop.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace core {

// Removes leading and trailing blanks. Only the blank counts, as in all of the program's trimming;
// tabs and NUL characters stay.
std::string_view trim_blanks(std::string_view text);

// Takes the next token off `text` and leaves the rest in it, trimmed. Separators are the blank, the
// tab and ESC (27); delimiters are the separators and ',', ';' and the single quote. Leading
// separators are skipped and the token runs up to the next delimiter, which is consumed; when that
// delimiter is a separator, further separators and then one ',' are consumed as well.
// "12.5, 7" and "12.5 ,7" both give "12.5" and leave "7"; "a;;b" gives "a" and leaves ";b", whose
// next token is empty; a text of separators gives an empty token and becomes empty.
// A non-empty text always gets shorter, so "while (!text.empty())" loops end.
// The view form returns a view into the text it was given and never allocates.
std::string_view next_token(std::string_view& text);
std::string next_token(std::string& text);

// Whether `token` is, as a whole, a decimal number: an optional sign, digits with an optional point
// (at least one digit), an optional exponent ("1.5E-3"). Hexadecimal, "inf", "nan", grouping and
// numbers outside the range of a double (1e999, 1e-400) are not numbers. Sets `value` on success.
bool parse_number(std::string_view token, double& value);

// Takes the next token off `text` and reads it as a number: status 0 with its value, or -1 with
// value 0 when the text is empty or the token is no number (the token is consumed either way).
int next_number(std::string_view& text, double& value);
int next_number(std::string& text, double& value);

// Fills every element of `values` with next_number from the start of `text`; further tokens are
// ignored. Status -1 when the text is empty or a number fails (the elements after it are left as
// they were), otherwise 0.
int read_numbers(std::string_view text, std::span<double> values);

// The text without trailing NUL characters (left by fixed-size platform buffers) and trimmed.
std::string clean_text(std::string_view text);

// The base-10 logarithm of the absolute value. Zero gives minus infinity, NaN gives NaN and an
// infinity gives infinity, so a caller that must draw something tests the result with isfinite.
double log10_abs(float value);

} // namespace core
