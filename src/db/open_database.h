// Opening a database file: the file checks, the writable copy of a read-only file, the
// backup and compaction, and the opening of a survey database with its structure check,
// kept recordsets and name lists; closing it again. Messages and questions go through the
// Host, screens and file dialogs through the Shell.
#pragma once

#include "core/host.h"
#include "core/shell.h"
#include "db/engine/backup.h"
#include "db/engine/file_lock.h"
#include "db/session.h"

#include <string>

namespace db {

enum class OpenMode : int
{
    survey = 0,
    field = 1
};

// The file steps of opening, replaceable in tests to inject failures (a full disk, no
// permission). Each throws db::Error (or another std::exception) on failure.
class FileOperations
{
public:
    virtual ~FileOperations() = default;
    // The writable copy of a read-only file.
    virtual void copy(const std::string& from, const std::string& to);
    // A consistent copy of the database into the new, empty file `to`; compacted when the
    // database is to be compacted from it.
    virtual void back_up(DatabaseMaintenance& database, const std::string& to, bool compacted);
    // Forces the finished copy to the disk.
    virtual void sync(TempFile& file);
    // Checks the database file's structure; throws when it is not sound. Runs on a thread of
    // its own while the copy is written.
    virtual void check(const std::string& path);
    // Atomically puts `from` in place of `to` and syncs the folder.
    virtual void replace(const std::string& from, const std::string& to);
    // Compacts the database in place from its compacted backup (written from the checked file).
    virtual void compact(DatabaseMaintenance& database, const std::string& compacted_copy);
};

// Checks, backs up, compacts and opens a database file; with a blank name a file dialog
// asks for one. Returns 0, or a negative value when the open routine failed; the operation
// succeeded only when session.open_status is 0 as well.
int open_database_file(Session& session, core::Host& host, core::Shell& shell, OpenMode mode,
                       const std::string& file_name);
int open_database_file(Session& session, core::Host& host, core::Shell& shell, OpenMode mode,
                       const std::string& file_name, FileOperations& files);

// How open_gravity_database may change the file.
enum class OpenAccess
{
    // Opened for writing after its backup: a file of an older version is upgraded.
    write,
    // Opened for writing with no backup of this open: a file that needs an upgrade is refused.
    write_without_backup,
    // Opened for reading: nothing is written. A file is read as it is, unless it lacks
    // structure that reading needs: then it is refused, to be opened once for writing.
    read,
};

// Opens session.database_name as it is (no copy, no compaction). 0, or -1 when the file is
// refused; an engine error leaves the failing step's code in open_status.
int open_gravity_database(Session& session, core::Host& host, core::Shell& shell,
                          OpenAccess access = OpenAccess::write_without_backup);

// The question, before a write, about triggers of the file that no relation explains.
inline constexpr const char* foreign_triggers_question = "The database holds triggers that Quoravel did not create:";

// The refusal of a file that needs an upgrade when it is opened without one.
inline constexpr const char* needs_upgrade_message =
    "This file needs an upgrade: open it once for writing (with its backup) to upgrade it.";
void close_gravity_database(Session& session);

// Creates a new, empty survey database at `path` and opens it. 0 on success.
int create_new_database(Session& session, core::Host& host, core::Shell& shell, const std::string& path);

// The backup beside a database: Survey.mdb -> Survey.bak.
std::string backup_name(const std::string& path);
// Backups are written under this name followed by a unique part, then renamed.
std::string backup_temp_prefix(const std::string& path);

// Makes the folder of the open database the current folder (after a successful open).
void enter_database_folder(const Session& session);

} // namespace db
