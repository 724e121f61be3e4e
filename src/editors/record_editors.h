// The readings and locations editors' work without widgets: their record sources, the lookup
// fields shown by name, the location boxes of a reading, the angle texts, the projection of typed
// grid coordinates and the row shown after a deletion. Outside text reaches SQL only as a bound
// value or a formatted number.
#pragma once

#include "core/angles.h"
#include "core/host.h"
#include "core/status.h"
#include "db/engine/recordset.h"
#include "db/lookup_names.h"
#include "db/session.h"
#include "editors/grid_projection.h"
#include "geodesy/connection.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace editors {

enum class RecordEditorKind
{
    readings,
    locations,
};

// Record sources: every reading with its location, every location, a query's rows, one row.
inline constexpr const char* all_readings_source = "SELECT * FROM [D:Readings] INNER JOIN [D:Location] ON "
                                                   "[D:Readings].LocationID = [D:Location].LocationID;";
inline constexpr const char* all_locations_source = "SELECT * FROM [D:Location]";
std::string reading_source(long long reading_id);
std::string location_source(long long location_id);
// "SELECT *" followed by a query's selection clause and polygon clause.
std::string query_source(std::string_view selection_clause, std::string_view polygon_clause);

// A lookup field: its field, the name list that names its IDs and the caption of its box.
struct LookupField
{
    const char* field;
    db::NameList db::LookupNames::*list;
    const char* caption;
};
// Readings: file, operator, source, base station; locations: country, map, licence, coordinate system.
std::span<const LookupField> lookup_fields(RecordEditorKind kind);

// A drop-down list's entries: IDs from 0 to the list's largest ID, empty names skipped, the ID as
// item data.
std::vector<db::ComboEntry> lookup_entries(const db::NameList& list);
// Whether the editor's drop-down lists are filled: the readings editor's only when there is a data file.
bool lookup_lists_filled(RecordEditorKind kind, const db::LookupNames& names);
// The name of a lookup field's value; empty for null.
std::string lookup_name(const db::NameList& list, const db::Value& id);

// The boxes of a reading's location, found in the kept location recordset: easting and northing
// as stored, longitude and latitude in degrees, minutes and seconds; all empty without one.
struct LocationBoxes
{
    std::string easting, northing, longitude, latitude;
};
LocationBoxes reading_location_boxes(db::Session& session, const db::Value& location_id);

// The degrees-minutes-seconds text of a decimal box, or nothing when the box holds no number.
std::optional<std::string> angle_box_text(std::string_view decimal_text, core::AngleMode mode);

// "Recalculate Geographic Coordinates": projects the typed easting and northing with the row's
// coordinate system. 0 with the longitude and latitude as general number texts, or -1 after a
// message (nothing changes).
struct GeographicTexts
{
    std::string longitude, latitude;
};
int recalculate_geographic_coordinates(db::Session& session, geodesy::Connection& connection, core::Host& host,
                                       const db::Value& coordinate_system, std::string_view easting,
                                       std::string_view northing, GeographicTexts& result);

// The refusal of a text that is no number where a number is wanted.
std::string not_a_value_message(std::string_view field, std::string_view text);

// "Data error event hit err:" followed by the engine's message.
std::string data_error_message(std::string_view description);

// The row to show after the row at `deleted` was deleted: the next row, or the last when none
// follows; -1 when no row is left.
long long row_after_delete(long long deleted, long long remaining);

} // namespace editors
