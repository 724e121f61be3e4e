// Internal to the projection module: the text PROJ reads for a projection and for the
// pipeline between two coordinate systems. Which method becomes which PROJ operation, and
// which named parameter becomes which PROJ key, is decided here and nowhere else.
#pragma once

#include "geodesy/projection.h"
#include "geodesy/reference_lookup.h"

#include <string>
#include <string_view>

namespace geodesy::detail {

// The method name that makes a "projection" geographic (latitude and longitude).
inline constexpr std::string_view geographic_method = "Geographic";

// Factors of the record's units and of the projected coordinates, all "per unit".
struct UnitFactors
{
    double parameter_metres = 1.0; // UNIT_LENGTH of the record, for false eastings and northings
    double parameter_radians = 0.0; // UNIT_ANGLE of the record, for latitudes and longitudes
    double coordinate_metres = 1.0; // unit of the projected coordinates
};

// The forward projection of a "transform" record on an ellipsoid. Throws core::ProcessingError when the
// method or one of its parameter names is not supported, a used parameter is empty or not a
// number, or the values break the method's rules.
std::string projection_text(const ProjectionRecord& record, const Ellipsoid& ellipsoid, const UnitFactors& units);

// The whole conversion: degrees or projected units in, degrees or projected units out.
std::string pipeline_text(const CoordinateSystem& from, const CoordinateSystem& to);

} // namespace geodesy::detail
