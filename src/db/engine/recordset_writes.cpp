// Keyset recordsets over SQLite: setting field values, adding, editing and deleting rows, and
// the keyset and position index kept in step with them.
#include "db/engine/error.h"
#include "db/engine/names.h"
#include "db/engine/recordset.h"
#include "db/engine/recordset_keys.h"
#include "db/engine/statement.h"

#include <limits>

namespace db {

using detail::deleted_key;
using detail::null_key;

// Values are only collected here and reach the database in update(). Later sets of the same field
// replace earlier ones.
void Recordset::set_value(int index, const Value& value)
{
    field_name(index);
    // Field checks follow: the field must be writable, a Yes/No field must not get Null, and in
    // add mode it must belong to the first table.
    if (edit_mode_ == EditMode::none)
        throw Error("Update without AddNew or Edit: call edit() or add_new() before changing a field.");
    const Field& field = fields_[static_cast<size_t>(index)];
    if (field.slot < 0)
        throw Error("Field '" + field.name + "' cannot be updated.");
    if (field.type == FieldType::yes_no && value.is_null())
        throw Error("You tried to assign the Null value to a variable that is not a Variant data type: field '" +
                    field.name + "' is Yes/No.");
    if (edit_mode_ == EditMode::add && field.slot != 0)
        throw Error("Cannot add a row with field '" + field.name + "': rows are added to " +
                        bracket_name(table_names_[0]) + ", the first table of the recordset.",
                    sql_);
    // The value is converted to the field's type now, so update() writes typed values. pending_ is
    // ordered by field index, which fixes the column order of the writes.
    pending_[index] = value.converted_to(field.type);
}

void Recordset::add_new()
{
    require_open();
    if (!updatable_)
        throw Error("Cannot add rows: the recordset is not updatable.", sql_);
    // An add needs no current row. Starting one discards any values pending from an earlier edit
    // or add.
    pending_.clear();
    edit_mode_ = EditMode::add;
}

void Recordset::edit()
{
    require_current();
    if (!updatable_)
        throw Error("Cannot update: the recordset is read-only.", sql_);
    pending_.clear();
    // The edited row is remembered here, so update() writes to this position.
    edit_position_ = position_;
    edit_mode_ = EditMode::edit;
}

void Recordset::cancel_update()
{
    pending_.clear();
    edit_mode_ = EditMode::none;
}

void Recordset::update()
{
    require_open();
    if (edit_mode_ == EditMode::none)
        throw Error("Update or CancelUpdate without AddNew or Edit.");
    if (edit_mode_ == EditMode::add)
        write_new_row();
    else
        write_edit();
    // This is reached only after a successful write. If the write throws, the edit mode and
    // pending values stay as they were.
    cancel_update();
}

// Issues one UPDATE per joined table that has pending fields, each keyed by that table's rowid
// from the keyset. With stride 2 and pending fields in both slots, two UPDATEs run.
void Recordset::write_edit()
{
    const size_t base = static_cast<size_t>(edit_position_) * stride_;
    for (size_t slot = 0; slot < stride_; ++slot) {
        std::string sql;
        std::vector<Value> values;
        for (const auto& [index, value] : pending_) {
            const Field& field = fields_[static_cast<size_t>(index)];
            if (field.slot != static_cast<int>(slot))
                continue;
            // Placeholders are numbered ?1, ?2 and so on. The rowid takes the next number, which
            // matches run_write binding the key after the values.
            sql += (sql.empty() ? "" : ", ") + bracket_name(field.origin) + " = ?" + std::to_string(values.size() + 1);
            values.push_back(value);
        }
        // A table with no joined row (null_key) is skipped, so values set for its fields are not
        // written.
        if (values.empty() || keys_[base + slot] == null_key)
            continue;
        sql = "UPDATE " + bracket_name(table_names_[slot]) + " SET " + sql + " WHERE rowid = ?" +
            std::to_string(values.size() + 1);
        run_write(sql, values, keys_[base + slot]);
    }
    last_modified_ = edit_position_;
}

// Returns the INSERT for the set of fields pending, reusing it for later rows that set the same
// fields. The key stores each index in two bytes, low byte first: fields 3 and 260 give bytes 03
// 00 04 01. Because pending_ is ordered, the same set always yields the same key.
const std::string& Recordset::insert_statement()
{
    std::string fields;
    for (const auto& entry : pending_) {
        fields.push_back(static_cast<char>(entry.first & 0xFF));
        fields.push_back(static_cast<char>(entry.first >> 8));
    }
    auto [known, added] = insert_sql_.try_emplace(fields);
    if (!added)
        return known->second;
    std::string columns;
    std::string placeholders;
    int count = 0;
    for (const auto& entry : pending_) {
        columns += (columns.empty() ? "" : ", ") + bracket_name(fields_[static_cast<size_t>(entry.first)].origin);
        placeholders += (placeholders.empty() ? "?" : ", ?") + std::to_string(++count);
    }
    const std::string table = bracket_name(table_names_[0]);
    // With nothing set, the row gets every column's default.
    known->second = count == 0 ? "INSERT INTO " + table + " DEFAULT VALUES"
                               : "INSERT INTO " + table + " (" + columns + ") VALUES (" + placeholders + ")";
    return known->second;
}

void Recordset::write_new_row()
{
    std::vector<Value> values;
    values.reserve(pending_.size());
    for (const auto& entry : pending_)
        values.push_back(entry.second);
    run_write(insert_statement(), values, std::nullopt);
    // The new rowid is read from the connection right after the INSERT.
    const std::int64_t rowid = sqlite3_last_insert_rowid(database_->handle());
    // A rowid above 2147483647 is refused: the row is deleted again and an Error is thrown before
    // the keyset is touched.
    if (rowid > std::numeric_limits<std::int32_t>::max()) {
        // The program's IDs are whole numbers of 32 bits: a row past the last one is taken back.
        run_write("DELETE FROM " + bracket_name(table_names_[0]) + " WHERE rowid = ?1",
                  {Value(static_cast<double>(rowid))}, std::nullopt);
        throw Error("The table " + table_names_[0] + " has used every ID up to " +
                    std::to_string(std::numeric_limits<std::int32_t>::max()) + "; no row can be added to it.");
    }
    // A new row is appended at the end of the keyset, whatever the query's order. Its position
    // counts every earlier position, deleted ones included.
    const auto position = static_cast<long long>(keys_.size() / stride_);
    if (stride_ == 1) {
        keys_.push_back(rowid);
    } else {
        // Over a join, the rowids of the other tables that the new row joins are read back.
        const auto keys = keys_of_row_with_first_key(rowid);
        keys_.insert(keys_.end(), keys.begin(), keys.end());
    }
    ++live_rows_;
    // The cached find no longer covers the new row. The position index is extended only if it
    // already exists; otherwise it is built later from keys_.
    last_find_.valid = false;
    if (index_built_)
        positions_by_key_.emplace(rowid, position);
    last_modified_ = position;
}

// One write of the recordset: an UPDATE or INSERT with its values and, for an UPDATE, the
// row's key as the last parameter.
void Recordset::run_write(const std::string& sql, const std::vector<Value>& values, std::optional<std::int64_t> key)
{
    // Each write is bracketed by the database's before_write and after_write, or
    // after_failed_write when the statement throws.
    database_->before_write();
    try {
        auto& statement = database_->cached_statement(sql);
        for (size_t i = 0; i < values.size(); ++i)
            statement.bind(static_cast<int>(i) + 1, values[i]);
        if (key)
            statement.bind_int64(static_cast<int>(values.size()) + 1, *key);
        statement.run();
    } catch (const Error&) {
        database_->after_failed_write();
        throw;
    }
    database_->after_write();
}

// The keys of the joined row of a row just added to the first table (null for the other
// tables when it joins none).
std::vector<std::int64_t> Recordset::keys_of_row_with_first_key(std::int64_t key)
{
    std::string select = "SELECT ";
    for (size_t slot = 0; slot < stride_; ++slot)
        select += (slot ? ", " : "") + bracket_name(table_aliases_[slot]) + ".rowid";
    auto& statement =
        database_->cached_statement(select + " FROM " + from_clause_ + " WHERE " + fetch_rowid_ + " = ?1 LIMIT 1");
    statement.bind_int64(1, key);
    // Slots with no joined row keep null_key.
    std::vector<std::int64_t> keys(stride_, null_key);
    keys[0] = key;
    if (statement.step())
        for (size_t slot = 1; slot < stride_; ++slot)
            if (!statement.column_is_null(static_cast<int>(slot)))
                keys[slot] = statement.column_int64(static_cast<int>(slot));
    statement.reset();
    return keys;
}

void Recordset::remove()
{
    require_current();
    if (!updatable_)
        throw Error("Cannot delete: the recordset is not updatable.", sql_);
    cancel_update();
    const std::int64_t key = keys_[static_cast<size_t>(position_) * stride_];
    // Only the first table's row is deleted. Its rows in the other tables stay.
    run_write("DELETE FROM " + bracket_name(table_names_[0]) + " WHERE rowid = ?1", {}, key);
    if (stride_ == 1) {
        mark_deleted(position_);
        return;
    }
    // Over a join every row of the deleted first-table row goes.
    build_position_index();
    const auto [first, last] = positions_by_key_.equal_range(key);
    std::vector<long long> positions;
    for (auto it = first; it != last; ++it)
        positions.push_back(it->second);
    for (long long position : positions)
        if (is_live(position))
            mark_deleted(position);
}

void Recordset::mark_deleted(long long position)
{
    // Only slot 0 gets the marker and the position stays in place, so later rows keep their
    // positions and bookmarks. live_rows_ carries the record count.
    keys_[static_cast<size_t>(position) * stride_] = deleted_key;
    --live_rows_;
    ++deleted_rows_;
    last_find_.valid = false;
    note_deleted(position);
}

// The index is built lazily on first need, from slot 0 of every position; deleted positions go in
// under deleted_key.
void Recordset::build_position_index()
{
    if (index_built_)
        return;
    positions_by_key_.reserve(keys_.size() / stride_);
    for (size_t position = 0; position < keys_.size() / stride_; ++position)
        positions_by_key_.emplace(keys_[position * stride_], static_cast<long long>(position));
    index_built_ = true;
}

} // namespace db
