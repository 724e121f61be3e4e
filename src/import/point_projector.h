// Converts projected points of a stored coordinate system to longitude and latitude for the
// importers. The conversion is built when first needed and rebuilt only when the coordinate
// system changes. A system that cannot be built, or a point that cannot be converted, is an
// error (ImportError): no caller ever receives unconverted coordinates.
#pragma once

#include "db/engine/recordset.h"
#include "geodesy/connection.h"
#include "geodesy/projection_definitions.h"

namespace import {

struct GeographicPoint
{
    double longitude = 0.0;
    double latitude = 0.0;
};

class PointProjector
{
public:
    // `coordinate_systems` is the kept recordset of LookUp:CoordSys; both must outlive the projector.
    PointProjector(geodesy::Connection& connection, db::Recordset& coordinate_systems);
    ~PointProjector();
    PointProjector(const PointProjector&) = delete;
    PointProjector& operator=(const PointProjector&) = delete;

    // Makes `id` the current coordinate system, building its conversion unless it is already
    // the current one. Throws ImportError naming the system and the reason.
    void use_system(int id);
    // The point (easting, northing) of the current system as longitude and latitude. Throws
    // ImportError when no system is current or the point cannot be converted.
    GeographicPoint project(double easting, double northing);
    GeographicPoint project(int id, double easting, double northing)
    {
        use_system(id);
        return project(easting, northing);
    }
    // How many times a conversion was built (for checks that it is rebuilt only on a change).
    int builds() const { return builds_; }

private:
    geodesy::Connection& connection_;
    db::Recordset& coordinate_systems_;
    geodesy::ProjectionHandles handles_;
    int current_ = 0;
    bool have_current_ = false;
    int builds_ = 0;
};

} // namespace import
