// The about box's machine report and the version texts, from fixed os-release and meminfo
// texts. Expected texts are worked out by hand (1 MiB = 1048576 bytes; meminfo counts kB).
#include "app/help/program_version.h"
#include "app/help/system_info.h"
#include "db/schema.h"

#include <gtest/gtest.h>

namespace {

// One case of the operating system description: its trace name, the os-release text, the kernel
// report and the expected line.
struct OsRow
{
    const char* name;
    const char* os_release;
    app::KernelInfo kernel;
    const char* expected;
};

// Kernel name, release and machine, which the expected texts show as "Linux 6.1.0-18-amd64
// (x86_64)".
const app::KernelInfo debian_kernel {"Linux", "6.1.0-18-amd64", "x86_64"};

TEST(SystemInfo, DescribesTheOperatingSystem)
{
    // The cases show the rules: PRETTY_NAME wins when present; quotes and backslash escapes are
    // removed; NAME plus VERSION stands in when PRETTY_NAME is absent; keys match only whole; an
    // empty kernel report leaves only the distribution name; with nothing readable the line falls
    // back to Linux.
    const OsRow rows[] = {
        {"pretty name in double quotes", "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
         debian_kernel, "Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64 (x86_64)"},
        {"single quotes and an escape", "PRETTY_NAME='Fedora \\'Forty\\''\n", debian_kernel,
         "Fedora 'Forty', Linux 6.1.0-18-amd64 (x86_64)"},
        {"unquoted value", "PRETTY_NAME=Alpine\n", debian_kernel, "Alpine, Linux 6.1.0-18-amd64 (x86_64)"},
        {"name and version without a pretty name", "NAME=Gentoo\nVERSION=2.14\n", debian_kernel,
         "Gentoo 2.14, Linux 6.1.0-18-amd64 (x86_64)"},
        {"a key that only starts the same is not the key", "PRETTY_NAMES=x\nNAME=Arch\n", debian_kernel,
         "Arch, Linux 6.1.0-18-amd64 (x86_64)"},
        {"no os-release", "", debian_kernel, "Linux 6.1.0-18-amd64 (x86_64)"},
        {"no kernel report", "PRETTY_NAME=\"Ubuntu 24.04 LTS\"\n", {}, "Ubuntu 24.04 LTS"},
        {"nothing known", "", {}, "Linux"},
        {"binary junk", "\x01\x02\xff=\n\n=", {"Linux", "", ""}, "Linux"},
    };
    for (const OsRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(app::describe_operating_system(row.os_release, row.kernel), row.expected);
    }
}

struct MemoryRow
{
    const char* name;
    const char* meminfo;
    const char* memory_text;
    const char* resources_text;
};

TEST(SystemInfo, ReportsFreeMemory)
{
    // MemAvailable is used when present, else MemFree + Buffers + Cached. The megabyte text adds
    // free swap and cuts to whole megabytes, and the percent uses physical memory and is rounded,
    // so 4 of 1000 kB is 0.4 %, which rounds to 0 and prints no digit.
    const MemoryRow rows[] = {
        // (6291456 + 2097152) kB = 8192 MB; 6291456 / 16777216 = 37.5 % -> 38
        {"available memory and free swap",
         "MemTotal:       16777216 kB\nMemFree:  1000 kB\nMemAvailable:    6291456 kB\n"
         "SwapTotal: 4194304 kB\nSwapFree:        2097152 kB\n",
         "8192MB Free", "38% Free"},
        // 1048575 kB is one kB short of 1024 MB: the whole part is 1023
        {"whole megabytes only", "MemTotal: 2097152 kB\nMemAvailable: 1048575 kB\n", "1023MB Free", "50% Free"},
        // (100 + 200 + 300) kB of 1000 kB = 60 %; below 1 MB shows 0
        {"old kernel without an estimate", "MemTotal: 1000 kB\nMemFree: 100 kB\nBuffers: 200 kB\nCached: 300 kB\n",
         "0MB Free", "60% Free"},
        {"nothing available shows no percent digit", "MemTotal: 1000 kB\nMemAvailable: 4 kB\n", "0MB Free", "% Free"},
        {"empty meminfo", "", "0MB Free", "% Free"},
        {"malformed numbers", "MemTotal: lots kB\nMemAvailable: -5 kB\n", "0MB Free", "% Free"},
        {"a key is matched whole", "MemTotalX: 50 kB\nMemTotal: 100 kB\nMemAvailable: 100 kB\n", "0MB Free",
         "100% Free"},
    };
    for (const MemoryRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Both texts come from the one parsed status, so each row checks them against the same
        // numbers.
        const app::MemoryStatus memory = app::parse_meminfo(row.meminfo);
        EXPECT_EQ(app::memory_free_text(memory), row.memory_text);
        EXPECT_EQ(app::resources_free_text(memory), row.resources_text);
    }
}

TEST(SystemInfo, ThisMachineHasALineAndMemory)
{
    // Against the running machine, only a non-empty description and a positive total are checked,
    // since the real values vary.
    EXPECT_FALSE(app::operating_system_description().empty());
    EXPECT_GT(app::memory_status().total_physical, 0u);
}

TEST(ProgramVersion, TwoDigitMinor)
{
    // The minor number is padded to two digits: 7 becomes 07 and 0 becomes 00.
    EXPECT_EQ(app::make_program_version(2, 7), "2.07");
    EXPECT_EQ(app::make_program_version(3, 12), "3.12");
    EXPECT_EQ(app::make_program_version(10, 0), "10.00");
    // The label puts "Version" before the version text and a fixed month and year after it.
    EXPECT_EQ(app::version_label_text("2.07"), "Version 2.07 November 2001");
}

TEST(ProgramVersion, MatchesTheVersionWrittenIntoDatabases)
{
    // The program's version must equal the one the schema writes into databases.
    EXPECT_EQ(app::program_version(), db::schema::program_version);
}

} // namespace
