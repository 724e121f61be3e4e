// Database: one open database file. Owns the connection, the statement cache, explicit
// transactions and savepoints, the grouping of writes into short transactions inside a
// bulk scope (outside one every write commits at once), the read transaction kept open
// between writes, and the recordsets opened on it (restored after a rollback). Every
// statement passes through the dialect translator.
#pragma once

#include "db/engine/value.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace db {

namespace detail {
class Statement;
}

class Recordset;

enum class RecordsetType : int
{
    dynaset = 2,
    snapshot = 4
};

class Database
{
public:
    // Opens an existing database file shared for reading and writing. Throws db::Error for a
    // missing file, a file that is not a database, or one that cannot be written.
    static std::unique_ptr<Database> open(const std::string& path);
    // Opens an existing database file for reading only: the connection refuses every write and
    // leaves the file's settings (its journal mode) as they are. Throws db::Error.
    static std::unique_ptr<Database> open_for_reading(const std::string& path);
    // Creates a new, empty database file; throws when the file exists.
    static std::unique_ptr<Database> create(const std::string& path);

    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Commits pending implicit writes, closes every recordset opened on it and the file.
    void close();
    bool is_open() const { return connection_ != nullptr; }
    const std::string& path() const { return path_; }

    // Runs an action statement (UPDATE, DELETE, INSERT, SELECT INTO, CREATE, DROP ...).
    void execute(std::string_view sql);
    // Rows changed by the last execute.
    long long rows_affected() const { return rows_affected_; }

    std::unique_ptr<Recordset> open_recordset(std::string_view sql, RecordsetType type = RecordsetType::dynaset);

    // Names of the tables, in creation order (hidden MSys tables included, SQLite's own not).
    std::vector<std::string> table_names();
    bool has_table(std::string_view name);
    // Declared fields of a table, in order; empty when the table does not exist.
    struct Column
    {
        std::string name;
        std::string declared_type;
        bool not_null = false;
        std::string default_value;
        bool primary_key = false;
    };
    std::vector<Column> columns(std::string_view table);

    // Transactions. Outside an explicit transaction every write commits at once, unless a
    // bulk scope is open: then writes are grouped into short implicit transactions,
    // committed every few thousand rows, before an explicit transaction, before a close, by
    // flush() and when the last scope ends. A rollback (also to a savepoint) restores every
    // open recordset to the rows that exist.
    void begin_transaction();
    void commit_transaction();
    void rollback();
    bool in_transaction() const { return explicit_transaction_; }
    void flush();
    // Savepoints nest inside a transaction (or start one); the names are the program's own.
    void savepoint(std::string_view name);
    void rollback_to_savepoint(std::string_view name);
    void release_savepoint(std::string_view name);
    bool in_bulk_scope() const { return bulk_depth_ > 0; }
    // Ends the read transaction that reads keep open between writes, so that another
    // connection to the same file may write.
    void end_read();
    // Before a change of structure (a table created, altered or dropped): pending writes are
    // committed and no statement of the recordsets is left part-way.
    void begin_structure_change();

    // For the engine's own parts (recordsets, structure): a cached prepared statement of an
    // already translated text, and the write bookkeeping every write goes through.
    detail::Statement& cached_statement(const std::string& sqlite_sql);
    std::string translated(std::string_view sql);
    void before_write();
    void after_write(long long rows = 1);
    // After a failed write: when the engine has rolled back the open group of writes itself
    // (a full disk, an I/O error), the recordsets are restored to the rows that exist.
    void after_failed_write();
    // Before a read: keeps one read transaction open between writes, so a find and the fetch
    // of its row do not each take and drop the file's locks.
    void before_read();
    sqlite3* handle() const { return connection_; }
    std::uint64_t generation() const { return generation_; }
    void forget_recordset(Recordset* recordset) { recordsets_.erase(recordset); }
    // Runs an already translated statement directly.
    void execute_native(const std::string& sqlite_sql);

    // A function of numbers for the statements of this connection: `name(a, b, ...)` calls
    // `function` with the arguments (nothing for a null or non-numeric one) and gives its result
    // (null for nothing). For terms computed once per row of a small table in C++ and used in
    // one pass over a large one. Replaces a function of the same name; remove_function ends it.
    using NumberFunction = std::function<std::optional<double>(const std::optional<double>* arguments)>;
    void define_function(const std::string& name, int arity, NumberFunction function);
    void remove_function(const std::string& name, int arity);

    // Random reads of a large file are served from a memory map (on by default). A pass that
    // reads a table or index from end to end is cheaper without it: the map brings in the pages
    // around each page read, and the process's memory grows by the whole file.
    void set_memory_map(bool on);

    // Called every so often while a long statement runs (about every million engine steps),
    // so that the window can repaint; an empty function stops the calls.
    void set_long_statement_callback(std::function<void()> callback);

    // A statement is checked every this many engine steps (a stop request is seen within a few
    // milliseconds); the long-statement callback runs at every tenth check.
    static constexpr int steps_between_checks = 100000;
    static constexpr int checks_between_callbacks = 10;

    // Rows per implicit transaction.
    static constexpr long long implicit_group_rows = 4000;

private:
    friend class BulkScope;
    Database(sqlite3* connection, std::string path);
    void release_statements();
    void restore_recordsets();
    void end_bulk_scope();
    void run_native(const std::string& sqlite_sql);

    sqlite3* connection_;
    std::string path_;
    long long rows_affected_ = 0;
    bool explicit_transaction_ = false;
    bool implicit_transaction_ = false;
    bool read_transaction_ = false;
    int bulk_depth_ = 0;
    int savepoint_depth_ = 0;
    long long implicit_rows_ = 0;
    std::uint64_t generation_ = 0;
    std::map<std::string, std::unique_ptr<detail::Statement>, std::less<>> statements_;
    std::map<std::string, std::string, std::less<>> translations_;
    std::set<Recordset*> recordsets_;
    static int check_long_statement(void* self);

    std::function<void()> long_statement_callback_;
    unsigned checks_ = 0;
    std::map<std::string, std::unique_ptr<NumberFunction>> functions_;
};

// A long routine's many writes: while a scope is open, writes outside an explicit transaction
// are grouped into short implicit transactions instead of each paying a disk sync; what was
// written before an error stays. The last scope to end commits the open group.
class BulkScope
{
public:
    explicit BulkScope(Database& database) : database_(database) { ++database_.bulk_depth_; }
    ~BulkScope() { database_.end_bulk_scope(); }
    BulkScope(const BulkScope&) = delete;
    BulkScope& operator=(const BulkScope&) = delete;

private:
    Database& database_;
};

// One transaction around a bulk pass (one disk sync instead of one per group of rows):
// begun when no transaction is open, committed by commit(), rolled back if the pass ends
// without it. Inside an open transaction it does nothing; that transaction decides.
class BulkTransaction
{
public:
    explicit BulkTransaction(Database& database) : database_(database), own_(!database.in_transaction())
    {
        if (own_)
            database_.begin_transaction();
    }
    ~BulkTransaction()
    {
        if (own_ && database_.is_open() && database_.in_transaction()) {
            try {
                database_.rollback();
            } catch (...) {
                // The connection is closing or broken; nothing more can be undone here.
            }
        }
    }
    BulkTransaction(const BulkTransaction&) = delete;
    BulkTransaction& operator=(const BulkTransaction&) = delete;

    void commit()
    {
        if (own_)
            database_.commit_transaction();
        own_ = false;
    }

private:
    Database& database_;
    bool own_;
};

// Reads without the memory map for as long as it lives.
class WithoutMemoryMap
{
public:
    explicit WithoutMemoryMap(Database& database) : database_(database) { database_.set_memory_map(false); }
    ~WithoutMemoryMap()
    {
        try {
            database_.set_memory_map(true);
        } catch (...) {
            // The connection is closing or broken; the map no longer matters.
        }
    }
    WithoutMemoryMap(const WithoutMemoryMap&) = delete;
    WithoutMemoryMap& operator=(const WithoutMemoryMap&) = delete;

private:
    Database& database_;
};

// Runs a callback during long statements for as long as it lives.
class LongStatementCallback
{
public:
    LongStatementCallback(Database& database, std::function<void()> callback) : database_(database)
    {
        database_.set_long_statement_callback(std::move(callback));
    }
    ~LongStatementCallback() { database_.set_long_statement_callback({}); }
    LongStatementCallback(const LongStatementCallback&) = delete;
    LongStatementCallback& operator=(const LongStatementCallback&) = delete;

private:
    Database& database_;
};

// A request to stop the work that is running (Esc in the window, Ctrl-C at a terminal); safe to
// make from a signal handler. The statement running, or the next long one, ends with the
// engine's "interrupted" and its routine fails as after any engine error, its transaction
// rolled back; a write requested after it fails at once. The request stands until it is
// cleared (when the next operation begins).
void request_stop() noexcept;
void clear_stop_request() noexcept;
bool stop_requested() noexcept;
// The description of the error a stopped statement or write ends with.
inline constexpr const char* stopped_description =
    "The work was stopped (Esc or Ctrl-C) before this step could finish; the step was undone.";

// Writes a compacted copy of the database file `source` to the new file `destination`.
void compact_database(const std::string& source, const std::string& destination);
// Checks the file's integrity; throws db::Error describing the damage when it is not sound.
void repair_database(const std::string& path);

} // namespace db
