// Projecting a typed grid point into longitude and latitude, as the base station and location
// editors do on "Recalculate Geographic Coordinates", with the messages they share.
#pragma once

#include "core/host.h"
#include "db/engine/recordset.h"
#include "geodesy/connection.h"

namespace editors {

inline constexpr const char* projection_not_defined = "The projection is not defined for this location";
inline constexpr const char* projection_not_current = "The specified projection is not currently defined";

// Converts x (easting) and y (northing) in place with the coordinate system `system_id`, the row
// the kept coordinate-system recordset `systems` stands on. 0, or -1 after a message (a
// conversion that gives no position says projection_not_defined); nothing changes then.
int project_to_geographic(geodesy::Connection& connection, core::Host& host, db::Recordset& systems, int system_id,
                          double& x, double& y);

} // namespace editors
