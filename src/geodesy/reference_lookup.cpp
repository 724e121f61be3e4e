// Reads the records a coordinate system is made of. The table layouts are those of the
// shipped files in data/csv (see the README there); a field is found by its name, so a
// user's table may order its fields differently.
#include "geodesy/reference_lookup.h"

#include "core/processing_error.h"

#include <charconv>
#include <cmath>

namespace geodesy::detail {
namespace {

// Compared ignoring case through names_no_transform, so "<UNKNOWN>" also selects the datum's
// default.
constexpr std::string_view unknown_transform = "<unknown>";

std::string in_quotes(std::string_view text)
{
    return "\"" + std::string(text) + "\"";
}

std::string table_name(const Table& table)
{
    return table.path().stem().string();
}

// The text of a named field of a record; throws when the table lacks the field.
const std::string& field(const Table& table, int record, std::string_view name)
{
    // The field is looked up by name, ignoring case, on every call. A missing field is an error
    // even when the caller would accept an empty value.
    const int index = table.find_field(name);
    if (index < 0) {
        throw core::ProcessingError("the " + table_name(table) + " table has no field " + in_quotes(name));
    }
    return table.get_string(record, index);
}

double optional_number(const Table& table, int record, std::string_view name, const std::string& what)
{
    const std::string& text = field(table, record, name);
    // A field that is empty or holds only spaces and tabs reads as 0, so a shift with an empty DZ
    // has no Z translation. Any other text must parse completely.
    return text.find_first_not_of(" \t") == std::string::npos ? 0.0 : parse_number(text, what);
}

Ellipsoid find_ellipsoid(const Connection& connection, std::string_view datum, std::string_view name)
{
    const Table& ellipsoids = connection.table("ellipsoid");
    const int record = ellipsoids.search(name);
    if (record < 0) {
        throw core::ProcessingError("the datum " + in_quotes(datum) + " uses the ellipsoid " + in_quotes(name) +
                                    ", which is not in the ellipsoid table");
    }
    Ellipsoid ellipsoid;
    // The name comes from column 0 of the record, so it keeps the table's spelling rather than the
    // caller's.
    ellipsoid.name = ellipsoids.get_string(record, 0);
    const std::string what = "of the ellipsoid " + in_quotes(name);
    ellipsoid.major_axis = parse_number(field(ellipsoids, record, "MAJOR_AXIS"), "the major axis " + what);
    ellipsoid.inverse_flattening =
        parse_number(field(ellipsoids, record, "INVERSE_FLATTENING"), "the inverse flattening " + what);
    // The negated comparison also rejects a NaN major axis. Inverse flattening may be 0 (a sphere)
    // or above 1: 298.257222101 passes, while 1 and -5 are refused.
    if (!(ellipsoid.major_axis > 0.0) || ellipsoid.inverse_flattening < 0.0 ||
        (ellipsoid.inverse_flattening > 0.0 && ellipsoid.inverse_flattening <= 1.0)) {
        throw core::ProcessingError("the ellipsoid " + in_quotes(name) + " has an impossible shape");
    }
    return ellipsoid;
}

ShiftMethod shift_method(std::string_view text, std::string_view transform)
{
    // Method names match ignoring case, so "POSITION VECTOR" is accepted; any other text,
    // including empty, throws.
    if (same_name(text, "Geocentric translations")) {
        return ShiftMethod::geocentric_translations;
    }
    if (same_name(text, "Position Vector")) {
        return ShiftMethod::position_vector;
    }
    if (same_name(text, "Coordinate Frame")) {
        return ShiftMethod::coordinate_frame;
    }
    throw core::ProcessingError(
        "the local datum transform " + in_quotes(transform) + " uses the method " + in_quotes(text) +
        "; known are \"Geocentric translations\", \"Position Vector\" and \"Coordinate Frame\"");
}

// The default transform of a datum, or "" when "datumtrf" gives none.
std::string default_transform(const Connection& connection, std::string_view datum)
{
    // "datumtrf" is keyed by datum name. Its LOCAL_DATUM_TRANSFORM may itself be empty, which also
    // yields "".
    const Table& defaults = connection.table("datumtrf");
    const int record = defaults.search(datum);
    return record < 0 ? std::string() : field(defaults, record, "LOCAL_DATUM_TRANSFORM");
}

DatumShift find_shift(const Connection& connection, std::string_view datum, std::string_view name)
{
    const Table& transforms = connection.table("ldatum");
    const int record = transforms.search(name);
    if (record < 0) {
        throw core::ProcessingError("the local datum transform " + in_quotes(name) + " is not in the ldatum table");
    }
    const std::string& owner = field(transforms, record, "DATUM");
    // A transform stored for another datum is refused instead of applied, even when the caller
    // named it explicitly.
    if (!same_name(owner, datum)) {
        throw core::ProcessingError("the local datum transform " + in_quotes(name) + " belongs to the datum " +
                                    in_quotes(owner) + ", not " + in_quotes(datum));
    }
    DatumShift shift;
    shift.name = transforms.get_string(record, 0);
    shift.method = shift_method(field(transforms, record, "METHOD"), name);
    const std::string what = " of the local datum transform " + in_quotes(name);
    shift.dx = optional_number(transforms, record, "DX", "DX" + what);
    shift.dy = optional_number(transforms, record, "DY", "DY" + what);
    shift.dz = optional_number(transforms, record, "DZ", "DZ" + what);
    // Rotations and scale are read only for the two Helmert methods. With translations alone they
    // stay 0 whatever the record holds, so a non-numeric RX is no error there.
    if (shift.method != ShiftMethod::geocentric_translations) {
        shift.rx = optional_number(transforms, record, "RX", "RX" + what);
        shift.ry = optional_number(transforms, record, "RY", "RY" + what);
        shift.rz = optional_number(transforms, record, "RZ", "RZ" + what);
        shift.scale = optional_number(transforms, record, "SCALE", "SCALE" + what);
    }
    return shift;
}

} // namespace

bool names_no_transform(std::string_view local_datum_transform)
{
    return local_datum_transform.empty() || same_name(local_datum_transform, unknown_transform);
}

double parse_number(std::string_view text, const std::string& what)
{
    // Only spaces and tabs are trimmed. Example: " 6378137\t" gives 6378137. "12m" throws because
    // parsing stops before "m", and an all-blank text throws. "inf" and "nan" parse but fail the
    // finiteness test.
    const std::size_t first = text.find_first_not_of(" \t");
    const std::size_t last = text.find_last_not_of(" \t");
    const std::string_view trimmed =
        first == std::string_view::npos ? std::string_view() : text.substr(first, last - first + 1);
    double value = 0.0;
    const auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
    if (trimmed.empty() || error != std::errc() || end != trimmed.data() + trimmed.size() || !std::isfinite(value)) {
        throw core::ProcessingError(what + " is not a number: " + in_quotes(text));
    }
    return value;
}

Datum find_datum(const Connection& connection, std::string_view name, std::string_view local_datum_transform)
{
    // An empty datum name throws before any table is read.
    if (name.empty()) {
        throw core::ProcessingError("no datum is named");
    }
    const Table& datums = connection.table("datum");
    const int record = datums.search(name);
    if (record < 0) {
        throw core::ProcessingError("the datum " + in_quotes(name) + " is not in the datum table");
    }
    Datum datum;
    datum.name = datums.get_string(record, 0);
    datum.ellipsoid = find_ellipsoid(connection, name, field(datums, record, "ELLIPSOID"));
    // No transform, "<unknown>", or the datum's own name (its key in "datumtrf", which older
    // coordinate-system editors stored) all mean the datum's default transform.
    const bool default_named =
        names_no_transform(local_datum_transform) || same_name(local_datum_transform, datum.name);
    const std::string transform =
        default_named ? default_transform(connection, datum.name) : std::string(local_datum_transform);
    // An empty transform, whether named or defaulted, leaves to_wgs84 with no name and
    // ShiftMethod::none.
    if (!transform.empty()) {
        datum.to_wgs84 = find_shift(connection, datum.name, transform);
    }
    return datum;
}

ProjectionRecord find_projection(const Connection& connection, std::string_view name)
{
    const Table& transforms = connection.table("transform");
    const int record = transforms.search(name);
    if (record < 0) {
        throw core::ProcessingError("the projection " + in_quotes(name) + " is not in the transform table");
    }
    ProjectionRecord projection;
    projection.name = transforms.get_string(record, 0);
    projection.method = field(transforms, record, "METHOD");
    if (projection.method.empty()) {
        throw core::ProcessingError("the projection " + in_quotes(name) + " names no method");
    }
    projection.unit_length = field(transforms, record, "UNIT_LENGTH");
    projection.unit_angle = field(transforms, record, "UNIT_ANGLE");
    if (projection.unit_length.empty()) {
        projection.unit_length = "m";
    }
    if (projection.unit_angle.empty()) {
        projection.unit_angle = "degree";
    }
    const Table& methods = connection.table("transform_parameters");
    const int method = methods.search(projection.method);
    if (method < 0) {
        throw core::ProcessingError("the projection " + in_quotes(name) + " uses the method " +
                                    in_quotes(projection.method) + ", which is not in the transform_parameters table");
    }
    // Slot values are copied as raw text, not parsed here. Parameter names come from the same
    // P1..P8 fields of the method's record in "transform_parameters".
    for (int i = 0; i < parameter_count; ++i) {
        const std::string slot = "P" + std::to_string(i + 1);
        projection.values[static_cast<std::size_t>(i)] = field(transforms, record, slot);
        projection.parameter_names[static_cast<std::size_t>(i)] = field(methods, method, slot);
    }
    return projection;
}

double find_unit(const Connection& connection, std::string_view name, std::string_view type)
{
    const Table& units = connection.table("units");
    const int record = units.search(name);
    if (record < 0) {
        throw core::ProcessingError("the unit " + in_quotes(name) + " is not in the units table");
    }
    // The TYPE check keeps a length unit from being used as an angle; case is ignored, so "Length"
    // matches "length".
    if (!same_name(field(units, record, "TYPE"), type)) {
        throw core::ProcessingError("the unit " + in_quotes(name) + " is not a unit of " + std::string(type));
    }
    const double factor = parse_number(field(units, record, "FACTOR"), "the factor of the unit " + in_quotes(name));
    // parse_number has already refused NaN, so this test rejects 0 and negative factors.
    if (!(factor > 0.0)) {
        throw core::ProcessingError("the unit " + in_quotes(name) + " has a factor that is not above 0");
    }
    return factor;
}

} // namespace geodesy::detail
