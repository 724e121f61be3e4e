// The lookup-table editor without widgets. Table and field names come from the table below and
// are bracket-quoted; IDs and names reach SQL bound.
#include "editors/lookup_tables.h"

#include "core/status.h"
#include "core/text_fields.h"
#include "db/engine/error.h"
#include "db/engine/names.h"
#include "db/engine/query.h"
#include "db/engine/sql_translator.h"
#include "db/schema.h"

#include <cstdint>
#include <cstdlib>

namespace editors {
namespace {

namespace table = db::schema::table;

// Each entry gives, in order, the table, its kept recordset, the name field, the singular word for
// messages, the table and field whose rows refer to this table's IDs, the plural word for those
// rows, and the saved-query switch and ID fields. find_lookup_table hands out pointers into this
// array.
const LookupTable lookup_tables[] = {
    {table::countries, db::KeptTable::countries, "Country", "country", table::location, "Country", "locations",
     "UseCountry", "CountryID"},
    {table::licences, db::KeptTable::licences, "LName", "licence", table::location, "LicenceID", "locations",
     "UseLicence", "LicenceID"},
    {table::operators, db::KeptTable::operators, "Operator", "operator", table::readings, "Operator", "readings",
     "UseOperator", "OperatorID"},
    {table::sources, db::KeptTable::sources, "Source", "source", table::readings, "Source", "readings", "UseSource",
     "SourceID"},
};

// lookup_table_caption drops this many characters from the front of the table name without
// comparing them, so the caption is right only for table names that begin with this prefix.
constexpr std::string_view lookup_prefix = "LookUp:";

// Characters of UTF-8 text (bytes that do not continue a character).
size_t character_count(std::string_view text)
{
    // A byte counts unless its top two bits are 10, which marks a continuation byte. For example,
    // "é" is stored as 0xC3 0xA9, and 0xA9 & 0xC0 is 0x80, so it counts once.
    size_t count = 0;
    for (const char byte : text)
        count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    return count;
}

// Runs a check that gives the refusal to show ("" when the row may be written): 0, or -1 after the
// refusal or the engine's error has been shown.
template <typename Check>
int run_check(core::Host& host, const LookupTable& table, Check check)
{
    // Only db::Error is caught here, and other exceptions pass to the caller. Both a refusal and
    // an engine error end at the failure return below.
    try {
        const std::string refusal = check();
        if (refusal.empty())
            return core::status::success;
        host.message(refusal);
    } catch (const db::Error& error) {
        host.message(std::string("An error occurred while checking the ") + table.singular + " : " +
                     error.description());
    }
    return core::status::failure;
}

} // namespace

const LookupTable* find_lookup_table(std::string_view table_name)
{
    // Blanks are trimmed before the brackets are removed, so " [LookUp:Countries] " still finds
    // the countries entry. The first entry whose name matches is returned.
    const std::string name = db::unbracket(core::trim_blanks(table_name));
    for (const auto& each : lookup_tables)
        if (db::same_name(name, each.table))
            return &each;
    return nullptr;
}

std::string lookup_table_caption(const LookupTable& table)
{
    // For "LookUp:Countries" this gives "Lookup Table : Countries". A name shorter than the prefix
    // makes substr throw std::out_of_range.
    return "Lookup Table : " + std::string(std::string_view(table.table).substr(lookup_prefix.size()));
}

long long lookup_row_uses(db::Database& database, const LookupTable& table, int id)
{
    // The table and field names come from the lookup table array, and only the ID is bound.
    db::Query count(database,
                    "SELECT Count(*) FROM " + db::bracket_name(table.user_table) + " WHERE " +
                        db::bracket_name(table.user_field) + " = ?1");
    count.bind(1, std::int64_t {id});
    // Count(*) gives one row, and 0 stands in only when no row comes back. The loop then reads the
    // query to its end.
    const long long uses = count.next() ? count.integer(0) : 0;
    while (count.next()) { }
    return uses;
}

std::string lookup_in_use_message(const LookupTable& table, long long uses)
{
    // For example: "This country is used by 3 locations, so it cannot be deleted".
    return std::string("This ") + table.singular + " is used by " + std::to_string(uses) + " " + table.users +
        ", so it cannot be deleted";
}

namespace {

long long saved_queries_naming(db::Database& database, const LookupTable& table, int id)
{
    // A saved query counts only when its switch field is nonzero. A query that still stores this
    // ID with the switch off does not block the deletion. For licences the condition reads
    // UseLicence <> 0 AND LicenceID = ?1.
    db::Query count(database,
                    "SELECT Count(*) FROM " + db::bracket_name(db::schema::table::query_definitions) + " WHERE " +
                        db::bracket_name(table.query_use_field) + " <> 0 AND " +
                        db::bracket_name(table.query_id_field) + " = ?1");
    count.bind(1, std::int64_t {id});
    const long long queries = count.next() ? count.integer(0) : 0;
    while (count.next()) { }
    return queries;
}

} // namespace

int check_lookup_delete(db::Database& database, core::Host& host, const LookupTable& table, int id)
{
    // Uses are checked before saved queries, so when both exist only the usage message is shown.
    // The empty string returned at the end lets the delete go ahead.
    return run_check(host, table, [&] {
        if (const long long uses = lookup_row_uses(database, table, id); uses > 0)
            return lookup_in_use_message(table, uses);
        // A saved query that chooses the row would otherwise choose nothing when loaded.
        if (const long long queries = saved_queries_naming(database, table, id); queries > 0)
            return std::string("This ") + table.singular + " is chosen by " + std::to_string(queries) +
                " saved queries, so it cannot be deleted";
        return std::string();
    });
}

int lookup_text_limit(db::Database& database, const LookupTable& table, std::string_view field)
{
    // The first column that matches by name and whose declared type maps to text decides the
    // limit. atoi reads the digits after "(", so "VARCHAR(50)" gives 50, while "TEXT" or a
    // non-digit after "(" gives 0.
    for (const auto& column : database.columns(table.table)) {
        if (!db::same_name(column.name, field) ||
            db::field_type_from_declared(column.declared_type) != db::FieldType::text)
            continue;
        const auto open = column.declared_type.find('(');
        return open == std::string::npos ? 0 : std::atoi(column.declared_type.c_str() + open + 1);
    }
    return 0;
}

int check_lookup_text(db::Database& database, core::Host& host, const LookupTable& table, std::string_view field,
                      std::string_view text)
{
    return run_check(host, table, [&] {
        const int limit = lookup_text_limit(database, table, field);
        // A limit of 0 skips the check. Characters are counted rather than bytes, so a
        // 50-character field accepts 50 accented letters even though they take 100 bytes.
        if (limit > 0 && character_count(text) > static_cast<size_t>(limit))
            return "The " + std::string(field) + " text cannot be longer than " + std::to_string(limit) + " characters";
        return std::string();
    });
}

int check_lookup_name(db::Database& database, core::Host& host, const LookupTable& table, int id, std::string_view name)
{
    // The name is trimmed before the blank, length and duplicate checks, so surrounding blanks
    // neither make a name nor count toward its length.
    const std::string trimmed(core::trim_blanks(name));
    if (trimmed.empty()) {
        host.message(std::string("The ") + table.singular + " name cannot be blank");
        return core::status::failure;
    }
    // The length check has already shown its own message when it fails, so this only passes the
    // failure on.
    if (check_lookup_text(database, host, table, table.name_field, trimmed) != core::status::success)
        return core::status::failure;
    return run_check(host, table, [&] {
        // Names compare without regard to case, as the text columns do.
        db::Query other(database,
                        "SELECT ID FROM " + db::bracket_name(table.table) + " WHERE Trim(" +
                            db::bracket_name(table.name_field) + ") = ?1 COLLATE NOCASE AND ID <> ?2");
        other.bind(1, db::Value(trimmed));
        other.bind(2, std::int64_t {id});
        // Any row with the same trimmed name and a different ID means the name is taken. A new row
        // passes -1 as its ID.
        const bool taken = other.next();
        while (other.next()) { }
        return taken ? std::string("The ") + table.singular + " " + trimmed + " already exists" : std::string();
    });
}

int reload_lookup_table(db::Session& session, core::Host& host, const LookupTable& table)
{
    auto& database = *session.database;
    // The kept recordset is reopened before the name lists are rebuilt from session.tables, so
    // that the lists read the edited rows.
    session.tables.reopen(database, table.kept);
    try {
        db::load_lookup_names(database, session.tables.by_table_name(), session.names);
    } catch (const db::Error& error) {
        host.message("An error occurred while reading the lookup lists : " + error.description());
        return core::status::failure;
    }
    // The open state is checked only after the lists have been rebuilt. A failed reopen is
    // therefore reported after the lists were already read, and a read error is reported first.
    if (!session.tables.is_open(table.kept)) {
        host.message(std::string("An error occurred while opening the table ") + table.table);
        return core::status::failure;
    }
    return core::status::success;
}

} // namespace editors
