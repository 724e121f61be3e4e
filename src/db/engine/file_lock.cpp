// Open-file-description locks (F_OFD_SETLK) on one byte beyond SQLite's lock bytes, and a
// table of the files this process holds, so that a second attempt from within the process is
// answered without opening (and then closing) another descriptor of a file SQLite holds: closing
// any descriptor of a file drops every classic POSIX lock the process has on it.
#include "db/engine/file_lock.h"

#include "db/engine/error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace db {
namespace {

// SQLite locks the bytes from 1 GiB to 1 GiB + 512; this one lies beyond them in the same
// page, which SQLite never uses for data.
constexpr off_t lock_byte = 0x40000000 + 1024;

using FileId = std::pair<dev_t, ino_t>;

std::mutex held_mutex;
std::set<FileId>& held_files()
{
    static std::set<FileId> files;
    return files;
}

std::string system_error_text()
{
    return std::strerror(errno);
}

// 1 locked, 0 held by another, -1 error (errno set).
int lock_region(int descriptor)
{
    struct flock region = {};
    region.l_type = F_WRLCK;
    region.l_whence = SEEK_SET;
    region.l_start = lock_byte;
    region.l_len = 1;
    if (fcntl(descriptor, F_OFD_SETLK, &region) == 0)
        return 1;
    if (errno == EAGAIN || errno == EACCES)
        return 0;
    if (errno != EINVAL && errno != ENOLCK && errno != EOPNOTSUPP)
        return -1;
    // A file system without byte-range locks of this kind: a whole-file lock on the same
    // descriptor keeps instances apart just as well there.
    if (flock(descriptor, LOCK_EX | LOCK_NB) == 0)
        return 1;
    return errno == EWOULDBLOCK ? 0 : -1;
}

bool file_id(int descriptor, FileId& id, bool& regular)
{
    struct stat status = {};
    if (fstat(descriptor, &status) != 0)
        return false;
    id = {status.st_dev, status.st_ino};
    regular = S_ISREG(status.st_mode);
    return true;
}

bool is_held_here(const std::string& path)
{
    struct stat status = {};
    if (stat(path.c_str(), &status) != 0)
        return false;
    std::lock_guard guard(held_mutex);
    return held_files().count({status.st_dev, status.st_ino}) > 0;
}

} // namespace

FileLock::FileLock(FileLock&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) { }

FileLock& FileLock::operator=(FileLock&& other) noexcept
{
    if (this != &other) {
        release();
        descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
}

bool FileLock::try_lock(const std::string& path)
{
    release();
    if (is_held_here(path))
        return false;
    // Non-blocking, so that a pipe under the database's name cannot hang the program.
    const int descriptor = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0)
        throw Error("The file '" + path + "' cannot be opened for writing: " + system_error_text() + ".");
    FileId id;
    bool regular = false;
    if (!file_id(descriptor, id, regular) || !regular) {
        close(descriptor);
        throw Error("'" + path + "' is not a regular file, so it cannot be a database.");
    }
    const int locked = lock_region(descriptor);
    if (locked != 1) {
        const std::string reason = system_error_text();
        close(descriptor);
        if (locked == 0)
            return false;
        throw Error("The file '" + path + "' cannot be locked: " + reason + ".");
    }
    std::lock_guard guard(held_mutex);
    held_files().insert(id);
    descriptor_ = descriptor;
    return true;
}

bool FileLock::lock_descriptor(int descriptor) noexcept
{
    release();
    FileId id;
    bool regular = false;
    if (!file_id(descriptor, id, regular) || lock_region(descriptor) != 1) {
        close(descriptor);
        return false;
    }
    std::lock_guard guard(held_mutex);
    held_files().insert(id);
    descriptor_ = descriptor;
    return true;
}

bool FileLock::holds(const std::string& path) const
{
    if (descriptor_ < 0)
        return false;
    struct stat named = {};
    struct stat locked = {};
    return stat(path.c_str(), &named) == 0 && fstat(descriptor_, &locked) == 0 && named.st_dev == locked.st_dev &&
        named.st_ino == locked.st_ino;
}

void FileLock::release() noexcept
{
    if (descriptor_ < 0)
        return;
    FileId id;
    bool regular = false;
    if (file_id(descriptor_, id, regular)) {
        std::lock_guard guard(held_mutex);
        held_files().erase(id);
    }
    close(descriptor_);
    descriptor_ = -1;
}

TempFile::TempFile(const std::string& prefix, const std::string& like)
{
    std::string name = prefix + "XXXXXX";
    const int descriptor = mkostemp(name.data(), O_CLOEXEC);
    if (descriptor < 0)
        throw Error("The temporary file '" + name + "' cannot be created: " + system_error_text() + ".");
    struct stat model = {};
    if (stat(like.c_str(), &model) == 0) {
        // The group first: changing it may clear bits that fchmod then sets.
        if (fchown(descriptor, static_cast<uid_t>(-1), model.st_gid) != 0) {
            // Not a member of that group: the file keeps the user's group.
        }
        fchmod(descriptor, model.st_mode & 0666);
    }
    if (!lock_.lock_descriptor(descriptor)) {
        unlink(name.c_str());
        throw Error("The temporary file '" + name + "' cannot be locked: " + system_error_text() + ".");
    }
    path_ = name;
}

TempFile::~TempFile()
{
    if (!path_.empty())
        unlink(path_.c_str());
    lock_.release();
}

void TempFile::sync()
{
    if (fsync(lock_.descriptor()) != 0)
        throw Error("The file '" + path_ + "' could not be written to the disk: " + system_error_text() + ".");
}

namespace {

// Removes the regular files of `folder` whose names `matches` accepts and whose lock is free.
template <typename Match>
void remove_unheld_files(const std::filesystem::path& folder, const Match& matches) noexcept
{
    namespace fs = std::filesystem;
    try {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error)) {
            if (!matches(entry.path().filename().string()) || !entry.is_regular_file(error) || entry.is_symlink(error))
                continue;
            try {
                FileLock probe;
                if (probe.try_lock(entry.path().string())) {
                    unlink(entry.path().c_str());
                    probe.release();
                }
            } catch (...) {
                // A leftover that cannot be removed now is removed by a later open.
            }
        }
    } catch (...) {
        // A folder that cannot be read has nothing to remove.
    }
}

} // namespace

void remove_abandoned_temp_files(const std::string& prefix) noexcept
{
    const std::filesystem::path pattern(prefix);
    const std::string start = pattern.filename().string();
    remove_unheld_files(pattern.has_parent_path() ? pattern.parent_path() : std::filesystem::path("."),
                        [&start](const std::string& name) {
                            return name.size() > start.size() && name.compare(0, start.size(), start) == 0;
                        });
}

void remove_abandoned_temp_files_in(const std::string& folder) noexcept
{
    remove_unheld_files(folder.empty() ? std::filesystem::path(".") : std::filesystem::path(folder),
                        [](const std::string& name) { return name.find(temp_file_mark) != std::string::npos; });
}

void sync_folder_of(const std::string& path)
{
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    const std::string name = folder.empty() ? std::string(".") : folder.string();
    const int descriptor = open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        throw Error("The folder '" + name + "' cannot be opened: " + system_error_text() + ".");
    const int result = fsync(descriptor);
    const std::string reason = system_error_text();
    close(descriptor);
    if (result != 0)
        throw Error("The folder '" + name + "' could not be written to the disk: " + reason + ".");
}

} // namespace db
