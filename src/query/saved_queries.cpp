// Saving and loading query definitions.
#include "query/saved_queries.h"

#include "core/text_fields.h"
#include "db/engine/error.h"
#include "db/engine/recordset.h"
#include "db/engine/sql_translator.h"
#include "db/lookup_names.h"

namespace query {
namespace {

// An integer criterion: its flag, its value and the value stored when it is off.
struct IntegerField
{
    // The column names of the flag and of the value in the QueryDefinitions table.
    const char* use_name;
    const char* value_name;
    // Pointers to members, so one loop can save and load every entry of integer_fields.
    int QueryDefinition::*use;
    int QueryDefinition::*value;
    // Written when saving, and set when loading, whenever the flag is not 1: -1 for the lookup
    // keys, 0 for the stations.
    int off;
};

// Saving and loading both walk this table in this order, so a new integer criterion needs only a
// new entry here.
const IntegerField integer_fields[] = {
    {"UseCoord", "CoordID", &QueryDefinition::UseCoord, &QueryDefinition::CoordID, -1},
    {"UseStartStation", "StartStation", &QueryDefinition::UseStartStation, &QueryDefinition::StartStation, 0},
    {"UseEndStation", "EndStation", &QueryDefinition::UseEndStation, &QueryDefinition::EndStation, 0},
    {"UseSource", "SourceID", &QueryDefinition::UseSource, &QueryDefinition::SourceID, -1},
    {"UseCountry", "CountryID", &QueryDefinition::UseCountry, &QueryDefinition::CountryID, -1},
    {"UseMap", "MapID", &QueryDefinition::UseMap, &QueryDefinition::MapID, -1},
    {"UseOperator", "OperatorID", &QueryDefinition::UseOperator, &QueryDefinition::OperatorID, -1},
    {"UseMeter", "MeterID", &QueryDefinition::UseMeter, &QueryDefinition::MeterID, -1},
    {"UseFile", "FileID", &QueryDefinition::UseFile, &QueryDefinition::FileID, -1},
    {"UseLicence", "LicenceID", &QueryDefinition::UseLicence, &QueryDefinition::LicenceID, -1},
};

// The date criteria: the value is stored with db::Value::date, and 0.0 when its flag is not 1.
struct DateField
{
    const char* use_name;
    const char* value_name;
    int QueryDefinition::*use;
    double QueryDefinition::*value;
};

const DateField date_fields[] = {
    {"UseStartDate", "StartDate", &QueryDefinition::UseStartDate, &QueryDefinition::StartDate},
    {"UseEndDate", "EndDate", &QueryDefinition::UseEndDate, &QueryDefinition::EndDate},
};

// Both windows are saved and loaded whatever UseLimits and UseGeoLimits say.
struct WindowField
{
    const char* name;
    double QueryDefinition::*value;
};

const WindowField window_fields[] = {
    {"EastMin", &QueryDefinition::EastMin},   {"EastMax", &QueryDefinition::EastMax},
    {"NorthMin", &QueryDefinition::NorthMin}, {"NorthMax", &QueryDefinition::NorthMax},
    {"LonMin", &QueryDefinition::LonMin},     {"LonMax", &QueryDefinition::LonMax},
    {"LatMin", &QueryDefinition::LatMin},     {"LatMax", &QueryDefinition::LatMax},
};

// The name is quoted with db::quote_text before find_first, so a name containing a quote still
// forms a valid criterion.
std::string find_criterion(const std::string& name)
{
    return "Name = " + db::quote_text(name);
}

// The names of polygon numbers; false when a number has no loaded polygon.
bool names_of(const polygons::LoadedPolygons& loaded, const std::vector<int>& numbers, std::vector<std::string>& names)
{
    // Polygon numbers are 1-based: number 3 reads polygons[2]. The first number outside 1..count()
    // stops with false, leaving `names` partly filled.
    for (int number : numbers) {
        if (number < 1 || number > loaded.count())
            return false;
        names.push_back(loaded.polygons[static_cast<size_t>(number - 1)].name);
    }
    return true;
}

std::vector<int> numbers_of(const polygons::LoadedPolygons& loaded, const std::vector<std::string>& names)
{
    std::vector<int> numbers;
    for (const std::string& name : names) {
        // A number of 0 or less means no loaded polygon has that name, so the name is skipped
        // without a message.
        if (const int number = loaded.number_of(name); number > 0)
            numbers.push_back(number);
    }
    return numbers;
}

} // namespace

std::string encode_polygon_list(const std::vector<std::string>& names)
{
    // The count is the number of names before trimming; a name that trims to empty still counts
    // and leaves an empty piece between separators.
    std::string text = std::to_string(names.size());
    for (const std::string& name : names)
        text += ";" + std::string(core::trim_blanks(name));
    return text;
}

std::vector<std::string> decode_polygon_list(std::string_view text)
{
    std::vector<std::string> names;
    // Text without a ";" gives no names; this covers "0" for an empty list and the single space
    // saved when polygons are off.
    if (text.find(';') == std::string_view::npos)
        return names;
    // Drops the leading count; the count is never compared with the number of names that follow.
    core::next_token(text); // the count
    while (true) {
        const auto semicolon = text.find(';');
        if (semicolon == std::string_view::npos) {
            // Only the last piece is trimmed; the earlier pieces are kept as stored, since
            // encoding has already trimmed them.
            names.emplace_back(core::trim_blanks(text));
            return names;
        }
        // "2;North;Creek" gives "North" here after the count is dropped, then "Creek" from the
        // last-piece branch.
        names.emplace_back(text.substr(0, semicolon));
        text.remove_prefix(semicolon + 1);
    }
}

int save_query_definition(db::Database& database, const polygons::LoadedPolygons& loaded,
                          const QueryDefinition& definition, const std::string& name, core::Host& host)
{
    const std::string trimmed(core::trim_blanks(name));
    // The limit applies to the trimmed name, so blanks around a 64-character name are accepted.
    if (trimmed.size() > static_cast<size_t>(query_name_length)) {
        host.message("The query name is longer than 64 characters: choose a shorter name");
        return -1;
    }
    // A single space is stored in both list fields when polygons are off.
    std::string include = " ";
    std::string exclude = " ";
    if (definition.UsePolygons == 1) {
        std::vector<std::string> included, excluded;
        // If any included or excluded number has no loaded polygon, the whole save is refused and
        // nothing is written.
        if (!names_of(loaded, definition.included, included) || !names_of(loaded, definition.excluded, excluded)) {
            host.message("A polygon of this query is no longer loaded: run the query again before saving it");
            return -1;
        }
        include = encode_polygon_list(included);
        exclude = encode_polygon_list(excluded);
        // The limit applies to the encoded text, including the count and the separators:
        // "2;North;Creek" is 13 characters.
        if (include.size() > static_cast<size_t>(polygon_list_length) ||
            exclude.size() > static_cast<size_t>(polygon_list_length)) {
            host.message("The polygon lists of this query do not fit the saved query (at most 128 characters "
                         "each): use fewer polygons or shorter names");
            return -1;
        }
    }
    try {
        // A dynaset, so the found row can be edited; find-then-add-or-edit keeps one row per name,
        // and saving under an existing name overwrites it.
        auto rows = database.open_recordset("SELECT * FROM QueryDefinitions", db::RecordsetType::dynaset);
        rows->find_first(find_criterion(trimmed));
        if (rows->no_match())
            rows->add_new();
        else
            rows->edit();
        rows->set_value("Name", db::Value(trimmed));
        rows->set_value("Type", db::Value(definition.Type));
        for (const IntegerField& field : integer_fields) {
            const int use = definition.*field.use;
            rows->set_value(field.use_name, db::Value(use));
            // A value whose flag is not 1 is replaced by the field's off value, so unused criteria
            // are stored with the same values every time.
            rows->set_value(field.value_name, db::Value(use == 1 ? definition.*field.value : field.off));
        }
        for (const DateField& field : date_fields) {
            const int use = definition.*field.use;
            rows->set_value(field.use_name, db::Value(use));
            rows->set_value(field.value_name, db::Value::date(use == 1 ? definition.*field.value : 0.0));
        }
        rows->set_value("UseLimits", db::Value(definition.UseLimits));
        rows->set_value("UseGeoLimits", db::Value(definition.UseGeoLimits));
        for (const WindowField& field : window_fields)
            rows->set_value(field.name, db::Value(definition.*field.value));
        rows->set_value("UsePolygons", db::Value(definition.UsePolygons));
        rows->set_value("Include", db::Value(include));
        rows->set_value("Exclude", db::Value(exclude));
        // With polygons off the default buffer is stored, not the value the definition holds.
        rows->set_value("PolygonBuffer",
                        db::Value(static_cast<double>(definition.UsePolygons == 1 ? definition.PolygonBuffer
                                                                                  : default_polygon_buffer)));
        // update() writes the added or edited row; any db::Error on the way is caught below and
        // shown as a saving error.
        rows->update();
        rows->close();
        return 0;
    } catch (const db::Error& error) {
        host.message("An error occurred while saving the query: " + error.description());
        return -1;
    }
}

int load_query_definition(db::Database& database, const polygons::LoadedPolygons& loaded, const std::string& name,
                          QueryDefinition& definition, core::Host& host)
{
    try {
        // A snapshot is enough here, because the row is only read.
        auto rows = database.open_recordset("SELECT * FROM QueryDefinitions", db::RecordsetType::snapshot);
        rows->find_first(find_criterion(std::string(core::trim_blanks(name))));
        if (rows->no_match()) {
            host.message("That query could not be ilocated in the definitions table");
            return -1;
        }
        // The row is read into a local copy and moved into `definition` only at the end, so a
        // missing row or an engine error leaves the caller's definition unchanged.
        QueryDefinition loaded_definition;
        loaded_definition.Type = rows->value("Type").as_int();
        for (const IntegerField& field : integer_fields) {
            const int use = rows->value(field.use_name).as_int();
            loaded_definition.*field.use = use;
            // As in saving, a value whose flag is not 1 is not read; the field's off value is used
            // instead.
            loaded_definition.*field.value = use == 1 ? rows->value(field.value_name).as_int() : field.off;
        }
        loaded_definition.EndStation = rows->value("EndStation").as_int();
        for (const DateField& field : date_fields) {
            const int use = rows->value(field.use_name).as_int();
            loaded_definition.*field.use = use;
            loaded_definition.*field.value = use == 1 ? rows->value(field.value_name).as_date() : 0.0;
        }
        loaded_definition.UseLimits = rows->value("UseLimits").as_int();
        loaded_definition.UseGeoLimits = rows->value("UseGeoLimits").as_int();
        for (const WindowField& field : window_fields)
            loaded_definition.*field.value = rows->value(field.name).as_double();
        loaded_definition.UsePolygons = rows->value("UsePolygons").as_int();
        // With polygons off, the buffer and both lists keep their defaults: 50 metres and no
        // numbers.
        if (loaded_definition.UsePolygons == 1) {
            loaded_definition.PolygonBuffer = rows->value("PolygonBuffer").as_double();
            // Names that no longer match a loaded polygon are dropped, so a loaded query can hold
            // fewer polygons than were saved.
            loaded_definition.included = numbers_of(loaded, decode_polygon_list(rows->value("Include").as_text()));
            loaded_definition.excluded = numbers_of(loaded, decode_polygon_list(rows->value("Exclude").as_text()));
        }
        rows->close();
        definition = std::move(loaded_definition);
        return 0;
    } catch (const db::Error& error) {
        host.message("An error occurred while loading the query: " + error.description());
        return -1;
    }
}

int save_query(db::Database& database, const polygons::LoadedPolygons& loaded, const std::string& name,
               const QueryForm& form, QueryDefinition& definition, CurrentQuery& current, core::Host& host)
{
    const std::string trimmed(core::trim_blanks(name));
    // The empty name is caught here, before validation, so no criteria message appears for an
    // unnamed query.
    if (trimmed.empty()) {
        host.message("You need to specify a name for this query");
        return -1;
    }
    std::string selection;
    if (build_query_selection(form, definition, selection, host) != 0)
        return -1;
    // The count and the polygon clause are cleared, so a run is needed before the reports; the new
    // selection clause stays even if the save below fails.
    current.invalidate();
    current.selectionClause = selection;
    return save_query_definition(database, loaded, definition, trimmed, host);
}

std::vector<std::string> saved_query_names(db::Database& database, bool distinct_sorted)
{
    std::vector<std::string> names;
    if (distinct_sorted) {
        // Uses only the text of each entry from fill_combo_distinct.
        for (const db::ComboEntry& entry : db::fill_combo_distinct(database, "QueryDefinitions", "", "Name"))
            names.push_back(entry.text);
        return names;
    }
    auto rows = database.open_recordset("SELECT Name FROM QueryDefinitions", db::RecordsetType::snapshot);
    // Walks the rows to the end in the recordset's order; no exception is caught, so a db::Error
    // reaches the caller.
    for (; !rows->eof(); rows->move_next())
        names.push_back(rows->value("Name").as_text());
    rows->close();
    return names;
}

} // namespace query
