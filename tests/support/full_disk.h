// A full disk at many amounts of free space: the work runs in a child process with a private
// mount namespace, on a small tmpfs filled up to each level. Where the machine allows no
// tmpfs, the caller skips.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct FullDiskRun
{
    long long tmpfs_bytes = 0;
    std::vector<long long> free_bytes; // the levels, one run each
    // Puts the files into the emptied folder and returns the path the work opens.
    std::function<std::string(const std::string& folder)> place;
    // The work with the disk full to the level; returns what went wrong (empty when nothing).
    std::function<std::string(const std::string& path)> work;
    // Run with the space given back; returns what went wrong.
    std::function<std::string(const std::string& path)> after;
};

// Every problem of every level, one a line with its level ("free 4096 bytes: ..."); nothing
// when no tmpfs can be mounted here.
std::optional<std::string> run_on_full_disk(const FullDiskRun& run);

} // namespace testing_support
