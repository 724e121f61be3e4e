// Tests of coordinate systems and conversions against published worked examples, with the
// shipped reference tables: every supported method, both hemispheres, a unit other than the
// metre, a datum shift, missing values, points outside a projection, and unresolvable names.
// Reference values are the publications' own; none comes from running this code.
#include "core/missing_values.h"
#include "core/processing_error.h"
#include "geodesy/connection.h"
#include "geodesy/projection.h"
#include "geodesy/table.h"
#include "support/temp_dir.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace {

using testing_support::TempDir;

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
constexpr double us_survey_foot = 1200.0 / 3937.0; // metres, by definition
// Fewer metres than any degree of latitude has (110.6 to 111.7 km): turning a distance into
// degrees with it errs on the generous side by about 1%, which covers the scale factor.
constexpr double metres_per_degree = 110000.0;

double dms(double degrees, double minutes, double seconds)
{
    return degrees + minutes / 60.0 + seconds / 3600.0;
}

// Every test works on its own copy of the shipped tables, free to add records to it.
class ProjectionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        geodesy::copy_missing_files(geodesy::shipped_csv_folder(), folder_.path());
        connection_.start(folder_.path());
    }

    geodesy::CoordinateSystem system(const std::string& name) const
    {
        return geodesy::CoordinateSystem(connection_, {name});
    }
    geodesy::CoordinateSystem geographic(const std::string& datum, const std::string& local_datum_transform = {}) const
    {
        return geodesy::CoordinateSystem(connection_, {"", datum, "", "", local_datum_transform});
    }

    // Adds a "transform" record: the method and P1..P8 as text.
    void add_projection(const std::string& name, const std::string& method, const std::vector<std::string>& values)
    {
        geodesy::Table& transform = connection_.table("transform");
        const int record = transform.add_record(name);
        transform.set_string(record, transform.find_field("METHOD"), method);
        transform.set_string(record, transform.find_field("UNIT_LENGTH"), "m");
        transform.set_string(record, transform.find_field("UNIT_ANGLE"), "degree");
        for (std::size_t i = 0; i < values.size(); ++i) {
            transform.set_string(record, transform.find_field("P" + std::to_string(i + 1)), values[i]);
        }
    }

    // Adds an "ldatum" record for `datum`: method, then DX, DY, DZ, RX, RY, RZ, SCALE as text.
    void add_shift(const std::string& name, const std::string& datum, const std::vector<std::string>& values)
    {
        geodesy::Table& ldatum = connection_.table("ldatum");
        const int record = ldatum.add_record(name);
        ldatum.set_string(record, ldatum.find_field("DATUM"), datum);
        ldatum.set_string(record, ldatum.find_field("METHOD"), values.at(0));
        const char* fields[] = {"DX", "DY", "DZ", "RX", "RY", "RZ", "SCALE"};
        for (std::size_t i = 1; i < values.size(); ++i) {
            ldatum.set_string(record, ldatum.find_field(fields[i - 1]), values[i]);
        }
    }

    TempDir folder_;
    geodesy::Connection connection_;
};

struct PublishedPoint
{
    const char* source;
    const char* system; // "DATUM / PROJECTION"
    const char* datum;
    double latitude; // degrees, the example's input
    double longitude;
    double easting; // in the system's unit, as published
    double northing;
    double grid_tolerance; // in the system's unit: 1 mm, or half the last published digit if larger
    double metres_per_unit;
};

// The angles are each example's exact input; the grid values are rounded as published. The
// inverse is checked to the same distance on the ground, in degrees along each axis.
const PublishedPoint published_points[] = {
    {"Flinders Peak, Geocentric Datum of Australia Technical Manual (GRS 1980, zone 55)", "GDA94 / UTM zone 55S",
     "GDA94", -dms(37, 57, 3.7203), dms(144, 25, 29.5244), 273741.297, 5796489.777, 0.001, 1.0},
    {"Lantmateriet control point A (SWEREF 99 TM = UTM zone 33N on GRS 1980), 6 degrees east of the meridian",
     "SWEREF99 / UTM zone 33N", "SWEREF99", dms(67, 5, 26.452769), dms(21, 2, 5.101575), 761811.242, 7454204.638, 0.001,
     1.0},
    {"Lantmateriet control point D, west of the meridian", "SWEREF99 / UTM zone 33N", "SWEREF99",
     dms(56, 21, 17.199245), dms(13, 52, 23.754022), 430374.835, 6246136.458, 0.001, 1.0},
    {"Caister water tower, OS 'A guide to coordinate systems in Great Britain'", "OSGB36 / British National Grid",
     "OSGB36", dms(52, 39, 27.2531), dms(1, 43, 4.5177), 651409.903, 313177.270, 0.001, 1.0},
    {"EPSG Guidance Note 7-2, Lambert Conic Conformal (2SP), in US survey feet", "NAD27 / Texas South Central (US ft)",
     "NAD27", dms(28, 30, 0), -96.0, 2963503.91, 254759.80, 0.005, us_survey_foot},
    {"EPSG Guidance Note 7-2, Lambert Conic Conformal (1SP)", "JAD69 / Jamaica National Grid", "JAD69",
     dms(17, 55, 55.80), -dms(76, 56, 37.26), 255966.58, 142493.51, 0.005, 1.0},
    {"EPSG Guidance Note 7-2, Albers Equal Area", "NAD83 / Great Lakes Albers", "NAD83", dms(42, 45, 0),
     -dms(78, 45, 0), 1466493.492, 702903.006, 0.001, 1.0},
    {"EPSG Guidance Note 7-2, Mercator (variant A)", "Makassar / NEIEZ", "Makassar", -3.0, 120.0, 5009726.58, 569150.82,
     0.005, 1.0},
    {"EPSG Guidance Note 7-2, Oblique Stereographic", "Amersfoort / RD New", "Amersfoort", 53.0, 6.0, 196105.283,
     557057.739, 0.001, 1.0},
    {"EPSG Guidance Note 7-2, Polar Stereographic (variant A)", "WGS 84 / UPS North", "WGS 84", 73.0, 44.0, 3320416.75,
     632668.43, 0.005, 1.0},
    {"EPSG Guidance Note 7-2, Polar Stereographic (variant B)", "WGS 84 / Australian Antarctic Polar Stereographic",
     "WGS 84", -75.0, 120.0, 7255380.79, 7053389.56, 0.005, 1.0},
};

TEST_F(ProjectionTest, ProjectsPublishedExamples)
{
    for (const PublishedPoint& point : published_points) {
        SCOPED_TRACE(point.source);
        geodesy::Conversion forward(geographic(point.datum), system(point.system));
        double x = point.longitude;
        double y = point.latitude;
        forward.convert(x, y);
        EXPECT_NEAR(x, point.easting, point.grid_tolerance);
        EXPECT_NEAR(y, point.northing, point.grid_tolerance);
    }
}

TEST_F(ProjectionTest, InvertsPublishedExamples)
{
    for (const PublishedPoint& point : published_points) {
        SCOPED_TRACE(point.source);
        geodesy::Conversion inverse(system(point.system), geographic(point.datum));
        double x = point.easting;
        double y = point.northing;
        inverse.convert(x, y);
        const double latitude_tolerance = point.grid_tolerance * point.metres_per_unit / metres_per_degree;
        EXPECT_NEAR(y, point.latitude, latitude_tolerance);
        EXPECT_NEAR(x, point.longitude, latitude_tolerance / std::cos(point.latitude * std::numbers::pi / 180.0));
    }
}

TEST_F(ProjectionTest, ConvertsColumnsAsItConvertsPoints)
{
    const PublishedPoint& flinders = published_points[0];
    geodesy::Conversion inverse(system(flinders.system), geographic(flinders.datum));
    std::vector<double> x;
    std::vector<double> y;
    for (int i = 0; i < 40; ++i) {
        for (int j = 0; j < 25; ++j) {
            x.push_back(flinders.easting + 5000.0 * i - 100000.0);
            y.push_back(flinders.northing + 7000.0 * j - 80000.0);
        }
    }
    std::vector<double> column_x = x;
    std::vector<double> column_y = y;
    inverse.convert(column_x, column_y);
    for (std::size_t i = 0; i < x.size(); ++i) {
        inverse.convert(x[i], y[i]);
        ASSERT_EQ(column_x[i], x[i]) << "point " << i;
        ASSERT_EQ(column_y[i], y[i]) << "point " << i;
    }
}

TEST_F(ProjectionTest, KeepsMissingValuesAndNeverReturnsUnconvertedCoordinates)
{
    const PublishedPoint& flinders = published_points[0];
    struct Row
    {
        const char* name;
        double x, y; // in
        double expected_x, expected_y; // out; NaN: stays NaN
    };
    const double missing = core::missing_value;
    const Row rows[] = {
        {"both missing", missing, missing, missing, missing},
        {"easting missing", -1e31, flinders.northing, -1e31, missing},
        {"northing missing", flinders.easting, missing, missing, missing},
        {"-1e30 is not above -1e30", -1e30, flinders.northing, -1e30, missing},
        {"not a number", nan_value, flinders.northing, nan_value, missing},
        {"outside the projection", 1e9, 1e9, missing, missing},
        {"a present point among them", flinders.easting, flinders.northing, flinders.longitude, flinders.latitude},
    };
    geodesy::Conversion inverse(system(flinders.system), geographic(flinders.datum));
    std::vector<double> column_x;
    std::vector<double> column_y;
    for (const Row& row : rows) {
        column_x.push_back(row.x);
        column_y.push_back(row.y);
    }
    inverse.convert(column_x, column_y);
    const auto expect_value = [](double actual, double expected) {
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(actual)) << actual;
        } else {
            EXPECT_NEAR(actual, expected, 1e-8);
        }
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        double x = rows[i].x;
        double y = rows[i].y;
        inverse.convert(x, y);
        expect_value(x, rows[i].expected_x);
        expect_value(y, rows[i].expected_y);
        expect_value(column_x[i], rows[i].expected_x);
        expect_value(column_y[i], rows[i].expected_y);
    }
}

TEST_F(ProjectionTest, RefusesColumnsOfDifferentLengths)
{
    geodesy::Conversion inverse(system("GDA94 / UTM zone 55S"), geographic("GDA94"));
    std::vector<double> x(3, 273741.297);
    std::vector<double> y(2, 5796489.777);
    try {
        inverse.convert(x, y);
        ADD_FAILURE() << "columns of different lengths were converted";
    } catch (const core::ProcessingError& error) {
        EXPECT_STREQ(error.what(), "Cannot convert 3 x values with 2 y values");
    }
    EXPECT_EQ(x[0], 273741.297); // nothing was touched
}

TEST_F(ProjectionTest, GivesCoordinatesInTheUnitsAsked)
{
    const PublishedPoint& flinders = published_points[0];
    struct Row
    {
        const char* unit;
        double metres_per_unit;
    };
    const Row rows[] = {{"m", 1.0}, {"ft", 0.3048}, {"US ft", us_survey_foot}, {"km", 1000.0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.unit);
        const geodesy::CoordinateSystem in_unit(connection_, {flinders.system, "", "", row.unit, ""});
        EXPECT_EQ(in_unit.unit_to_metre(), row.metres_per_unit);
        geodesy::Conversion forward(geographic(flinders.datum), in_unit);
        double x = flinders.longitude;
        double y = flinders.latitude;
        forward.convert(x, y);
        EXPECT_NEAR(x, flinders.easting / row.metres_per_unit, 0.001 / row.metres_per_unit);
        EXPECT_NEAR(y, flinders.northing / row.metres_per_unit, 0.001 / row.metres_per_unit);
    }
}

// EPSG Guidance Note 7-2, geocentric translations: WGS 84 53°48'33.820"N 2°07'46.380"E becomes
// ED50 53°48'36.565"N 2°07'51.477"E with the shift WGS 84 -> ED50 of +84.87, +96.49, +116.95 m.
// The example's point is 73 m above the ellipsoid and ours on it, which moves the result by
// about 2 mm; the tolerance is half the last published digit, 0.0005", plus 10%.
TEST_F(ProjectionTest, ShiftsDatumsAsThePublishedExample)
{
    add_shift("ED50 to WGS 84 (worked example)", "ED50", {"Geocentric translations", "-84.87", "-96.49", "-116.95"});
    const double tolerance = 1.1 * 0.0005 / 3600.0;
    const double wgs84_latitude = dms(53, 48, 33.820);
    const double wgs84_longitude = dms(2, 7, 46.380);
    const double ed50_latitude = dms(53, 48, 36.565);
    const double ed50_longitude = dms(2, 7, 51.477);

    geodesy::Conversion to_ed50(geographic("WGS 84"), geographic("ED50", "ED50 to WGS 84 (worked example)"));
    double x = wgs84_longitude;
    double y = wgs84_latitude;
    to_ed50.convert(x, y);
    EXPECT_NEAR(y, ed50_latitude, tolerance);
    EXPECT_NEAR(x, ed50_longitude, tolerance);

    geodesy::Conversion to_wgs84(geographic("ED50", "ED50 to WGS 84 (worked example)"), geographic("WGS 84"));
    x = ed50_longitude;
    y = ed50_latitude;
    to_wgs84.convert(x, y);
    EXPECT_NEAR(y, wgs84_latitude, tolerance);
    EXPECT_NEAR(x, wgs84_longitude, tolerance);
}

// EPSG Guidance Note 7-2, Position Vector transformation: WGS 72 55°N 4°E on the ellipsoid is
// X 3657660.66, Y 255768.55, Z 5201382.11 m, and in WGS 84 X 3657660.78, Y 255778.43,
// Z 5201387.75 m (tz +4.5 m, rz +0.554", scale +0.219 ppm). The longitude follows from X and Y
// alone, atan2(Y, X), and only the rotation about Z moves it: +0.554" with this sign convention,
// -0.554" with the other. The shipped WGS 72 shift (EPSG:1237) differs from the example only in
// its scale, which does not move the longitude. The target is published to 1 cm, 1e-7° of
// longitude here; the tolerance is twice that.
TEST_F(ProjectionTest, RotatesAsThePublishedPositionVectorExample)
{
    geodesy::Conversion to_wgs84(geographic("WGS 72"), geographic("WGS 84"));
    double x = 4.0;
    double y = 55.0;
    to_wgs84.convert(x, y);
    EXPECT_NEAR(x, std::atan2(255778.43, 3657660.78) * 180.0 / std::numbers::pi, 2e-7);
    EXPECT_NEAR(x, dms(4, 0, 0.554), 2e-7);
}

// The two seven-parameter conventions differ only in the sign of the rotations: a Position
// Vector shift equals the Coordinate Frame shift with the rotations negated, and not the one
// with the same rotations (a 1" rotation moves a point by about 30 m).
TEST_F(ProjectionTest, AppliesTheSignConventionOfRotations)
{
    add_shift("position vector", "ED50", {"Position Vector", "-87", "-98", "-121", "1", "-2", "3", "5"});
    add_shift("coordinate frame, negated", "ED50", {"Coordinate Frame", "-87", "-98", "-121", "-1", "2", "-3", "5"});
    add_shift("coordinate frame, same", "ED50", {"Coordinate Frame", "-87", "-98", "-121", "1", "-2", "3", "5"});
    const auto to_wgs84 = [&](const std::string& shift) {
        geodesy::Conversion conversion(geographic("ED50", shift), geographic("WGS 84"));
        std::vector<double> x {2.0};
        std::vector<double> y {53.0};
        conversion.convert(x, y);
        return std::pair(x[0], y[0]);
    };
    const auto [pv_x, pv_y] = to_wgs84("position vector");
    const auto [cf_x, cf_y] = to_wgs84("coordinate frame, negated");
    const auto [same_x, same_y] = to_wgs84("coordinate frame, same");
    EXPECT_NEAR(pv_x, cf_x, 1e-10);
    EXPECT_NEAR(pv_y, cf_y, 1e-10);
    EXPECT_GT(std::hypot(pv_x - same_x, pv_y - same_y), 1e-4);
}

// Projected to geographic on one datum is the inverse projection alone, whatever local datum
// transform the geographic system names; to another datum the shift applies (AGD66 to GDA94
// moves points about 200 m).
TEST_F(ProjectionTest, ShiftsOnlyBetweenDifferentDatums)
{
    const auto inverse_to = [&](const geodesy::CoordinateSystem& target) {
        geodesy::Conversion conversion(system("AGD66 / UTM zone 55S"), target);
        double x = 273741.297;
        double y = 5796489.777;
        conversion.convert(x, y);
        return std::pair(x, y);
    };
    const auto plain = inverse_to(geographic("AGD66"));
    const auto unknown = inverse_to(geographic("AGD66", "<unknown>"));
    const auto victoria = inverse_to(geographic("AGD66", "AGD66 to WGS 84 (13)"));
    const auto gda94 = inverse_to(geographic("GDA94"));
    EXPECT_EQ(plain, unknown);
    EXPECT_EQ(plain, victoria);
    EXPECT_GT(std::hypot(plain.first - gda94.first, plain.second - gda94.second), 1e-3);
}

// The schema upgrade turns older systems into "*Hayford / *UTM55": the International 1924
// ellipsoid with UTM zone 55's parameters. On that ellipsoid it must agree with ED50's zone 55S.
TEST_F(ProjectionTest, ResolvesTheUpgradedHayfordSystem)
{
    add_projection("*UTM55", "Transverse Mercator", {"0", "147", "", "", "0.9996", "500000", "10000000", ""});
    geodesy::Conversion hayford(system("*Hayford / *UTM55"), geographic("*Hayford", "<unknown>"));
    geodesy::Conversion ed50(system("ED50 / UTM zone 55S"), geographic("ED50"));
    std::vector<double> hx {273741.297, 500000.0};
    std::vector<double> hy {5796489.777, 6000000.0};
    std::vector<double> ex = hx;
    std::vector<double> ey = hy;
    hayford.convert(hx, hy);
    ed50.convert(ex, ey);
    EXPECT_EQ(hx, ex);
    EXPECT_EQ(hy, ey);
    EXPECT_NEAR(hx[1], 147.0, 1e-12); // the central meridian stays where P2 puts it
}

TEST_F(ProjectionTest, TreatsTheGeographicMethodAsLatitudeAndLongitude)
{
    const geodesy::CoordinateSystem named = system("GDA94 / Geographic");
    EXPECT_TRUE(named.is_geographic());
    EXPECT_TRUE(geographic("GDA94").is_geographic());
    EXPECT_FALSE(system("GDA94 / UTM zone 55S").is_geographic());
    geodesy::Conversion identity(named, geographic("GDA94"));
    double x = 144.4248678888;
    double y = -37.9510334166;
    identity.convert(x, y);
    EXPECT_NEAR(x, 144.4248678888, 1e-12);
    EXPECT_NEAR(y, -37.9510334166, 1e-12);
}

TEST_F(ProjectionTest, ConvertsBetweenTwoProjections)
{
    geodesy::Conversion to_54(system("GDA94 / UTM zone 55S"), system("GDA94 / UTM zone 54S"));
    geodesy::Conversion back(system("GDA94 / UTM zone 54S"), system("GDA94 / UTM zone 55S"));
    double x = 273741.297;
    double y = 5796489.777;
    to_54.convert(x, y);
    EXPECT_GT(x, 700000.0); // 3.4° east of zone 54's meridian
    back.convert(x, y);
    EXPECT_NEAR(x, 273741.297, 1e-6);
    EXPECT_NEAR(y, 5796489.777, 1e-6);
}

TEST_F(ProjectionTest, NamesTheSystemAndTheReasonWhenItCannotBeResolved)
{
    add_projection("*K", "Krovak", {"49.5", "24.8", "", "", "0.9999", "0", "0", ""});
    geodesy::Table& methods = connection_.table("transform_parameters");
    const int cassini = methods.add_record("Cassini-Soldner");
    methods.set_string(cassini, methods.find_field("P1"), "Latitude of natural origin");
    add_projection("*Cassini", "Cassini-Soldner", {"10", "-62"});
    add_projection("*Bad", "Transverse Mercator", {"0", "147x", "", "", "0.9996", "500000", "0", ""});
    add_projection("*Empty", "Transverse Mercator", {"0", "147", "", "", "", "500000", "0", ""});
    add_projection("*Flat", "Lambert Conic Conformal (2SP)", {"0", "134", "30", "-30", "", "0", "0", ""});
    add_projection("*Polar60", "Polar Stereographic", {"60", "0", "", "", "0.994", "0", "0", ""});
    geodesy::Table& datums = connection_.table("datum");
    datums.set_string(datums.add_record("Lost"), datums.find_field("ELLIPSOID"), "Nowhere 1900");

    struct Row
    {
        const char* name;
        geodesy::SystemDescription description;
        const char* message; // the start of the message
    };
    const Row rows[] = {
        {"unknown projection",
         {"GDA94 / UTM zone 99S"},
         "Coordinate system \"GDA94 / UTM zone 99S\": the projection \"UTM zone 99S\" is not in the transform table"},
        {"unknown datum",
         {"Atlantis / UTM zone 55S"},
         "Coordinate system \"Atlantis / UTM zone 55S\": the datum \"Atlantis\" is not in the datum table"},
        {"nothing after the separator",
         {"GDA94 / "},
         "Coordinate system \"GDA94 / \": the name gives no projection after \"/\""},
        {"no datum", {"", ""}, "Coordinate system \"\": no datum is named"},
        {"unknown local datum transform",
         {"", "AGD66", "", "", "AGD66 to WGS 84 (99)"},
         "Coordinate system \"AGD66 (AGD66 to WGS 84 (99))\": the local datum transform \"AGD66 to WGS 84 (99)\" is "
         "not in the ldatum table"},
        {"local datum transform of another datum",
         {"", "GDA94", "", "", "AGD66 to WGS 84 (1)"},
         "Coordinate system \"GDA94 (AGD66 to WGS 84 (1))\": the local datum transform \"AGD66 to WGS 84 (1)\" "
         "belongs to the datum \"AGD66\", not \"GDA94\""},
        {"unknown ellipsoid",
         {"Lost / UTM zone 55S"},
         "Coordinate system \"Lost / UTM zone 55S\": the datum \"Lost\" uses the ellipsoid \"Nowhere 1900\", which is "
         "not in the ellipsoid table"},
        {"method without parameters",
         {"GDA94 / *K"},
         "Coordinate system \"GDA94 / *K\": the projection \"*K\" uses the method \"Krovak\", which is not in the "
         "transform_parameters table"},
        {"method the program lacks",
         {"GDA94 / *Cassini"},
         "Coordinate system \"GDA94 / *Cassini\": the method \"Cassini-Soldner\" is not supported by this program"},
        {"parameter not a number",
         {"GDA94 / *Bad"},
         "Coordinate system \"GDA94 / *Bad\": P2 (Longitude of natural origin) of the projection \"*Bad\" is not a "
         "number: \"147x\""},
        {"parameter without value",
         {"GDA94 / *Empty"},
         "Coordinate system \"GDA94 / *Empty\": P5 (Scale factor at natural origin) of the projection \"*Empty\" has "
         "no value"},
        {"unknown unit",
         {"GDA94 / UTM zone 55S", "", "", "furlong", ""},
         "Coordinate system \"GDA94 / UTM zone 55S\": the unit \"furlong\" is not in the units table"},
        {"angle unit for coordinates",
         {"GDA94 / UTM zone 55S", "", "", "degree", ""},
         "Coordinate system \"GDA94 / UTM zone 55S\": the unit \"degree\" is not a unit of length"},
        {"parameters PROJ rejects",
         {"GDA94 / *Flat"},
         "Coordinate system \"GDA94 / *Flat\": PROJ rejects the projection \"*Flat\": "},
        {"polar origin off the pole",
         {"WGS 84 / *Polar60"},
         "Coordinate system \"WGS 84 / *Polar60\": the projection \"*Polar60\" is polar stereographic, so its latitude "
         "of natural origin must be 90 or -90"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            geodesy::CoordinateSystem unresolved(connection_, row.description);
            ADD_FAILURE() << "resolved as " << unresolved.projection_definition();
        } catch (const core::ProcessingError& error) {
            EXPECT_EQ(std::string(error.what()).rfind(row.message, 0), 0u) << error.what();
        }
    }
}

TEST_F(ProjectionTest, ResolvesNamesWithoutRegardToCase)
{
    const geodesy::CoordinateSystem lower = system("gda94 / utm ZONE 55s");
    EXPECT_EQ(lower.datum().name, "GDA94");
    EXPECT_EQ(lower.projection_name(), "UTM zone 55S");
    EXPECT_EQ(lower.method(), "Transverse Mercator");
    EXPECT_EQ(lower.datum().ellipsoid.name, "GRS 1980");
}

} // namespace
