// The polygon editor's work on a polygon's corners without widgets: appending (a copy of the
// selected corner), deleting, saving the edited corner, and the checks of "Save Changes" in their
// order before the polygon is converted and stored. Rows are the corner grid's: 1 to the corner
// count, 0 for no corner row selected.
#pragma once

#include "core/host.h"
#include "db/engine/database.h"
#include "db/engine/recordset.h"
#include "geodesy/connection.h"
#include "polygons/polygon_types.h"

#include <optional>
#include <string>
#include <string_view>

namespace polygons {

inline constexpr const char* invalid_easting_message = "The easting coordinate is not valid";
inline constexpr const char* invalid_northing_message = "The northing coordinate is not valid";
inline constexpr const char* no_corner_selected_message = "No corner has been selected";

// The corner typed in the easting and northing boxes; nothing after the message of the first box
// that holds no number.
std::optional<Corner> typed_corner(core::Host& host, std::string_view easting, std::string_view northing);

// "Append Corner": on an empty polygon the typed corner becomes the first (refused, after the
// box's message, when the boxes hold no numbers); otherwise the corner of the selected row (row
// 1 when none) is duplicated right after it. The new corner's row, or 0 when refused.
int append_corner(core::Host& host, CurrentPolygon& polygon, int selected_row, std::string_view easting,
                  std::string_view northing);

// "Delete Corner": removes the selected corner. The row to select afterwards (the same number,
// or the last row when it no longer exists; 0 when the polygon is empty or nothing was removed).
int delete_corner(CurrentPolygon& polygon, int selected_row);

// "Save Edit": the typed corner replaces the selected one; on an empty polygon it is appended.
// The row of the corner written, or 0 when refused after a message (no corner row selected, a
// box without a number).
int save_corner_edit(core::Host& host, CurrentPolygon& polygon, int selected_row, std::string_view easting,
                     std::string_view northing);

// The row a point of the chart's outline selects: point i is corner i + 1, the closing point
// (after the last corner) is row 1.
int row_of_chart_point(int point_index, int corner_count);

// "Save Changes": the checks in their order (a coordinate system, a name, a valid name, more than
// two corners), then the conversion to longitude and latitude and the store under the trimmed
// name, replacing a polygon of that name. 0 stored, -1 after a message (nothing stored).
int save_polygon_changes(db::Database& database, geodesy::Connection& connection, db::Recordset& coordinate_systems,
                         core::Host& host, CurrentPolygon& polygon, std::string_view typed_name, int coordinate_system);

} // namespace polygons
