// The lookup-table editor's work without widgets: which tables it edits (countries, licences,
// operators, sources), the caption, the checks before a row is written (a name, not another
// row's) or deleted (no reading or location uses it), and making the rest of the program see the
// edits (the kept recordset reopened, the name lists rebuilt). Never deletes a row in use.
#pragma once

#include "core/host.h"
#include "db/session.h"

#include <string>
#include <string_view>

namespace editors {

struct LookupTable
{
    const char* table; // "LookUp:Countries"
    db::KeptTable kept;
    const char* name_field; // "Country"
    const char* singular; // "country", in messages
    const char* user_table; // the table whose rows refer to it by ID
    const char* user_field;
    const char* users; // "locations", in messages
    const char* query_use_field; // the saved queries' switch and ID of this criterion
    const char* query_id_field;
};

// The table of that name (any case, with or without brackets), or nullptr for a table this
// editor does not edit.
const LookupTable* find_lookup_table(std::string_view table_name);

// "Lookup Table : " and the table name without its "LookUp:" prefix.
std::string lookup_table_caption(const LookupTable& table);

// The rows of the user table that refer to the ID. Throws db::Error.
long long lookup_row_uses(db::Database& database, const LookupTable& table, int id);
std::string lookup_in_use_message(const LookupTable& table, long long uses);

// Before a row is deleted: 0 when nothing refers to it (no row, no saved query that chooses it),
// -1 after the refusal (with the count) or the error message.
int check_lookup_delete(db::Database& database, core::Host& host, const LookupTable& table, int id);

// Before a row is written with this name (`id` -1 for a new row): 0, or -1 after the message
// when the name is blank, longer than its field holds, or another row has it (ignoring case and
// surrounding blanks).
int check_lookup_name(db::Database& database, core::Host& host, const LookupTable& table, int id,
                      std::string_view name);

// The most characters a text field of the table holds (its declared size); 0 when it is not
// limited or not a text field. Throws db::Error.
int lookup_text_limit(db::Database& database, const LookupTable& table, std::string_view field);
// Before a text is written to a field of the table: 0, or -1 after the message when it is longer
// than the field holds.
int check_lookup_text(db::Database& database, core::Host& host, const LookupTable& table, std::string_view field,
                      std::string_view text);

// "Done": the kept recordset of the table is opened again and the name lists are rebuilt, so
// that every list of the program shows the rows as they are now. 0, or -1 after the message.
int reload_lookup_table(db::Session& session, core::Host& host, const LookupTable& table);

} // namespace editors
