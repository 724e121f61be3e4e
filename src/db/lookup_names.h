// Name lists of the lookup tables (names indexed by ID, kept while a survey database is
// open) and the entries of drop-down lists filled from a table. Widgets are not touched
// here: the screens copy ComboEntry lists into their list boxes.
#pragma once

#include "db/engine/database.h"
#include "db/engine/recordset.h"

#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace db {

// Names by ID from 1 to count; an ID without a row has an empty name. A count of 0 means
// the list was not built and must not be used. Only the rows' names are kept, so a table
// whose largest ID is 2,000,000,000 costs no more than its rows.
struct NameList
{
    int count = 0; // the largest ID
    std::unordered_map<int, std::string> names;

    // The name of an ID; empty for IDs without a row or outside 1..count.
    std::string name(int id) const;
};

// Fills `list` from the table's rows: the count is the largest ID ("SELECT MAX(ID) AS Num
// FROM " + table); with a count of 0 or less the list is left as it was. The kept recordset
// is walked from its first row. Throws db::Error.
void build_name_list(Database& database, const std::string& bracketed_table, const std::string& name_field,
                     Recordset& kept, NameList& list);

// The ten name lists kept with an open survey database.
struct LookupNames
{
    NameList meters; // M:Valid by SerialNo
    NameList files; // D:SourceFiles by FileName
    NameList base_stations;
    NameList sources;
    NameList operators;
    NameList countries;
    NameList maps;
    NameList licences;
    NameList projections; // LookUp:CoordParam by ProjectionName
    NameList coord_systems;
};

// Builds every list in the order meters, files, base stations, sources, operators,
// countries, maps, licences, projections, coordinate systems. `kept` maps table names to
// the open kept recordsets; a table without one is read through a temporary recordset.
void load_lookup_names(Database& database, const std::map<std::string, Recordset*>& kept, LookupNames& names);

struct ComboEntry
{
    std::optional<int> item_data; // the row's key when a key field was given
    std::string text;
    friend bool operator==(const ComboEntry&, const ComboEntry&) = default;
};

// The entries of a list box filled with the distinct names of a table, ordered by name
// ("SELECT DISTINCT " [key field ","] name field " From " table " ORDER BY " name field).
// An empty key field gives entries without item data.
std::vector<ComboEntry> fill_combo_distinct(Database& database, const std::string& bracketed_table,
                                            const std::string& key_field, const std::string& name_field);

// The entries of a list box filled from a kept recordset, in its order from the first row: the
// name field's text with the row's ID as item data. Throws db::Error.
std::vector<ComboEntry> kept_table_entries(Recordset& kept, const std::string& name_field);

// Index of the first entry whose item data equals the ID; -1 (nothing selected) when none does.
int select_combo_by_id(const std::vector<ComboEntry>& entries, int id);

} // namespace db
