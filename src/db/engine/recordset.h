// Recordset: the rows of a query, walked one current row at a time. A dynaset keeps the
// keys (rowids) of its rows in query order and fetches a row when it becomes current, so
// edits write straight to the row's table (over a join, each field to its own table; rows
// are added to and deleted from the first table). Grouped, distinct or aggregate results
// are copied to a temporary table first and are read-only; a snapshot becomes such a
// static copy before the first write to its database. Finds run as SQL so that indexes
// serve them, and a walk of FindNext steps through the matches of one query.
#pragma once

#include "db/engine/database.h"
#include "db/engine/sql_translator.h"
#include "db/engine/value.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace db {

namespace detail {
class Statement;
}

class Recordset
{
public:
    using Bookmark = long long;

    ~Recordset();
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    void close();
    bool is_open() const { return database_ != nullptr; }
    bool updatable() const { return updatable_; }

    bool eof() const;
    bool bof() const;
    void move_first();
    void move_last();
    void move_next();
    void move_previous();
    long long record_count() const { return live_rows_; }
    // Zero-based position of the current row among the live rows; -1 without a current row.
    long long absolute_position() const;
    void set_absolute_position(long long position);
    Bookmark bookmark() const;
    void move_to_bookmark(Bookmark bookmark);
    // The row last added or edited through this recordset; -1 when none.
    Bookmark last_modified() const { return last_modified_; }

    // Finds rows matching a criterion (an SQL condition) in recordset order. Without a match
    // no_match() is true and the current row stays where it was.
    void find_first(std::string_view criterion);
    void find_next(std::string_view criterion);
    void find_last(std::string_view criterion);
    void find_previous(std::string_view criterion);
    bool no_match() const { return no_match_; }

    int field_count() const { return static_cast<int>(fields_.size()); }
    std::string field_name(int index) const;
    FieldType field_type(int index) const;
    // Field index by name, case-insensitive; "Table.Field" and "[Table].Field" select among
    // equal names over a join. Throws for unknown or ambiguous names.
    int field_index(std::string_view name) const;
    Value value(std::string_view name) const { return value(field_index(name)); }
    Value value(int index) const;
    void set_value(std::string_view name, const Value& value) { set_value(field_index(name), value); }
    void set_value(int index, const Value& value);

    void add_new();
    void edit();
    void update();
    void cancel_update();
    // Deletes the current row (over a join, the row of the first table); it leaves no hole:
    // moving on skips it and the count drops.
    void remove();
    // Runs the query again: the rows that exist now, the first of them current.
    void requery();

    // Engine internal: resets the fetch statement before writes elsewhere on the database.
    void release_statement();
    // Engine internal: a snapshot copies its rows before the database changes under it.
    void before_database_write();
    // Engine internal: after a rollback, the rows that exist; the current row stays current
    // when it still exists, else the first row is.
    void restore_after_rollback();

private:
    friend class Database;
    Recordset(Database& database, std::string sql, RecordsetType type);

    struct Field
    {
        std::string name;
        std::string table; // source table ("" for expressions)
        std::string origin; // field name in that table
        std::string declared_type;
        FieldType type = FieldType::text;
        bool typed = false; // declared in a table (else read by what is stored)
        int slot = -1; // which table of the FROM list, -1 when not writable
    };
    enum class EditMode
    {
        none,
        edit,
        add
    };

    void keep_aggregate_types(const SelectParts& parts);
    void copy_into_temporary_table(const std::string& select_sql);
    void reload(bool keep_current);
    void reset_keys();
    std::vector<std::int64_t> keys_of_row_with_first_key(std::int64_t key);
    void describe_fields(detail::Statement& statement);
    void load_keys(const std::string& sql);
    void require_open() const;
    void require_current() const;
    bool is_live(long long position) const;
    void fetch() const;
    bool step_cursor_to(std::int64_t key) const;
    void check_index(int index) const;
    void build_position_index();
    const std::vector<long long>& matching_positions(std::string_view criterion);
    detail::Statement& find_statement(const std::string& shape);
    void mark_deleted(long long position);
    void run_write(const std::string& sql, const std::vector<Value>& values, std::optional<std::int64_t> key);
    void find(std::string_view criterion, bool forward, bool from_current);
    void write_edit();
    void write_new_row();
    const std::string& insert_statement();

    Database* database_;
    std::string sql_;
    bool updatable_ = true;
    bool static_copy_ = false; // rows live in a temporary copy
    std::string keys_sql_; // the statement that lists the rows' keys in order
    bool sort_keys_ = false; // the keys come in any order and are sorted by rowid
    std::string copy_sql_; // for a snapshot not yet copied: the statement that copies its rows
    std::vector<std::string> table_names_; // per slot
    std::vector<std::string> table_aliases_;
    std::string from_clause_;
    std::string snapshot_table_;
    std::vector<Field> fields_;
    // Field names in lower case; looked up without building a string (a writer names its
    // fields on every row).
    struct NameHash
    {
        using is_transparent = void;
        size_t operator()(std::string_view name) const { return std::hash<std::string_view> {}(name); }
    };
    mutable std::unordered_map<std::string, int, NameHash, std::equal_to<>> field_lookup_;
    // The INSERT of a new row by the set of fields it sets (their indexes, two bytes each).
    std::unordered_map<std::string, std::string> insert_sql_;

    size_t stride_ = 1;
    std::vector<std::int64_t> keys_;
    long long live_rows_ = 0;
    long long deleted_rows_ = 0;
    long long position_ = -1;
    std::unordered_multimap<std::int64_t, long long> positions_by_key_;
    bool index_built_ = false;

    // Counts deleted positions before a position in O(log n) (a Fenwick tree over the
    // positions, grown by doubling as rows are added).
    class DeletedPositions
    {
    public:
        void reset() { tree_.clear(); }
        bool empty() const { return tree_.empty(); }
        void rebuild(const std::vector<std::int64_t>& keys, size_t stride, std::int64_t deleted_key);
        void add(long long position);
        long long before(long long position) const; // deleted positions < position
        // The position of the live row with the given rank; the tree must cover it.
        long long live_at(long long rank) const;
        long long capacity() const { return static_cast<long long>(tree_.size()); }

    private:
        std::vector<int> tree_; // 1-based Fenwick tree; size is a power of two
    };
    mutable DeletedPositions deleted_positions_;
    const DeletedPositions& deleted_index() const;
    void note_deleted(long long position);

    struct FindResult
    {
        std::string criterion;
        std::uint64_t generation = 0;
        bool valid = false;
        std::vector<long long> positions; // live positions of the matches, ascending
    };
    FindResult last_find_;
    std::unordered_map<std::string, std::unique_ptr<detail::Statement>> find_statements_;

    void start_projection();
    void prepare_fetch(bool projectable) const;
    int fetch_column(int field) const;

    mutable std::unique_ptr<detail::Statement> fetch_;
    std::string fetch_rowid_; // the first table's rowid expression
    std::string fetch_tail_; // " FROM ... WHERE ..." of the fetch statement
    std::string full_select_list_; // for results whose fields are not all table columns
    std::vector<std::string> column_expressions_; // per field; "" when computed
    mutable std::vector<int> projection_; // fields read by the fetch statement, in column order
    mutable std::vector<int> column_of_field_; // per field: its column in the fetch statement, -1 if none
    mutable int rowid_column_ = 0;
    mutable long long fetched_position_ = -1;
    mutable std::uint64_t fetched_generation_ = 0;
    // One-table recordsets fetch through a rowid range cursor, so a walk in rowid order
    // steps through the table instead of seeking each row.
    bool range_cursor_ = false;
    mutable bool cursor_valid_ = false;
    mutable std::int64_t cursor_key_ = 0;

    EditMode edit_mode_ = EditMode::none;
    std::map<int, Value> pending_;
    long long edit_position_ = -1;
    Bookmark last_modified_ = -1;
    bool no_match_ = false;
};

} // namespace db
