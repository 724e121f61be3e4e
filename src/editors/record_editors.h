// The readings and locations editors' work without widgets: their record sources, the lookup
// fields shown by name and written at once, the location boxes of a reading, the angle texts, the
// projection of typed grid coordinates, the checked write of typed field texts and the deletion
// of the current row. Outside text reaches SQL only as a bound value or a formatted number.
#pragma once

#include "core/host.h"
#include "core/status.h"
#include "db/angles.h"
#include "db/engine/recordset.h"
#include "db/lookup_names.h"
#include "db/session.h"
#include "editors/record_follow_up.h"
#include "geosoft/gx/gx.h"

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

// Writes a chosen ID into the current row at once (edit, set, update); choosing the row's own ID
// writes nothing. 0, or -1 after the data error message (the row is left as it was).
int write_lookup(db::Recordset& rows, std::string_view field, int id, core::Host& host, RecordEdits& edits);

// The boxes of a reading's location, found in the kept location recordset: easting and northing
// as stored, longitude and latitude in degrees, minutes and seconds; all empty without one.
struct LocationBoxes
{
    std::string easting, northing, longitude, latitude;
};
LocationBoxes reading_location_boxes(db::Session& session, const db::Value& location_id);

// The degrees-minutes-seconds text of a decimal box, or nothing when the box holds no number.
std::optional<std::string> angle_box_text(std::string_view decimal_text, db::AngleMode mode);

// A value's text in a bound box: numbers in the general number text, dates in the general date
// text, yes/no as "True"/"False"; null is empty.
std::string field_box_text(const db::Value& value);

// "Recalculate Geographic Coordinates": projects the typed easting and northing with the row's
// coordinate system. 0 with the longitude and latitude as general number texts, or -1 after a
// message (nothing changes).
struct GeographicTexts
{
    std::string longitude, latitude;
};
int recalculate_geographic_coordinates(db::Session& session, gx::Connection& connection, core::Host& host,
                                       const db::Value& coordinate_system, std::string_view easting,
                                       std::string_view northing, GeographicTexts& result);
inline constexpr const char* projection_not_defined = "The projection is not defined for this location";
inline constexpr const char* projection_not_current = "The specified projection is not currently defined";

// The value a typed text stands for in a field of the given type: empty text is null; a number
// field takes a number only. Nothing when the text does not fit the field.
std::optional<db::Value> typed_value(db::FieldType type, std::string_view text);
// The refusal of a text that does not fit its field.
std::string not_a_value_message(std::string_view field, std::string_view text);

// One typed field of the current row.
struct TypedField
{
    int index = -1; // field index in the recordset
    std::string text;
};
// Writes typed texts into the current row in one edit and update. A text that does not fit its
// field is refused with its message and nothing is written; an engine refusal is shown as the
// data error and the row is left as it was. Fields whose value does not change are not written.
// 0 (also when nothing changed), or -1 after a message.
int write_typed_fields(db::Database& database, db::Recordset& rows, const std::vector<TypedField>& fields,
                       core::Host& host, RecordEdits& edits);

// "Data error event hit err:" followed by the engine's message.
std::string data_error_message(std::string_view description);

// "&Delete": deletes the current row (over the readings join only the reading) and moves to the
// next row, or to the last when none follows. A refusal (a location still used by readings) is
// shown and nothing changes. 0 deleted, -2 without a current row, -1 after the refusal.
int delete_current_record(db::Recordset& rows, core::Host& host, RecordEdits& edits);

} // namespace editors
