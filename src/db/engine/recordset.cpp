// Keyset recordsets over SQLite: opening, the keyset, navigation, lazy row fetch and field values.
// Writes are in recordset_writes.cpp, finds in recordset_finds.cpp.
#include "db/engine/recordset.h"

#include "db/engine/error.h"
#include "db/engine/names.h"
#include "db/engine/recordset_keys.h"
#include "db/engine/sql_translator.h"
#include "db/engine/statement.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cctype>
#include <limits>

namespace db {

using detail::deleted_key;
using detail::null_key;

namespace {

std::string next_snapshot_name()
{
    static std::atomic<long long> counter {0};
    return "MSysSnapshot" + std::to_string(++counter);
}

} // namespace

Recordset::Recordset(Database& database, std::string sql, RecordsetType type)
    : database_(&database), sql_(std::move(sql))
{
    if (const auto table = bare_table_source(sql_))
        sql_ = "SELECT * FROM " + bracket_name(*table);
    const std::string native = database.translated(sql_);
    detail::Statement whole(database.handle(), native); // reports any error in the statement as written
    const SelectParts parts = split_select(native);
    if (parts.aggregated) {
        describe_fields(whole);
        keep_aggregate_types(parts);
        copy_into_temporary_table(native);
        move_first();
        return;
    }
    for (const auto& table : parts.tables) {
        table_names_.push_back(table.name);
        table_aliases_.push_back(table.alias);
    }
    from_clause_ = parts.from_clause;
    stride_ = parts.tables.size();
    updatable_ = type == RecordsetType::dynaset;
    describe_fields(whole);
    std::string rowids;
    std::string condition;
    for (size_t slot = 0; slot < stride_; ++slot) {
        const std::string rowid = bracket_name(table_aliases_[slot]) + ".rowid";
        rowids += (slot ? ", " : "") + rowid;
        condition += (slot ? " AND " : "") + rowid + (slot ? " IS ?" : " = ?") + std::to_string(slot + 1);
    }
    range_cursor_ = stride_ == 1;
    fetch_rowid_ = bracket_name(table_aliases_[0]) + ".rowid";
    fetch_tail_ = " FROM " + parts.from_clause + " WHERE " +
        (range_cursor_ ? fetch_rowid_ + " >= ?1 ORDER BY " + fetch_rowid_ : condition);
    for (const auto& field : fields_)
        column_expressions_.push_back(field.slot >= 0 && !field.origin.empty()
                                          ? bracket_name(table_aliases_[static_cast<size_t>(field.slot)]) + "." +
                                              bracket_name(field.origin)
                                          : std::string());
    full_select_list_ = parts.select_list;
    // Without an order the rows come in the order they were added, whatever index the
    // planner would pick to find them; rows that tie in the order keep that order too, so
    // running the query again lists the same rows in the same order.
    const std::string order = parts.order_by.empty() ? "ORDER BY " + rowids : parts.order_by + ", " + rowids;
    const std::string where = parts.where_clause.empty() ? "" : " WHERE " + parts.where_clause;
    keys_sql_ = "SELECT " + rowids + " FROM " + parts.from_clause + where + " " + order;
    // A whole table in rowid order: its keys are read from its smallest index and sorted here,
    // so opening a kept recordset does not read every page of the table.
    sort_keys_ = stride_ == 1 && parts.order_by.empty() && parts.where_clause.empty();
    if (sort_keys_)
        keys_sql_ = "SELECT " + rowids + " FROM " + parts.from_clause;
    if (type == RecordsetType::snapshot)
        copy_sql_ = "SELECT " + parts.select_list + " FROM " + parts.from_clause + where + " " + order;
    start_projection();
    load_keys(keys_sql_);
    move_first();
}

// MIN and MAX of a column keep the column's type (a date stays a date).
void Recordset::keep_aggregate_types(const SelectParts& parts)
{
    const auto sources = aggregate_sources(parts.select_list);
    if (sources.size() != fields_.size())
        return;
    for (size_t i = 0; i < fields_.size(); ++i) {
        Field& field = fields_[i];
        if (field.typed || sources[i].field.empty())
            continue;
        for (const auto& table : parts.tables) {
            if (!sources[i].table.empty() && !same_name(sources[i].table, table.name) &&
                !same_name(sources[i].table, table.alias))
                continue;
            for (const auto& column : database_->columns(table.name))
                if (!field.typed && same_name(column.name, sources[i].field)) {
                    field.declared_type = column.declared_type;
                    field.type = field_type_from_declared(field.declared_type);
                    field.typed = true;
                }
        }
    }
}

// The rows of a select are copied into a temporary table in query order and then walked
// like a one-table recordset over that copy: grouped or distinct results, and snapshots
// once their database changes.
void Recordset::copy_into_temporary_table(const std::string& select_sql)
{
    if (snapshot_table_.empty())
        snapshot_table_ = next_snapshot_name();
    release_statement();
    fetch_.reset();
    const std::string copy = "temp." + bracket_name(snapshot_table_);
    database_->execute_native("DROP TABLE IF EXISTS " + copy);
    std::string create = "CREATE TEMP TABLE " + bracket_name(snapshot_table_) + " (";
    for (size_t i = 0; i < fields_.size(); ++i)
        create += (i ? ", " : "") + bracket_name(fields_[i].name) + " " + fields_[i].declared_type;
    database_->execute_native(create + ")");
    database_->execute_native("INSERT INTO " + copy + " " + select_sql);
    table_names_ = {snapshot_table_};
    table_aliases_ = {snapshot_table_};
    from_clause_ = copy;
    stride_ = 1;
    updatable_ = false;
    static_copy_ = true;
    range_cursor_ = true;
    fetch_rowid_ = "rowid";
    fetch_tail_ = " FROM " + from_clause_ + " WHERE rowid >= ?1 ORDER BY rowid";
    full_select_list_ = "*";
    column_expressions_.clear();
    for (auto& field : fields_) {
        field.slot = -1;
        column_expressions_.push_back(bracket_name(field.name));
    }
    find_statements_.clear();
    start_projection();
    keys_sql_ = "SELECT rowid FROM " + from_clause_ + " ORDER BY rowid";
    sort_keys_ = false;
    load_keys(keys_sql_);
}

void Recordset::before_database_write()
{
    if (copy_sql_.empty() || static_copy_)
        return;
    const long long position = position_;
    copy_into_temporary_table(copy_sql_);
    position_ = std::min(position, static_cast<long long>(keys_.size()));
}

void Recordset::restore_after_rollback()
{
    reload(true);
}

void Recordset::requery()
{
    require_open();
    reload(false);
}

void Recordset::reload(bool keep_current)
{
    std::vector<std::int64_t> current;
    if (keep_current && is_live(position_))
        current.assign(keys_.begin() + position_ * static_cast<long long>(stride_),
                       keys_.begin() + (position_ + 1) * static_cast<long long>(stride_));
    const long long old_position = position_;
    cancel_update();
    if (static_copy_)
        copy_into_temporary_table(copy_sql_.empty() ? database_->translated(sql_) : copy_sql_);
    else
        load_keys(keys_sql_);
    position_ = -1;
    const auto rows = static_cast<long long>(keys_.size() / stride_);
    if (!current.empty() && static_copy_ && old_position < rows)
        position_ = old_position;
    for (long long p = 0; !current.empty() && !static_copy_ && p < rows && position_ < 0; ++p)
        if (std::equal(current.begin(), current.end(), keys_.begin() + p * static_cast<long long>(stride_)))
            position_ = p;
    if (position_ < 0)
        move_first();
}

Recordset::~Recordset()
{
    close();
}

void Recordset::close()
{
    if (database_ == nullptr)
        return;
    fetch_.reset();
    find_statements_.clear();
    if (!snapshot_table_.empty() && database_->is_open()) {
        try {
            database_->execute_native("DROP TABLE IF EXISTS temp." + bracket_name(snapshot_table_));
        } catch (const Error&) {
            // The temporary copy disappears with the connection anyway.
        }
    }
    database_->forget_recordset(this);
    database_ = nullptr;
}

void Recordset::describe_fields(detail::Statement& statement)
{
    const int count = statement.column_count();
    std::vector<Field> fields;
    for (int column = 0; column < count; ++column) {
        Field field;
        field.name = statement.column_name(column);
        field.table = statement.column_table(column);
        field.origin = statement.column_origin(column);
        field.declared_type = statement.column_declared_type(column);
        field.type = field_type_from_declared(field.declared_type);
        field.typed = !field.declared_type.empty();
        for (size_t slot = 0; slot < table_names_.size(); ++slot)
            if (!field.table.empty() && same_name(field.table, table_names_[slot]))
                field.slot = field.slot == -1 ? static_cast<int>(slot) : -2;
        if (field.slot == -2)
            field.slot = -1; // the same table twice: which copy a field belongs to is unknown
        fields.push_back(field);
    }
    // Equal names over a join become Table.Field, as the program refers to them.
    std::vector<bool> repeated(fields.size());
    for (size_t i = 0; i < fields.size(); ++i)
        for (size_t j = 0; j < fields.size(); ++j)
            repeated[i] = repeated[i] || (i != j && same_name(fields[i].name, fields[j].name));
    for (size_t i = 0; i < fields.size(); ++i)
        if (repeated[i] && !fields[i].table.empty())
            fields[i].name = fields[i].table + "." + fields[i].origin;
    fields_ = std::move(fields);
}

void Recordset::reset_keys()
{
    keys_.clear();
    live_rows_ = 0;
    deleted_rows_ = 0;
    positions_by_key_.clear();
    index_built_ = false;
    deleted_positions_.reset();
    last_find_.valid = false;
    fetched_position_ = -1;
    cursor_valid_ = false;
    last_modified_ = -1;
}

void Recordset::load_keys(const std::string& sql)
{
    reset_keys();
    detail::Statement keys(database_->handle(), sql);
    while (keys.step())
        for (size_t slot = 0; slot < stride_; ++slot)
            keys_.push_back(keys.column_is_null(static_cast<int>(slot)) ? null_key
                                                                        : keys.column_int64(static_cast<int>(slot)));
    if (sort_keys_)
        std::sort(keys_.begin(), keys_.end());
    live_rows_ = static_cast<long long>(keys_.size() / stride_);
}

void Recordset::require_open() const
{
    if (database_ == nullptr)
        throw Error("Object invalid or no longer set: the recordset is closed.");
}

bool Recordset::is_live(long long position) const
{
    return position >= 0 && position < static_cast<long long>(keys_.size() / stride_) &&
        keys_[static_cast<size_t>(position) * stride_] != deleted_key;
}

void Recordset::require_current() const
{
    require_open();
    if (position_ >= 0 && position_ < static_cast<long long>(keys_.size() / stride_) && !is_live(position_))
        throw Error("Record is deleted.");
    if (!is_live(position_))
        throw Error("No current record.");
}

bool Recordset::eof() const
{
    require_open();
    return live_rows_ == 0 || position_ >= static_cast<long long>(keys_.size() / stride_);
}

bool Recordset::bof() const
{
    require_open();
    return live_rows_ == 0 || position_ < 0;
}

void Recordset::move_first()
{
    require_open();
    cancel_update();
    const auto rows = static_cast<long long>(keys_.size() / stride_);
    position_ = 0;
    while (position_ < rows && !is_live(position_))
        ++position_;
}

void Recordset::move_last()
{
    require_open();
    cancel_update();
    position_ = static_cast<long long>(keys_.size() / stride_) - 1;
    while (position_ >= 0 && !is_live(position_))
        --position_;
    if (position_ < 0)
        position_ = static_cast<long long>(keys_.size() / stride_);
}

void Recordset::move_next()
{
    if (eof())
        throw Error("No current record.");
    cancel_update();
    const auto rows = static_cast<long long>(keys_.size() / stride_);
    do
        ++position_;
    while (position_ < rows && !is_live(position_));
}

void Recordset::move_previous()
{
    if (bof())
        throw Error("No current record.");
    cancel_update();
    do
        --position_;
    while (position_ >= 0 && !is_live(position_));
}

long long Recordset::absolute_position() const
{
    require_open();
    if (!is_live(position_))
        return -1;
    return deleted_rows_ == 0 ? position_ : position_ - deleted_index().before(position_);
}

void Recordset::set_absolute_position(long long position)
{
    require_open();
    if (position < 0 || position >= live_rows_)
        throw Error("Invalid position: " + std::to_string(position));
    cancel_update();
    position_ = deleted_rows_ == 0 ? position : deleted_index().live_at(position);
}

const Recordset::DeletedPositions& Recordset::deleted_index() const
{
    const auto rows = static_cast<long long>(keys_.size() / stride_);
    if (deleted_positions_.empty() || deleted_positions_.capacity() < rows)
        deleted_positions_.rebuild(keys_, stride_, deleted_key);
    return deleted_positions_;
}

void Recordset::note_deleted(long long position)
{
    if (!deleted_positions_.empty() && position < deleted_positions_.capacity())
        deleted_positions_.add(position);
    else
        deleted_positions_.reset(); // rebuilt when next asked
}

void Recordset::DeletedPositions::rebuild(const std::vector<std::int64_t>& keys, size_t stride, std::int64_t deleted)
{
    const size_t rows = keys.size() / stride;
    const size_t size = std::bit_ceil(2 * rows + 1);
    tree_.assign(size + 1, 0);
    for (size_t i = 1; i <= size; ++i) {
        if (i - 1 < rows && keys[(i - 1) * stride] == deleted)
            ++tree_[i];
        const size_t parent = i + (i & (~i + 1));
        if (parent <= size)
            tree_[parent] += tree_[i];
    }
}

void Recordset::DeletedPositions::add(long long position)
{
    for (auto i = static_cast<size_t>(position) + 1; i < tree_.size(); i += i & (~i + 1))
        ++tree_[i];
}

long long Recordset::DeletedPositions::before(long long position) const
{
    long long count = 0;
    for (auto i = static_cast<size_t>(position); i > 0; i -= i & (~i + 1))
        count += tree_[i];
    return count;
}

long long Recordset::DeletedPositions::live_at(long long rank) const
{
    const size_t size = tree_.size() - 1;
    size_t position = 0;
    long long remaining = rank;
    for (size_t step = size; step > 0; step >>= 1) {
        const size_t next = position + step;
        if (next > size)
            continue;
        const long long live = static_cast<long long>(step) - tree_[next];
        if (live <= remaining) {
            position = next;
            remaining -= live;
        }
    }
    return static_cast<long long>(position);
}

Recordset::Bookmark Recordset::bookmark() const
{
    require_current();
    return position_;
}

void Recordset::move_to_bookmark(Bookmark bookmark)
{
    require_open();
    if (!is_live(bookmark))
        throw Error("Not a valid bookmark.");
    cancel_update();
    position_ = bookmark;
}

void Recordset::release_statement()
{
    if (fetch_)
        fetch_->reset();
    fetched_position_ = -1;
    cursor_valid_ = false;
}

// The fetch statement reads only the fields asked for so far (a row of forty fields costs
// forty decodes per step otherwise); results with computed fields read the whole list.
void Recordset::start_projection()
{
    const bool projectable = std::none_of(column_expressions_.begin(), column_expressions_.end(),
                                          [](const std::string& expression) { return expression.empty(); });
    column_of_field_.assign(fields_.size(), -1);
    projection_.clear();
    if (!projectable)
        for (size_t i = 0; i < fields_.size(); ++i)
            column_of_field_[i] = static_cast<int>(i);
    prepare_fetch(projectable);
}

void Recordset::prepare_fetch(bool projectable) const
{
    std::string columns;
    for (int field : projection_)
        columns += column_expressions_[static_cast<size_t>(field)] + ", ";
    if (!projectable)
        columns = full_select_list_ + ", ";
    rowid_column_ = projectable ? static_cast<int>(projection_.size()) : field_count();
    fetch_ = std::make_unique<detail::Statement>(database_->handle(), "SELECT " + columns + fetch_rowid_ + fetch_tail_);
    cursor_valid_ = false;
    fetched_position_ = -1;
}

int Recordset::fetch_column(int field) const
{
    int& column = column_of_field_[static_cast<size_t>(field)];
    if (column < 0) {
        projection_.push_back(field);
        column = static_cast<int>(projection_.size()) - 1;
        prepare_fetch(true);
    }
    return column;
}

// Moves the range cursor forward to `key` when it lies a few rows ahead; false when the
// cursor cannot serve it (then the row is sought directly).
bool Recordset::step_cursor_to(std::int64_t key) const
{
    constexpr int most_steps = 8;
    // Rowids are distinct integers, so a key more than most_steps past the cursor is more
    // than most_steps rows away.
    if (!cursor_valid_ || key <= cursor_key_ || key - cursor_key_ > most_steps)
        return false;
    const int rowid_column = rowid_column_;
    for (int step = 0; step < most_steps; ++step) {
        if (!fetch_->step()) {
            cursor_valid_ = false;
            return false;
        }
        cursor_key_ = fetch_->column_int64(rowid_column);
        if (cursor_key_ >= key)
            return cursor_key_ == key;
    }
    return false;
}

void Recordset::fetch() const
{
    if (fetched_position_ == position_ && fetched_generation_ == database_->generation())
        return;
    if (fetched_generation_ != database_->generation())
        cursor_valid_ = false;
    const size_t base = static_cast<size_t>(position_) * stride_;
    fetched_position_ = -1;
    fetched_generation_ = database_->generation();
    database_->before_read();
    if (range_cursor_ && step_cursor_to(keys_[base])) {
        fetched_position_ = position_;
        return;
    }
    fetch_->reset();
    for (size_t slot = 0; slot < stride_; ++slot) {
        const std::int64_t key = keys_[base + slot];
        if (key == null_key)
            fetch_->bind(static_cast<int>(slot) + 1, Value());
        else
            fetch_->bind_int64(static_cast<int>(slot) + 1, key);
    }
    const bool found = fetch_->step() && (!range_cursor_ || fetch_->column_int64(rowid_column_) == keys_[base]);
    cursor_valid_ = range_cursor_ && found;
    cursor_key_ = keys_[base];
    if (!found)
        throw Error("Record is deleted.", fetch_->sql());
    fetched_position_ = position_;
}

void Recordset::check_index(int index) const
{
    require_open();
    if (index < 0 || index >= field_count())
        throw Error("Item not found in this collection: field " + std::to_string(index));
}

std::string Recordset::field_name(int index) const
{
    check_index(index);
    return fields_[static_cast<size_t>(index)].name;
}

FieldType Recordset::field_type(int index) const
{
    field_name(index);
    return fields_[static_cast<size_t>(index)].type;
}

int Recordset::field_index(std::string_view name) const
{
    require_open();
    std::array<char, 64> folded {};
    if (name.size() <= folded.size()) {
        std::transform(name.begin(), name.end(), folded.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (auto found = field_lookup_.find(std::string_view(folded.data(), name.size())); found != field_lookup_.end())
            return found->second;
    }
    const std::string key = lower_case(name);
    if (auto found = field_lookup_.find(key); found != field_lookup_.end())
        return found->second;
    std::vector<int> matches;
    for (int i = 0; i < field_count(); ++i)
        if (lower_case(fields_[static_cast<size_t>(i)].name) == key)
            matches.push_back(i);
    if (matches.empty()) {
        const auto dot = key.rfind('.');
        const std::string table = dot == std::string::npos ? "" : unbracket(key.substr(0, dot));
        const std::string field = dot == std::string::npos ? key : unbracket(key.substr(dot + 1));
        for (int i = 0; i < field_count(); ++i) {
            const Field& f = fields_[static_cast<size_t>(i)];
            const bool table_matches = table.empty() || same_name(f.table, table) ||
                (f.slot >= 0 && same_name(table_aliases_[static_cast<size_t>(f.slot)], table));
            if (table_matches && same_name(f.origin.empty() ? f.name : f.origin, field))
                matches.push_back(i);
        }
    }
    if (matches.empty())
        throw Error("Item not found in this collection: '" + std::string(name) + "'");
    if (matches.size() > 1)
        throw Error("The field name '" + std::string(name) +
                    "' is ambiguous: it occurs in more than one table; name it as Table.Field");
    field_lookup_.emplace(key, matches.front());
    return matches.front();
}

Value Recordset::value(int index) const
{
    check_index(index);
    if (edit_mode_ != EditMode::none) {
        if (auto pending = pending_.find(index); pending != pending_.end())
            return pending->second;
        if (edit_mode_ == EditMode::add)
            return {};
    }
    require_current();
    const int column = fetch_column(index);
    fetch();
    const Field& field = fields_[static_cast<size_t>(index)];
    return fetch_->column_value(column, field.typed ? &field.type : nullptr);
}

} // namespace db
