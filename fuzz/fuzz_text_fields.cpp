// libFuzzer target for the text helpers every file reader uses: next_token, next_number,
// read_numbers, parse_angle and format_angle, plus the path parts. Besides crashes and sanitizer
// reports it checks the promises of the headers and stops (abort) on the first one broken.
#include "core/angles.h"
#include "core/file_paths.h"
#include "core/text_fields.h"
#include "db/location_key.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// Prints the broken promise and aborts, which libFuzzer reports as a crash together with this
// input.
void require(bool condition, const char* promise)
{
    if (!condition) {
        std::fprintf(stderr, "broken promise: %s\n", promise);
        std::abort();
    }
}

// The delimiters are space, tab, ESC (27), comma, semicolon and apostrophe.
bool is_delimiter(char c)
{
    return c == ' ' || c == '\t' || c == 27 || c == ',' || c == ';' || c == '\'';
}

// The string_view and std::string overloads of next_token run in lockstep and must agree at every
// step on both the token and the remainder.
void check_tokens(std::string_view input)
{
    std::string_view view = input;
    std::string text(input);
    while (!view.empty()) {
        const std::size_t before = view.size();
        const std::string_view token = core::next_token(view);
        // This check also guarantees that the loop ends, because every call must consume something
        // from a non-empty text.
        require(view.size() < before, "a non-empty text gets shorter");
        require(view.empty() || (view.front() != ' ' && view.back() != ' '), "the rest is trimmed");
        for (const char c : token) {
            require(!is_delimiter(c), "a token holds no delimiter");
        }
        require(core::next_token(text) == token, "the string form gives the view form's token");
        require(text == view, "the string form leaves the view form's rest");
    }
    require(text.empty(), "both forms end together");
}

void check_angle(double degrees, core::AngleMode mode)
{
    // invalid_angle is the parser's way of rejecting input, so there is nothing more to check.
    if (degrees == core::invalid_angle) {
        return;
    }
    require(std::isfinite(degrees), "parse_angle gives a finite value or invalid_angle");
    const std::string text = core::format_angle(degrees, mode);
    // The same value is passed as both coordinates, so the key check runs on any parsed angle,
    // even a huge one.
    const db::LocationKey key = db::make_location_key(degrees, degrees);
    require(key.quad_val_x.size() == 6 && key.quad_val_xy().size() == 12, "keys have six digits");
    // Above 1e9 degrees only the key check applies. Formatting and reading back are not required.
    if (std::fabs(degrees) > 1e9) {
        return;
    }
    require(!text.empty(), "an angle below 1e9 degrees formats");
    // Rounding to 0.001 second moves the value by at most 0.0005 / 3600 degree, plus arithmetic.
    const double back = core::parse_angle(text, mode);
    // For 100 degrees the tolerance is about 1.39e-7 + 1e-13 + 1e-12 degrees. Almost all of it
    // comes from the 0.0005-second rounding.
    const double tolerance = 0.0005 / 3600.0 + std::fabs(degrees) * 1e-15 + 1e-12;
    require(std::fabs(back - degrees) <= tolerance, "format_angle reads back");
}

void check_paths(std::string_view input)
{
    const std::string name = core::file_name_part(input);
    const std::string extension = core::file_extension(input);
    const std::string base = core::file_base_name(input);
    const bool has_dot = name.find('.') != std::string::npos;
    require(base + (has_dot ? "." + extension : std::string()) == name, "base name and extension make the name");
    const std::string folder = core::folder_part(input);
    require(folder.empty() || folder.back() == '/', "a folder ends in '/'");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    check_tokens(input);

    std::array<double, 8> values {};
    // The first byte picks how many values read_numbers fills, from 0 to 8.
    const std::size_t count = size == 0 ? 0 : data[0] % (values.size() + 1);
    core::read_numbers(input, std::span<double>(values.data(), count));
    std::string rest(input);
    double value = 0.0;
    // The loop relies on next_number shortening rest on every call, whether or not it finds a
    // number.
    while (!rest.empty()) {
        if (core::next_number(rest, value) == 0) {
            require(std::isfinite(value), "numbers are finite");
        }
    }

    check_angle(core::parse_angle(input, core::AngleMode::longitude), core::AngleMode::longitude);
    check_angle(core::parse_angle(input, core::AngleMode::latitude), core::AngleMode::latitude);
    require(core::clean_text(input).size() <= size, "clean_text never grows");
    check_paths(input);
    return 0;
}
