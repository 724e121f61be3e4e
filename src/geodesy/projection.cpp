// Coordinate systems and conversions: resolving a description through the reference tables
// and running the resulting pipeline on PROJ. The only source file that calls PROJ; missing
// values are kept away from PROJ and points it cannot convert come back missing.
#include "geodesy/projection.h"

#include "core/missing_values.h"
#include "core/processing_error.h"
#include "geodesy/proj_handles.h"
#include "geodesy/proj_text.h"
#include "geodesy/reference_lookup.h"

#include <cmath>

namespace geodesy {
namespace {

constexpr std::string_view name_separator = " / ";

std::string in_quotes(std::string_view text)
{
    return "\"" + std::string(text) + "\"";
}

std::string trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

std::string display_name(const SystemDescription& description)
{
    if (!description.name.empty()) {
        return description.name;
    }
    std::string name = description.datum;
    if (!description.method.empty()) {
        name += std::string(name_separator) + description.method;
    }
    if (!detail::names_no_transform(description.local_datum_transform)) {
        name += " (" + description.local_datum_transform + ")";
    }
    return name;
}

// Asks PROJ whether it accepts the projection, so that a bad parameter is reported against
// the system rather than later against a conversion.
void check_definition(const std::string& definition, const std::string& projection)
{
    detail::ProjSession session;
    if (!session.create(definition)) {
        throw core::ProcessingError("PROJ rejects the projection " + in_quotes(projection) + ": " + session.failure());
    }
}

// A point PROJ could not convert comes back as infinity; both coordinates become missing.
void mark_failures(double* x, double* y, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        if (!std::isfinite(x[i]) || !std::isfinite(y[i])) {
            x[i] = core::missing_value;
            y[i] = core::missing_value;
        }
    }
}

// A point with one coordinate missing cannot be converted: the missing one stays as it is,
// the other becomes missing, so that no unconverted value is mistaken for a result.
void keep_missing(double& x, double& y)
{
    if (core::is_present(x)) {
        x = core::missing_value;
    }
    if (core::is_present(y)) {
        y = core::missing_value;
    }
}

} // namespace

bool DatumShift::is_null() const
{
    return method == ShiftMethod::none ||
        (dx == 0.0 && dy == 0.0 && dz == 0.0 && rx == 0.0 && ry == 0.0 && rz == 0.0 && scale == 0.0);
}

CoordinateSystem::CoordinateSystem(const Connection& connection, const SystemDescription& description)
    : name_(display_name(description)), method_(detail::geographic_method)
{
    const std::size_t separator = description.name.find(name_separator);
    const std::string datum_part = trimmed(description.name.substr(0, separator));
    const std::string projection_part = separator == std::string::npos
        ? std::string()
        : trimmed(description.name.substr(separator + name_separator.size()));
    try {
        if (separator != std::string::npos && projection_part.empty() && description.method.empty()) {
            throw core::ProcessingError("the name gives no projection after \"/\"");
        }
        datum_ = detail::find_datum(connection, description.datum.empty() ? datum_part : description.datum,
                                    description.local_datum_transform);
        const std::string projection = description.method.empty() ? projection_part : description.method;
        if (!projection.empty()) {
            resolve_projection(connection, projection, description.units);
        }
    } catch (const core::ProcessingError& failure) {
        throw core::ProcessingError("Coordinate system " + in_quotes(name_) + ": " + failure.what());
    }
}

void CoordinateSystem::resolve_projection(const Connection& connection, const std::string& projection,
                                          const std::string& units_asked)
{
    const detail::ProjectionRecord record = detail::find_projection(connection, projection);
    projection_name_ = record.name;
    method_ = record.method;
    if (detail::same_name(record.method, detail::geographic_method)) {
        return;
    }
    detail::UnitFactors units;
    units.parameter_metres = detail::find_unit(connection, record.unit_length, "length");
    units.parameter_radians = detail::find_unit(connection, record.unit_angle, "angle");
    units.coordinate_metres =
        units_asked.empty() ? units.parameter_metres : detail::find_unit(connection, units_asked, "length");
    definition_ = detail::projection_text(record, datum_.ellipsoid, units);
    check_definition(definition_, record.name);
    unit_to_metre_ = units.coordinate_metres;
    geographic_ = false;
}

struct Conversion::Engine
{
    detail::ProjSession session;
    detail::ObjectHandle operation; // after the session: destroyed before its context

    void transform(double* x, double* y, std::size_t count)
    {
        proj_trans_generic(operation.get(), PJ_FWD, x, sizeof(double), count, y, sizeof(double), count, nullptr, 0, 0,
                           nullptr, 0, 0);
        proj_errno_reset(operation.get()); // per-point failures are marked, not carried over
        mark_failures(x, y, count);
    }
};

Conversion::Conversion(const CoordinateSystem& from, const CoordinateSystem& to)
    : engine_(std::make_unique<Engine>()), pipeline_(detail::pipeline_text(from, to))
{
    engine_->operation = engine_->session.create(pipeline_);
    if (!engine_->operation) {
        throw core::ProcessingError("The conversion from " + in_quotes(from.name()) + " to " + in_quotes(to.name()) +
                                    " cannot be built: " + engine_->session.failure());
    }
}

void Conversion::check_engine() const
{
    if (!engine_) {
        throw core::ProcessingError("The conversion was moved to another object and cannot convert");
    }
}

Conversion::~Conversion() = default;
Conversion::Conversion(Conversion&&) noexcept = default;
Conversion& Conversion::operator=(Conversion&&) noexcept = default;

void Conversion::convert(double& x, double& y)
{
    check_engine();
    if (!core::is_present(x) || !core::is_present(y)) {
        keep_missing(x, y);
        return;
    }
    engine_->transform(&x, &y, 1);
}

void Conversion::convert(std::vector<double>& x, std::vector<double>& y)
{
    check_engine();
    if (x.size() != y.size()) {
        throw core::ProcessingError("Cannot convert " + std::to_string(x.size()) + " x values with " +
                                    std::to_string(y.size()) + " y values");
    }
    std::size_t missing = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        missing += (core::is_present(x[i]) && core::is_present(y[i])) ? 0 : 1;
    }
    if (missing == 0) {
        engine_->transform(x.data(), y.data(), x.size()); // the common case: no copies
        return;
    }
    // Only the complete points go to PROJ, gathered and put back in their places.
    std::vector<std::size_t> rows;
    std::vector<double> px;
    std::vector<double> py;
    rows.reserve(x.size() - missing);
    px.reserve(x.size() - missing);
    py.reserve(x.size() - missing);
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (core::is_present(x[i]) && core::is_present(y[i])) {
            rows.push_back(i);
            px.push_back(x[i]);
            py.push_back(y[i]);
        } else {
            keep_missing(x[i], y[i]);
        }
    }
    engine_->transform(px.data(), py.data(), px.size());
    for (std::size_t k = 0; k < rows.size(); ++k) {
        x[rows[k]] = px[k];
        y[rows[k]] = py[k];
    }
}

} // namespace geodesy
