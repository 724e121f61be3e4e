// Structure operations in SQL. Index names are per table in the structure interface but
// global in the file, so an index is stored as "<table>:IX:<name>" ("<table>:PK:<name>"
// for a primary index). A primary index on a table's auto-increment key would only repeat
// the table's own order: it is kept as a name in MSysKeyIndexes. Relations are triggers
// plus a row in MSysRelations.
#include "db/engine/structure.h"

#include "db/engine/backup.h"
#include "db/engine/database.h"
#include "db/engine/error.h"
#include "db/engine/names.h"
#include "db/engine/recordset.h"
#include "db/engine/sql_translator.h"
#include "db/engine/statement.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace db {
namespace {

constexpr const char* relations_table = "MSysRelations";
constexpr const char* key_indexes_table = "MSysKeyIndexes";

// True when the index is the primary index of the table's auto-increment key (its rowid).
bool is_rowid_key(const IndexDef& index, const std::vector<FieldDef>& fields)
{
    return index.primary && index.fields.size() == 1 &&
        std::any_of(fields.begin(), fields.end(), [&](const FieldDef& field) {
               return field.auto_increment && same_name(field.name, index.fields[0]);
           });
}

std::vector<std::string> record_key_index_sql(Database& database, std::string_view table, const IndexDef& index)
{
    std::vector<std::string> statements;
    if (!database.has_table(key_indexes_table))
        statements.push_back(std::string("CREATE TABLE ") + key_indexes_table +
                             " (TableName TEXT COLLATE NOCASE, IndexName TEXT COLLATE NOCASE, FieldName TEXT COLLATE "
                             "NOCASE, PRIMARY KEY (TableName, IndexName))");
    statements.push_back(std::string("INSERT OR REPLACE INTO ") + key_indexes_table + " VALUES (" + quote_text(table) +
                         ", " + quote_text(index.name) + ", " + quote_text(index.fields[0]) + ")");
    return statements;
}

std::string index_storage_name(std::string_view table, const IndexDef& index)
{
    return std::string(table) + (index.primary ? ":PK:" : ":IX:") + index.name;
}

// A default written as the structure interface takes it, as an SQL literal.
std::string default_literal(const FieldDef& field)
{
    std::string value = field.default_value;
    const std::string word = lower_case(value);
    if (word == "yes" || word == "true")
        return "1";
    if (word == "no" || word == "false")
        return "0";
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        return quote_text(value.substr(1, value.size() - 2));
    if (field.type == FieldType::text || field.type == FieldType::memo)
        return quote_text(value);
    return value;
}

} // namespace

std::string yes_no_check(std::string_view field)
{
    return "CHECK (" + bracket_name(field) + " IS NOT NULL)";
}

namespace {

std::string column_definition(const FieldDef& field)
{
    std::string sql = bracket_name(field.name) + " " + declared_type_name(field.type, field.size, field.auto_increment);
    if (field.auto_increment)
        return sql + " PRIMARY KEY AUTOINCREMENT";
    if (field.type == FieldType::text || field.type == FieldType::memo)
        sql += " COLLATE NOCASE";
    // A Yes/No field is never empty: No unless given.
    const bool yes_no = field.type == FieldType::yes_no;
    if (field.required)
        sql += " NOT NULL";
    else if (yes_no)
        sql += " " + yes_no_check(field.name);
    if (!field.default_value.empty())
        sql += " DEFAULT (" + default_literal(field) + ")";
    else if (yes_no)
        sql += " DEFAULT (0)";
    if (!field.allow_zero_length)
        sql += " CHECK (" + bracket_name(field.name) + " <> '')";
    return sql;
}

std::string create_index_sql(std::string_view table, const IndexDef& index)
{
    std::string columns;
    for (const auto& field : index.fields)
        columns += (columns.empty() ? "" : ", ") + bracket_name(field);
    return std::string(index.unique || index.primary ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") +
        bracket_name(index_storage_name(table, index)) + " ON " + bracket_name(table) + " (" + columns + ")";
}

// Runs structure statements as one unit: pending implicit writes are committed first. Each
// text runs as exactly one statement, so a name read from a file can never add another.
void run_structure(Database& database, const std::vector<std::string>& statements)
{
    database.begin_structure_change();
    database.before_write();
    for (const auto& sql : statements)
        execute_one_native(database, sql);
    database.after_write();
    database.flush();
}

std::string table_sql(Database& database, std::string_view table)
{
    auto& statement =
        database.cached_statement("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE");
    statement.bind(1, Value(std::string(table)));
    std::string sql = statement.step() ? statement.column_value(0, "TEXT").as_text() : "";
    statement.reset();
    return sql;
}

FieldDef field_from_column(const Database::Column& column, const std::string& create_sql)
{
    FieldDef field;
    field.name = column.name;
    field.type = field_type_from_declared(column.declared_type);
    if (const auto open = column.declared_type.find('('); open != std::string::npos)
        field.size = std::atoi(column.declared_type.c_str() + open + 1);
    field.required = column.not_null;
    field.auto_increment = column.primary_key && lower_case(column.declared_type) == "integer";
    field.default_value = column.default_value;
    field.allow_zero_length = create_sql.find("CHECK (" + bracket_name(column.name) + " <> '')") == std::string::npos;
    return field;
}

std::vector<IndexDef> indexes_of(Database& database, std::string_view table)
{
    std::vector<IndexDef> indexes;
    auto& list = database.cached_statement("SELECT name, \"unique\" FROM pragma_index_list(?1) ORDER BY name");
    list.bind(1, Value(std::string(table)));
    std::vector<std::pair<std::string, bool>> stored;
    while (list.step())
        stored.emplace_back(list.column_value(0, "TEXT").as_text(), list.column_value(1, "").as_int() != 0);
    list.reset();
    for (const auto& [storage, unique] : stored) {
        const auto pk = storage.rfind(":PK:");
        const auto ix = storage.rfind(":IX:");
        const auto marker = pk == std::string::npos ? ix : (ix == std::string::npos ? pk : std::max(pk, ix));
        if (marker == std::string::npos)
            continue; // an engine-made index (unique constraint), not one of ours
        IndexDef index {storage.substr(marker + 4), {}, unique, marker == pk};
        auto& info = database.cached_statement("SELECT name FROM pragma_index_info(?1) ORDER BY seqno");
        info.bind(1, Value(storage));
        while (info.step())
            index.fields.push_back(info.column_value(0, "TEXT").as_text());
        info.reset();
        indexes.push_back(index);
    }
    if (!database.has_table(key_indexes_table))
        return indexes;
    auto& keys = database.cached_statement(std::string("SELECT IndexName, FieldName FROM ") + key_indexes_table +
                                           " WHERE TableName = ?1 ORDER BY IndexName");
    keys.bind(1, Value(std::string(table)));
    while (keys.step())
        indexes.push_back(
            {keys.column_value(0, "TEXT").as_text(), {keys.column_value(1, "TEXT").as_text()}, true, true});
    keys.reset();
    return indexes;
}

// True when the table has an index whose first field is `field`.
bool has_index_led_by(Database& database, std::string_view table, std::string_view field)
{
    const auto indexes = indexes_of(database, table);
    return std::any_of(indexes.begin(), indexes.end(), [&](const IndexDef& index) {
        return !index.fields.empty() && same_name(index.fields[0], field);
    });
}

void ensure_relations_table(Database& database)
{
    if (database.has_table(relations_table))
        return;
    run_structure(database,
                  {std::string("CREATE TABLE ") + relations_table +
                   " (Name TEXT COLLATE NOCASE PRIMARY KEY, TableName TEXT COLLATE NOCASE, FieldName TEXT "
                   "COLLATE NOCASE, ForeignTable TEXT COLLATE NOCASE, ForeignField TEXT COLLATE NOCASE, "
                   "Attributes INTEGER)"});
}

std::vector<std::string> relation_triggers(const RelationDef& r)
{
    const std::string primary = bracket_name(r.table);
    const std::string foreign = bracket_name(r.foreign_table);
    const std::string key = bracket_name(r.field);
    const std::string foreign_key = bracket_name(r.foreign_name);
    const std::string orphan = "NEW." + foreign_key + " IS NOT NULL AND NOT EXISTS (SELECT 1 FROM " + primary +
        " WHERE " + key + " = NEW." + foreign_key + ")";
    const std::string refuse_orphan = "BEGIN SELECT RAISE(ABORT, " +
        quote_text("You cannot add or change a record because a related record is required in table '" + r.table +
                   "'.") +
        "); END";
    const std::string used = "EXISTS (SELECT 1 FROM " + foreign + " WHERE " + foreign_key + " = OLD." + key + ")";
    const std::string refuse_used = "BEGIN SELECT RAISE(ABORT, " +
        quote_text("The record cannot be deleted or changed because table '" + r.foreign_table +
                   "' includes related records.") +
        "); END";
    std::vector<std::string> sql = {
        "CREATE TRIGGER " + bracket_name(r.name + ":insert") + " BEFORE INSERT ON " + foreign + " WHEN " + orphan +
            " " + refuse_orphan,
        "CREATE TRIGGER " + bracket_name(r.name + ":update") + " BEFORE UPDATE OF " + foreign_key + " ON " + foreign +
            " WHEN " + orphan + " " + refuse_orphan,
        "CREATE TRIGGER " + bracket_name(r.name + ":delete") + " BEFORE DELETE ON " + primary + " WHEN " + used + " " +
            refuse_used,
    };
    if (r.attributes & relation_update_cascade)
        sql.push_back("CREATE TRIGGER " + bracket_name(r.name + ":cascade") + " AFTER UPDATE OF " + key + " ON " +
                      primary + " WHEN OLD." + key + " IS NOT NEW." + key + " BEGIN UPDATE " + foreign + " SET " +
                      foreign_key + " = NEW." + key + " WHERE " + foreign_key + " = OLD." + key + "; END");
    else
        sql.push_back("CREATE TRIGGER " + bracket_name(r.name + ":restrict") + " BEFORE UPDATE OF " + key + " ON " +
                      primary + " WHEN OLD." + key + " IS NOT NEW." + key + " AND " + used + " " + refuse_used);
    return sql;
}

} // namespace

FieldDef& TableDef::create_field(std::string field_name, FieldType type, int size)
{
    FieldDef field;
    field.name = std::move(field_name);
    field.type = type;
    field.size = size;
    fields.push_back(field);
    return fields.back();
}

IndexDef& TableDef::create_index(std::string index_name, std::vector<std::string> index_fields, bool unique,
                                 bool primary)
{
    indexes.push_back({std::move(index_name), std::move(index_fields), unique, primary});
    return indexes.back();
}

const FieldDef* TableDef::field(std::string_view field_name) const
{
    for (const auto& f : fields)
        if (same_name(f.name, field_name))
            return &f;
    return nullptr;
}

int TableDefs::count()
{
    return static_cast<int>(database_.table_names().size());
}

std::string TableDefs::name(int index)
{
    const auto names = database_.table_names();
    if (index < 0 || index >= static_cast<int>(names.size()))
        throw Error("Item not found in this collection: table " + std::to_string(index));
    return names[static_cast<size_t>(index)];
}

TableDef TableDefs::item(int index)
{
    return item(name(index));
}

bool TableDefs::contains(std::string_view name)
{
    return database_.has_table(name);
}

TableDef TableDefs::item(std::string_view name)
{
    const auto columns = database_.columns(name);
    if (columns.empty())
        throw Error("Item not found in this collection: table '" + std::string(name) + "'");
    TableDef table;
    const std::string create_sql = table_sql(database_, name);
    for (const auto& column : columns)
        table.fields.push_back(field_from_column(column, create_sql));
    table.indexes = indexes_of(database_, name);
    for (const auto& existing : database_.table_names())
        if (same_name(existing, name))
            table.name = existing;
    return table;
}

void TableDefs::append(const TableDef& table)
{
    if (table.fields.empty())
        throw Error("The table '" + table.name + "' must have at least one field.");
    if (contains(table.name))
        throw Error("Table '" + table.name + "' already exists.");
    std::string columns;
    for (const auto& field : table.fields)
        columns += (columns.empty() ? "" : ", ") + column_definition(field);
    std::vector<std::string> statements = {"CREATE TABLE " + bracket_name(table.name) + " (" + columns + ")"};
    for (const auto& index : table.indexes) {
        if (!is_rowid_key(index, table.fields)) {
            statements.push_back(create_index_sql(table.name, index));
            continue;
        }
        for (auto& sql : record_key_index_sql(database_, table.name, index))
            statements.push_back(std::move(sql));
    }
    run_structure(database_, statements);
}

void TableDefs::remove(std::string_view name)
{
    if (!contains(name))
        throw Error("Item not found in this collection: table '" + std::string(name) + "'");
    Relations relations(database_);
    for (int i = 0; i < relations.count(); ++i) {
        const auto relation = relations.item(i);
        if (same_name(relation.table, name) || same_name(relation.foreign_table, name))
            throw Error("Cannot delete table '" + std::string(name) + "'; it participates in the relationship '" +
                        relation.name + "'.");
    }
    std::vector<std::string> statements = {"DROP TABLE " + bracket_name(name)};
    if (database_.has_table(key_indexes_table))
        statements.push_back(std::string("DELETE FROM ") + key_indexes_table +
                             " WHERE TableName = " + quote_text(name));
    run_structure(database_, statements);
}

void TableDefs::rename(std::string_view old_name, std::string_view new_name)
{
    if (!contains(old_name))
        throw Error("Item not found in this collection: table '" + std::string(old_name) + "'");
    if (contains(new_name) && !same_name(old_name, new_name))
        throw Error("Table '" + std::string(new_name) + "' already exists.");
    // Relations are taken down and put up again so that their triggers and refusal texts
    // name the new table; indexes are stored under their table's name and are recreated.
    Relations relations(database_);
    std::vector<RelationDef> affected;
    for (int i = relations.count() - 1; i >= 0; --i) {
        RelationDef relation = relations.item(i);
        if (!same_name(relation.table, old_name) && !same_name(relation.foreign_table, old_name))
            continue;
        relations.remove(relation.name);
        if (same_name(relation.table, old_name))
            relation.table = new_name;
        if (same_name(relation.foreign_table, old_name))
            relation.foreign_table = new_name;
        affected.insert(affected.begin(), relation);
    }
    const auto fields = item(old_name).fields;
    auto indexes = indexes_of(database_, old_name);
    std::erase_if(indexes, [&](const IndexDef& index) { return is_rowid_key(index, fields); });
    std::vector<std::string> statements;
    for (const auto& index : indexes)
        statements.push_back("DROP INDEX " + bracket_name(index_storage_name(old_name, index)));
    statements.push_back("ALTER TABLE " + bracket_name(old_name) + " RENAME TO " + bracket_name(new_name));
    for (const auto& index : indexes)
        statements.push_back(create_index_sql(new_name, index));
    if (database_.has_table(key_indexes_table))
        statements.push_back(std::string("UPDATE ") + key_indexes_table + " SET TableName = " + quote_text(new_name) +
                             " WHERE TableName = " + quote_text(old_name));
    run_structure(database_, statements);
    for (const auto& relation : affected)
        relations.append(relation);
}

void TableDefs::remove_index(std::string_view table, std::string_view index)
{
    const auto fields = item(table).fields;
    for (const auto& existing : indexes_of(database_, table))
        if (same_name(existing.name, index)) {
            if (is_rowid_key(existing, fields) && !has_stored_index(table, existing))
                run_structure(database_,
                              {std::string("DELETE FROM ") + key_indexes_table + " WHERE TableName = " +
                               quote_text(table) + " AND IndexName = " + quote_text(existing.name)});
            else
                run_structure(database_, {"DROP INDEX " + bracket_name(index_storage_name(table, existing))});
            return;
        }
    throw Error("Item not found in this collection: index '" + std::string(index) + "' of table '" +
                std::string(table) + "'");
}

void TableDefs::append_field(std::string_view table, const FieldDef& field)
{
    if (!contains(table))
        throw Error("Item not found in this collection: table '" + std::string(table) + "'");
    if (field.auto_increment)
        throw Error("An auto-increment field cannot be added to the existing table '" + std::string(table) + "'.");
    if (field.required && field.default_value.empty())
        throw Error("The required field '" + field.name + "' needs a default value to be added to existing rows.");
    run_structure(database_, {"ALTER TABLE " + bracket_name(table) + " ADD COLUMN " + column_definition(field)});
}

void TableDefs::append_index(std::string_view table, const IndexDef& index)
{
    if (!contains(table))
        throw Error("Item not found in this collection: table '" + std::string(table) + "'");
    if (is_rowid_key(index, item(table).fields))
        run_structure(database_, record_key_index_sql(database_, table, index));
    else
        run_structure(database_, {create_index_sql(table, index)});
}

bool TableDefs::has_stored_index(std::string_view table, const IndexDef& index)
{
    auto& statement = database_.cached_statement("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?1");
    statement.bind(1, Value(index_storage_name(table, index)));
    const bool found = statement.step();
    statement.reset();
    return found;
}

void TableDefs::drop_duplicate_key_indexes()
{
    for (const auto& name : database_.table_names()) {
        if (name.rfind("MSys", 0) == 0)
            continue;
        const TableDef table = item(name);
        for (const auto& index : table.indexes)
            if (is_rowid_key(index, table.fields) && has_stored_index(name, index)) {
                auto statements = record_key_index_sql(database_, name, index);
                statements.insert(statements.begin(), "DROP INDEX " + bracket_name(index_storage_name(name, index)));
                run_structure(database_, statements);
            }
    }
}

std::vector<RelationDef> Relations::all()
{
    std::vector<RelationDef> relations;
    if (!database_.has_table(relations_table))
        return relations;
    auto& statement = database_.cached_statement(
        std::string("SELECT Name, TableName, FieldName, ForeignTable, ForeignField, Attributes FROM ") +
        relations_table + " ORDER BY rowid");
    while (statement.step()) {
        RelationDef relation;
        relation.name = statement.column_value(0, "TEXT").as_text();
        relation.table = statement.column_value(1, "TEXT").as_text();
        relation.field = statement.column_value(2, "TEXT").as_text();
        relation.foreign_table = statement.column_value(3, "TEXT").as_text();
        relation.foreign_name = statement.column_value(4, "TEXT").as_text();
        relation.attributes = statement.column_value(5, "").as_int();
        relations.push_back(relation);
    }
    statement.reset();
    return relations;
}

int Relations::count()
{
    return static_cast<int>(all().size());
}

RelationDef Relations::item(int index)
{
    const auto relations = all();
    if (index < 0 || index >= static_cast<int>(relations.size()))
        throw Error("Item not found in this collection: relation " + std::to_string(index));
    return relations[static_cast<size_t>(index)];
}

RelationDef Relations::item(std::string_view name)
{
    for (const auto& relation : all())
        if (same_name(relation.name, name))
            return relation;
    throw Error("Item not found in this collection: relation '" + std::string(name) + "'");
}

bool Relations::contains(std::string_view name)
{
    const auto relations = all();
    return std::any_of(relations.begin(), relations.end(),
                       [&](const RelationDef& relation) { return same_name(relation.name, name); });
}

void Relations::append(const RelationDef& relation)
{
    if (contains(relation.name))
        throw Error("Relationship '" + relation.name + "' already exists.");
    for (const auto& [table, field_name] :
         {std::pair {relation.table, relation.field}, std::pair {relation.foreign_table, relation.foreign_name}}) {
        const std::string& field = field_name; // clang 14 cannot capture a structured binding
        const auto columns = database_.columns(table);
        if (std::none_of(columns.begin(), columns.end(),
                         [&](const Database::Column& column) { return same_name(column.name, field); }))
            throw Error("Cannot create the relationship '" + relation.name + "': table '" + table + "' has no field '" +
                        field + "'.");
    }
    auto check = database_.open_recordset(
        "SELECT Count(*) AS Orphans FROM " + bracket_name(relation.foreign_table) + " WHERE " +
            bracket_name(relation.foreign_name) + " IS NOT NULL AND NOT EXISTS (SELECT 1 FROM " +
            bracket_name(relation.table) + " WHERE " + bracket_name(relation.field) + " = " +
            bracket_name(relation.foreign_table) + "." + bracket_name(relation.foreign_name) + ")",
        RecordsetType::snapshot);
    const int orphans = check->value(0).as_int();
    check->close();
    if (orphans > 0)
        throw Error("Cannot create the relationship '" + relation.name + "': " + std::to_string(orphans) +
                    " rows of table '" + relation.foreign_table + "' refer to no row of table '" + relation.table +
                    "'.");
    ensure_relations_table(database_);
    auto statements = relation_triggers(relation);
    // The refusals look the key up in the foreign table: an index serves them unless one
    // already does.
    if (!has_index_led_by(database_, relation.foreign_table, relation.foreign_name))
        statements.push_back("CREATE INDEX " + bracket_name(relation.foreign_table + ":IX:" + relation.name) + " ON " +
                             bracket_name(relation.foreign_table) + " (" + bracket_name(relation.foreign_name) + ")");
    statements.push_back(std::string("INSERT INTO ") + relations_table + " VALUES (" + quote_text(relation.name) +
                         ", " + quote_text(relation.table) + ", " + quote_text(relation.field) + ", " +
                         quote_text(relation.foreign_table) + ", " + quote_text(relation.foreign_name) + ", " +
                         std::to_string(relation.attributes) + ")");
    run_structure(database_, statements);
}

namespace {

// Every trigger text the relations create, by trigger name.
std::map<std::string, std::string, std::less<>> relation_trigger_texts(const std::vector<RelationDef>& relations)
{
    std::map<std::string, std::string, std::less<>> texts;
    for (const RelationDef& relation : relations) {
        try {
            for (const std::string& sql : relation_triggers(relation)) {
                const auto start = sql.find('[');
                const auto end = sql.find("] ", start);
                texts.emplace(sql.substr(start + 1, end - start - 1), sql);
            }
        } catch (const Error&) {
            // A relation with a name that cannot be used explains no trigger.
        }
    }
    return texts;
}

} // namespace

std::vector<Relations::Trigger> Relations::foreign_triggers()
{
    const auto expected = relation_trigger_texts(all());
    std::vector<Trigger> foreign;
    auto& statement = database_.cached_statement(
        "SELECT name, tbl_name, sql FROM sqlite_master WHERE type = 'trigger' ORDER BY name");
    while (statement.step()) {
        const std::string name = statement.column_value(0, "TEXT").as_text();
        const auto found = expected.find(name);
        if (found == expected.end() || found->second != statement.column_value(2, "TEXT").as_text())
            foreign.push_back({name, statement.column_value(1, "TEXT").as_text()});
    }
    statement.reset();
    return foreign;
}

void Relations::drop_foreign_triggers()
{
    const auto expected = relation_trigger_texts(all());
    std::vector<std::string> statements;
    for (const Trigger& trigger : foreign_triggers()) {
        // The name comes from the file: quoted as an SQL identifier, whatever it holds.
        std::string quoted = "\"";
        for (const char c : trigger.name)
            quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        statements.push_back("DROP TRIGGER IF EXISTS " + quoted + "\"");
        if (const auto own = expected.find(trigger.name); own != expected.end())
            statements.push_back(own->second);
    }
    run_structure(database_, statements);
}

void Relations::remove(std::string_view name)
{
    const RelationDef relation = item(name);
    std::vector<std::string> statements;
    for (const char* kind : {":insert", ":update", ":delete", ":cascade", ":restrict"})
        statements.push_back("DROP TRIGGER IF EXISTS " + bracket_name(relation.name + kind));
    statements.push_back("DROP INDEX IF EXISTS " + bracket_name(relation.foreign_table + ":IX:" + relation.name));
    statements.push_back(std::string("DELETE FROM ") + relations_table + " WHERE Name = " + quote_text(relation.name));
    run_structure(database_, statements);
}

} // namespace db
