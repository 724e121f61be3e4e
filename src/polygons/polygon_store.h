// The polygon store: the Polygons rows (corner lists in the polygon's own coordinate system
// and in longitude/latitude), the import of polygon files, and the list of loaded polygons
// with their prepared tests. Messages go through the Host; widgets are never touched.
#pragma once

#include "core/host.h"
#include "db/engine/database.h"
#include "db/engine/recordset.h"
#include "geodesy/connection.h"
#include "polygons/polygon_types.h"

#include <string>
#include <string_view>
#include <vector>

namespace polygons {

inline constexpr int polygon_name_length = 64;

// The stored form of a corner list: per corner its number (from 1), a tab, x, a tab, y and a
// carriage return, the coordinates in `pattern` ("0.0" for native, "0.000000" for geographic).
std::string format_corner_list(const std::vector<Corner>& corners, std::string_view pattern);
// Reads `count` corners of a stored list; false when the text holds fewer or one is no number.
bool parse_corner_list(std::string_view text, int count, std::vector<Corner>& corners);

// Why a name cannot be a polygon's name (empty, longer than 64 characters, holding ";" which
// would break the saved queries' polygon lists); empty when it can.
std::string polygon_name_problem(std::string_view name);

// Fills the geographic corners of `polygon` from its native corners in the coordinate system
// `id` of `coordinate_systems` (the kept LookUp:CoordSys recordset). 0, or -1 with `reason`
// set when the system cannot be built or a corner cannot be converted: a polygon is never
// given missing-value corners.
int convert_polygon_to_geographic(CurrentPolygon& polygon, geodesy::Connection& connection,
                                  db::Recordset& coordinate_systems, int id, std::string& reason);

// Writes `polygon` as the Polygons row `name`, replacing a row of that name; the delete and
// the insert are one transaction, so a failure keeps the old row. Throws db::Error.
void store_polygon(db::Database& database, const CurrentPolygon& polygon, const std::string& name,
                   int coordinate_system);

// Fills `polygon` from the current row of a Polygons result. -1 when its corner lists hold
// fewer corners than NumCorners or a corner that is no number.
int read_polygon_row(db::Recordset& row, CurrentPolygon& polygon);

// Rebuilds `loaded` from the table in row order (rowid): every row with more than two corners,
// each prepared for the point test. Rows that cannot be read or prepared are left out, each
// with a note in `notes`. 0, or -1 after an engine error has been shown (the list is then empty).
int load_polygons(db::Database& database, core::Host& host, LoadedPolygons& loaded,
                  std::vector<std::string>* notes = nullptr);

// Copies polygon `position` + 1 (position is 0-based) into `polygon`; a position outside the
// list does nothing.
void select_current_polygon(const LoadedPolygons& loaded, int position, CurrentPolygon& polygon);

struct PolygonImport
{
    int stored = 0;
    std::vector<std::string> skipped; // "name: reason"
};

// Imports every polygon of a polygon file in the coordinate system `coordinate_system`, then
// reports how many it stored and which it skipped and why ("Import complete" first). 0, or -1
// after a message when the file cannot be read or the database refuses a write (polygons
// stored before stay).
int load_polygon_file(db::Database& database, geodesy::Connection& connection, db::Recordset& coordinate_systems,
                      core::Host& host, const std::string& path, int coordinate_system,
                      PolygonImport* result = nullptr);

} // namespace polygons
