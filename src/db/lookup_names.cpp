// Building the name lists and list-box entries from the database.
#include "db/lookup_names.h"

#include "db/engine/sql_translator.h"
#include "db/schema.h"

#include <memory>

namespace db {

std::string NameList::name(int id) const
{
    if (id < 1 || id > count)
        return {};
    const auto found = names.find(id);
    return found == names.end() ? std::string() : found->second;
}

void build_name_list(Database& database, const std::string& bracketed_table, const std::string& name_field,
                     Recordset& kept, NameList& list)
{
    auto largest = database.open_recordset("SELECT MAX(ID) AS Num FROM " + bracketed_table, RecordsetType::snapshot);
    const Value num = largest->eof() ? Value() : largest->value("Num");
    largest->close();
    const int count = num.is_null() ? 0 : num.as_int();
    list.count = count > 0 ? count : 0;
    list.names.clear();
    if (count <= 0)
        return;
    const int id_field = kept.field_index("ID");
    const int name_index = kept.field_index(name_field);
    for (kept.move_first(); !kept.eof(); kept.move_next()) {
        const Value id = kept.value(id_field);
        if (!id.is_null() && id.as_int() >= 1 && id.as_int() <= count)
            list.names[id.as_int()] = kept.value(name_index).as_text();
    }
}

void load_lookup_names(Database& database, const std::map<std::string, Recordset*>& kept, LookupNames& names)
{
    namespace t = schema::table;
    const struct
    {
        const char* table;
        const char* field;
        NameList LookupNames::*list;
    } lists[] = {
        {t::meters, "SerialNo", &LookupNames::meters},
        {t::source_files, "FileName", &LookupNames::files},
        {t::base_stations, "BSName", &LookupNames::base_stations},
        {t::sources, "Source", &LookupNames::sources},
        {t::operators, "Operator", &LookupNames::operators},
        {t::countries, "Country", &LookupNames::countries},
        {t::maps, "MapName", &LookupNames::maps},
        {t::licences, "LName", &LookupNames::licences},
        {t::coord_param, "ProjectionName", &LookupNames::projections},
        {t::coord_sys, "CoordSystemName", &LookupNames::coord_systems},
    };
    for (const auto& entry : lists) {
        const std::string table = bracket_name(entry.table);
        std::unique_ptr<Recordset> temporary;
        Recordset* recordset = nullptr;
        if (auto found = kept.find(entry.table); found != kept.end() && found->second != nullptr) {
            recordset = found->second;
        } else {
            temporary = database.open_recordset("SELECT * FROM " + table, RecordsetType::snapshot);
            recordset = temporary.get();
        }
        build_name_list(database, table, entry.field, *recordset, names.*(entry.list));
    }
}

std::vector<ComboEntry> fill_combo_distinct(Database& database, const std::string& bracketed_table,
                                            const std::string& key_field, const std::string& name_field)
{
    const bool keyed = !key_field.empty();
    auto rows = database.open_recordset("SELECT DISTINCT " + (keyed ? key_field + "," : std::string()) + name_field +
                                            " From " + bracketed_table + " ORDER BY " + name_field,
                                        RecordsetType::dynaset);
    std::vector<ComboEntry> entries;
    const int name_index = rows->field_index(name_field);
    for (; !rows->eof(); rows->move_next()) {
        ComboEntry entry {std::nullopt, rows->value(name_index).as_text()};
        if (keyed)
            entry.item_data = rows->value(key_field).as_int();
        entries.push_back(entry);
    }
    return entries;
}

std::vector<ComboEntry> kept_table_entries(Recordset& kept, const std::string& name_field)
{
    const int id_field = kept.field_index("ID");
    const int name_index = kept.field_index(name_field);
    std::vector<ComboEntry> entries;
    for (kept.move_first(); !kept.eof(); kept.move_next()) {
        const Value id = kept.value(id_field);
        entries.push_back(
            {id.is_null() ? std::nullopt : std::optional<int>(id.as_int()), kept.value(name_index).as_text()});
    }
    return entries;
}

int select_combo_by_id(const std::vector<ComboEntry>& entries, int id)
{
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].item_data == id)
            return static_cast<int>(i);
    return -1;
}

} // namespace db
