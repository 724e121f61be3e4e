// libmdb behind the Source interface. Values are taken from the row's raw bytes (dates as
// their day numbers, never a formatted text); text and memo values come through the library,
// which gives them as UTF-8 from any of the file's encodings. The library reads a page past
// the end of a cut-off file as "no more rows", so every table's rows are counted against the
// number the file states, and the file's size must be a whole number of pages.
#include "convert/mdb_source.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fmt/format.h>
#include <map>
#include <mdbtools.h>

namespace convert {
namespace {

constexpr int offset_mask = 0x1fff;
constexpr double currency_scale = 10000.0;
constexpr std::uint32_t memo_length_mask = 0x3fffffff; // the flags are in the two top bits

// The file cannot be read as an Access database: the reader's one explanation.
std::string unreadable(const std::string& path, const std::string& detail)
{
    return fmt::format("The file {} cannot be read as an Access database ({}). It may be damaged or incomplete, or "
                       "encrypted with a password; an encrypted database must first be decrypted in Access.",
                       path, detail);
}

struct Handle
{
    MdbHandle* mdb = nullptr;
    ~Handle()
    {
        if (mdb)
            mdb_close(mdb);
    }
};

struct TableDefDeleter
{
    void operator()(MdbTableDef* table) const { mdb_free_tabledef(table); }
};
using TablePointer = std::unique_ptr<MdbTableDef, TableDefDeleter>;

struct TypeName
{
    int mdb_type;
    SourceType type;
};

constexpr TypeName type_names[] = {
    {MDB_BOOL, SourceType::yes_no},          {MDB_BYTE, SourceType::byte},
    {MDB_INT, SourceType::integer},          {MDB_LONGINT, SourceType::long_integer},
    {MDB_MONEY, SourceType::currency},       {MDB_FLOAT, SourceType::single},
    {MDB_DOUBLE, SourceType::real},          {MDB_DATETIME, SourceType::date_time},
    {MDB_BINARY, SourceType::binary},        {MDB_TEXT, SourceType::text},
    {MDB_OLE, SourceType::ole_object},       {MDB_MEMO, SourceType::memo},
    {MDB_REPID, SourceType::replication_id}, {MDB_NUMERIC, SourceType::decimal},
    {MDB_COMPLEX, SourceType::attachment},
};

SourceType source_type(const MdbColumn& column)
{
    if (column.col_type == MDB_LONGINT && column.is_long_auto)
        return SourceType::counter;
    for (const auto& row : type_names)
        if (row.mdb_type == column.col_type)
            return row.type;
    return SourceType::binary; // a type this reader does not know is not converted
}

template <typename T>
T raw(const unsigned char* bytes)
{
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

std::string owned_text(char* text)
{
    std::string value = text != nullptr ? text : "";
    g_free(text);
    return value;
}

MdbColumn& column_at(MdbTableDef* table, unsigned int index)
{
    return *static_cast<MdbColumn*>(g_ptr_array_index(table->columns, index));
}

std::string property(const MdbColumn& column, const char* key)
{
    const char* value = column.props ? mdb_col_get_prop(&column, key) : nullptr;
    return value != nullptr ? value : "";
}

class MdbRows : public RowReader
{
public:
    MdbRows(MdbHandle* mdb, TablePointer table) : mdb_(mdb), table_(std::move(table))
    {
        fields_.resize(table_->num_cols);
        mdb_rewind_table(table_.get());
    }

    bool next(std::vector<db::Value>& row) override
    {
        if (!mdb_fetch_row(table_.get()))
            return false;
        // The row just read is on the current page; its fields are cracked once more to learn
        // which are null (the library's bound texts cannot tell a null from empty text).
        int start = 0;
        size_t size = 0;
        if (mdb_find_row(mdb_, static_cast<int>(table_->cur_row) - 1, &start, &size) != 0)
            throw SourceError(fmt::format("A row of the table {} cannot be found again.", table_->name));
        const int count = mdb_crack_row(table_.get(), start & offset_mask, size, fields_.data());
        if (count < 0)
            throw SourceError(fmt::format("A row of the table {} cannot be read.", table_->name));
        row.assign(table_->num_cols, db::Value());
        for (int i = 0; i < count && i < static_cast<int>(table_->num_cols); ++i) {
            const MdbField& field = fields_[static_cast<std::size_t>(i)];
            if (field.colnum < 0 || field.colnum >= static_cast<int>(table_->num_cols))
                continue;
            row[static_cast<std::size_t>(field.colnum)] =
                value(column_at(table_.get(), static_cast<unsigned int>(field.colnum)), field);
        }
        return true;
    }

private:
    db::Value value(MdbColumn& column, const MdbField& field)
    {
        if (column.col_type == MDB_BOOL)
            return db::Value(!field.is_null); // a Yes/No value is kept in the null mask
        if (field.is_null)
            return {};
        const unsigned char* bytes = mdb_->pg_buf + field.start;
        switch (column.col_type) {
        case MDB_BYTE:
            return db::Value(static_cast<int>(bytes[0]));
        case MDB_INT:
            return db::Value(static_cast<int>(raw<std::int16_t>(bytes)));
        case MDB_LONGINT:
            return db::Value(static_cast<int>(raw<std::int32_t>(bytes)));
        case MDB_MONEY:
            return db::Value(static_cast<double>(raw<std::int64_t>(bytes)) / currency_scale);
        case MDB_FLOAT:
            return db::Value(static_cast<double>(raw<float>(bytes)));
        case MDB_DOUBLE:
            return db::Value(raw<double>(bytes));
        case MDB_DATETIME:
            return db::Value::date(raw<double>(bytes));
        case MDB_REPID:
            return db::Value(owned_text(mdb_uuid_to_string(mdb_->pg_buf, field.start)));
        case MDB_NUMERIC: {
            const std::string text =
                owned_text(mdb_numeric_to_string(mdb_, field.start, column.col_scale, column.col_prec));
            return db::Value(std::strtod(text.c_str(), nullptr));
        }
        case MDB_TEXT:
            if (field.siz == 0)
                return db::Value(std::string());
            return db::Value(owned_text(mdb_col_to_string(mdb_, mdb_->pg_buf, field.start, MDB_TEXT, field.siz)));
        case MDB_MEMO:
            return memo(field);
        default:
            return {}; // binary, OLE and attachment fields are not converted
        }
    }

    // The library cuts a memo's text at its bind size: the size is made room for the whole text
    // (the stored length in bytes, each byte becoming at most three of UTF-8) and set back after.
    db::Value memo(const MdbField& field)
    {
        if (field.siz == 0)
            return db::Value(std::string());
        const std::size_t stored =
            field.siz >= MDB_MEMO_OVERHEAD ? (raw<std::uint32_t>(mdb_->pg_buf + field.start) & memo_length_mask) : 0;
        mdb_set_bind_size(mdb_, std::max<std::size_t>(MDB_BIND_SIZE, 3 * stored + 16));
        std::string text = owned_text(mdb_col_to_string(mdb_, mdb_->pg_buf, field.start, MDB_MEMO, field.siz));
        mdb_set_bind_size(mdb_, MDB_BIND_SIZE);
        return db::Value(std::move(text));
    }

    MdbHandle* mdb_;
    TablePointer table_;
    std::vector<MdbField> fields_;
};

class MdbSource : public Source
{
public:
    explicit MdbSource(const std::string& path) : path_(path)
    {
        check_whole_pages();
        handle_.mdb = mdb_open(path.c_str(), MDB_NOFLAGS);
        if (!handle_.mdb)
            throw SourceError(unreadable(path, "its first page cannot be read"));
        mdb_set_bind_size(handle_.mdb, MDB_BIND_SIZE);
        if (!mdb_read_catalog(handle_.mdb, MDB_ANY) || handle_.mdb->num_catalog == 0)
            throw SourceError(unreadable(path, "its list of objects cannot be read"));
        read_catalog();
        read_relations();
    }

    const std::vector<SourceTable>& tables() const override { return tables_; }
    const std::vector<SourceRelation>& relations() const override { return relations_; }
    const std::vector<std::string>& other_objects() const override { return others_; }

    std::unique_ptr<RowReader> rows(const SourceTable& table) override
    {
        const auto entry = entries_.find(table.name);
        if (entry == entries_.end())
            throw SourceError("The Access database has no table " + table.name + ".");
        return std::make_unique<MdbRows>(handle_.mdb, read_table(entry->second));
    }

private:
    void check_whole_pages() const
    {
        std::error_code error;
        const auto size = std::filesystem::file_size(path_, error);
        if (error)
            throw SourceError(unreadable(path_, error.message()));
        // Jet 3 pages are 2 KiB, later ones 4 KiB; the version is the byte at 0x14.
        std::FILE* file = std::fopen(path_.c_str(), "rb");
        if (!file)
            throw SourceError(unreadable(path_, "it cannot be opened for reading"));
        unsigned char head[0x15] = {};
        const bool read = std::fread(head, 1, sizeof head, file) == sizeof head;
        std::fclose(file);
        const std::uintmax_t page = read && head[0x14] == MDB_VER_JET3 ? 2048 : 4096;
        if (!read || size < 2 * page || size % page != 0)
            throw SourceError(
                unreadable(path_, fmt::format("its size of {} bytes is not a whole number of pages", size)));
    }

    // By its catalogue entry: a form or query may have the same name as a table.
    TablePointer read_table(MdbCatalogEntry* entry)
    {
        TablePointer table(mdb_read_table(entry));
        if (!table || !mdb_read_columns(table.get()))
            throw SourceError(unreadable(path_, std::string("the table ") + entry->object_name + " cannot be read"));
        return table;
    }

    void read_catalog()
    {
        static const std::map<int, const char*> kinds = {
            {MDB_FORM, "form"},
            {MDB_MACRO, "macro"},
            {MDB_REPORT, "report"},
            {MDB_QUERY, "query"},
            {MDB_LINKED_TABLE, "linked table"},
            {MDB_MODULE, "module"},
        };
        GPtrArray* catalog = handle_.mdb->catalog;
        for (guint i = 0; i < catalog->len; ++i) {
            auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(catalog, i));
            const std::string name = entry->object_name;
            if (entry->object_type == MDB_TABLE && mdb_is_user_table(entry)) {
                tables_.push_back(describe(entry));
                entries_[name] = entry;
            } else if (entry->object_type == MDB_TABLE)
                others_.push_back("system table " + name);
            else if (const auto kind = kinds.find(entry->object_type); kind != kinds.end())
                others_.push_back(std::string(kind->second) + " " + name);
        }
    }

    SourceTable describe(MdbCatalogEntry* entry)
    {
        TablePointer table = read_table(entry);
        const std::string name = entry->object_name;
        SourceTable description;
        description.name = name;
        description.row_count = table->num_rows;
        for (unsigned int i = 0; i < table->num_cols; ++i) {
            const MdbColumn& column = column_at(table.get(), i);
            SourceField field;
            field.name = column.name;
            field.type = source_type(column);
            // Text sizes are in characters; Jet 4 and later keep two bytes per character.
            field.size = column.col_size / (handle_.mdb->f->jet_version == MDB_VER_JET3 ? 1 : 2);
            field.required = property(column, "Required") == "yes";
            field.allow_zero_length = property(column, "AllowZeroLength") != "no";
            field.default_value = property(column, "DefaultValue");
            description.fields.push_back(field);
        }
        mdb_read_indices(table.get()); // its result is not a reliable sign of success
        if (!table->indices)
            throw SourceError(unreadable(path_, "the indexes of the table " + name + " cannot be read"));
        for (guint i = 0; i < table->indices->len; ++i) {
            const auto* index = static_cast<MdbIndex*>(g_ptr_array_index(table->indices, i));
            if (index->index_type == 2)
                continue; // the hidden index behind a relation, not one of the table's own
            SourceIndex converted {index->name, {}, (index->flags & MDB_IDX_UNIQUE) != 0, index->index_type == 1};
            for (unsigned int key = 0; key < index->num_keys && key < MDB_MAX_IDX_COLS; ++key) {
                const int column = index->key_col_num[key] - 1;
                if (column >= 0 && column < static_cast<int>(table->num_cols))
                    converted.fields.emplace_back(column_at(table.get(), static_cast<unsigned int>(column)).name);
            }
            description.indexes.push_back(converted);
        }
        return description;
    }

    // Relations are rows of the system table MSysRelationships, one row per field pair.
    void read_relations()
    {
        MdbCatalogEntry* entry = nullptr;
        GPtrArray* catalog = handle_.mdb->catalog;
        for (guint i = 0; i < catalog->len; ++i) {
            auto* candidate = static_cast<MdbCatalogEntry*>(g_ptr_array_index(catalog, i));
            if (candidate->object_type == MDB_TABLE && std::string(candidate->object_name) == "MSysRelationships")
                entry = candidate;
        }
        if (!entry)
            return;
        TablePointer table(mdb_read_table(entry));
        if (!table || !mdb_read_columns(table.get()))
            return;
        std::map<std::string, int> columns;
        for (unsigned int i = 0; i < table->num_cols; ++i)
            columns[column_at(table.get(), i).name] = static_cast<int>(i);
        for (const char* needed :
             {"szRelationship", "szObject", "szColumn", "szReferencedObject", "szReferencedColumn", "grbit"})
            if (!columns.count(needed))
                return;
        SourceTable description;
        description.name = "MSysRelationships";
        description.row_count = table->num_rows;
        MdbRows rows(handle_.mdb, std::move(table));
        std::vector<db::Value> row;
        while (rows.next(row)) {
            const auto text = [&](const char* name) { return row[static_cast<std::size_t>(columns[name])].as_text(); };
            const int flags = row[static_cast<std::size_t>(columns["grbit"])].as_int();
            if (!entries_.count(text("szObject")) || !entries_.count(text("szReferencedObject")))
                continue; // a relation of the system tables
            SourceRelation* relation = nullptr;
            for (auto& existing : relations_)
                if (existing.name == text("szRelationship"))
                    relation = &existing;
            if (!relation) {
                relations_.push_back({text("szRelationship"),
                                      text("szReferencedObject"),
                                      {},
                                      text("szObject"),
                                      {},
                                      (flags & 0x2) == 0,
                                      (flags & 0x100) != 0});
                relation = &relations_.back();
            }
            relation->fields.push_back(text("szReferencedColumn"));
            relation->foreign_fields.push_back(text("szColumn"));
        }
    }

    std::string path_;
    Handle handle_;
    std::vector<SourceTable> tables_;
    std::map<std::string, MdbCatalogEntry*> entries_; // the user tables' catalogue entries
    std::vector<SourceRelation> relations_;
    std::vector<std::string> others_;
};

} // namespace

std::unique_ptr<Source> open_access_file(const std::string& path)
{
    return std::make_unique<MdbSource>(path);
}

} // namespace convert
