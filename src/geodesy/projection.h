// Coordinate systems resolved by name from the reference tables, and conversions between
// them on PROJ. A system that cannot be resolved, or a conversion PROJ cannot build, is a
// core::ProcessingError naming the system and the reason: nothing here ever hands its input back as if
// it were a converted result. PROJ's own header stays out of this one.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace geodesy {

class Connection;

// A coordinate system as callers name it. Two forms are used:
//  - projected: `name` = "DATUM / PROJECTION" (for example "GDA94 / UTM zone 55S") and the
//    other fields empty. DATUM is a record of "datum", PROJECTION a record of "transform".
//  - geographic: `name` empty (or a datum name alone), `datum` the datum, and
//    `local_datum_transform` a record of "ldatum", or "" or "<unknown>" for the datum's default.
// A non-empty `datum` or `method` (a record of "transform") replaces that part of the name;
// `units` (a record of "units") gives the unit of projected coordinates when it is not the
// projection's UNIT_LENGTH. Fields left out of a braced list are empty: {"GDA94 / UTM zone 55S"}.
struct SystemDescription
{
    std::string name {};
    std::string datum {};
    std::string method {};
    std::string units {};
    std::string local_datum_transform {};
};

struct Ellipsoid
{
    std::string name;
    double major_axis = 0.0; // metres
    double inverse_flattening = 0.0; // 0 for a sphere
};

// How a datum's coordinates become WGS 84 coordinates, as EPSG defines the methods:
// translations alone, or a seven-parameter Helmert with the rotations in either sign convention.
enum class ShiftMethod
{
    none,
    geocentric_translations,
    position_vector,
    coordinate_frame,
};

struct DatumShift
{
    std::string name; // the "ldatum" record; empty when the datum has no shift
    ShiftMethod method = ShiftMethod::none;
    double dx = 0.0, dy = 0.0, dz = 0.0; // metres
    double rx = 0.0, ry = 0.0, rz = 0.0; // arc-seconds
    double scale = 0.0; // parts per million

    bool is_null() const;
};

struct Datum
{
    std::string name;
    Ellipsoid ellipsoid;
    DatumShift to_wgs84;
};

class CoordinateSystem
{
public:
    // Resolves the description through the connection's tables. Throws core::ProcessingError
    // ("Coordinate system \"NAME\": reason") when a datum, ellipsoid, projection, method,
    // unit or local datum transform is unknown, a parameter is not a number, or PROJ rejects
    // the projection's parameters.
    CoordinateSystem(const Connection& connection, const SystemDescription& description);

    // The name used in messages: the description's name, or the datum (and transform) name.
    const std::string& name() const { return name_; }
    bool is_geographic() const { return geographic_; }
    const Datum& datum() const { return datum_; }
    // The "transform" record and its method; empty for a geographic system.
    const std::string& projection_name() const { return projection_name_; }
    const std::string& method() const { return method_; }
    // Metres per unit of projected coordinates (1 for metres, 0.3048 for feet).
    double unit_to_metre() const { return unit_to_metre_; }
    // The forward projection in PROJ's text form (radians in, projected units out); empty
    // for a geographic system.
    const std::string& projection_definition() const { return definition_; }

private:
    // Reads the "transform" record and builds its projection; a "Geographic" record leaves
    // the system geographic.
    void resolve_projection(const Connection& connection, const std::string& projection,
                            const std::string& units_asked);

    std::string name_;
    Datum datum_;
    bool geographic_ = true;
    std::string projection_name_;
    std::string method_;
    double unit_to_metre_ = 1.0;
    std::string definition_;
};

// A conversion from one coordinate system to another: x is easting or longitude, y is
// northing or latitude, angles in decimal degrees. Projected to geographic on the same datum
// is the inverse projection on the datum's ellipsoid; between different datums the points go
// through each datum's shift to WGS 84. Two systems whose datums have the same name share the
// datum, so no shift is applied between them whatever local datum transforms they name.
// Each conversion owns its PROJ context: different conversions may run on different threads,
// one conversion on one thread at a time.
class Conversion
{
public:
    // Throws core::ProcessingError naming both systems when PROJ cannot build the conversion.
    Conversion(const CoordinateSystem& from, const CoordinateSystem& to);
    ~Conversion();
    Conversion(Conversion&&) noexcept;
    Conversion& operator=(Conversion&&) noexcept;

    // Converts in place. A point whose x or y is missing (not above -1e30, NaN included)
    // keeps its missing value, and its other coordinate becomes the missing value -1e32; a
    // point PROJ cannot convert (outside the projection's domain) becomes missing in both.
    void convert(double& x, double& y);
    // The same for whole columns, in one pass through PROJ. Throws core::ProcessingError when the
    // vectors differ in length.
    void convert(std::vector<double>& x, std::vector<double>& y);

    // PROJ's pipeline text, for messages and diagnostics.
    const std::string& pipeline() const { return pipeline_; }

private:
    void check_engine() const;

    struct Engine;
    std::unique_ptr<Engine> engine_;
    std::string pipeline_;
};

} // namespace geodesy
