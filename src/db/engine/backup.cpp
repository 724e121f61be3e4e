// The online backup, quick_check, VACUUM and single statements.
#include "db/engine/backup.h"

#include "db/engine/database.h"
#include "db/engine/error.h"
#include "db/engine/statement.h"

namespace db {
namespace {

// How long another process may hold the file before a step gives up.
constexpr int busy_timeout_ms = 2000;
constexpr int busy_attempts = 40;
constexpr int busy_pause_ms = 50;

long long pragma_number(sqlite3* connection, const char* pragma)
{
    detail::Statement statement(connection, pragma);
    return statement.step() ? statement.column_int64(0) : 0;
}

sqlite3* open_file(const std::string& path, int flags)
{
    sqlite3* connection = nullptr;
    const int opened = sqlite3_open_v2(path.c_str(), &connection, flags, nullptr);
    if (opened != SQLITE_OK) {
        const std::string message = connection != nullptr ? sqlite3_errmsg(connection) : sqlite3_errstr(opened);
        sqlite3_close_v2(connection);
        throw Error("The file '" + path + "' cannot be opened: " + message, {}, opened);
    }
    sqlite3_busy_timeout(connection, busy_timeout_ms);
    return connection;
}

} // namespace

DatabaseMaintenance::DatabaseMaintenance(const std::string& path)
    : path_(path), connection_(open_file(path, SQLITE_OPEN_READWRITE))
{
    try {
        // The first read: it recovers a hot journal and fails on a file that is not a database.
        detail::check(connection_,
                      sqlite3_exec(connection_, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr),
                      "SELECT count(*) FROM sqlite_master");
    } catch (const Error& failure) {
        close();
        if (failure.is_locked())
            throw Error("The database '" + path + "' is locked by another program; try again when it has finished.", {},
                        failure.engine_code());
        throw Error("Unrecognized database format '" + path + "': " + failure.description(), {}, failure.engine_code());
    }
}

DatabaseMaintenance::~DatabaseMaintenance()
{
    close();
}

void DatabaseMaintenance::close() noexcept
{
    sqlite3_close_v2(connection_);
    connection_ = nullptr;
}

std::vector<std::string> DatabaseMaintenance::table_names()
{
    detail::Statement statement(connection_,
                                "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
                                "ESCAPE '\\' ORDER BY rowid");
    std::vector<std::string> names;
    while (statement.step())
        names.push_back(statement.column_value(0, "TEXT").as_text());
    return names;
}

namespace {

// Copies `source` into `target` page by page, waiting a moment while another connection
// holds either file.
void copy_pages(sqlite3* target, sqlite3* source, const std::string& what)
{
    sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main");
    if (backup == nullptr)
        throw Error(std::string("The copy cannot start: ") + sqlite3_errmsg(target), {}, sqlite3_errcode(target));
    int step = SQLITE_OK;
    for (int attempt = 0;; ++attempt) {
        step = sqlite3_backup_step(backup, -1);
        if ((step != SQLITE_BUSY && step != SQLITE_LOCKED) || attempt >= busy_attempts)
            break;
        sqlite3_sleep(busy_pause_ms);
    }
    const int finished = sqlite3_backup_finish(backup);
    if (step != SQLITE_DONE)
        throw Error("The copy " + what + " could not be written: " + sqlite3_errstr(step), {}, step);
    detail::check(target, finished, what);
}

} // namespace

void DatabaseMaintenance::back_up(const std::string& destination, bool compacted)
{
    if (compacted) {
        // The new file needs no journal either: VACUUM INTO writes it without one.
        detail::Statement vacuum(connection_, "VACUUM INTO ?1");
        vacuum.bind(1, Value(destination));
        vacuum.run();
        return;
    }
    detail::Connection target(open_file(destination, SQLITE_OPEN_READWRITE));
    // The copy is a new file under a temporary name: a failure leaves only that file behind,
    // so it needs no journal; it is synced as a whole when complete.
    for (const char* setting : {"PRAGMA journal_mode = OFF", "PRAGMA synchronous = OFF"})
        detail::check(target.get(), sqlite3_exec(target.get(), setting, nullptr, nullptr, nullptr), setting);
    copy_pages(target.get(), connection_, "of " + path_);
}

bool DatabaseMaintenance::wants_compaction(double free_share)
{
    const long long pages = pragma_number(connection_, "PRAGMA page_count");
    const long long free_pages = pragma_number(connection_, "PRAGMA freelist_count");
    return pages > 0 && static_cast<double>(free_pages) >= free_share * static_cast<double>(pages);
}

void DatabaseMaintenance::compact_from(const std::string& compacted_copy)
{
    detail::Connection source(open_file(compacted_copy, SQLITE_OPEN_READONLY));
    // Every spill of the page cache syncs the journal first; a larger cache for this one copy
    // spills, and so syncs, a sixteenth as often.
    const char* cache = "PRAGMA cache_size = -32768";
    detail::check(connection_, sqlite3_exec(connection_, cache, nullptr, nullptr, nullptr), cache);
    copy_pages(connection_, source.get(), "of " + compacted_copy + " into " + path_);
}

void check_database_file(const std::string& path)
{
    detail::Connection connection(open_file(path, SQLITE_OPEN_READONLY));
    detail::Statement statement(connection.get(), "PRAGMA quick_check");
    std::string problems;
    while (statement.step()) {
        const std::string line = statement.column_value(0, "TEXT").as_text();
        if (line != "ok")
            problems += (problems.empty() ? "" : "; ") + line;
    }
    if (!problems.empty())
        throw Error("The file '" + path + "' is damaged: " + problems);
}

void execute_one(Database& database, std::string_view sql)
{
    const std::string native = database.translated(sql);
    if (database.cached_statement(native).has_more_statements())
        throw Error("Only one statement may run at a time; the text holds more.", std::string(sql));
    database.execute(sql);
}

void execute_one_native(Database& database, const std::string& sqlite_sql)
{
    detail::Statement statement(database.handle(), sqlite_sql);
    if (statement.has_more_statements())
        throw Error("Only one statement may run at a time; the text holds more.", sqlite_sql);
    statement.run();
}

} // namespace db
