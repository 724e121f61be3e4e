// Projecting a typed grid point into longitude and latitude.
#include "editors/grid_projection.h"

#include "core/status.h"
#include "geodesy/connection.h"
#include "geodesy/projection_definitions.h"

#include <cmath>

namespace editors {

int project_to_geographic(geodesy::Connection& connection, core::Host& host, db::Recordset& systems, int system_id,
                          double& x, double& y)
{
    geodesy::ProjectionHandles handles;
    if (geodesy::build_projection(connection, host, systems, system_id, handles) != 0)
        return core::status::failure;
    double longitude = x;
    double latitude = y;
    handles.conversion->convert(longitude, latitude);
    geodesy::release_projection(handles);
    // A failed conversion leaves the dummy (below -1e30) or no number at all.
    if (!std::isfinite(longitude) || !std::isfinite(latitude) || longitude < -1e30 || latitude < -1e30) {
        host.message(projection_not_defined);
        return core::status::failure;
    }
    x = longitude;
    y = latitude;
    return core::status::success;
}

} // namespace editors
