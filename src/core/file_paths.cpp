// Path parts by text, with std::filesystem only for the absolute form of relative paths (which
// reads the current folder). Errors of the platform fall back to the path as given, never throw.
#include "core/file_paths.h"

#include "core/text_fields.h"

#include <filesystem>
#include <system_error>

namespace core {
namespace {

constexpr char separator = '/';

// Text after the first NUL is buffer left-overs, not path; blanks around a path are input noise.
std::string_view usable_path(std::string_view path)
{
    return trim_blanks(path.substr(0, path.find('\0')));
}

std::string absolute_form(std::string_view path)
{
    std::error_code error;
    std::filesystem::path full = std::filesystem::absolute(std::filesystem::path(path), error);
    if (error) {
        full = std::filesystem::path(path);
    }
    // lexically_normal resolves "." and "..", but keeps "/a/b/." as "/a/b/": drop that '/'.
    std::string text = full.lexically_normal().string();
    while (text.size() > 1 && text.back() == separator) {
        text.pop_back();
    }
    return text;
}

std::string with_trailing_separator(std::string folder)
{
    if (folder.empty() || folder.back() != separator) {
        folder += separator;
    }
    return folder;
}

} // namespace

std::string file_name_part(std::string_view path)
{
    const std::string_view usable = usable_path(path);
    if (usable.find(separator) == std::string_view::npos) {
        return std::string(usable);
    }
    if (usable.back() == separator) {
        return {};
    }
    const std::string full = absolute_form(usable);
    return full.substr(full.rfind(separator) + 1); // npos + 1 is 0: the whole text
}

std::string folder_part(std::string_view path)
{
    const std::string_view usable = usable_path(path);
    if (usable.find(separator) == std::string_view::npos) {
        return {};
    }
    if (usable.back() == separator) {
        if (usable.find('.') == std::string_view::npos) {
            return std::string(usable);
        }
        return with_trailing_separator(absolute_form(usable));
    }
    const std::string full = absolute_form(usable);
    return full.substr(0, full.rfind(separator) + 1);
}

std::string file_extension(std::string_view path)
{
    const std::string name = file_name_part(path);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string file_base_name(std::string_view path)
{
    std::string name = file_name_part(path);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos) {
        name.erase(dot);
    }
    return name;
}

} // namespace core
