// Opening and closing database files, running statements, and write grouping.
#include "db/engine/database.h"

#include "core/dates.h"
#include "db/engine/error.h"
#include "db/engine/names.h"
#include "db/engine/recordset.h"
#include "db/engine/sql_translator.h"
#include "db/engine/statement.h"

#include <atomic>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace db {
namespace {

// Translations and prepared statements are cached per distinct text; statements built
// with literal values differ row by row, so the caches are bounded.
constexpr size_t cache_limit = 512;

// Random reads of a large file go through a memory map of this size.
constexpr const char* memory_map_on = "PRAGMA mmap_size = 1073741824";

// Triggers fired by triggers: deep enough for every chain of the program's relations, short
// enough that a trigger firing itself ends at once with an error.
constexpr int trigger_depth_limit = 32;

// A statement inside a longer transaction keeps the pages it changes in a statement journal.
// The library's default moves that journal to a temporary file once it passes 64 KiB and
// keeps it there until the transaction ends; one page split early in an import then makes
// every later row of it write each changed page through the file system. Journals up to
// this size stay in memory. The library allocates the journal in blocks of this size, once
// per statement: below the C library's largest threshold for mapping memory (32 MiB), the
// block is soon served from the heap instead of being mapped and unmapped each time. The
// setting must precede the library's initialisation, so it is made while the program's
// static objects are built, before any connection is opened.
constexpr int statement_journal_in_memory = 16 << 20;
const bool library_configured = sqlite3_config(SQLITE_CONFIG_STMTJRNL_SPILL, statement_journal_in_memory) == SQLITE_OK;

// Statements that create, change or drop tables need every other statement finished first.
bool changes_structure(std::string_view sql)
{
    const auto start = sql.find_first_not_of(" \t\r\n(");
    const auto end = sql.find_first_of(" \t\r\n", start);
    const std::string word = start == std::string_view::npos ? "" : lower_case(sql.substr(start, end - start));
    return word == "create" || word == "drop" || word == "alter" || word == "vacuum" || word == "reindex";
}

void cdate_function(sqlite3_context* context, int, sqlite3_value** arguments)
{
    switch (sqlite3_value_type(arguments[0])) {
    case SQLITE_NULL:
        sqlite3_result_null(context);
        return;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        sqlite3_result_double(context, core::normalise_to_milliseconds(sqlite3_value_double(arguments[0])));
        return;
    default:
        break;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(arguments[0]));
    const auto parsed = core::parse_date(text != nullptr ? text : "");
    if (!parsed) {
        const std::string message = std::string("Data type mismatch: '") + (text ? text : "") + "' is not a date";
        sqlite3_result_error(context, message.c_str(), -1);
        return;
    }
    sqlite3_result_double(context, core::normalise_to_milliseconds(*parsed));
}

// The connection's settings. A connection that only reads leaves the journal mode as the file
// has it: changing it would write the file.
void configure(sqlite3* connection, bool reading_only)
{
    static const char* const settings[] = {
        "PRAGMA foreign_keys = OFF",  "PRAGMA journal_mode = DELETE", "PRAGMA synchronous = FULL", memory_map_on,
        "PRAGMA cache_size = -65536",
    };
    for (const char* setting : settings) {
        if (reading_only && std::string_view(setting).find("journal_mode") != std::string_view::npos)
            continue;
        detail::check(connection, sqlite3_exec(connection, setting, nullptr, nullptr, nullptr), setting);
    }
    sqlite3_limit(connection, SQLITE_LIMIT_TRIGGER_DEPTH, trigger_depth_limit);
    detail::check(connection,
                  sqlite3_create_function_v2(connection, "cdate", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                             cdate_function, nullptr, nullptr, nullptr),
                  "cdate");
}

// The first read of a file: it recovers a hot journal and fails on a file that is not a
// database, or one another program holds locked past the wait.
void first_read(sqlite3* connection, const std::string& path)
{
    constexpr const char* sql = "SELECT count(*) FROM sqlite_master";
    try {
        detail::check(connection, sqlite3_exec(connection, sql, nullptr, nullptr, nullptr), sql);
    } catch (const Error& failure) {
        if (failure.is_locked())
            throw Error("The database '" + path + "' is locked by another program; try again when it has finished.", {},
                        failure.engine_code());
        throw Error("Unrecognized database format '" + path + "': " + failure.description(), {}, failure.engine_code());
    }
}

sqlite3* open_connection(const std::string& path, int flags)
{
    sqlite3* connection = nullptr;
    const int code = sqlite3_open_v2(path.c_str(), &connection, flags, nullptr);
    if (code != SQLITE_OK) {
        const std::string message = connection ? sqlite3_errmsg(connection) : sqlite3_errstr(code);
        sqlite3_close_v2(connection);
        throw Error("Could not open '" + path + "': " + message, {}, code);
    }
    // Before the first read: another process holding the file for a moment is waited for.
    sqlite3_busy_timeout(connection, 2000);
    return connection;
}

} // namespace

Database::Database(sqlite3* connection, std::string path) : connection_(connection), path_(std::move(path))
{
    // Every statement is checked every so often: a stop request ends it, and a routine's
    // long-statement callback runs.
    sqlite3_progress_handler(connection_, steps_between_checks, check_long_statement, this);
}

Database::~Database()
{
    try {
        close();
    } catch (const Error&) {
        // A destructor cannot report; close() failures are reported when close() is called directly.
    }
}

std::unique_ptr<Database> Database::open(const std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const auto status = fs::status(path, error);
    if (!fs::exists(status))
        throw Error("Could not find file '" + path + "'.");
    if (fs::is_directory(status))
        throw Error("'" + path + "' is a folder, not a database file.");
    // The write permission is checked on its own: a privileged user could write the file
    // anyway, but a file marked read-only must not be changed behind its owner's back.
    const bool marked_read_only = (status.permissions() & fs::perms::owner_write) == fs::perms::none;
    sqlite3* connection = open_connection(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX);
    detail::Connection guard(connection);
    if (marked_read_only || sqlite3_db_readonly(connection, "main") == 1)
        throw Error("The database file '" + path + "' is read-only; it cannot be opened for changes.");
    first_read(connection, path);
    try {
        configure(connection, false);
    } catch (const Error& failure) {
        throw Error("Unrecognized database format '" + path + "': " + failure.description(), {}, failure.engine_code());
    }
    return std::unique_ptr<Database>(new Database(guard.release(), path));
}

std::unique_ptr<Database> Database::open_for_reading(const std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const auto status = fs::status(path, error);
    if (!fs::is_regular_file(status))
        throw Error(fs::exists(status) ? "'" + path + "' is not a regular file, so it cannot be a database file."
                                       : "Could not find file '" + path + "'.");
    // A hot journal left by a killed writer is rolled back first, by a connection that may write
    // (where the user may): that only restores the file's last committed state. The connection
    // that reads is then opened read-only, so that nothing it runs can change the file.
    if (access(path.c_str(), W_OK) == 0) {
        detail::Connection recovery(open_connection(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX));
        first_read(recovery.get(), path);
    }
    sqlite3* connection = open_connection(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX);
    detail::Connection guard(connection);
    first_read(connection, path);
    configure(connection, true);
    return std::unique_ptr<Database>(new Database(guard.release(), path));
}

std::unique_ptr<Database> Database::create(const std::string& path)
{
    if (std::filesystem::exists(path))
        throw Error("The database file '" + path + "' already exists.");
    sqlite3* connection = open_connection(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX);
    detail::Connection guard(connection);
    configure(connection, false);
    return std::unique_ptr<Database>(new Database(guard.release(), path));
}

void Database::close()
{
    if (connection_ == nullptr)
        return;
    for (Recordset* recordset : std::set<Recordset*>(recordsets_))
        recordset->close();
    statements_.clear();
    if (sqlite3_get_autocommit(connection_) == 0)
        sqlite3_exec(connection_, explicit_transaction_ || savepoint_depth_ > 0 ? "ROLLBACK" : "COMMIT", nullptr,
                     nullptr, nullptr);
    explicit_transaction_ = implicit_transaction_ = read_transaction_ = false;
    savepoint_depth_ = 0;
    sqlite3_close_v2(connection_);
    connection_ = nullptr;
}

std::string Database::translated(std::string_view sql)
{
    if (auto found = translations_.find(sql); found != translations_.end())
        return found->second;
    std::string result = translate_sql(sql);
    if (translations_.size() >= cache_limit)
        translations_.clear();
    translations_.emplace(std::string(sql), result);
    return result;
}

detail::Statement& Database::cached_statement(const std::string& sqlite_sql)
{
    if (connection_ == nullptr)
        throw Error("The database is closed.", sqlite_sql);
    if (auto found = statements_.find(sqlite_sql); found != statements_.end()) {
        found->second->reset();
        return *found->second;
    }
    auto statement = std::make_unique<detail::Statement>(connection_, sqlite_sql);
    if (statements_.size() >= cache_limit)
        statements_.clear();
    return *statements_.emplace(sqlite_sql, std::move(statement)).first->second;
}

void Database::release_statements()
{
    for (Recordset* recordset : recordsets_)
        recordset->release_statement();
}

void Database::before_write()
{
    if (connection_ == nullptr)
        throw Error("The database is closed.");
    if (stop_requested())
        throw Error(stopped_description, {}, SQLITE_INTERRUPT);
    // The recordsets' read statements may stay where they are: a row write does not conflict
    // with them, and the generation below makes each fetch seek its row again.
    for (Recordset* recordset : recordsets_)
        recordset->before_database_write();
    ++generation_;
    if ((explicit_transaction_ || savepoint_depth_ > 0) && sqlite3_get_autocommit(connection_) != 0)
        throw Error("The engine ended the transaction after an earlier failure; nothing more is written in it.");
    if (explicit_transaction_ || implicit_transaction_ || savepoint_depth_ > 0)
        return;
    if (!read_transaction_ && sqlite3_get_autocommit(connection_) == 0)
        return; // a transaction begun by a statement of its own: the write joins it
    if (bulk_depth_ == 0) {
        end_read(); // the write commits on its own: a single edit is on disk when it returns
        return;
    }
    if (!read_transaction_)
        run_native("BEGIN");
    read_transaction_ = false; // the open read transaction becomes the group of writes
    implicit_transaction_ = true;
    implicit_rows_ = 0;
}

void Database::after_write(long long rows)
{
    ++generation_;
    if (!implicit_transaction_)
        return;
    implicit_rows_ += rows > 0 ? rows : 1;
    if (implicit_rows_ >= implicit_group_rows)
        flush();
}

void Database::after_failed_write()
{
    if (connection_ == nullptr || sqlite3_get_autocommit(connection_) == 0)
        return;
    const bool group_lost = implicit_transaction_;
    implicit_transaction_ = read_transaction_ = false;
    if (group_lost)
        restore_recordsets();
}

void Database::before_read()
{
    if (read_transaction_ || explicit_transaction_ || implicit_transaction_ || savepoint_depth_ > 0 ||
        connection_ == nullptr || sqlite3_get_autocommit(connection_) == 0)
        return;
    run_native("BEGIN");
    read_transaction_ = true;
}

void Database::end_read()
{
    if (!read_transaction_)
        return;
    read_transaction_ = false;
    if (connection_ != nullptr && sqlite3_get_autocommit(connection_) == 0) {
        release_statements();
        run_native("COMMIT");
    }
}

void Database::begin_structure_change()
{
    flush();
    end_read();
    release_statements();
}

void Database::flush()
{
    if (!implicit_transaction_ || connection_ == nullptr)
        return;
    implicit_transaction_ = false;
    // A failed write may already have ended the transaction; commit only when one is open.
    if (sqlite3_get_autocommit(connection_) == 0)
        run_native("COMMIT");
}

void Database::end_bulk_scope()
{
    if (--bulk_depth_ > 0)
        return;
    try {
        flush();
    } catch (const Error&) {
        // The group could not be committed (a full disk): the engine has rolled it back.
        after_failed_write();
    }
}

void Database::restore_recordsets()
{
    for (Recordset* recordset : std::set<Recordset*>(recordsets_))
        recordset->restore_after_rollback();
}

void Database::execute_native(const std::string& sqlite_sql)
{
    end_read(); // structure statements, pragmas and VACUUM need no read transaction around them
    release_statements();
    run_native(sqlite_sql);
}

void Database::run_native(const std::string& sqlite_sql)
{
    detail::check(connection_, sqlite3_exec(connection_, sqlite_sql.c_str(), nullptr, nullptr, nullptr), sqlite_sql);
}

void Database::execute(std::string_view sql)
{
    const std::string native = translated(sql);
    if (changes_structure(native))
        begin_structure_change();
    before_write();
    try {
        auto& statement = cached_statement(native);
        // One statement per execute: text read from a file can never add another behind it.
        if (statement.has_more_statements())
            throw Error("Only one statement may run at a time; the text holds more.", native);
        statement.run();
    } catch (const Error& failure) {
        after_failed_write();
        throw Error(failure.description(), std::string(sql), failure.engine_code());
    }
    rows_affected_ = sqlite3_changes64(connection_);
    after_write(rows_affected_);
}

void Database::begin_transaction()
{
    if (explicit_transaction_)
        throw Error("A transaction is already open on '" + path_ + "'.");
    if (savepoint_depth_ > 0)
        throw Error("A savepoint is open on '" + path_ + "'; a transaction cannot begin inside it.");
    flush();
    release_statements();
    if (!read_transaction_)
        run_native("BEGIN");
    read_transaction_ = false; // a deferred read transaction is already the transaction begun
    explicit_transaction_ = true;
}

void Database::commit_transaction()
{
    if (!explicit_transaction_)
        throw Error("Commit without an open transaction.");
    release_statements();
    run_native("COMMIT");
    explicit_transaction_ = false;
}

void Database::rollback()
{
    if (!explicit_transaction_)
        throw Error("Rollback without an open transaction.");
    release_statements();
    explicit_transaction_ = false;
    savepoint_depth_ = 0;
    if (sqlite3_get_autocommit(connection_) == 0)
        run_native("ROLLBACK");
    ++generation_;
    restore_recordsets();
}

void Database::savepoint(std::string_view name)
{
    if (connection_ == nullptr)
        throw Error("The database is closed.");
    flush();
    end_read();
    release_statements();
    run_native("SAVEPOINT " + bracket_name(name));
    ++savepoint_depth_;
}

void Database::rollback_to_savepoint(std::string_view name)
{
    if (savepoint_depth_ == 0)
        throw Error("Rollback to a savepoint that is not open: " + std::string(name));
    release_statements();
    run_native("ROLLBACK TO " + bracket_name(name));
    ++generation_;
    restore_recordsets();
}

void Database::release_savepoint(std::string_view name)
{
    if (savepoint_depth_ == 0)
        throw Error("Release of a savepoint that is not open: " + std::string(name));
    release_statements();
    run_native("RELEASE " + bracket_name(name));
    --savepoint_depth_;
}

void Database::set_memory_map(bool on)
{
    if (connection_ == nullptr)
        return;
    end_read(); // the size takes effect for the next read transaction
    release_statements();
    run_native(on ? memory_map_on : "PRAGMA mmap_size = 0");
}

void Database::set_long_statement_callback(std::function<void()> callback)
{
    long_statement_callback_ = std::move(callback);
}

int Database::check_long_statement(void* self)
{
    if (stop_requested())
        return 1; // the statement ends with SQLITE_INTERRUPT
    auto* database = static_cast<Database*>(self);
    if (database->long_statement_callback_ && ++database->checks_ % checks_between_callbacks == 0)
        database->long_statement_callback_();
    return 0;
}

namespace {

// Settable from a signal handler: a lock-free atomic flag.
std::atomic<bool> stop_flag {false};
static_assert(std::atomic<bool>::is_always_lock_free);

} // namespace

void request_stop() noexcept
{
    stop_flag.store(true, std::memory_order_relaxed);
}

void clear_stop_request() noexcept
{
    stop_flag.store(false, std::memory_order_relaxed);
}

bool stop_requested() noexcept
{
    return stop_flag.load(std::memory_order_relaxed);
}

namespace {

void call_number_function(sqlite3_context* context, int count, sqlite3_value** values)
{
    constexpr int most_arguments = 8;
    std::optional<double> arguments[most_arguments];
    for (int i = 0; i < count && i < most_arguments; ++i) {
        const int type = sqlite3_value_numeric_type(values[i]);
        if (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
            arguments[i] = sqlite3_value_double(values[i]);
    }
    const auto& function = *static_cast<const Database::NumberFunction*>(sqlite3_user_data(context));
    if (!function) {
        sqlite3_result_error(context, "the program's function is no longer defined", -1);
        return;
    }
    const std::optional<double> result = function(arguments);
    if (result)
        sqlite3_result_double(context, *result);
    else
        sqlite3_result_null(context);
}

} // namespace

// A function stays registered with the engine for the life of the connection once defined: the
// engine refuses to remove or replace one while any statement is active (a kept recordset
// part-way through its rows is one), so a removal only empties the holder and a new definition
// of the same name fills it again.
void Database::define_function(const std::string& name, int arity, NumberFunction function)
{
    if (arity < 0 || arity > 8)
        throw Error("A function of the program takes at most eight arguments: " + name);
    if (const auto registered = functions_.find(name + "/" + std::to_string(arity)); registered != functions_.end()) {
        *registered->second = std::move(function);
        return;
    }
    auto owned = std::make_unique<NumberFunction>(std::move(function));
    detail::check(connection_,
                  sqlite3_create_function_v2(connection_, name.c_str(), arity, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                             owned.get(), call_number_function, nullptr, nullptr, nullptr),
                  name);
    functions_[name + "/" + std::to_string(arity)] = std::move(owned);
}

void Database::remove_function(const std::string& name, int arity)
{
    if (const auto registered = functions_.find(name + "/" + std::to_string(arity)); registered != functions_.end())
        *registered->second = NumberFunction {};
}

std::unique_ptr<Recordset> Database::open_recordset(std::string_view sql, RecordsetType type)
{
    if (connection_ == nullptr)
        throw Error("The database is closed.", std::string(sql));
    auto recordset = std::unique_ptr<Recordset>(new Recordset(*this, std::string(sql), type));
    recordsets_.insert(recordset.get());
    return recordset;
}

std::vector<std::string> Database::table_names()
{
    std::vector<std::string> names;
    auto& statement = cached_statement("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                                       "'sqlite\\_%' ESCAPE '\\' ORDER BY rowid");
    while (statement.step())
        names.push_back(statement.column_value(0, "TEXT").as_text());
    statement.reset();
    return names;
}

bool Database::has_table(std::string_view name)
{
    auto& statement = cached_statement("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE");
    statement.bind(1, Value(std::string(name)));
    const bool found = statement.step();
    statement.reset();
    return found;
}

std::vector<Database::Column> Database::columns(std::string_view table)
{
    std::vector<Column> result;
    auto& statement = cached_statement("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?1)");
    statement.bind(1, Value(std::string(table)));
    while (statement.step())
        result.push_back({statement.column_value(0, "TEXT").as_text(), statement.column_value(1, "TEXT").as_text(),
                          statement.column_value(2, "").as_int() != 0, statement.column_value(3, "TEXT").as_text(),
                          statement.column_value(4, "").as_int() != 0});
    statement.reset();
    return result;
}

void compact_database(const std::string& source, const std::string& destination)
{
    if (std::filesystem::exists(destination))
        throw Error("The destination file '" + destination + "' already exists.");
    auto database = Database::open(source);
    database->execute_native("VACUUM INTO " + quote_text(destination));
    database->close();
}

void repair_database(const std::string& path)
{
    auto database = Database::open(path);
    auto& statement = database->cached_statement("PRAGMA integrity_check");
    std::string problems;
    while (statement.step()) {
        const std::string line = statement.column_value(0, "TEXT").as_text();
        if (line != "ok")
            problems += (problems.empty() ? "" : "; ") + line;
    }
    statement.reset();
    if (!problems.empty())
        throw Error("The database '" + path + "' is damaged: " + problems);
}

} // namespace db
