// Longitude, latitude and location keys derived from the stored projected coordinates of
// locations and base stations, for the whole database; and the removal of locations no
// reading uses. Rows whose coordinate system is empty, or whose projection cannot be built,
// keep their values: no row ever receives unconverted eastings and northings.
#pragma once

#include "core/host.h"
#include "db/session.h"
#include "geodesy/connection.h"

#include <string>

namespace derived {

// The table and fields project_table_coordinates works on.
struct CoordinateFields
{
    std::string bracketed_table; // "[D:Location]"
    std::string coordinate_system = "CoordinateSystem";
    std::string easting = "Easting";
    std::string northing = "Northing";
    std::string longitude = "Longitude";
    std::string latitude = "Latitude";
    bool write_location_key = false;
};

// Converts every row of the table with a coordinate system, one system at a time, and
// writes longitude, latitude (and the location key). `coordinate_systems` is the table's
// LookUp:CoordSys recordset. 0, -1 after an error message, or -1 when a projection could
// not be built (its rows keep their values; the others are converted).
int project_table_coordinates(db::Database& database, geodesy::Connection& connection, core::Host& host,
                              db::Recordset& coordinate_systems, const CoordinateFields& fields);

// Locations (with keys), then base stations, then the repeat and duplicate flags.
int recalc_geographic_coordinates(db::Session& session, geodesy::Connection& connection, core::Host& host);

// After an older file's coordinate systems were converted: the projections the file defines
// join the transform table, then every location and base station is recalculated. Opens
// the kept recordsets it needs and closes them again.
int recalc_geographic_after_upgrade(db::Session& session, geodesy::Connection& connection, core::Host& host);

// Deletes every location that no reading refers to.
void remove_orphan_locations(db::Session& session);

inline constexpr const char* geographic_done = "Geographic coordinates have been recalculated";

} // namespace derived
