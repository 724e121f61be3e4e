// The child process of the full-disk runs and the pipe that brings its report back.
#include "support/full_disk.h"

#include "support/temp_dir.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {
namespace {

namespace fs = std::filesystem;

constexpr int no_tmpfs = 77;

// Leaves `free_bytes` of the folder's file system free.
void fill_up_to(const std::string& folder, long long free_bytes)
{
    struct statvfs space = {};
    statvfs(folder.c_str(), &space);
    const long long available = static_cast<long long>(space.f_bavail) * static_cast<long long>(space.f_frsize);
    if (available <= free_bytes)
        return;
    std::ofstream fill(folder + "/filler", std::ios::binary);
    const std::string block(1 << 16, '\0');
    for (long long left = available - free_bytes; left > 0; left -= static_cast<long long>(block.size()))
        fill.write(block.data(), static_cast<std::streamsize>(std::min<long long>(left, block.size())));
}

[[noreturn]] void child(const FullDiskRun& run, const std::string& mount_point, int report)
{
    const std::string options = "size=" + std::to_string(run.tmpfs_bytes);
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", mount_point.c_str(), "tmpfs", 0, options.c_str()) != 0)
        _exit(no_tmpfs);
    std::string problems;
    for (const long long free_bytes : run.free_bytes) {
        for (const auto& entry : fs::directory_iterator(mount_point))
            fs::remove_all(entry.path());
        const std::string path = run.place(mount_point);
        fill_up_to(mount_point, free_bytes);
        std::string found = run.work(path);
        fs::remove(mount_point + "/filler");
        found += run.after(path);
        const std::string label = "free " + std::to_string(free_bytes) + " bytes: ";
        for (std::size_t start = 0, end; start < found.size(); start = end + 1) {
            end = found.find('\n', start);
            if (end == std::string::npos)
                end = found.size();
            problems += label + found.substr(start, end - start) + "\n";
        }
    }
    (void)!write(report, problems.data(), problems.size());
    _exit(0);
}

} // namespace

std::optional<std::string> run_on_full_disk(const FullDiskRun& run)
{
    TempDir mount_point;
    int report[2];
    if (pipe(report) != 0)
        return "no pipe for the report\n";
    const pid_t pid = fork();
    if (pid == 0) {
        close(report[0]);
        child(run, mount_point.path().string(), report[1]);
    }
    close(report[1]);
    std::string problems;
    char buffer[4096];
    for (ssize_t got; (got = read(report[0], buffer, sizeof buffer)) > 0;)
        problems.append(buffer, static_cast<std::size_t>(got));
    close(report[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == no_tmpfs)
        return std::nullopt;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        problems += "the child process ended abnormally\n";
    return problems;
}

} // namespace testing_support
