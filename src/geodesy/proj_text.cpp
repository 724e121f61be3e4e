// Building PROJ text from resolved records. Method and parameter names are EPSG's; each
// supported method maps onto one PROJ operation and each parameter name onto one PROJ key.
// Numbers are written in their shortest exact form so that no digit is lost on the way.
#include "geodesy/proj_text.h"

#include "core/processing_error.h"

#include <array>
#include <charconv>
#include <cmath>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

namespace geodesy::detail {
namespace {

struct MethodRecipe
{
    std::string_view method;
    std::string_view operation;
};

// "Polar Stereographic" is EPSG's variant A (scale factor at the pole); variant B gives the
// latitude of true scale instead.
constexpr std::array method_recipes = {
    MethodRecipe {"Transverse Mercator", "tmerc"},
    MethodRecipe {"Lambert Conic Conformal (1SP)", "lcc"},
    MethodRecipe {"Lambert Conic Conformal (2SP)", "lcc"},
    MethodRecipe {"Albers Equal Area Conic", "aea"},
    MethodRecipe {"Mercator (1SP)", "merc"},
    MethodRecipe {"Oblique Stereographic", "sterea"},
    MethodRecipe {"Polar Stereographic", "stere"},
    MethodRecipe {"Polar Stereographic (variant B)", "stere"},
};

enum class Kind
{
    angle,
    length,
    scale,
};

struct ParameterKey
{
    std::string_view parameter;
    std::string_view key;
    Kind kind;
};

constexpr std::array parameter_keys = {
    ParameterKey {"Latitude of natural origin", "lat_0", Kind::angle},
    ParameterKey {"Longitude of natural origin", "lon_0", Kind::angle},
    ParameterKey {"Latitude of false origin", "lat_0", Kind::angle},
    ParameterKey {"Longitude of false origin", "lon_0", Kind::angle},
    ParameterKey {"Longitude of origin", "lon_0", Kind::angle},
    ParameterKey {"Latitude of 1st standard parallel", "lat_1", Kind::angle},
    ParameterKey {"Latitude of 2nd standard parallel", "lat_2", Kind::angle},
    ParameterKey {"Latitude of standard parallel", "lat_ts", Kind::angle},
    ParameterKey {"Scale factor at natural origin", "k_0", Kind::scale},
    ParameterKey {"False easting", "x_0", Kind::length},
    ParameterKey {"False northing", "y_0", Kind::length},
    ParameterKey {"Easting at false origin", "x_0", Kind::length},
    ParameterKey {"Northing at false origin", "y_0", Kind::length},
};

// PROJ keys in the order they are written, for text that reads like PROJ's own.
constexpr std::array key_order = {"lat_0", "lon_0", "lat_1", "lat_2", "lat_ts", "k_0", "x_0", "y_0"};

// Plain decimals ("500000", not "5e+05") keep the pipeline text readable in messages.
std::string number_text(double value)
{
    std::array<char, 64> buffer {};
    auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    if (result.ec != std::errc()) { // too long as a plain decimal: only for absurd magnitudes
        result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    }
    return std::string(buffer.data(), result.ptr);
}

std::string in_quotes(std::string_view text)
{
    return "\"" + std::string(text) + "\"";
}

std::string_view operation_of(std::string_view method)
{
    for (const MethodRecipe& recipe : method_recipes) {
        if (same_name(recipe.method, method)) {
            return recipe.operation;
        }
    }
    throw core::ProcessingError("the method " + in_quotes(method) + " is not supported by this program");
}

const ParameterKey& key_of(std::string_view parameter, std::string_view method)
{
    for (const ParameterKey& key : parameter_keys) {
        if (same_name(key.parameter, parameter)) {
            return key;
        }
    }
    throw core::ProcessingError("the method " + in_quotes(method) + " names the parameter " + in_quotes(parameter) +
                                ", which this program does not know");
}

using KeyValues = std::vector<std::pair<std::string_view, double>>;

std::optional<double> value_of(const KeyValues& values, std::string_view key)
{
    for (const auto& [name, value] : values) {
        if (name == key) {
            return value;
        }
    }
    return std::nullopt;
}

// Reads the used slots P1..P8 into PROJ keys, converted to degrees and metres.
KeyValues key_values(const ProjectionRecord& record, const UnitFactors& units)
{
    KeyValues values;
    for (std::size_t i = 0; i < record.values.size(); ++i) {
        const std::string& parameter = record.parameter_names[i];
        if (parameter.empty()) {
            continue;
        }
        const ParameterKey& key = key_of(parameter, record.method);
        const std::string what =
            "P" + std::to_string(i + 1) + " (" + parameter + ") of the projection " + in_quotes(record.name);
        if (value_of(values, key.key)) {
            throw core::ProcessingError(what + " repeats a parameter of the method " + in_quotes(record.method));
        }
        if (record.values[i].find_first_not_of(" \t") == std::string::npos) {
            throw core::ProcessingError(what + " has no value");
        }
        const double value = parse_number(record.values[i], what);
        switch (key.kind) {
        case Kind::angle:
            values.emplace_back(key.key, value * units.parameter_radians * 180.0 / std::numbers::pi);
            break;
        case Kind::length:
            values.emplace_back(key.key, value * units.parameter_metres);
            break;
        case Kind::scale:
            values.emplace_back(key.key, value);
            break;
        }
    }
    return values;
}

// PROJ's lcc with one parallel and its polar stere need keys that EPSG's parameters imply.
void add_implied_keys(std::string_view operation, const ProjectionRecord& record, KeyValues& values)
{
    const auto latitude_of_origin = value_of(values, "lat_0");
    if (operation == "lcc" && latitude_of_origin && !value_of(values, "lat_1")) {
        values.emplace_back("lat_1", *latitude_of_origin); // one standard parallel at the origin
    }
    if (operation != "stere") {
        return;
    }
    if (const auto true_scale = value_of(values, "lat_ts")) {
        values.emplace_back("lat_0", *true_scale < 0.0 ? -90.0 : 90.0); // the pole on the parallel's side
    } else if (!latitude_of_origin || std::abs(std::abs(*latitude_of_origin) - 90.0) > 1e-9) {
        throw core::ProcessingError("the projection " + in_quotes(record.name) +
                                    " is polar stereographic, so its latitude of " +
                                    "natural origin must be 90 or -90");
    }
}

std::string ellipsoid_text(const Ellipsoid& ellipsoid)
{
    const std::string axis = number_text(ellipsoid.major_axis);
    if (ellipsoid.inverse_flattening == 0.0) {
        return "+a=" + axis + " +b=" + axis;
    }
    return "+a=" + axis + " +rf=" + number_text(ellipsoid.inverse_flattening);
}

std::string helmert_text(const DatumShift& shift)
{
    std::string text =
        "+proj=helmert +x=" + number_text(shift.dx) + " +y=" + number_text(shift.dy) + " +z=" + number_text(shift.dz);
    if (shift.method == ShiftMethod::position_vector || shift.method == ShiftMethod::coordinate_frame) {
        text += " +rx=" + number_text(shift.rx) + " +ry=" + number_text(shift.ry) + " +rz=" + number_text(shift.rz) +
            " +s=" + number_text(shift.scale) +
            " +convention=" + (shift.method == ShiftMethod::position_vector ? "position_vector" : "coordinate_frame");
    }
    return text;
}

bool same_ellipsoid(const Ellipsoid& a, const Ellipsoid& b)
{
    return a.major_axis == b.major_axis && a.inverse_flattening == b.inverse_flattening;
}

// Geographic coordinates in radians on `from`'s datum become those on `to`'s datum, through
// geocentric coordinates and each datum's shift to WGS 84.
std::string datum_steps(const Datum& from, const Datum& to)
{
    if (same_name(from.name, to.name)) {
        return {};
    }
    if (from.to_wgs84.is_null() && to.to_wgs84.is_null() && same_ellipsoid(from.ellipsoid, to.ellipsoid)) {
        return {}; // both coincide with WGS 84 on the same figure: nothing moves
    }
    std::string text = " +step +proj=cart " + ellipsoid_text(from.ellipsoid);
    if (!from.to_wgs84.is_null()) {
        text += " +step " + helmert_text(from.to_wgs84);
    }
    if (!to.to_wgs84.is_null()) {
        text += " +step +inv " + helmert_text(to.to_wgs84);
    }
    return text + " +step +inv +proj=cart " + ellipsoid_text(to.ellipsoid);
}

} // namespace

std::string projection_text(const ProjectionRecord& record, const Ellipsoid& ellipsoid, const UnitFactors& units)
{
    const std::string_view operation = operation_of(record.method);
    KeyValues values = key_values(record, units);
    add_implied_keys(operation, record, values);
    std::string text = "+proj=" + std::string(operation);
    for (const char* key : key_order) {
        if (const auto value = value_of(values, key)) {
            text += " +" + std::string(key) + "=" + number_text(*value);
        }
    }
    text += " " + ellipsoid_text(ellipsoid);
    if (units.coordinate_metres != 1.0) {
        text += " +to_meter=" + number_text(units.coordinate_metres);
    }
    return text;
}

std::string pipeline_text(const CoordinateSystem& from, const CoordinateSystem& to)
{
    std::string text = "+proj=pipeline";
    text += from.is_geographic() ? " +step +proj=unitconvert +xy_in=deg +xy_out=rad"
                                 : " +step +inv " + from.projection_definition();
    text += datum_steps(from.datum(), to.datum());
    text +=
        to.is_geographic() ? " +step +proj=unitconvert +xy_in=rad +xy_out=deg" : " +step " + to.projection_definition();
    return text;
}

} // namespace geodesy::detail
