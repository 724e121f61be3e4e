// The readings and locations editors without widgets: sources, lookup names, location boxes,
// angle texts, projection and the row after a deletion.
#include "editors/record_editors.h"

#include "core/dates.h"
#include "core/number_format.h"
#include "core/status.h"
#include "core/text_fields.h"
#include "db/engine/error.h"
#include "db/engine/names.h"
#include "db/engine/sql_translator.h"
#include "geodesy/connection.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace editors {
namespace {

// Each entry pairs a field of the joined reading row with the name list that turns its ID into a
// name, and the label for that field.
constexpr LookupField reading_lookups[] = {
    {"FileNameID", &db::LookupNames::files, "File Name"},
    {"Operator", &db::LookupNames::operators, "Operator"},
    {"Source", &db::LookupNames::sources, "Source"},
    {"BaseStation", &db::LookupNames::base_stations, "BaseStation"},
};
constexpr LookupField location_lookups[] = {
    {"Country", &db::LookupNames::countries, "Country"},
    {"Map", &db::LookupNames::maps, "Map"},
    {"LicenceID", &db::LookupNames::licences, "Licence"},
    {"CoordinateSystem", &db::LookupNames::coord_systems, "Coord System"},
};

// Surrounding blanks are ignored. Text that is not a number gives nullopt rather than 0.
std::optional<double> box_number(std::string_view text)
{
    double value = 0;
    return core::parse_number(core::trim_blanks(text), value) ? std::optional<double>(value) : std::nullopt;
}

// A stored value as its box shows it; null is empty.
std::string field_box_text(const db::Value& value)
{
    // Each stored kind maps to its box text: booleans become "True" or "False", and reals and
    // dates use the general formats.
    switch (value.kind()) {
    case db::ValueKind::null:
        return {};
    case db::ValueKind::boolean:
        return value.as_bool() ? "True" : "False";
    case db::ValueKind::integer:
        return core::integer_text(value.as_int());
    case db::ValueKind::real:
        return core::general_number(value.as_double());
    case db::ValueKind::date:
        return core::format_general_date(value.as_date());
    case db::ValueKind::text:
        return value.as_text();
    }
    return {};
}

} // namespace

std::string reading_source(long long reading_id)
{
    // The ID is written into the SQL as integer text, so only digits and a sign reach the
    // statement. The join adds the location's fields to the reading's row.
    return "SELECT * FROM [D:Readings] INNER JOIN [D:Location] ON [D:Readings].LocationID = "
           "[D:Location].LocationID WHERE ReadingID = " +
        core::integer_text(reading_id);
}

std::string location_source(long long location_id)
{
    return "SELECT * FROM [D:Location] WHERE LocationID = " + core::integer_text(location_id);
}

std::string query_source(std::string_view selection_clause, std::string_view polygon_clause)
{
    // The two clauses are appended without a separator, so each must carry its own leading space
    // and keywords.
    return "SELECT *" + std::string(selection_clause) + std::string(polygon_clause);
}

std::span<const LookupField> lookup_fields(RecordEditorKind kind)
{
    return kind == RecordEditorKind::readings ? std::span<const LookupField>(reading_lookups)
                                              : std::span<const LookupField>(location_lookups);
}

std::vector<db::ComboEntry> lookup_entries(const db::NameList& list)
{
    // Only entries with an ID from 0 to the list's count and a non-empty name are kept. They are
    // sorted by ID, not by name.
    std::vector<db::ComboEntry> entries;
    for (const auto& [id, name] : list.names)
        if (id >= 0 && id <= list.count && !name.empty())
            entries.push_back({id, name});
    std::sort(entries.begin(), entries.end(),
              [](const db::ComboEntry& a, const db::ComboEntry& b) { return *a.item_data < *b.item_data; });
    return entries;
}

bool lookup_lists_filled(RecordEditorKind kind, const db::LookupNames& names)
{
    // The locations editor never waits on the file list. The readings editor counts as filled only
    // once at least one file name exists.
    return kind == RecordEditorKind::locations || names.files.count > 0;
}

std::string lookup_name(const db::NameList& list, const db::Value& id)
{
    try {
        // A null ID gives an empty name. An ID that fails to convert or to resolve throws
        // db::Error and also gives an empty name.
        return id.is_null() ? std::string() : list.name(id.as_int());
    } catch (const db::Error&) {
        return {}; // a text that is no ID names nothing
    }
}

LocationBoxes reading_location_boxes(db::Session& session, const db::Value& location_id)
{
    LocationBoxes boxes;
    // The boxes stay empty when there is no location ID, when no location row matches, or when any
    // read fails. A failure also drops boxes that were already filled.
    try {
        if (location_id.is_null())
            return boxes;
        auto& locations = session.tables[db::KeptTable::location];
        locations.find_first("LocationID = " + core::integer_text(location_id.as_int()));
        if (locations.no_match())
            return boxes;
        boxes.easting = field_box_text(locations.value("Easting"));
        boxes.northing = field_box_text(locations.value("Northing"));
        const db::Value longitude = locations.value("Longitude");
        const db::Value latitude = locations.value("Latitude");
        if (!longitude.is_null())
            boxes.longitude = core::format_angle(longitude.as_double(), core::AngleMode::longitude);
        if (!latitude.is_null())
            boxes.latitude = core::format_angle(latitude.as_double(), core::AngleMode::latitude);
    } catch (const db::Error&) {
        return {}; // failures while filling the boxes leave them empty
    }
    return boxes;
}

std::optional<std::string> angle_box_text(std::string_view decimal_text, core::AngleMode mode)
{
    // For example, "-33.5" becomes the latitude angle text of -33.5. Text that is not a number
    // gives nullopt.
    const auto number = box_number(decimal_text);
    return number ? std::optional<std::string>(core::format_angle(*number, mode)) : std::nullopt;
}

int recalculate_geographic_coordinates(db::Session& session, geodesy::Connection& connection, core::Host& host,
                                       const db::Value& coordinate_system, std::string_view easting,
                                       std::string_view northing, GeographicTexts& result)
{
    try {
        // A null, zero or negative coordinate system means no projection.
        const int id = coordinate_system.is_null() ? 0 : coordinate_system.as_int();
        if (id <= 0) {
            host.message(projection_not_defined);
            return core::status::failure;
        }
        auto& systems = session.tables[db::KeptTable::coord_sys];
        // The ID is turned into a name, and the kept coordinate-system recordset is placed on the
        // row with that name. An empty name or no such row means the system is not currently
        // defined.
        const std::string name = session.names.coord_systems.name(id);
        systems.find_first("CoordSystemName = " + db::quote_text(name));
        if (name.empty() || systems.no_match()) {
            host.message(projection_not_current);
            return core::status::failure;
        }
        const struct
        {
            std::string_view text;
            const char* field;
        } boxes[] = {{easting, "Easting"}, {northing, "Northing"}};
        // Easting is checked before Northing, and only the first bad box is reported. For example:
        // "\"12a\" is not a valid value for Easting".
        for (const auto& box : boxes)
            if (!box_number(box.text)) {
                host.message(not_a_value_message(box.field, box.text));
                return core::status::failure;
            }
        double x = *box_number(easting);
        double y = *box_number(northing);
        // The ID is read from the row the recordset now stands on, which is the row
        // project_to_geographic expects `systems` to be on.
        if (project_to_geographic(connection, host, systems, systems.value("ID").as_int(), x, y) !=
            core::status::success)
            return core::status::failure;
        // result receives longitude and latitude only on success. On every failure path it stays
        // unchanged.
        result = {core::general_number(x), core::general_number(y)};
    } catch (const std::exception& error) {
        host.message(std::string("An error occurred while projecting the location : ") + error.what());
        return core::status::failure;
    }
    return core::status::success;
}

std::string not_a_value_message(std::string_view field, std::string_view text)
{
    return "\"" + std::string(text) + "\" is not a valid value for " + std::string(field);
}

std::string data_error_message(std::string_view description)
{
    return "Data error event hit err:" + std::string(description);
}

long long row_after_delete(long long deleted, long long remaining)
{
    // When the last of 5 rows is deleted (index 4, 4 remain), the result is 3. Deleting index 1 of
    // 6 gives 1. With no rows left, the result is -1.
    return remaining <= 0 ? -1 : std::min(deleted, remaining - 1);
}

} // namespace editors
