// Internal to the projection module: reading datums, ellipsoids, datum shifts, units and
// projection records out of the reference tables. Each function throws core::ProcessingError with the
// reason alone ("the datum \"X\" is not in the datum table"); callers add whose it was.
#pragma once

#include "db/engine/names.h"
#include "geodesy/connection.h"
#include "geodesy/projection.h"

#include <array>
#include <string>
#include <string_view>

namespace geodesy::detail {

inline constexpr int parameter_count = 8;

// One "transform" record with the parameter names its method gives each slot.
struct ProjectionRecord
{
    std::string name;
    std::string method;
    std::string unit_length; // a "units" record; "m" when the record leaves it empty
    std::string unit_angle; // a "units" record; "degree" when the record leaves it empty
    std::array<std::string, parameter_count> values; // P1..P8 as written
    std::array<std::string, parameter_count> parameter_names; // empty: the method does not use the slot
};

// Reference-table names compare as the database layer compares names: ignoring ASCII case.
using db::same_name;

// "" and "<unknown>" both mean "no local datum transform named".
bool names_no_transform(std::string_view local_datum_transform);

// The number in `text` (blanks around it allowed); throws naming `what` when it is not one.
double parse_number(std::string_view text, const std::string& what);

// The datum with its ellipsoid and its shift to WGS 84: the named local datum transform, or
// the datum's default from "datumtrf" when none is named, or no shift when it has no default.
Datum find_datum(const Connection& connection, std::string_view name, std::string_view local_datum_transform);

ProjectionRecord find_projection(const Connection& connection, std::string_view name);

// The unit's size in metres ("length") or radians ("angle").
double find_unit(const Connection& connection, std::string_view name, std::string_view type);

} // namespace geodesy::detail
