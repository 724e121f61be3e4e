// The importers' point projector.
#include "import/point_projector.h"

#include "core/host.h"
#include "core/missing_values.h"
#include "core/number_format.h"
#include "geodesy/connection.h"
#include "import/error.h"

#include <cmath>
#include <string>

namespace import {

PointProjector::PointProjector(geodesy::Connection& connection, db::Recordset& coordinate_systems)
    : connection_(connection), coordinate_systems_(coordinate_systems)
{ }

PointProjector::~PointProjector()
{
    geodesy::release_projection(handles_);
}

void PointProjector::use_system(int id)
{
    // A rebuild happens only when the ID changes or the handles no longer hold a built conversion;
    // builds_ counts every attempt, failed ones included.
    if (have_current_ && current_ == id && handles_.built())
        return;
    // This is cleared before building, so after a failed build no system is current and project()
    // refuses to convert.
    have_current_ = false;
    core::MessageCatcher catcher;
    ++builds_;
    const int status = geodesy::build_projection(connection_, catcher, coordinate_systems_, id, handles_);
    if (status != 0 || !handles_.built()) {
        std::string reason;
        // The reason is chosen in this order: no connection first, then the last message caught
        // during the build, and only then a missing ID.
        if (!connection_.connected())
            reason = "the projection reference tables are not available";
        else if (!catcher.last.empty())
            reason = catcher.last;
        else
            reason = "there is no coordinate system with the ID " + std::to_string(id);
        throw ImportError("The coordinate system could not be set up for converting coordinates: " + reason);
    }
    current_ = id;
    have_current_ = true;
}

GeographicPoint PointProjector::project(double easting, double northing)
{
    if (!have_current_)
        throw ImportError("No coordinate system has been chosen for converting coordinates");
    double x = easting;
    double y = northing;
    // Non-finite input is never passed to the conversion; it falls through to the error below,
    // which quotes the original numbers.
    if (std::isfinite(x) && std::isfinite(y))
        handles_.conversion->convert(x, y);
    // A result that the program treats as missing is rejected as well, so it also becomes an
    // ImportError.
    if (!std::isfinite(x) || !std::isfinite(y) || !core::is_present(x) || !core::is_present(y))
        throw ImportError("The point " + core::general_number(easting) + ", " + core::general_number(northing) +
                          " could not be converted to longitude and latitude in the coordinate system " +
                          handles_.combined_name);
    return {x, y};
}

} // namespace import
