// The machine report of the about box. /etc/os-release and /proc/meminfo are read here and
// nowhere else; a missing or odd file gives a shorter line or zero memory, never an error.
#include "app/help/system_info.h"

#include "core/number_format.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <sys/utsname.h>

namespace app {

namespace {

std::string read_small_file(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    if (file)
        text << file.rdbuf();
    // A missing or unreadable file gives an empty string, and the text is cut at 64 KiB.
    return text.str().substr(0, 64 * 1024);
}

// The value of an os-release line: quotes removed and backslash escapes resolved.
std::string unquote(std::string_view value)
{
    // Quotes are stripped only when the first and last characters are the same quote; a lone or
    // mismatched quote is kept.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    std::string result;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash keeps the next character literally, so "a\"b" becomes a"b; a trailing
        // backslash is kept as it is.
        if (value[i] == '\\' && i + 1 < value.size())
            ++i;
        result += value[i];
    }
    return result;
}

// The number of kB after "Key:" in a meminfo text, in bytes; nothing when the key is absent.
bool meminfo_bytes(std::string_view meminfo, std::string_view key, unsigned long long& bytes)
{
    std::size_t at = 0;
    while (at < meminfo.size()) {
        // find returns npos on the last line when it has no newline; min clamps it so that line is
        // still read.
        const std::size_t end = std::min(meminfo.find('\n', at), meminfo.size());
        std::string_view line = meminfo.substr(at, end - at);
        at = end + 1;
        // The key must be followed directly by a colon: "MemTotal" does not match "MemTotalX". A
        // line such as "SwapCached" fails starts_with for "Cached".
        if (!line.starts_with(key) || line.substr(key.size()).find(':') != 0)
            continue;
        line.remove_prefix(key.size() + 1);
        const std::size_t digits = line.find_first_not_of(' ');
        if (digits == std::string_view::npos)
            return false;
        unsigned long long kilobytes = 0;
        // from_chars stops at the space before "kB", so "MemTotal:  16384 kB" gives 16384, which
        // is 16777216 bytes.
        const auto result = std::from_chars(line.data() + digits, line.data() + line.size(), kilobytes);
        // Refuses a number whose conversion to bytes would overflow unsigned long long.
        if (result.ec != std::errc() || kilobytes > ~0ULL / 1024)
            return false;
        bytes = kilobytes * 1024;
        return true;
    }
    return false;
}

} // namespace

std::string os_release_value(std::string_view os_release, std::string_view key)
{
    std::size_t at = 0;
    while (at < os_release.size()) {
        const std::size_t end = std::min(os_release.find('\n', at), os_release.size());
        std::string_view line = os_release.substr(at, end - at);
        at = end + 1;
        // The first line whose key is followed directly by '=' wins; later duplicates are ignored.
        if (line.starts_with(key) && line.substr(key.size()).starts_with('='))
            return unquote(line.substr(key.size() + 1));
    }
    return {};
}

std::string describe_operating_system(std::string_view os_release, const KernelInfo& kernel)
{
    std::string distribution = os_release_value(os_release, "PRETTY_NAME");
    if (distribution.empty()) {
        distribution = os_release_value(os_release, "NAME");
        const std::string version = os_release_value(os_release, "VERSION");
        if (!distribution.empty() && !version.empty())
            distribution += " " + version;
    }
    std::string kernel_text = kernel.name;
    // Spaces are added only between parts that are present, so a kernel with only a release gives
    // just that release.
    if (!kernel.release.empty())
        kernel_text += (kernel_text.empty() ? "" : " ") + kernel.release;
    if (!kernel.machine.empty())
        kernel_text += (kernel_text.empty() ? "" : " ") + ("(" + kernel.machine + ")");
    if (distribution.empty())
        return kernel_text.empty() ? "Linux" : kernel_text;
    return kernel_text.empty() ? distribution : distribution + ", " + kernel_text;
}

MemoryStatus parse_meminfo(std::string_view meminfo)
{
    MemoryStatus memory;
    meminfo_bytes(meminfo, "MemTotal", memory.total_physical);
    if (!meminfo_bytes(meminfo, "MemAvailable", memory.available_physical)) {
        // Kernels before 3.14 have no estimate; free memory and the caches come closest.
        unsigned long long free = 0, buffers = 0, cached = 0;
        // A key that is absent leaves its variable at 0, so the estimate uses whatever parts are
        // present.
        meminfo_bytes(meminfo, "MemFree", free);
        meminfo_bytes(meminfo, "Buffers", buffers);
        meminfo_bytes(meminfo, "Cached", cached);
        memory.available_physical = free + buffers + cached;
    }
    unsigned long long swap_free = 0;
    meminfo_bytes(meminfo, "SwapFree", swap_free);
    memory.available_virtual = memory.available_physical + swap_free;
    return memory;
}

std::string memory_free_text(const MemoryStatus& memory)
{
    // Integer division truncates: 1610612736 bytes gives 1536.
    const auto megabytes = memory.available_virtual / 1024 / 1024;
    return core::format_number(static_cast<double>(megabytes), "0") + "MB Free";
}

std::string resources_free_text(const MemoryStatus& memory)
{
    double percent = 0;
    // A zero total, such as from an empty meminfo, gives 0 percent instead of dividing by zero.
    if (memory.total_physical > 0)
        percent = 100.0 * static_cast<double>(memory.available_physical) / static_cast<double>(memory.total_physical);
    return core::format_number(percent, "#") + "% Free";
}

std::string operating_system_description()
{
    std::string os_release = read_small_file("/etc/os-release");
    // Falls back to the second location when the first is missing or empty.
    if (os_release.empty())
        os_release = read_small_file("/usr/lib/os-release");
    KernelInfo kernel;
    utsname names {};
    // When uname fails, the KernelInfo stays empty and only the distribution is described.
    if (uname(&names) == 0)
        kernel = {names.sysname, names.release, names.machine};
    return describe_operating_system(os_release, kernel);
}

MemoryStatus memory_status()
{
    return parse_meminfo(read_small_file("/proc/meminfo"));
}

} // namespace app
