// Building conversions for stored coordinate systems, and keeping the transform table in
// step with the projection table.
#include "db/engine/recordset.h"
#include "geodesy/projection_definitions.h"
#include "support/fake_host.h"
#include "support/reference_tables.h"
#include "support/survey_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using testing::HasSubstr;
using testing_support::FakeHost;

// Adds two projections and two coordinate systems to the survey database: "My grid" uses
// Transverse Mercator with P1, P2, P5, P6 and P7 set, and "Odd" uses the Hammer method. Both
// recordsets are opened after the inserts so that they include the new rows.
struct Fixture
{
    Fixture()
    {
        auto& database = survey.database();
        database.execute("INSERT INTO [LookUp:CoordParam] (ProjectionName, ProjectionType, P1, P2, P5, P6, P7) VALUES "
                         "('My grid', 'Transverse Mercator', -37, 144.5, 1, 20000, 40000)");
        database.execute("INSERT INTO [LookUp:CoordParam] (ProjectionName, ProjectionType) VALUES ('Odd', 'Hammer')");
        database.execute("INSERT INTO [LookUp:CoordSys] (CoordSystemName, DatumName, LocalDatumTransform, "
                         "ProjectionName) VALUES ('Local grid', 'GDA94', '<unknown>', 'My grid')");
        database.execute("INSERT INTO [LookUp:CoordSys] (CoordSystemName, DatumName, LocalDatumTransform, "
                         "ProjectionName) VALUES ('Odd system', 'GDA94', '<unknown>', 'Odd')");
        systems = database.open_recordset("SELECT * FROM [LookUp:CoordSys]");
        projections = database.open_recordset("SELECT * FROM [LookUp:CoordParam]");
    }

    // Members are destroyed in reverse order, so the recordsets go before the survey database they
    // read.
    testing_support::SurveyFixture survey;
    testing_support::ReferenceTables tables;
    std::unique_ptr<db::Recordset> systems;
    std::unique_ptr<db::Recordset> projections;
};

TEST(ProjectionDefinitions, BuildsTheConversionOfAStoredSystem)
{
    Fixture fixture;
    FakeHost host;
    // The handles stay empty until build_projection succeeds.
    geodesy::ProjectionHandles handles;
    // Coordinate system 1 of the sample database: GDA94 with "UTM zone 55S".
    ASSERT_EQ(geodesy::build_projection(fixture.tables.connection, host, *fixture.systems, 1, handles), 0);
    EXPECT_EQ(handles.combined_name, "GDA94 / UTM zone 55S");
    // Flinders Peak, Geodetic Datum of Australia technical manual: E 273741.297 N 5796489.777
    // is latitude -37 57 03.7203, longitude 144 25 29.5244 (1e-8 degree is about a millimetre).
    double x = 273741.297;
    double y = 5796489.777;
    // Converts in place, from grid easting and northing to longitude and latitude.
    handles.conversion->convert(x, y);
    EXPECT_NEAR(x, 144 + 25.0 / 60 + 29.5244 / 3600, 1e-8);
    EXPECT_NEAR(y, -(37 + 57.0 / 60 + 3.7203 / 3600), 1e-8);
    geodesy::release_projection(handles);
    // After release_projection the handles report nothing built.
    EXPECT_FALSE(handles.built());
}

TEST(ProjectionDefinitions, FailuresAreShownAndLeaveNothingBuilt)
{
    Fixture fixture;
    const struct
    {
        const char* name;
        int id;
        bool message;
    } cases[] = {
        {"projection unknown to the transform table", 3, true},
        {"no such coordinate system", 99, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        FakeHost host;
        geodesy::ProjectionHandles handles;
        // Each failure returns -1 and builds nothing. Before synchronisation, id 3 uses "My grid",
        // which is absent from the transform table, and its failure is shown as one message. An id
        // with no coordinate system fails without any message.
        EXPECT_EQ(geodesy::build_projection(fixture.tables.connection, host, *fixture.systems, row.id, handles), -1);
        EXPECT_FALSE(handles.built());
        EXPECT_EQ(host.messages.size(), row.message ? 1u : 0u);
    }
}

TEST(ProjectionDefinitions, SynchronisationAddsPrefixedProjectionsOnce)
{
    Fixture fixture;
    FakeHost host;
    auto& connection = fixture.tables.connection;
    // Synchronisation copies the database projections into the transform table under "*"-prefixed
    // names; the one message reports the Hammer method of "Odd" as undefined.
    geodesy::sync_reference_projections(connection, host, *fixture.systems, *fixture.projections);
    EXPECT_EQ(host.messages,
              std::vector<std::string> {"The projection *Odd uses the projection method Hammer which "
                                        "is not defined in the Geosoft definition file"});
    auto& transform = connection.table("transform");
    const int record = transform.search("*My grid");
    ASSERT_GE(record, 0);
    // The unprefixed name is not added alongside the prefixed one.
    EXPECT_LT(transform.search("My grid"), 0);
    // Unit fields are filled with "m" and "degree", and parameters left unset in the database come
    // out as empty strings.
    const struct
    {
        const char* field;
        const char* value;
    } fields[] = {{"METHOD", "Transverse Mercator"},
                  {"UNIT_LENGTH", "m"},
                  {"UNIT_ANGLE", "degree"},
                  {"P1", "-37"},
                  {"P2", "144.5"},
                  {"P3", ""},
                  {"P4", ""},
                  {"P5", "1"},
                  {"P6", "20000"},
                  {"P7", "40000"},
                  {"P8", ""}};
    for (const auto& field : fields) {
        SCOPED_TRACE(field.field);
        EXPECT_EQ(transform.get_string(record, transform.find_field(field.field)), field.value);
    }
    EXPECT_TRUE(transform.modified());
    // Synchronisation also renames the projection row in the database to its prefixed name.
    fixture.projections->find_first("ProjectionName = '*My grid'");
    EXPECT_FALSE(fixture.projections->no_match()) << "the projection row carries the prefixed name";
    // A name that the transform table already holds keeps its unprefixed form.
    EXPECT_EQ(transform.search("UTM zone 55S") >= 0, true) << "names the table knows keep theirs";

    // The built conversion now resolves the prefixed name.
    geodesy::ProjectionHandles handles;
    // Id 3 now builds, because its projection resolves under the prefixed name.
    EXPECT_EQ(geodesy::build_projection(connection, host, *fixture.systems, 3, handles), 0);

    // Saving clears the modified flag, so the check after the second run can detect any change.
    geodesy::save_transform_table(connection, host);
    EXPECT_FALSE(transform.modified());
    const int records = transform.record_count();
    FakeHost second;
    // A fresh host collects only the messages of the second run.
    geodesy::sync_reference_projections(connection, second, *fixture.systems, *fixture.projections);
    EXPECT_FALSE(transform.modified()) << "a second run changes nothing";
    EXPECT_EQ(transform.record_count(), records);
    EXPECT_EQ(second.messages.size(), 1u) << "the undefined method is reported again";
}

TEST(ProjectionDefinitions, ChangedParametersAreWrittenBack)
{
    Fixture fixture;
    FakeHost host;
    auto& connection = fixture.tables.connection;
    geodesy::sync_reference_projections(connection, host, *fixture.systems, *fixture.projections);
    geodesy::save_transform_table(connection, host);
    // Changing a parameter in the database after the first save makes the next synchronisation
    // copy the new value across and mark the table as modified.
    fixture.survey.database().execute("UPDATE [LookUp:CoordParam] SET P6 = 25000 WHERE ProjectionName = '*My grid'");
    geodesy::sync_reference_projections(connection, host, *fixture.systems, *fixture.projections);
    auto& transform = connection.table("transform");
    EXPECT_TRUE(transform.modified());
    // The parameter is stored as text, so it reads back as "25000".
    EXPECT_EQ(transform.get_string(transform.search("*My grid"), transform.find_field("P6")), "25000");
}

} // namespace
