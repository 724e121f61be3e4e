// Table structure: table definitions with their fields and indexes, read from and written
// to the database file, and relations kept as named sets of triggers (refusing orphans,
// refusing the deletion of used rows, carrying key changes to the foreign rows).
#pragma once

#include "db/engine/value.h"

#include <string>
#include <string_view>
#include <vector>

namespace db {

class Database;

struct FieldDef
{
    std::string name;
    FieldType type = FieldType::text;
    int size = 0; // characters, for text fields
    bool required = false;
    bool allow_zero_length = true;
    std::string default_value; // as the structure interface writes it: "0", "-1e32", "Yes", "\"text\""
    bool auto_increment = false;
};

struct IndexDef
{
    std::string name;
    std::vector<std::string> fields;
    bool unique = false;
    bool primary = false;
};

struct TableDef
{
    std::string name;
    std::vector<FieldDef> fields;
    std::vector<IndexDef> indexes;

    FieldDef& create_field(std::string field_name, FieldType type, int size = 0);
    IndexDef& create_index(std::string index_name, std::vector<std::string> index_fields, bool unique = false,
                           bool primary = false);
    const FieldDef* field(std::string_view field_name) const;
};

// The constraint that keeps a Yes/No field that is not required from being empty.
std::string yes_no_check(std::string_view field);

// Primary-key changes are carried over to the foreign rows.
inline constexpr int relation_update_cascade = 256;

struct RelationDef
{
    std::string name;
    std::string table; // primary table
    std::string field;
    std::string foreign_table;
    std::string foreign_name; // field in the foreign table
    int attributes = relation_update_cascade;
};

// The tables of a database, read live from the file (refresh() has nothing to re-read).
class TableDefs
{
public:
    explicit TableDefs(Database& database) : database_(database) { }

    int count();
    std::string name(int index);
    TableDef item(int index);
    TableDef item(std::string_view name); // throws when there is no such table
    bool contains(std::string_view name);
    void refresh() { }

    void append(const TableDef& table);
    void remove(std::string_view name); // refused while a relation uses the table
    // Renames the table with its indexes; relations that use it follow the new name.
    void rename(std::string_view old_name, std::string_view new_name);
    void append_field(std::string_view table, const FieldDef& field);
    void append_index(std::string_view table, const IndexDef& index);
    void remove_index(std::string_view table, std::string_view index);
    // An older file's primary indexes on auto-increment keys are dropped and kept as names.
    void drop_duplicate_key_indexes();

private:
    bool has_stored_index(std::string_view table, const IndexDef& index);
    Database& database_;
};

class Relations
{
public:
    explicit Relations(Database& database) : database_(database) { }

    int count();
    RelationDef item(int index);
    RelationDef item(std::string_view name);
    bool contains(std::string_view name);
    // Creates the relation; refused when existing rows already break it.
    void append(const RelationDef& relation);
    void remove(std::string_view name);

    // The triggers of the file that no relation explains: any whose name and text are not
    // exactly those a relation creates. They would run on the program's writes.
    struct Trigger
    {
        std::string name;
        std::string table;
    };
    std::vector<Trigger> foreign_triggers();
    // Drops them; one in the place of a relation's own trigger gets the relation's trigger back.
    void drop_foreign_triggers();

private:
    std::vector<RelationDef> all();
    Database& database_;
};

} // namespace db
