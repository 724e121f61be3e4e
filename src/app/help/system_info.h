// What the about box reports about the machine: the operating-system line from os-release
// and uname, and free memory from /proc/meminfo. Plain C++ with no widget; the parsing is
// separate from the reading so that it is tested on texts of any machine.
#pragma once

#include <string>
#include <string_view>

namespace app {

struct KernelInfo
{
    std::string name; // "Linux"
    std::string release; // "6.1.0-18-amd64"
    std::string machine; // "x86_64"
};

// "Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64 (x86_64)": the distribution's
// PRETTY_NAME (else NAME and VERSION), then the kernel. Either part may be missing.
std::string describe_operating_system(std::string_view os_release, const KernelInfo& kernel);
// The value of KEY=VALUE in an os-release text, without its quotes and escapes.
std::string os_release_value(std::string_view os_release, std::string_view key);

struct MemoryStatus
{
    unsigned long long total_physical = 0; // bytes
    unsigned long long available_physical = 0; // bytes a program can still use without swapping
    unsigned long long available_virtual = 0; // available physical memory plus free swap
};

MemoryStatus parse_meminfo(std::string_view meminfo);
// "<megabytes>MB Free": the whole megabytes of available virtual memory.
std::string memory_free_text(const MemoryStatus& memory);
// "<percent>% Free": available physical memory in percent of the total, rounded, no digit for 0.
std::string resources_free_text(const MemoryStatus& memory);

// The running machine's texts.
std::string operating_system_description();
MemoryStatus memory_status();

} // namespace app
