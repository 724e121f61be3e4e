// The base station editor: the checks in their order, names compared without case, changes
// compared at the shown precision, re-reduction of each file that uses a station whose gravity
// or position changed (once per file) with the anomalies following, duplicate names, deletion
// refused while readings use the station, and no marker ever written into coordinates.
#include "editor_fixture.h"
#include "editors/base_stations.h"

#include <cmath>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using editors_testing::EditorSurvey;

editors::LoadedStation load(EditorSurvey& survey, int id)
{
    editors::LoadedStation loaded;
    EXPECT_EQ(editors::load_base_station(survey.session, survey.host, id, loaded), 0);
    return loaded;
}

TEST(BaseStations, TheChecksStopAtTheFirstFailureInTheirOrder)
{
    const struct
    {
        const char* name;
        editors::ShownStation shown;
        const char* message;
    } cases[] = {
        {"blank name", {"  ", "x", "", "", "", -1, {}, {}}, "The base station name cannot be blank"},
        {"easting", {"B", "x", "", "", "", -1, {}, {}}, "The easting value is invalid"},
        {"northing", {"B", "1", " ", "", "", -1, {}, {}}, "The northing value is invalid"},
        {"elevation", {"B", "1", "2", "1,5", "", -1, {}, {}}, "The elevation value is invalid"},
        {"gravity", {"B", "1", "2", "3", "", -1, {}, {}}, "The absolute gravity value is invalid"},
        {"projection", {"B", "1", "2", "3", "979000", -1, {}, {}}, "No projection has been selected"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EditorSurvey survey;
        auto shown = row.shown;
        EXPECT_EQ(editors::save_basestation_record(survey.context, editors::SaveKind::as_new, {}, shown), -1);
        EXPECT_EQ(survey.host.messages, (std::vector<std::string> {row.message}));
        EXPECT_EQ(survey.number("SELECT COUNT(*) FROM [D:BaseStations]"), 1);
    }
}

TEST(BaseStations, LoadsTheStationWithItsFileCount)
{
    EditorSurvey survey;
    survey.add_loop_file("LOOPA");
    const auto loaded = load(survey, 1);
    EXPECT_EQ(loaded.name, "Ballarat Base");
    EXPECT_EQ(loaded.coord_system, 1);
    EXPECT_EQ(editors::station_box_text(loaded.absolute_gravity), "979912.34");
    EXPECT_EQ(editors::station_box_text(loaded.elevation), "430.00");
    EXPECT_EQ(loaded.files, 2) << "the sample file and LOOPA";
}

TEST(BaseStations, ACaseChangeOfTheNameAndTheSameValuesAreNoChange)
{
    EditorSurvey survey;
    survey.database().execute("UPDATE [D:BaseStations] SET BSName = 'Base 1' WHERE ID = 1");
    auto loaded = load(survey, 1);
    auto shown = editors::shown_station(loaded);
    shown.name = "BASE 1";
    EXPECT_FALSE(editors::station_changes(loaded, shown).any());
    ASSERT_EQ(editors::save_basestation_record(survey.context, editors::SaveKind::current, loaded, shown), 0);
    EXPECT_TRUE(survey.host.messages.empty());
    auto row = survey.database().open_recordset("SELECT BSName, AbsoluteGravity FROM [D:BaseStations] WHERE ID = 1",
                                                db::RecordsetType::snapshot);
    EXPECT_EQ(row->value(0).as_text(), "Base 1");
    EXPECT_EQ(row->value(1).as_double(), 979912.34);
}

// The boxes show two decimals; a box left as shown keeps the stored value to the last digit,
// and any other text is saved as typed, however small the change.
TEST(BaseStations, ABoxLeftAsShownKeepsItsStoredDigitsAndATypedValueIsSavedAsTyped)
{
    const struct
    {
        const char* name;
        const char* typed_gravity; // nullptr: left as shown
        const char* new_name;
        double stored_after;
        bool reduces;
    } cases[] = {
        {"rename only", nullptr, "Renamed base", 979924.6123, false},
        {"a change below the shown precision", "979924.614", "Base 1", 979924.614, true},
        {"a change at the shown precision", "979924.62", "Base 1", 979924.62, true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EditorSurvey survey;
        survey.database().execute("UPDATE [D:BaseStations] SET BSName = 'Base 1', AbsoluteGravity = 979924.6123, "
                                  "Elevation = 430.004 WHERE ID = 1");
        auto loaded = load(survey, 1);
        auto shown = editors::shown_station(loaded);
        EXPECT_EQ(shown.absolute_gravity, "979924.61");
        shown.name = row.new_name;
        if (row.typed_gravity != nullptr)
            shown.absolute_gravity = row.typed_gravity;
        EXPECT_EQ(editors::station_changes(loaded, shown).absolute_gravity, row.reduces);
        ASSERT_EQ(editors::save_basestation_record(survey.context, editors::SaveKind::current, loaded, shown), 0);
        auto stored = survey.database().open_recordset(
            "SELECT AbsoluteGravity, Elevation FROM [D:BaseStations] WHERE ID = 1", db::RecordsetType::snapshot);
        EXPECT_EQ(stored->value(0).as_double(), row.stored_after);
        EXPECT_EQ(stored->value(1).as_double(), 430.004) << "the elevation box was left as shown";
    }
}

TEST(BaseStations, AGravityChangeReReducesEachFileUsingTheStationOnce)
{
    EditorSurvey survey;
    const int file_a = survey.add_loop_file("LOOPA");
    const int other_base = survey.add_base_station("Other base", 0);
    const int file_b = survey.add_loop_file("LOOPB", other_base);
    survey.database().execute("UPDATE [D:Readings] SET BaseStation = " + std::to_string(other_base) +
                              " WHERE FileNameID = 1"); // the sample file, which forms no loop
    survey.refresh();
    for (const char* name : {"LOOPA", "LOOPB"})
        ASSERT_EQ(reduction::reduce_data_file(survey.context, name), 0) << testing::PrintToString(survey.host.messages);
    const auto gravity_a = survey.field_values(file_a, "AbsG");
    const auto bouguer_a = survey.field_values(file_a, "Bouguer");
    const auto gravity_b = survey.field_values(file_b, "AbsG");

    auto loaded = load(survey, 1);
    auto shown = editors::shown_station(loaded);
    shown.absolute_gravity = "979913.14"; // 0.8 mGal more
    ASSERT_EQ(editors::save_basestation_record(survey.context, editors::SaveKind::current, loaded, shown), 0)
        << testing::PrintToString(survey.host.messages);
    EXPECT_EQ(survey.count_reductions("LOOPA"), 1);
    EXPECT_EQ(survey.count_reductions("LOOPB"), 0);
    EXPECT_EQ(survey.number("SELECT AbsoluteGravity FROM [D:BaseStations] WHERE ID = 1"), 979913.14);
    const auto gravity = survey.field_values(file_a, "AbsG");
    const auto bouguer = survey.field_values(file_a, "Bouguer");
    const auto levelled = survey.field_values(file_a, "LevelledBouguer");
    for (size_t i = 0; i < gravity.size(); ++i) {
        EXPECT_NEAR(gravity[i] - gravity_a[i], 0.8, 1e-6) << i;
        EXPECT_NEAR(bouguer[i] - bouguer_a[i], 0.8, 1e-6) << i;
        EXPECT_NEAR(levelled[i], bouguer[i], 1e-9) << "the Bouguer chain followed";
    }
    EXPECT_EQ(survey.field_values(file_b, "AbsG"), gravity_b);
}

TEST(BaseStations, MovingTheEastingReProjectsTheStationAndReReducesItsFiles)
{
    EditorSurvey survey;
    const int file = survey.add_loop_file("LOOPA");
    const int loop_file = survey.add_loop_file("LOOPC");
    ASSERT_EQ(reduction::reduce_data_file(survey.context, "LOOPA"), 0) << testing::PrintToString(survey.host.messages);
    const auto gravity_before = survey.field_values(file, "AbsG");
    survey.database().execute("UPDATE [D:Readings] SET FreeAir = 12345 WHERE FileNameID = " + std::to_string(file));

    auto loaded = load(survey, 1);
    auto shown = editors::shown_station(loaded);
    shown.easting = editors::station_box_text(*loaded.easting + 250);
    shown.position_stale = true;
    // The sample file uses the station too but forms no loop: its message, the others are reduced,
    // and the station is saved.
    EXPECT_EQ(editors::save_basestation_record(survey.context, editors::SaveKind::current, loaded, shown), 0);
    EXPECT_THAT(survey.host.messages, testing::ElementsAre(testing::HasSubstr("more than one base station ID")));
    for (const char* name : {"LOOP01.DAT", "LOOPA", "LOOPC"})
        EXPECT_EQ(survey.count_reductions(name), 1) << name;
    EXPECT_EQ(survey.field_values(loop_file, "AbsG").size(), 3U);
    // 250 m grid east at 143.85 E, 37.56 S (3.15 degrees west of the zone's meridian), worked on the
    // GRS80 ellipsoid: grid convergence g = 3.15 sin(37.56) degrees turns the move g off true east,
    // and the grid scale there is k = 0.9996 (1 + x^2 / 2R^2) with x about 277 km.
    const double phi = 37.56 * M_PI / 180.0;
    const double a = 6378137.0;
    const double e2 = 0.00669438;
    const double w = 1 - e2 * std::sin(phi) * std::sin(phi);
    const double prime_vertical = a / std::sqrt(w);
    const double meridian = a * (1 - e2) / std::pow(w, 1.5);
    const double convergence = 3.15 * std::sin(phi) * M_PI / 180.0;
    const double scale = 0.9996 * (1 + 277.0 * 277.0 / (2 * 6371.0 * 6371.0));
    const double east = 250.0 * std::cos(convergence) / scale;
    const double north = 250.0 * std::sin(convergence) / scale;
    const double moved_longitude =
        survey.number("SELECT Longitude FROM [D:BaseStations] WHERE ID = 1") - *loaded.longitude;
    const double moved_latitude =
        survey.number("SELECT Latitude FROM [D:BaseStations] WHERE ID = 1") - *loaded.latitude;
    EXPECT_NEAR(moved_longitude, east / (prime_vertical * std::cos(phi)) * 180.0 / M_PI, 5e-6) << "degrees";
    EXPECT_NEAR(std::abs(moved_latitude), north / meridian * 180.0 / M_PI, 5e-6) << "degrees";
    const auto gravity = survey.field_values(file, "AbsG");
    for (size_t i = 0; i < gravity.size(); ++i)
        EXPECT_NEAR(gravity[i], gravity_before[i], 0.05) << "the tide at the base changes a little";
    for (double free_air : survey.field_values(file, "FreeAir"))
        EXPECT_LT(std::abs(free_air), 1000) << "reduced again";
}

TEST(BaseStations, DuplicateNamesAreRefusedWithoutRegardToCase)
{
    EditorSurvey survey;
    survey.add_base_station("Other base", 0);
    auto loaded = load(survey, 1);
    const struct
    {
        const char* name;
        editors::SaveKind kind;
        const char* typed;
    } cases[] = {
        {"save as new with its own name", editors::SaveKind::as_new, "Ballarat Base"},
        {"save as new, another case", editors::SaveKind::as_new, "OTHER BASE"},
        {"rename to another station's name", editors::SaveKind::current, "other base"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        survey.host.messages.clear();
        auto shown = editors::shown_station(loaded);
        shown.name = row.typed;
        EXPECT_EQ(editors::save_basestation_record(survey.context, row.kind, loaded, shown), -1);
        EXPECT_EQ(survey.host.messages, (std::vector<std::string> {editors::duplicate_station_message}));
    }
    EXPECT_EQ(survey.number("SELECT COUNT(*) FROM [D:BaseStations]"), 2);
}

TEST(BaseStations, SaveAsNewAddsAStationAndTheNameListsFollow)
{
    EditorSurvey survey;
    auto loaded = load(survey, 1);
    auto shown = editors::shown_station(loaded);
    shown.name = "  O'Connor Hill ";
    int id = -1;
    ASSERT_EQ(editors::save_basestation_record(survey.context, editors::SaveKind::as_new, loaded, shown, &id), 0);
    EXPECT_EQ(id, 2);
    EXPECT_EQ(survey.session.names.base_stations.name(2), "O'Connor Hill");
    EXPECT_EQ(survey.count_reductions("LOOP01.DAT"), 0) << "a new station is used by no file";
}

TEST(BaseStations, ANameChangeOfAStationWithoutCoordinatesWritesNoMarker)
{
    EditorSurvey survey;
    survey.database().execute("UPDATE [D:BaseStations] SET Longitude = NULL, Latitude = -1E32 WHERE ID = 1");
    auto loaded = load(survey, 1);
    EXPECT_FALSE(loaded.longitude.has_value());
    EXPECT_FALSE(loaded.latitude.has_value());
    auto shown = editors::shown_station(loaded);
    shown.name = "Renamed";
    ASSERT_EQ(editors::save_basestation_record(survey.context, editors::SaveKind::current, loaded, shown), 0);
    EXPECT_EQ(survey.number("SELECT COUNT(*) FROM [D:BaseStations] WHERE BSName = 'Renamed' AND Longitude IS NULL "
                            "AND Latitude IS NULL"),
              1);
}

TEST(BaseStations, AStationInUseCannotBeDeletedAndAnUnusedOneIs)
{
    EditorSurvey survey;
    survey.add_loop_file("LOOPA");
    auto loaded = load(survey, 1);
    EXPECT_EQ(editors::delete_base_station(survey.session, survey.host, loaded), -1);
    EXPECT_EQ(survey.host.messages,
              (std::vector<std::string> {"This base station is used for 2 records, so it cannot be deleted"}));
    const int unused = survey.add_base_station("Unused", 0);
    EXPECT_EQ(editors::delete_base_station(survey.session, survey.host, load(survey, unused)), 0);
    EXPECT_EQ(survey.number("SELECT COUNT(*) FROM [D:BaseStations]"), 1);
    EXPECT_EQ(survey.session.names.base_stations.name(unused), "");
    EXPECT_EQ(editors::delete_base_station(survey.session, survey.host, {}), -2);
}

TEST(BaseStations, RecalcCoordRefusesAnUndefinedPosition)
{
    EditorSurvey survey;
    const struct
    {
        const char* name;
        int system;
        const char* easting;
        const char* message;
    } cases[] = {
        {"no system", -1, "753000", "The projection is not defined for this location"},
        {"blank easting", 1, "", "The projection is not defined for this location"},
        {"unknown system", 99, "753000", "The specified projection is not currently defined"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        survey.host.messages.clear();
        editors::ShownStation shown {"B",        row.easting,  "5831000",    "0", "0",
                                     row.system, std::nullopt, std::nullopt, true};
        EXPECT_EQ(editors::recalc_coord(survey.session, survey.tables.connection, survey.host, shown), -1);
        EXPECT_EQ(survey.host.messages, (std::vector<std::string> {row.message}));
        EXPECT_TRUE(shown.position_stale);
    }
}

} // namespace
