// Keeping a database safe while it is opened: a connection of its own for the steps before
// the file is opened for work (the table count, a consistent copy through SQLite's online
// backup, the compaction in place), the check of a copy, and statements that run exactly one
// statement. Nothing here renames or replaces the database file itself.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace db {

class Database;

// Free pages, as a share of the file, from which a compaction is worth its cost.
inline constexpr double compaction_free_share = 0.05;

class DatabaseMaintenance
{
public:
    // Opens the database file for reading and writing, waiting a moment for another process
    // that holds it (the wait is set before the first read). Throws db::Error for a file that is
    // not a database; a hot journal beside the file is rolled back by the first read.
    explicit DatabaseMaintenance(const std::string& path);
    ~DatabaseMaintenance();
    DatabaseMaintenance(const DatabaseMaintenance&) = delete;
    DatabaseMaintenance& operator=(const DatabaseMaintenance&) = delete;

    // Names of the tables (SQLite's own left out).
    std::vector<std::string> table_names();

    // Copies the database as one consistent snapshot (a write-ahead log's committed rows
    // included) into the existing empty file `destination`: page for page through SQLite's
    // online backup, or compacted (VACUUM INTO, the same rows without the free pages). Does not
    // sync the copy. Throws db::Error (a full disk among them).
    void back_up(const std::string& destination, bool compacted = false);

    // Whether at least `free_share` of the file's pages are free, so that compacting pays.
    bool wants_compaction(double free_share = compaction_free_share);

    // Compacts the file in place by writing the compacted copy `compacted_copy` (made by
    // back_up and checked) over it through the online backup: the file's journal makes this
    // crash-safe and the file keeps its identity. Throws db::Error when it could not (another
    // connection busy with the file, a full disk); the file is then as it was.
    void compact_from(const std::string& compacted_copy);

    void close() noexcept;

private:
    std::string path_;
    sqlite3* connection_ = nullptr;
};

// Checks the structure of the database file `path` (PRAGMA quick_check) without changing it;
// throws db::Error naming the damage.
void check_database_file(const std::string& path);

// Runs program-built text of the program's dialect as exactly one statement: text with a
// second statement behind the first is refused before anything runs.
void execute_one(Database& database, std::string_view sql);
// The same for text already in SQLite's dialect (structure statements).
void execute_one_native(Database& database, const std::string& sqlite_sql);

} // namespace db
