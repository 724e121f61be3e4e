// Projection definitions: the conversion from a stored coordinate system to longitude and
// latitude on its datum, and keeping the library's "transform" table in step with the
// projections the coordinate systems use. Without a library connection nothing is done.
#pragma once

#include "core/host.h"
#include "db/engine/recordset.h"
#include "geodesy/connection.h"
#include "geodesy/projection.h"

#include <memory>
#include <string>

namespace geodesy {

// The projected system, the geographic system on the same datum and the conversion from
// the first to the second; empty when not built.
struct ProjectionHandles
{
    std::unique_ptr<geodesy::CoordinateSystem> projected;
    std::unique_ptr<geodesy::CoordinateSystem> geographic;
    std::unique_ptr<geodesy::Conversion> conversion;
    std::string combined_name; // "DatumName / ProjectionName"

    bool built() const { return conversion != nullptr; }
};

// Builds the handles for the coordinate system "ID = id" of `coordinate_systems`, releasing
// the set passed in first. The conversion stays on the system's datum, so its local datum
// transform is not used (and not looked up). 0, or -1 after the library's message (an ID without a row is -1
// without a message).
int build_projection(geodesy::Connection& connection, core::Host& host, db::Recordset& coordinate_systems, int id,
                     ProjectionHandles& handles);
void release_projection(ProjectionHandles& handles);

// Brings the "transform" table in line with the projections the coordinate systems use;
// projection names the table lacks get the prefix "*" in `projections` (and, through the
// relation, in the coordinate systems that use them).
void sync_reference_projections(geodesy::Connection& connection, core::Host& host, db::Recordset& coordinate_systems,
                                db::Recordset& projections);

// Writes the "transform" table when it was changed; a failure is shown.
void save_transform_table(geodesy::Connection& connection, core::Host& host);

} // namespace geodesy
