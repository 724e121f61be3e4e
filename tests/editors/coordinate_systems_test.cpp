// The coordinate system editor: a projection defined here becomes "*NAME" in the transform table,
// in [LookUp:CoordParam] and in the system; hidden parameters are stored as 0 and ""; each blank
// box gives its own message; the local datum transforms offered are exactly those the
// conversion accepts; a system in use cannot be deleted; and a national grid defined in the
// editor converts the Ordnance Survey's worked example to within a millimetre.
#include "editor_fixture.h"
#include "editors/coordinate_systems.h"
#include "geodesy/connection.h"
#include "geodesy/projection.h"
#include "geodesy/projection_definitions.h"
#include "geodesy/table.h"

#include <cmath>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using editors::CoordSystem;
using editors_testing::EditorSurvey;
using testing::ElementsAre;
using testing::HasSubstr;

// Converts degrees, minutes and seconds to decimal degrees; for example dms(1, 43, 4.5177) = 1 +
// 0.716667 + 0.0012549 ≈ 1.717922, the expected longitude of the worked example.
double dms(double degrees, double minutes, double seconds)
{
    return degrees + minutes / 60 + seconds / 3600;
}

// The Transverse Mercator slots: P1, P2, P5, P6, P7.
const std::array<bool, 8> tm_visible {true, true, false, false, true, true, true, false};

// British National Grid's parameters (EPSG 19916) typed as a new projection.
CoordSystem national_grid(const std::string& projection_name)
{
    // Holds a system name, a datum, a local datum transform and a projection with its name, method
    // and eight parameter texts. The name is passed in bare, so any star seen later was added by
    // the save. P3, P4 and P8 hold "7", "8" and "9", which the first test expects to find stored
    // as "" and "0" because tm_visible hides those slots.
    return {"OSGB36 / My grid",
            "OSGB36",
            "<unknown>",
            {projection_name, "Transverse Mercator", {"49", "-2", "7", "8", "0.9996012717", "400000", "-100000", "9"}}};
}

// Searches the connection's transform table for the named record and returns one field as text. It
// returns "<absent>" when the search gives a negative record, so a missing row can be told apart
// from an empty field.
std::string transform_field(geodesy::Connection& connection, const std::string& name, const char* field)
{
    const geodesy::Table& table = connection.table("transform");
    const int record = table.search(name);
    return record < 0 ? "<absent>" : table.get_string(record, table.find_field(field));
}

TEST(CoordinateSystems, ANewProjectionIsStoredWithAStarEverywhereAndHiddenSlotsEmpty)
{
    EditorSurvey survey;
    auto& connection = survey.tables.connection;
    CoordSystem shown = national_grid("MyTM");
    // An empty CoordSystem as the old definition makes this a new projection. A nonzero return
    // makes the assertion print the host's messages.
    ASSERT_EQ(editors::save_reference_projection(connection, survey.database(), survey.host, CoordSystem {}, shown,
                                                 tm_visible),
              0)
        << testing::PrintToString(survey.host.messages);
    // The save rewrites the caller's shown projection name in place, prefixing the star.
    EXPECT_EQ(shown.projection.name, "*MyTM");
    EXPECT_EQ(transform_field(connection, "*MyTM", "METHOD"), "Transverse Mercator");
    EXPECT_EQ(transform_field(connection, "*MyTM", "UNIT_LENGTH"), "m");
    EXPECT_EQ(transform_field(connection, "*MyTM", "UNIT_ANGLE"), "degree");
    EXPECT_EQ(transform_field(connection, "*MyTM", "P5"), "0.9996012717");
    // The hidden slots P3, P4 and P8 are written as empty text, whatever was typed into them.
    for (const char* hidden : {"P3", "P4", "P8"})
        EXPECT_EQ(transform_field(connection, "*MyTM", hidden), "") << hidden;
    // Only the starred name exists, and there is no row under the bare name.
    EXPECT_EQ(transform_field(connection, "MyTM", "METHOD"), "<absent>");
    // Written to the file at once.
    geodesy::Connection reread;
    // A second connection started on the same folder sees the row without any further call on the
    // first connection.
    reread.start(connection.folder());
    EXPECT_EQ(transform_field(reread, "*MyTM", "P6"), "400000");

    // The [LookUp:CoordParam] row keeps the visible values, but there the hidden slots hold "0"
    // instead of the transform table's "".
    const auto row = editors::coord_param_row(survey.database(), "*MyTM");
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->type, "Transverse Mercator");
    EXPECT_EQ(row->parameters,
              (editors::ParameterTexts {"49", "-2", "0", "0", "0.9996012717", "400000", "-100000", "0"}));

    int id = -1;
    // An id of -1 asks for a new row. With two systems already stored (the delete test counts
    // two), the new one gets ID 3 and the name lists are refreshed with it.
    ASSERT_EQ(editors::save_coord_system_row(survey.session, survey.host, id, shown), 0);
    EXPECT_EQ(id, 3);
    const auto stored = editors::load_coord_system(survey.database(), id);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->projection.name, "*MyTM");
    EXPECT_EQ(survey.session.names.coord_systems.name(id), "OSGB36 / My grid") << "the name lists follow";

    // Saving the same definition again changes nothing and never prefixes twice.
    CoordSystem again = *stored;
    // Passing the stored system as the old one makes this an unchanged save. The name already
    // carries its star and must come back as "*MyTM", not with a second prefix.
    ASSERT_EQ(
        editors::save_reference_projection(connection, survey.database(), survey.host, *stored, again, tm_visible), 0);
    EXPECT_EQ(again.projection.name, "*MyTM");
}

TEST(CoordinateSystems, ANationalGridDefinedHereConvertsTheOrdnanceSurveyExampleToAMillimetre)
{
    EditorSurvey survey;
    auto& connection = survey.tables.connection;
    CoordSystem shown = national_grid("Grid of Britain");
    ASSERT_EQ(editors::save_reference_projection(connection, survey.database(), survey.host, CoordSystem {}, shown,
                                                 tm_visible),
              0);
    int id = -1;
    ASSERT_EQ(editors::save_coord_system_row(survey.session, survey.host, id, shown), 0);
    geodesy::ProjectionHandles handles;
    // Builds the conversion handles for the new system ID from the kept coord_sys recordset and
    // the connection that holds the saved projection.
    ASSERT_EQ(geodesy::build_projection(connection, survey.host, survey.session.tables[db::KeptTable::coord_sys], id,
                                        handles),
              0)
        << testing::PrintToString(survey.host.messages);
    // "A guide to coordinate systems in Great Britain", the worked example of the projection:
    // 52 39 27.2531 N, 1 43 4.5177 E on the Airy ellipsoid is E 651409.903, N 313177.270.
    double x = 651409.903;
    double y = 313177.270;
    // convert takes grid easting and northing in x and y and leaves longitude and latitude in
    // degrees in the same variables, which is how the checks below read them.
    handles.conversion->convert(x, y);
    geodesy::release_projection(handles);
    const double metres_per_degree = 111000.0;
    // One millimetre in degrees. A degree of latitude is about 111 km, so 0.001 / 111000 ≈ 9.0e-9
    // degrees. East to west a degree shrinks by cos(52.66°) ≈ 0.607, so the longitude tolerance is
    // about 1.48e-8 degrees.
    EXPECT_NEAR(x, dms(1, 43, 4.5177), 0.001 / (metres_per_degree * std::cos(52.66 * M_PI / 180))) << "longitude";
    EXPECT_NEAR(y, dms(52, 39, 27.2531), 0.001 / metres_per_degree) << "latitude";
}

TEST(CoordinateSystems, EachFailedCheckShowsItsOwnMessage)
{
    // Labels for the eight slots, with empty text for the hidden ones. The parameter messages are
    // built from them, as in "The Longitude of natural origin is not valid".
    const editors::ParameterTexts labels {"Latitude of natural origin",
                                          "Longitude of natural origin",
                                          "",
                                          "",
                                          "Scale factor at natural origin",
                                          "False easting",
                                          "False northing",
                                          ""};
    const struct
    {
        const char* name;
        CoordSystem shown;
        std::vector<std::string> messages;
    } cases[] = {
        {"valid, <unknown> transform", national_grid("G"), {}},
        {"two blank fields",
         {"X", " ", "", national_grid("G").projection},
         {"The Datum Name is not valid", "The Local Datum Transform is not valid"}},
        {"blank name and projection",
         {"", "OSGB36", "<unknown>", {"", "", {"49", "-2", "", "", "1", "0", "0", ""}}},
         {"The Coordinate System is not valid", "The Projection Name is not valid",
          "The Projection Type has not been selected"}},
        {"parameters",
         {"X", "OSGB36", "<unknown>", {"G", "Transverse Mercator", {"49", "", "x", "", "one", "0", "0", ""}}},
         {"The Longitude of natural origin is not valid", "The Scale factor at natural origin is not valid"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        testing_support::FakeHost host;
        // validate_projection returns 0 when it reports nothing and -1 otherwise. Each failing
        // check adds its own message in the listed order rather than stopping at the first. A
        // datum of " " counts as blank, and in the "parameters" case the "x" in hidden slot 3
        // draws no message while the blank slot 2 and "one" in slot 5 do.
        EXPECT_EQ(editors::validate_projection(host, row.shown, tm_visible, labels), row.messages.empty() ? 0 : -1);
        EXPECT_EQ(host.messages, row.messages);
    }
}

TEST(CoordinateSystems, TheLocalDatumTransformsOfferedAreThoseTheConversionAccepts)
{
    EditorSurvey survey;
    auto& connection = survey.tables.connection;
    // The list for a datum starts with "<unknown>" and holds only that datum's transforms, none
    // from another datum such as AGD66.
    const auto offered = editors::local_datum_transforms(connection, "OSGB36");
    ASSERT_GE(offered.size(), 2U);
    EXPECT_EQ(offered.front(), "<unknown>");
    EXPECT_THAT(offered, testing::Contains("OSGB36 to WGS 84 (6)"));
    EXPECT_THAT(offered, testing::Not(testing::Contains(HasSubstr("AGD66"))));
    const geodesy::CoordinateSystem wgs84(connection, {"", "WGS 84"});
    // Converts one point at 1.5° W, 52.5° N from OSGB36, using the given local transform, to WGS
    // 84 geographic. A transform the conversion rejects would surface as an exception, which the
    // loop checks for every offered name.
    const auto to_wgs84 = [&](const std::string& transform) {
        double x = -1.5;
        double y = 52.5;
        geodesy::Conversion(geodesy::CoordinateSystem(connection, {"", "OSGB36", "", "", transform}), wgs84)
            .convert(x, y);
        return std::pair {x, y};
    };
    for (const auto& name : offered) {
        SCOPED_TRACE(name);
        EXPECT_NO_THROW(to_wgs84(name));
    }
    // The datum's own name, its key in "datumtrf", means its default transform, as "<unknown>" does.
    EXPECT_EQ(to_wgs84("OSGB36"), to_wgs84("<unknown>"));
    // The default transform moves the point, so the equality above compares two real shifts rather
    // than two identity conversions.
    EXPECT_NE(to_wgs84("<unknown>"), (std::pair {-1.5, 52.5})) << "a real shift";
}

TEST(CoordinateSystems, ASystemInUseCannotBeDeletedAndAnUnusedOneCan)
{
    EditorSurvey survey;
    // System 1 is in use, so the delete returns -1 and shows exactly one message, and the row
    // stays.
    EXPECT_EQ(editors::delete_coord_system(survey.session, survey.host, 1), -1);
    ASSERT_EQ(survey.host.messages.size(), 1U);
    EXPECT_THAT(survey.host.messages[0], HasSubstr("An error occurred while deleting the coordinate system : "));
    EXPECT_EQ(survey.number("SELECT COUNT(*) FROM [LookUp:CoordSys] WHERE ID = 1"), 1);
    // System 2 is not referenced, so it is deleted and one row remains.
    EXPECT_EQ(editors::delete_coord_system(survey.session, survey.host, 2), 0);
    EXPECT_EQ(survey.number("SELECT COUNT(*) FROM [LookUp:CoordSys]"), 1);
}

TEST(CoordinateSystems, WhatMakesStoredGeographicCoordinatesStale)
{
    // "*G" is already starred, like a projection loaded after a save.
    const CoordSystem loaded = national_grid("*G");
    const struct
    {
        const char* name;
        void (*change)(CoordSystem&);
        bool stale;
    } cases[] = {
        {"nothing", [](CoordSystem&) {}, false},
        {"the name", [](CoordSystem& s) { s.system_name = "Other"; }, false},
        {"the datum", [](CoordSystem& s) { s.datum = "WGS 84"; }, true},
        {"the transform", [](CoordSystem& s) { s.local_transform = "OSGB36 to WGS 84 (6)"; }, true},
        {"the projection", [](CoordSystem& s) { s.projection.name = "*H"; }, true},
        {"a parameter", [](CoordSystem& s) { s.projection.parameters[5] = "400001"; }, true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        CoordSystem shown = loaded;
        row.change(shown);
        // geographic_depends is true when the datum, the transform, the projection name or any
        // parameter changes; here parameter index 5, the false easting, goes from 400000 to
        // 400001. Renaming the system alone leaves stored longitudes and latitudes valid.
        EXPECT_EQ(editors::geographic_depends(loaded, shown), row.stale);
    }
}

} // namespace
