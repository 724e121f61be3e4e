// The polygon editor's corner operations and the checks before a polygon is stored.
#include "polygons/polygon_editor.h"

#include "core/text_fields.h"
#include "db/engine/error.h"
#include "geodesy/connection.h"
#include "polygons/polygon_store.h"

namespace polygons {
namespace {

// Rows are 1-based: row 1 is corners[0].
bool is_corner_row(const CurrentPolygon& polygon, int row)
{
    return row >= 1 && row <= polygon.corner_count();
}

} // namespace

std::optional<Corner> typed_corner(core::Host& host, std::string_view easting, std::string_view northing)
{
    Corner corner;
    // Blanks are trimmed before parsing, and the easting is checked first, so at most one message
    // is shown.
    if (!core::parse_number(core::trim_blanks(easting), corner.x)) {
        host.message(invalid_easting_message);
        return std::nullopt;
    }
    if (!core::parse_number(core::trim_blanks(northing), corner.y)) {
        host.message(invalid_northing_message);
        return std::nullopt;
    }
    return corner;
}

int append_corner(core::Host& host, CurrentPolygon& polygon, int selected_row, std::string_view easting,
                  std::string_view northing)
{
    if (polygon.corners.empty()) {
        const auto corner = typed_corner(host, easting, northing);
        if (!corner)
            return 0;
        polygon.corners.push_back(*corner);
        return 1;
    }
    // On a non-empty polygon the typed boxes are ignored. Example: with 3 corners and row 2
    // selected, a copy of corners[1] is inserted at index 2 and row 3 is returned.
    const int row = is_corner_row(polygon, selected_row) ? selected_row : 1;
    // Copied by value before the insert, since the insert can reallocate the vector and a
    // reference into it would dangle.
    const Corner copy = polygon.corners[static_cast<size_t>(row - 1)];
    polygon.corners.insert(polygon.corners.begin() + row, copy);
    return row + 1;
}

int delete_corner(CurrentPolygon& polygon, int selected_row)
{
    if (!is_corner_row(polygon, selected_row))
        return 0;
    polygon.corners.erase(polygon.corners.begin() + (selected_row - 1));
    // Example: deleting row 3 of 3 leaves 2 corners and returns 2; deleting the only corner
    // returns 0.
    return std::min(selected_row, polygon.corner_count());
}

int save_corner_edit(core::Host& host, CurrentPolygon& polygon, int selected_row, std::string_view easting,
                     std::string_view northing)
{
    // The boxes are parsed before the row is checked, so a number message comes before "No corner
    // has been selected". An empty polygon takes the corner whatever row is selected.
    const auto corner = typed_corner(host, easting, northing);
    if (!corner)
        return 0;
    if (polygon.corners.empty()) {
        polygon.corners.push_back(*corner);
        return 1;
    }
    if (!is_corner_row(polygon, selected_row)) {
        host.message(no_corner_selected_message);
        return 0;
    }
    polygon.corners[static_cast<size_t>(selected_row - 1)] = *corner;
    return selected_row;
}

int row_of_chart_point(int point_index, int corner_count)
{
    if (point_index < 0 || corner_count <= 0 || point_index > corner_count)
        return 0;
    // Example with 4 corners: point 0 gives row 1, point 3 gives row 4, the closing point 4 gives
    // row 1, and point 5 or a negative index gives 0.
    return point_index == corner_count ? 1 : point_index + 1;
}

int save_polygon_changes(db::Database& database, geodesy::Connection& connection, db::Recordset& coordinate_systems,
                         core::Host& host, CurrentPolygon& polygon, std::string_view typed_name, int coordinate_system)
{
    if (coordinate_system <= 0) {
        host.message("No projection has been selected");
        return -1;
    }
    const std::string name(core::trim_blanks(typed_name));
    if (name.empty()) {
        host.message("No polygon name has been specified");
        return -1;
    }
    if (const std::string problem = polygon_name_problem(name); !problem.empty()) {
        host.message("The polygon name is not valid: " + problem);
        return -1;
    }
    if (polygon.corner_count() <= 2) {
        host.message("There are not enough points to define a polygon");
        return -1;
    }
    std::string reason;
    // Conversion runs before the store, so a failed conversion writes nothing to the database.
    if (convert_polygon_to_geographic(polygon, connection, coordinate_systems, coordinate_system, reason) != 0) {
        host.message("The polygon cannot be converted to longitude and latitude: " + reason);
        return -1;
    }
    try {
        // The coordinate system is set on the polygon before the store, so it stays set even when
        // the store throws.
        polygon.coordinate_system = coordinate_system;
        store_polygon(database, polygon, name, coordinate_system);
    } catch (const db::Error& error) {
        host.message("An error occurred while saving the polygon : " + error.description());
        return -1;
    }
    return 0;
}

} // namespace polygons
