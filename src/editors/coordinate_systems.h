// The coordinate system editor's work without widgets: the lists offered from the reference
// tables (datums, the local datum transforms the conversion accepts, projections, methods and
// their parameter names), the checks of a shown definition, the writes of a projection to the
// "transform" table and to [LookUp:CoordParam], the write of a coordinate system row, and the
// recalculation of geographic coordinates offered after a system's projection or datum changed.
#pragma once

#include "core/host.h"
#include "db/session.h"
#include "geodesy/connection.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace editors {

inline constexpr int parameter_count = 8;
using ParameterTexts = std::array<std::string, parameter_count>;

inline constexpr const char* unknown_transform = "<unknown>";

// The keys of a reference table, in its order.
std::vector<std::string> table_keys(const geodesy::Connection& connection, const char* table);
// The local datum transforms the conversion accepts for a datum: "<unknown>" (the datum's default
// of "datumtrf"), then every "ldatum" record that belongs to the datum.
std::vector<std::string> local_datum_transforms(const geodesy::Connection& connection, const std::string& datum);

// The parameter name of each slot P1..P8 of a method; empty for a slot it does not use. Nothing
// when the method is not in "transform_parameters".
std::optional<ParameterTexts> method_parameters(const geodesy::Connection& connection, const std::string& method);

// A projection: its name, method and P1..P8 as text.
struct Projection
{
    std::string name;
    std::string type;
    ParameterTexts parameters;
};

// The "transform" record of a name ("0" for an empty parameter); nothing when absent.
std::optional<Projection> transform_record(const geodesy::Connection& connection, const std::string& name);
// The [LookUp:CoordParam] row of a name ("0" for a null parameter); nothing when absent.
std::optional<Projection> coord_param_row(db::Database& database, const std::string& name);

// A coordinate system as loaded from its row, or as shown.
struct CoordSystem
{
    std::string system_name;
    std::string datum;
    std::string local_transform;
    Projection projection; // projection.name is the system's ProjectionName
};

// The system "ID = id" with its projection's definition (from [LookUp:CoordParam]).
std::optional<CoordSystem> load_coord_system(db::Database& database, int id);

// The checks in their order; every failure shows its own message. 0, or -1 when any failed.
// `visible` marks the parameter boxes shown for the method, `labels` their captions.
int validate_projection(core::Host& host, const CoordSystem& shown, const std::array<bool, parameter_count>& visible,
                        const ParameterTexts& labels);

// Writes a new or changed projection to the transform table and to [LookUp:CoordParam]. A
// name the transform table lacks gets a leading "*" (written back into `shown`). 0, or -1
// after a message.
int save_reference_projection(geodesy::Connection& connection, db::Database& database, core::Host& host,
                              const CoordSystem& loaded, CoordSystem& shown,
                              const std::array<bool, parameter_count>& visible);
// Writes the shown projection to [LookUp:CoordParam] (hidden parameters as 0). 0, or -1 after
// a message.
int save_quoravel_projection(db::Database& database, core::Host& host, const CoordSystem& shown,
                             const std::array<bool, parameter_count>& visible);

// Writes the coordinate system row "ID = id" (a new row when id < 0; its ID in `id`). 0, or -1
// after the engine's refusal has been shown. The kept recordset and the name lists follow.
int save_coord_system_row(db::Session& session, core::Host& host, int& id, const CoordSystem& shown);

// Deletes the row; the database refuses a system that locations or base stations use, and the
// refusal is shown. 0, or -1 after the message.
int delete_coord_system(db::Session& session, core::Host& host, int id);

// Whether stored longitudes, latitudes and location keys of the system's rows depend on what
// changed: its datum, local datum transform, projection name or projection definition.
bool geographic_depends(const CoordSystem& loaded, const CoordSystem& shown);
inline constexpr const char* recalc_question =
    "The coordinate system has changed. Recalculate the geographic coordinates of the locations and base "
    "stations now?";

} // namespace editors
