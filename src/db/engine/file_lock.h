// Files around an open database: the exclusive advisory lock that keeps a second instance
// away from a database from its first check to its close, and locked temporary files with
// unique names whose leftovers a later run removes once no live writer holds them. Never
// closes a descriptor of a database file while a connection of this process may hold it.
#pragma once

#include <string>

namespace db {

// An exclusive lock on one byte of a database file, far from the bytes SQLite locks, taken
// on a descriptor of its own (an open-file-description lock: closing other descriptors of the
// file does not drop it, and it does not disturb SQLite's own locks). Every name of the file
// (symbolic or hard links) meets the same lock.
class FileLock
{
public:
    FileLock() = default;
    ~FileLock() { release(); }
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Locks the file `path` names (symbolic links followed). False when another holder, in
    // this or another process, has it. Throws db::Error when the file cannot be opened for
    // writing or is not a regular file (a folder, a pipe, a device).
    bool try_lock(const std::string& path);
    bool held() const { return descriptor_ >= 0; }
    // True when the lock is held on the very file `path` names, under whatever name.
    bool holds(const std::string& path) const;
    // Closes the descriptor, which ends the lock. Call it only after every connection of this
    // process to the file is closed.
    void release() noexcept;
    int descriptor() const { return descriptor_; }

private:
    friend class TempFile;
    // Takes over an open descriptor and locks it; false (descriptor closed) when that fails.
    bool lock_descriptor(int descriptor) noexcept;
    int descriptor_ = -1;
};

// A new file named `prefix` followed by a unique part, locked (as above) for as long as the
// object lives, with the permission bits and group of the file `like` (so that the backup of a
// private database is private too). Removed by the destructor unless it was handed over.
class TempFile
{
public:
    TempFile(const std::string& prefix, const std::string& like);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::string& path() const { return path_; }
    // Forces what has been written to the disk; throws db::Error.
    void sync();
    // The file now lives under another name (it was renamed): the destructor leaves it.
    void handed_over() { path_.clear(); }

private:
    FileLock lock_;
    std::string path_;
};

// Removes the files named `prefix` followed by anything that no live TempFile holds: the
// leftovers of a run that was killed. Errors are ignored.
void remove_abandoned_temp_files(const std::string& prefix) noexcept;

// Every temporary file of the program (a name holding temp_file_mark) in the folder that no
// live TempFile holds: what killed runs left beside any file of that folder.
inline constexpr const char* temp_file_mark = ".quoravel-tmp-";
void remove_abandoned_temp_files_in(const std::string& folder) noexcept;

// Forces the folder of `path` (its entries: a rename or a new file) to the disk; throws db::Error.
void sync_folder_of(const std::string& path);

} // namespace db
