// The name tables by kind: listing, adding and finding names for the commands.
#include "cli/lookup_kinds.h"

#include "cli/cli_context.h"
#include "db/engine/error.h"
#include "db/engine/names.h"
#include "db/engine/recordset.h"

namespace cli {

// Built once, on the first call, as a function-local static; the references handed out by
// lookup_kind stay valid for the rest of the program. The entries' order is the order in which a
// refusal lists the kinds.
const std::vector<LookupKind>& lookup_kinds()
{
    static const std::vector<LookupKind> kinds = {
        {"source", "[LookUp:Sources]", "Source", "sources", true},
        {"country", "[LookUp:Countries]", "Country", "countries", true},
        {"map-sheet", "[LookUp:Maps]", "MapName", "map sheets", true},
        {"operator", "[LookUp:Operators]", "Operator", "operators", true},
        {"licence", "[LookUp:Licences]", "LName", "licences", true},
        {"coordsys", "[LookUp:CoordSys]", "CoordSystemName", "coordinate systems", false},
        {"projection", "[LookUp:CoordParam]", "ProjectionName", "projections", false},
        {"basestation", "[D:BaseStations]", "BSName", "base stations", false},
        {"file", "[D:SourceFiles]", "FileName", "data files", false},
    };
    return kinds;
}

// Compares each entry's kind with db::same_name, collecting the kinds it has passed. The list is
// therefore complete only when no entry matches, which is the one case that uses it. refuse must
// not return, since nothing is returned after it.
const LookupKind& lookup_kind(std::string_view kind)
{
    std::string known;
    for (const LookupKind& entry : lookup_kinds()) {
        if (db::same_name(entry.kind, kind))
            return entry;
        // The comma goes before the second and later kinds only, so the list reads "source,
        // country, map-sheet, ...".
        known += known.empty() ? "" : ", ";
        known += entry.kind;
    }
    refuse("There is no kind of name \"" + std::string(kind) + "\"; the kinds are: " + known + ".");
}

// Reads every row fresh on each call, as a snapshot, selecting ID and the kind's name field and
// ordering by ID. A null name becomes an empty string. A db::Error from opening or reading ends
// the command through fail, naming the kind's plural.
std::vector<NamedRow> named_rows(db::Database& database, const LookupKind& kind)
{
    std::vector<NamedRow> rows;
    try {
        auto names = database.open_recordset(std::string("SELECT ID, ") + kind.name_field + " FROM " + kind.table +
                                                 " ORDER BY ID",
                                             db::RecordsetType::snapshot);
        for (; !names->eof(); names->move_next()) {
            const db::Value name = names->value(1);
            // Index 0 is ID and index 1 is the name field, the order of the SELECT above.
            rows.push_back({names->value(0).as_int(), name.is_null() ? std::string() : name.as_text()});
        }
    } catch (const db::Error& error) {
        fail("The " + std::string(kind.plural) + " could not be read: " + error.description());
    }
    return rows;
}

// A linear scan in ID order, so when two names differ only in case, the lower ID wins.
std::optional<int> find_named_row(db::Database& database, const LookupKind& kind, std::string_view name)
{
    for (const NamedRow& row : named_rows(database, kind))
        if (db::same_name(row.name, name))
            return row.id;
    return std::nullopt;
}

// The same scan as find_named_row, but it keeps every name it passes. When the name is not found,
// known holds all of the kind's names, and refuse_unknown lists them.
int require_named_row(db::Database& database, std::string_view kind_name, std::string_view name)
{
    const LookupKind& kind = lookup_kind(kind_name);
    std::vector<std::string> known;
    for (const NamedRow& row : named_rows(database, kind)) {
        if (db::same_name(row.name, name))
            return row.id;
        known.push_back(row.name);
    }
    refuse_unknown(kind.kind, name, kind.plural, known, "the database has no " + std::string(kind.plural) + " yet");
}

// For known {"A", "B"}, list becomes "A", "B" with each name quoted, and the message ends "the
// <plural> are: "A", "B".".
void refuse_unknown(const std::string& what, std::string_view name, const std::string& plural,
                    const std::vector<std::string>& known, const std::string& when_none)
{
    std::string list;
    for (const std::string& entry : known)
        list += (list.empty() ? "\"" : ", \"") + entry + "\"";
    refuse("There is no " + what + " \"" + std::string(name) + "\"; " +
           (known.empty() ? when_none : "the " + plural + " are: " + list) + ".");
}

int add_named_row(db::Database& database, const LookupKind& kind, const std::string& name,
                  const std::vector<ExtraField>& extra)
{
    // The empty check comes first and does not touch the database.
    if (name.empty())
        refuse("A name cannot be empty.");
    // The duplicate check reads the whole table through find_named_row before the writing
    // recordset is opened, so a name already present in another case is refused.
    if (find_named_row(database, kind, name))
        refuse("The " + std::string(kind.kind) + " \"" + name + "\" exists already.");
    try {
        // The recordset is opened only so that add_new has the table's fields; the rows it selects
        // are not read.
        auto rows = database.open_recordset(std::string("SELECT * FROM ") + kind.table + " WHERE ID = 0");
        rows->add_new();
        rows->set_value(kind.name_field, name);
        for (const ExtraField& field : extra)
            rows->set_value(field.field, field.value);
        rows->update();
        // The new row's ID is not set here, so the code moves to the row just stored and reads the
        // ID back from it.
        rows->move_to_bookmark(rows->last_modified());
        return rows->value("ID").as_int();
    } catch (const db::Error& error) {
        // Any db::Error from adding, setting, storing or reading back ends the command with the
        // name and the engine's description.
        fail("The " + std::string(kind.kind) + " \"" + name + "\" could not be added: " + error.description());
    }
}

} // namespace cli
