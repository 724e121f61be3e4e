// The signature of an Access file: four bytes of page header, then the engine's name.
#include "core/access_file.h"

#include <array>
#include <cstring>
#include <fstream>

namespace core {
namespace {

constexpr std::size_t signature_offset = 4;

struct Signature
{
    const char* text;
    AccessFormat format;
};

constexpr Signature signatures[] = {
    {"Standard Jet DB", AccessFormat::jet},
    {"Standard ACE DB", AccessFormat::ace},
};

} // namespace

AccessFormat access_file_format(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::array<char, 32> head {};
    file.read(head.data(), static_cast<std::streamsize>(head.size()));
    const auto length = static_cast<std::size_t>(file.gcount());
    for (const auto& signature : signatures) {
        const std::size_t size = std::strlen(signature.text);
        if (length >= signature_offset + size && std::memcmp(head.data() + signature_offset, signature.text, size) == 0)
            return signature.format;
    }
    return AccessFormat::none;
}

} // namespace core
