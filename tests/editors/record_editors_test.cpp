// The readings and locations editors without widgets: their sources, lookup lists, the location
// boxes and angle texts, the projection of typed grid coordinates, the row after a deletion,
// location keys that follow a moved location, and the recalculations after an editor closes.
// Expected values are worked by hand or by a second formulation in the test.
#include "editor_fixture.h"
#include "editors/record_editors.h"
#include "editors/record_follow_up.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace {

using editors_testing::EditorSurvey;

std::unique_ptr<db::Recordset> open(EditorSurvey& survey, const std::string& source)
{
    return survey.database().open_recordset(source);
}

// Writes typed values into the current row as the editor's model does, then its follow-up.
void write(EditorSurvey& survey, db::Recordset& rows, const std::vector<std::pair<const char*, db::Value>>& values,
           editors::RecordEdits& edits)
{
    std::set<int> fields;
    rows.edit();
    for (const auto& [name, value] : values) {
        rows.set_value(name, value);
        fields.insert(rows.field_index(name));
    }
    rows.update();
    ASSERT_EQ(editors::note_row_written(survey.database(), rows, fields, survey.host, edits), 0);
}

std::string text_of(EditorSurvey& survey, const std::string& sql)
{
    return survey.database().open_recordset(sql, db::RecordsetType::snapshot)->value(0).as_text();
}

TEST(RecordEditors, TheReadingsSourceOpensOnTheFirstReadingAndLeavesOutAReadingWithoutLocation)
{
    EditorSurvey survey;
    survey.database().execute("INSERT INTO [D:Readings] (LocationID, StationNumber) VALUES (NULL, 500)");
    auto rows = open(survey, editors::all_readings_source);
    EXPECT_EQ(rows->record_count(), 6);
    EXPECT_EQ(rows->value("ReadingID").as_int(), 1);
    EXPECT_EQ(open(survey, editors::all_locations_source)->record_count(), 3);
    auto one = open(survey, editors::reading_source(4));
    ASSERT_EQ(one->record_count(), 1);
    EXPECT_EQ(one->value("StationNumber").as_int(), 103);
    auto place = open(survey, editors::location_source(3));
    ASSERT_EQ(place->record_count(), 1);
    EXPECT_EQ(place->value("QuadVal_XY").as_text(), "0A0A0A0B0B0B");
    EXPECT_EQ(editors::query_source(" FROM [D:Location] WHERE Map = 1", " AND X"),
              "SELECT * FROM [D:Location] WHERE Map = 1 AND X");
}

TEST(RecordEditors, LookupListsRunFromZeroToTheLargestIdSkippingEmptyNames)
{
    db::NameList list;
    list.count = 7;
    list.names = {{7, "Seventh"}, {0, "Zero"}, {3, ""}, {2, "Second"}, {9, "Beyond the count"}};
    const std::vector<db::ComboEntry> expected = {{0, "Zero"}, {2, "Second"}, {7, "Seventh"}};
    EXPECT_EQ(editors::lookup_entries(list), expected);
    EXPECT_EQ(editors::lookup_name(list, db::Value(7)), "Seventh");
    EXPECT_EQ(editors::lookup_name(list, db::Value()), "");

    db::LookupNames names;
    EXPECT_FALSE(editors::lookup_lists_filled(editors::RecordEditorKind::readings, names));
    EXPECT_TRUE(editors::lookup_lists_filled(editors::RecordEditorKind::locations, names));
    names.files.count = 1;
    EXPECT_TRUE(editors::lookup_lists_filled(editors::RecordEditorKind::readings, names));
}

TEST(RecordEditors, AReadingShowsItsLocationInDegreesMinutesAndSeconds)
{
    EditorSurvey survey;
    // Location 1: 143.851 = 143° 51' 3.6"; -37.559 = 37° 33' 32.4" south.
    const auto boxes = editors::reading_location_boxes(survey.session, db::Value(1));
    EXPECT_EQ(boxes.easting, "753100");
    EXPECT_EQ(boxes.northing, "5831100");
    EXPECT_EQ(boxes.longitude, "143 51 3.600E");
    EXPECT_EQ(boxes.latitude, "37 33 32.400S");
    for (const db::Value& missing : {db::Value(), db::Value(77)}) {
        const auto none = editors::reading_location_boxes(survey.session, missing);
        EXPECT_EQ(none.easting + none.northing + none.longitude + none.latitude, "");
    }
}

TEST(RecordEditors, TheAngleBoxFollowsADecimalBoxThatHoldsANumber)
{
    const struct
    {
        const char* text;
        core::AngleMode mode;
        std::optional<std::string> shown;
    } cases[] = {
        {"123.5", core::AngleMode::longitude, "123 30 0.000E"}, {" -12.25 ", core::AngleMode::latitude, "12 15 0.000S"},
        {"-0.5", core::AngleMode::longitude, "0 30 0.000W"},    {"12.5x", core::AngleMode::longitude, std::nullopt},
        {"", core::AngleMode::latitude, std::nullopt},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(editors::angle_box_text(row.text, row.mode), row.shown);
    }
}

// The meridian arc of GRS80 from the equator to a latitude, by its series in e² (a second
// formulation beside the projection library's).
double meridian_arc(double latitude_degrees)
{
    const double a = 6378137.0;
    const double f = 1 / 298.257222101;
    const double e2 = f * (2 - f);
    const double e4 = e2 * e2;
    const double e6 = e4 * e2;
    const double phi = latitude_degrees * std::numbers::pi / 180;
    return a *
        ((1 - e2 / 4 - 3 * e4 / 64 - 5 * e6 / 256) * phi -
         (3 * e2 / 8 + 3 * e4 / 32 + 45 * e6 / 1024) * std::sin(2 * phi) +
         (15 * e4 / 256 + 45 * e6 / 1024) * std::sin(4 * phi) - (35 * e6 / 3072) * std::sin(6 * phi));
}

TEST(RecordEditors, RecalculatingPutsTheProjectedPositionIntoTheBoxes)
{
    EditorSurvey survey;
    // On the central meridian of zone 55 (147° E) the northing is the false northing plus the
    // scaled meridian arc: latitude 37.5° S lies at 10000000 + 0.9996 × M(-37.5°).
    const double northing = 10000000 + 0.9996 * meridian_arc(-37.5);
    editors::GeographicTexts texts;
    ASSERT_EQ(editors::recalculate_geographic_coordinates(survey.session, survey.tables.connection, survey.host,
                                                          db::Value(1), "500000", std::to_string(northing), texts),
              0);
    const double tolerance = 1e-8; // about a millimetre
    EXPECT_NEAR(std::stod(texts.longitude), 147.0, tolerance);
    EXPECT_NEAR(std::stod(texts.latitude), -37.5, tolerance);
    EXPECT_TRUE(survey.host.messages.empty());
}

TEST(RecordEditors, RecalculatingWithoutAUsableProjectionSaysWhyAndChangesNothing)
{
    const struct
    {
        const char* name;
        db::Value coordinate_system;
        const char* easting;
        std::string message;
    } cases[] = {
        {"null system", db::Value(), "753100", editors::projection_not_defined},
        {"unknown system", db::Value(9), "753100", editors::projection_not_current},
        {"easting is text", db::Value(1), "7531OO", "\"7531OO\" is not a valid value for Easting"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EditorSurvey survey;
        editors::GeographicTexts texts {"unchanged", "unchanged"};
        EXPECT_EQ(editors::recalculate_geographic_coordinates(survey.session, survey.tables.connection, survey.host,
                                                              row.coordinate_system, row.easting, "5831100", texts),
                  -1);
        EXPECT_EQ(survey.host.messages, (std::vector<std::string> {row.message}));
        EXPECT_EQ(texts.longitude, "unchanged");
    }
}

TEST(RecordEditors, MovingALocationGivesItTheKeyOfItsNewPosition)
{
    EditorSurvey survey;
    auto rows = open(survey, editors::all_locations_source);
    rows->move_next(); // location 2
    editors::RecordEdits edits;
    // 144° = 2359296 cells of 1/16384° = 0x240000; 37.5° = 614400 cells = 0x096000.
    write(survey, *rows, {{"Longitude", db::Value(144.0)}, {"Latitude", db::Value(-37.5)}}, edits);
    EXPECT_EQ(text_of(survey, "SELECT QuadVal_XY FROM [D:Location] WHERE LocationID = 2"), "240000096000");
    EXPECT_EQ(text_of(survey, "SELECT QuadVal_X FROM [D:Location] WHERE LocationID = 2"), "240000");
    EXPECT_EQ(text_of(survey, "SELECT QuadVal_Y FROM [D:Location] WHERE LocationID = 2"), "096000");
    EXPECT_EQ(edits.moved_locations, (std::set<long long> {2}));
    EXPECT_TRUE(edits.locations);
    EXPECT_FALSE(edits.readings);
    // A later find by key (as the upload does) reaches the moved location.
    EXPECT_EQ(survey.number("SELECT LocationID FROM [D:Location] WHERE QuadVal_XY = '240000096000'"), 2);
}

TEST(RecordEditors, FieldsOtherThanThePositionLeaveTheKeyAlone)
{
    const struct
    {
        const char* name;
        const char* field;
        db::Value value;
        bool readings, locations;
    } cases[] = {
        {"easting", "Easting", db::Value(1.0), false, true},
        {"elevation", "Elevation", db::Value(500.0), false, true},
        {"station number", "StationNumber", db::Value(333), true, false},
        {"absolute gravity", "AbsG", db::Value(979000.0), true, false},
        {"reading's density", "[D:Readings].BouguerDensity", db::Value(2.2), true, false},
        {"location's density", "[D:Location].BouguerDensity", db::Value(2.2), false, true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EditorSurvey survey;
        auto rows = open(survey, editors::reading_source(5)); // a reading of location 3
        editors::RecordEdits edits;
        write(survey, *rows, {{row.field, row.value}}, edits);
        EXPECT_EQ(edits.readings, row.readings);
        EXPECT_EQ(edits.locations, row.locations);
        EXPECT_TRUE(edits.moved_locations.empty());
        EXPECT_EQ(text_of(survey, "SELECT QuadVal_XY FROM [D:Location] WHERE LocationID = 3"), "0A0A0A0B0B0B");
    }
}

TEST(RecordEditors, OverTheJoinALocationFieldMovesTheLocationOfTheCurrentReading)
{
    EditorSurvey survey;
    auto rows = open(survey, editors::reading_source(5)); // a reading of location 3
    editors::RecordEdits edits;
    write(survey, *rows, {{"Longitude", db::Value(-144.0)}}, edits);
    // The sign is no part of the key; the latitude -37.557 keeps its cells (615333 = 0x0963A5).
    EXPECT_EQ(text_of(survey, "SELECT QuadVal_XY FROM [D:Location] WHERE LocationID = 3"), "2400000963A5");
    EXPECT_EQ(edits.moved_locations, (std::set<long long> {3}));
    EXPECT_TRUE(edits.locations);
    EXPECT_FALSE(edits.readings);
}

TEST(RecordEditors, AfterADeletionTheNextRowOrElseTheLastIsShown)
{
    const struct
    {
        long long deleted, remaining, shown;
    } cases[] = {{0, 5, 0}, {2, 5, 2}, {5, 5, 4}, {0, 0, -1}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.deleted);
        EXPECT_EQ(editors::row_after_delete(row.deleted, row.remaining), row.shown);
    }
}

// An edit of what a reading's anomalies are computed from brings them up to date at once; a
// value a file gave is computed from then on. Worked by hand: latitude 0 (normal gravity
// 978031.846), elevation 100, AbsG 978031.846: free air 0.308596 * 100 = 30.8596; Bouguer at
// density d: 30.8596 - 0.0419088 * d * 100.
TEST(RecordEditors, AnEditOfAnAnomalyInputUpdatesTheReadingsAnomaliesInItsWrite)
{
    const struct
    {
        const char* name;
        const char* field; // the editor's name of the edited field
        db::Value value;
        const char* readings; // the readings whose values must follow
        double bouguer; // of reading 2 afterwards
    } cases[] = {
        {"density", "[D:Readings].BouguerDensity", db::Value(2.0), "ReadingID = 2", 30.8596 - 0.0419088 * 2.0 * 100},
        {"gravity", "AbsG", db::Value(978032.846), "ReadingID = 2", 31.8596 - 0.0419088 * 2.67 * 100},
        {"the location's elevation", "[D:Location].Elevation", db::Value(200.0), "LocationID = 1",
         61.7192 - 0.0419088 * 2.67 * 200},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EditorSurvey survey;
        survey.database().execute("UPDATE [D:Location] SET Latitude = 0, Elevation = 100 WHERE LocationID = 1");
        survey.database().execute("UPDATE [D:Readings] SET AbsG = 978031.846, BouguerDensity = 2.67, "
                                  "LevellingFactor = 0.5, FreeAir = 1, Bouguer = 2, LevelledBouguer = 2.5, "
                                  "Provenance = 'file' WHERE LocationID = 1");
        auto rows = open(survey, editors::reading_source(2));
        editors::RecordEdits edits;
        write(survey, *rows, {{row.field, row.value}}, edits);
        rows.reset();
        EXPECT_NEAR(survey.number("SELECT Bouguer FROM [D:Readings] WHERE ReadingID = 2"), row.bouguer, 1e-9);
        EXPECT_NEAR(survey.number("SELECT LevelledBouguer FROM [D:Readings] WHERE ReadingID = 2"), row.bouguer + 0.5,
                    1e-9);
        EXPECT_EQ(text_of(survey, std::string("SELECT Provenance FROM [D:Readings] WHERE ReadingID = 2")), "computed");
        EXPECT_EQ(survey.number(std::string("SELECT COUNT(*) FROM [D:Readings] WHERE Provenance = 'computed' AND ") +
                                row.readings),
                  survey.number(std::string("SELECT COUNT(*) FROM [D:Readings] WHERE ") + row.readings))
            << "the readings whose inputs changed, and no other";
        EXPECT_EQ(survey.number("SELECT COUNT(*) FROM [D:Readings] WHERE Provenance = 'computed'"),
                  survey.number(std::string("SELECT COUNT(*) FROM [D:Readings] WHERE ") + row.readings));
    }
}

TEST(RecordEditors, AfterAnEditTheRepeatFlagsAndTheBouguerChainFollow)
{
    EditorSurvey survey;
    auto rows = open(survey, editors::reading_source(6)); // station -1 at location 3, an hour after reading 5
    editors::RecordEdits edits;
    write(survey, *rows, {{"StationNumber", db::Value(105)}}, edits);
    auto reading_two = open(survey, editors::reading_source(2)); // station 101 at location 1
    write(survey, *reading_two, {{"[D:Readings].Bouguer", db::Value(20.25)}}, edits);
    rows.reset();
    reading_two.reset();
    ASSERT_EQ(editors::finish_record_edits(survey.session, survey.host, edits, false), 0);

    // Location 3 now has two field readings an hour apart: a repeat group, no duplicates.
    EXPECT_EQ(survey.number("SELECT RepeatOf FROM [D:Readings] WHERE ReadingID = 6"), 5);
    EXPECT_EQ(survey.number("SELECT RepeatOf FROM [D:Readings] WHERE ReadingID = 5"), 5);
    EXPECT_EQ(survey.number("SELECT DuplicateOf FROM [D:Readings] WHERE ReadingID = 6"), -9999);
    // Location 1: 9999 at 08:00, 101 at 10:00 and 102 at 10:04 (within 5.04 minutes of 101).
    EXPECT_EQ(survey.number("SELECT RepeatOf FROM [D:Readings] WHERE ReadingID = 3"), 1);
    EXPECT_EQ(survey.number("SELECT DuplicateOf FROM [D:Readings] WHERE ReadingID = 3"), 2);
    EXPECT_EQ(survey.number("SELECT DuplicateOf FROM [D:Readings] WHERE ReadingID = 1"), -9999);

    // Location 1's readings in use: reading 1 is a base reading (station 9999) and carries no
    // anomaly, reading 2 now levels 20.25 + 0.5 = 20.75, reading 3 has no factor. Averaged: 20.75;
    // complete with the terrain term 2.67 × (0.1 + 0.2) = 0.801: 21.551.
    const double tolerance = 1e-9;
    EXPECT_NEAR(survey.number("SELECT LevelledBouguer FROM [D:Readings] WHERE ReadingID = 2"), 20.75, tolerance);
    EXPECT_EQ(survey.number("SELECT LevelledBouguer FROM [D:Readings] WHERE ReadingID = 3"), -99999);
    EXPECT_NEAR(survey.number("SELECT Bouguer FROM [D:Location] WHERE LocationID = 1"), 20.75, tolerance);
    EXPECT_NEAR(survey.number("SELECT CompleteBouguer FROM [D:Location] WHERE LocationID = 1"), 21.551, tolerance);
    // The raw values are not recalculated: reading 2 keeps the Bouguer typed into it.
    EXPECT_EQ(survey.number("SELECT Bouguer FROM [D:Readings] WHERE ReadingID = 2"), 20.25);
}

TEST(RecordEditors, WithoutEditsOnlyTheDataScreensEditorsFlagRepeats)
{
    EditorSurvey survey;
    survey.database().execute("UPDATE [D:Readings] SET RepeatOf = 77");
    ASSERT_EQ(editors::finish_record_edits(survey.session, survey.host, {}, false), 0);
    EXPECT_EQ(survey.number("SELECT MIN(RepeatOf) FROM [D:Readings]"), 77);
    ASSERT_EQ(editors::finish_record_edits(survey.session, survey.host, {}, true), 0);
    EXPECT_EQ(survey.number("SELECT RepeatOf FROM [D:Readings] WHERE ReadingID = 4"), -9999);
}

} // namespace
