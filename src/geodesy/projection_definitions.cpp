// Building conversions for stored coordinate systems, and the synchronisation of the
// projection table with the library's transform table.
#include "geodesy/projection_definitions.h"

#include "core/number_format.h"
#include "core/processing_error.h"
#include "db/engine/error.h"
#include "db/engine/sql_translator.h"
#include "geodesy/connection.h"
#include "geodesy/projection.h"
#include "geodesy/table.h"

#include <array>

namespace geodesy {
namespace {

// Each loop below walks all eight slots, P1 to P8, whether or not the method uses them.
constexpr int parameter_count = 8;

// Turns a zero-based slot into its field name: 0 gives "P1", 7 gives "P8".
std::string parameter_field(int i)
{
    return "P" + std::to_string(i + 1);
}

// The projection row's method and parameters as texts; an empty parameter counts as "0".
struct ProjectionRow
{
    std::string method;
    std::array<std::string, parameter_count> parameters;
};

// Reads the recordset's current row, so the caller must have positioned it first. Numbers go
// through core::general_number, and that text is what record_differs compares with the transform
// table's text.
ProjectionRow read_projection(db::Recordset& projections)
{
    ProjectionRow row;
    row.method = projections.value("ProjectionType").as_text();
    for (int i = 0; i < parameter_count; ++i) {
        const db::Value value = projections.value(parameter_field(i));
        row.parameters[static_cast<size_t>(i)] = value.is_null() ? "0" : core::general_number(value.as_double());
    }
    return row;
}

// The name under which the transform table knows the projection: names it lacks get the
// prefix "*", also in the projection table.
std::string transform_name(geodesy::Table& transform, db::Recordset& projections, const std::string& name)
{
    // A name the table already has, or one already starting with "*", is returned unchanged, so a
    // second sync does not prefix it again. Example: "UTM55" missing from the table renames its
    // projection row to "*UTM55" and returns "*UTM55".
    if (transform.search(name) >= 0 || name.starts_with("*"))
        return name;
    const std::string prefixed = "*" + name;
    // The row is renamed only when the projections recordset holds it; the prefixed name is
    // returned either way.
    projections.find_first("ProjectionName = " + db::quote_text(name));
    if (!projections.no_match()) {
        projections.edit();
        projections.set_value("ProjectionName", prefixed);
        projections.update();
    }
    return prefixed;
}

// Only the slots the method names in "transform_parameters" are compared, so text left in unused
// slots never causes a rewrite. Values are compared as text, not as numbers.
bool record_differs(const geodesy::Table& transform, int record, const geodesy::Table& methods, int method_record,
                    const ProjectionRow& row)
{
    if (transform.get_string(record, transform.find_field("METHOD")) != row.method)
        return true;
    for (int i = 0; i < parameter_count; ++i) {
        const int named = methods.find_field(parameter_field(i));
        if (named < 0 || methods.get_string(method_record, named).empty())
            continue;
        if (transform.get_string(record, transform.find_field(parameter_field(i))) !=
            row.parameters[static_cast<size_t>(i)])
            return true;
    }
    return false;
}

// Units are written only for a new record, so units chosen for an existing projection survive a
// sync. Slots the method does not name are cleared to empty.
void write_record(geodesy::Table& transform, int record, bool is_new, const geodesy::Table& methods, int method_record,
                  const ProjectionRow& row)
{
    transform.set_string(record, transform.find_field("METHOD"), row.method);
    if (is_new) {
        transform.set_string(record, transform.find_field("UNIT_LENGTH"), "m");
        transform.set_string(record, transform.find_field("UNIT_ANGLE"), "degree");
    }
    for (int i = 0; i < parameter_count; ++i) {
        const int named = methods.find_field(parameter_field(i));
        const bool used = named >= 0 && !methods.get_string(method_record, named).empty();
        transform.set_string(record, transform.find_field(parameter_field(i)),
                             used ? row.parameters[static_cast<size_t>(i)] : "");
    }
    transform.set_modified(true);
}

void sync_one(geodesy::Connection& connection, core::Host& host, const std::string& stored_name,
              db::Recordset& projections)
{
    geodesy::Table& transform = connection.table("transform");
    const geodesy::Table& methods = connection.table("transform_parameters");
    // The row is found again under the name transform_name returns, because that call may have
    // moved the recordset or renamed the row.
    const std::string name = transform_name(transform, projections, stored_name);
    projections.find_first("ProjectionName = " + db::quote_text(name));
    if (projections.no_match())
        return; // a coordinate system naming no projection has nothing to synchronise
    const ProjectionRow row = read_projection(projections);
    // A method missing from "transform_parameters" is reported through the host and the projection
    // is skipped, leaving any transform record as it was.
    const int method_record = methods.search(row.method);
    if (method_record < 0) {
        host.message("The projection " + name + " uses the projection method " + row.method +
                     " which is not defined in the Geosoft definition file");
        return;
    }
    // A freshly prefixed name is normally absent, so it is added. An existing record is rewritten
    // only when it differs, so a sync with nothing new leaves the table unmodified.
    int record = transform.search(name);
    const bool is_new = record < 0;
    if (is_new)
        record = transform.add_record(name);
    if (is_new || record_differs(transform, record, methods, method_record, row))
        write_record(transform, record, is_new, methods, method_record, row);
}

} // namespace

// The conversion is released before the two systems, the reverse of the order build_projection
// creates them; afterwards built() is false.
void release_projection(ProjectionHandles& handles)
{
    handles.conversion.reset();
    handles.geographic.reset();
    handles.projected.reset();
    handles.combined_name.clear();
}

int build_projection(geodesy::Connection& connection, core::Host& host, db::Recordset& coordinate_systems, int id,
                     ProjectionHandles& handles)
{
    // Releasing first means every -1 return leaves the handles empty, never holding a set from an
    // earlier ID.
    release_projection(handles);
    if (!connection.connected())
        return -1;
    coordinate_systems.find_first("ID = " + std::to_string(id));
    if (coordinate_systems.no_match())
        return -1;
    const std::string datum = coordinate_systems.value("DatumName").as_text();
    const std::string projection = coordinate_systems.value("ProjectionName").as_text();
    // Example: DatumName "GDA94" and ProjectionName "UTM zone 55S" give the projected description
    // "GDA94 / UTM zone 55S".
    handles.combined_name = datum + " / " + projection;
    try {
        handles.projected =
            std::make_unique<geodesy::CoordinateSystem>(connection, geodesy::SystemDescription {handles.combined_name});
        // Geographic on the same datum: the inverse projection alone. The system's local datum
        // transform takes no part in it, so a name the tables lack is no reason to fail.
        handles.geographic =
            std::make_unique<geodesy::CoordinateSystem>(connection, geodesy::SystemDescription {"", datum});
        handles.conversion = std::make_unique<geodesy::Conversion>(*handles.projected, *handles.geographic);
    } catch (const core::ProcessingError& error) {
        host.message(error.what());
        release_projection(handles);
        return -1;
    }
    return 0;
}

void sync_reference_projections(geodesy::Connection& connection, core::Host& host, db::Recordset& coordinate_systems,
                                db::Recordset& projections)
{
    if (!connection.connected())
        return;
    try {
        // Systems are handled in turn. The first exception ends the loop, so the remaining systems
        // are not synchronised in that call.
        for (coordinate_systems.move_first(); !coordinate_systems.eof(); coordinate_systems.move_next())
            sync_one(connection, host, coordinate_systems.value("ProjectionName").as_text(), projections);
    } catch (const std::exception& error) {
        host.message(std::string("An error occurred while synchronising the projection definitions: ") + error.what());
    }
}

void save_transform_table(geodesy::Connection& connection, core::Host& host)
{
    if (!connection.connected())
        return;
    try {
        // Only core::ProcessingError becomes a message; other exceptions propagate to the caller.
        connection.save_transform_table();
    } catch (const core::ProcessingError& error) {
        host.message(error.what());
    }
}

} // namespace geodesy
