// Tests of the shipped reference tables: the UTM zones follow the zone rule, the Transverse
// Mercator slots keep the layout older databases are converted with, a sample of ellipsoids
// and shifts carry EPSG's published values, and every record resolves into a working system.
#include "core/processing_error.h"
#include "geodesy/connection.h"
#include "geodesy/projection.h"
#include "geodesy/table.h"

#include <gtest/gtest.h>
#include <string>

namespace {

class ReferenceData : public testing::Test
{
protected:
    void SetUp() override { connection_.start(geodesy::shipped_csv_folder()); }

    // The text of a named field of the record keyed `key`; fails the test when absent.
    std::string value(const char* table_name, const std::string& key, const char* field) const
    {
        const geodesy::Table& table = connection_.table(table_name);
        const int record = table.search(key);
        const int column = table.find_field(field);
        EXPECT_GE(record, 0) << table_name << " lacks " << key;
        EXPECT_GE(column, 0) << table_name << " lacks the field " << field;
        return record < 0 || column < 0 ? std::string() : table.get_string(record, column);
    }

    geodesy::Connection connection_;
};

// UTM zone n has its central meridian at 6n - 183 degrees, scale 0.9996, false easting 500 km,
// and a false northing of 10 000 km in the south.
TEST_F(ReferenceData, HoldsEveryUtmZoneOfBothHemispheres)
{
    for (int zone = 1; zone <= 60; ++zone) {
        for (const char hemisphere : {'N', 'S'}) {
            const std::string name = "UTM zone " + std::to_string(zone) + hemisphere;
            SCOPED_TRACE(name);
            EXPECT_EQ(value("transform", name, "METHOD"), "Transverse Mercator");
            EXPECT_EQ(value("transform", name, "UNIT_LENGTH"), "m");
            EXPECT_EQ(value("transform", name, "UNIT_ANGLE"), "degree");
            EXPECT_EQ(std::stod(value("transform", name, "P1")), 0.0);
            EXPECT_EQ(std::stod(value("transform", name, "P2")), zone * 6 - 183);
            EXPECT_EQ(std::stod(value("transform", name, "P5")), 0.9996);
            EXPECT_EQ(std::stod(value("transform", name, "P6")), 500000.0);
            EXPECT_EQ(std::stod(value("transform", name, "P7")), hemisphere == 'N' ? 0.0 : 10000000.0);
            for (const char* unused : {"P3", "P4", "P8"}) {
                EXPECT_EQ(value("transform", name, unused), "") << unused;
            }
        }
    }
}

// The schema upgrade writes older projections into these slots; the layout must not move.
TEST_F(ReferenceData, KeepsTheTransverseMercatorLayout)
{
    const char* expected[] = {"Latitude of natural origin",
                              "Longitude of natural origin",
                              "",
                              "",
                              "Scale factor at natural origin",
                              "False easting",
                              "False northing",
                              ""};
    for (int i = 0; i < 8; ++i) {
        const std::string slot = "P" + std::to_string(i + 1);
        EXPECT_EQ(value("transform_parameters", "Transverse Mercator", slot.c_str()), expected[i]) << slot;
    }
}

// Values of the EPSG Geodetic Parameter Dataset (codes in the rows).
TEST_F(ReferenceData, CarriesEpsgEllipsoidsAndShifts)
{
    struct Ellipsoid
    {
        const char* name;
        const char* major_axis;
        const char* inverse_flattening;
    };
    const Ellipsoid ellipsoids[] = {
        {"International 1924", "6378388", "297"}, // 7022
        {"GRS 1980", "6378137", "298.257222101"}, // 7019
        {"WGS 84", "6378137", "298.257223563"}, // 7030
        {"Australian National Spheroid", "6378160", "298.25"}, // 7003
        {"Airy 1830", "6377563.396", "299.3249646"}, // 7001
        {"Bessel 1841", "6377397.155", "299.1528128"}, // 7004
        {"Clarke 1880 (RGS)", "6378249.145", "293.465"}, // 7012
        {"Krassowsky 1940", "6378245", "298.3"}, // 7024
    };
    for (const Ellipsoid& ellipsoid : ellipsoids) {
        SCOPED_TRACE(ellipsoid.name);
        EXPECT_EQ(value("ellipsoid", ellipsoid.name, "MAJOR_AXIS"), ellipsoid.major_axis);
        EXPECT_EQ(value("ellipsoid", ellipsoid.name, "INVERSE_FLATTENING"), ellipsoid.inverse_flattening);
    }
    // Clarke 1866 is defined by a = 6378206.4 m and b = 6356583.8 m: 1/f = a / (a - b).
    EXPECT_NEAR(std::stod(value("ellipsoid", "Clarke 1866", "INVERSE_FLATTENING")), 6378206.4 / (6378206.4 - 6356583.8),
                1e-9);
    EXPECT_EQ(value("datum", "*Hayford", "ELLIPSOID"), "International 1924");

    // OSGB36 to WGS 84 (6), EPSG:1314, Position Vector.
    const std::string osgb = value("datumtrf", "OSGB36", "LOCAL_DATUM_TRANSFORM");
    EXPECT_EQ(osgb, "OSGB36 to WGS 84 (6)");
    EXPECT_EQ(value("ldatum", osgb, "METHOD"), "Position Vector");
    EXPECT_EQ(value("ldatum", osgb, "DX"), "446.448");
    EXPECT_EQ(value("ldatum", osgb, "RZ"), "0.842");
    EXPECT_EQ(value("ldatum", osgb, "SCALE"), "-20.489");
    // AGD66 to WGS 84 (1), EPSG:1108: translations alone.
    EXPECT_EQ(value("ldatum", "AGD66 to WGS 84 (1)", "DX"), "-133");
    EXPECT_EQ(value("ldatum", "AGD66 to WGS 84 (1)", "DY"), "-48");
    EXPECT_EQ(value("ldatum", "AGD66 to WGS 84 (1)", "DZ"), "148");
}

// Every projection builds on WGS 84 and every datum with each of its transforms, so that no
// record of the shipped tables fails the first time someone picks it.
TEST_F(ReferenceData, EveryRecordResolves)
{
    const geodesy::Table& transform = connection_.table("transform");
    for (int record = 0; record < transform.record_count(); ++record) {
        const std::string name = "WGS 84 / " + transform.get_string(record, 0);
        SCOPED_TRACE(name);
        EXPECT_NO_THROW(geodesy::Conversion(geodesy::CoordinateSystem(connection_, {name}),
                                            geodesy::CoordinateSystem(connection_, {"", "WGS 84"})));
    }
    const geodesy::Table& datums = connection_.table("datum");
    for (int record = 0; record < datums.record_count(); ++record) {
        const std::string name = datums.get_string(record, 0);
        SCOPED_TRACE(name);
        EXPECT_NO_THROW(geodesy::Conversion(geodesy::CoordinateSystem(connection_, {"", name}),
                                            geodesy::CoordinateSystem(connection_, {"", "WGS 84"})));
    }
    const geodesy::Table& shifts = connection_.table("ldatum");
    const int datum_field = shifts.find_field("DATUM");
    for (int record = 0; record < shifts.record_count(); ++record) {
        const std::string name = shifts.get_string(record, 0);
        SCOPED_TRACE(name);
        EXPECT_NO_THROW(
            geodesy::CoordinateSystem(connection_, {"", shifts.get_string(record, datum_field), "", "", name}));
    }
    EXPECT_EQ(transform.record_count(), 1 + 120 + 21); // "Geographic", the UTM zones, the national grids
}

} // namespace
