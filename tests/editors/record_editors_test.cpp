// The readings and locations editors without widgets: their sources, lookup writes (the same ID
// writes nothing), the location boxes and angle texts, the projection of typed grid coordinates,
// refused texts, deletion over the join and of a location in use, location keys that follow a
// moved location, and the recalculations after an editor closes. Expected values are worked by
// hand or by a second formulation in the test.
#include "editor_fixture.h"
#include "editors/record_editors.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace {

using editors_testing::EditorSurvey;

std::unique_ptr<db::Recordset> open(EditorSurvey& survey, const std::string& source)
{
    return survey.database().open_recordset(source);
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

TEST(RecordEditors, ChoosingTheSameOperatorWritesNothingAndAnotherWritesAtOnce)
{
    EditorSurvey survey;
    survey.database().execute("INSERT INTO [LookUp:Operators] (Operator) VALUES ('K. Tanaka')");
    auto rows = open(survey, editors::all_readings_source);
    editors::RecordEdits edits;
    const auto generation = survey.database().generation();
    EXPECT_EQ(editors::write_lookup(*rows, "Operator", 1, survey.host, edits), 0);
    EXPECT_EQ(survey.database().generation(), generation);
    EXPECT_FALSE(edits.any());

    EXPECT_EQ(editors::write_lookup(*rows, "Operator", 2, survey.host, edits), 0);
    EXPECT_TRUE(edits.readings);
    EXPECT_FALSE(edits.locations);
    survey.fixture.reopen(); // a second connection sees the write: it was committed at once
    EXPECT_EQ(survey.fixture.database()
                  .open_recordset("SELECT Operator FROM [D:Readings] WHERE ReadingID = 1")
                  ->value(0)
                  .as_int(),
              2);
    EXPECT_TRUE(survey.host.messages.empty());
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
        db::AngleMode mode;
        std::optional<std::string> shown;
    } cases[] = {
        {"123.5", db::AngleMode::longitude, "123 30 0.000E"}, {" -12.25 ", db::AngleMode::latitude, "12 15 0.000S"},
        {"-0.5", db::AngleMode::longitude, "0 30 0.000W"},    {"12.5x", db::AngleMode::longitude, std::nullopt},
        {"", db::AngleMode::latitude, std::nullopt},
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
        {"easting is text", db::Value(1), "7531OO", "The value '7531OO' is not valid for Easting"},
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

TEST(RecordEditors, TypedTextsBecomeValuesOfTheirFieldOrAreRefused)
{
    const struct
    {
        const char* text;
        db::FieldType type;
        std::optional<db::Value> value;
    } cases[] = {
        {"12.5", db::FieldType::real, db::Value(12.5)},
        {" -3E2 ", db::FieldType::real, db::Value(-300.0)},
        {"", db::FieldType::real, db::Value()},
        {"abc", db::FieldType::real, std::nullopt},
        {"12,5", db::FieldType::real, std::nullopt},
        {"3.5", db::FieldType::integer, db::Value(4)},
        {"1e20", db::FieldType::integer, std::nullopt},
        {"Yes", db::FieldType::yes_no, db::Value(true)},
        {"0", db::FieldType::yes_no, db::Value(false)},
        {"maybe", db::FieldType::yes_no, std::nullopt},
        {"2024-03-12 06:00:00", db::FieldType::date, db::Value::date(45363.25)},
        {"yesterday", db::FieldType::date, std::nullopt},
        {"O'Brien", db::FieldType::text, db::Value("O'Brien")},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(editors::typed_value(row.type, row.text), row.value);
    }
}

TEST(RecordEditors, TextInANumericBoxIsRefusedAndNothingOfTheRowIsWritten)
{
    EditorSurvey survey;
    auto rows = open(survey, editors::all_locations_source);
    editors::RecordEdits edits;
    const std::vector<editors::TypedField> fields = {{rows->field_index("Elevation"), "500"},
                                                     {rows->field_index("Easting"), "75310O"}};
    EXPECT_EQ(editors::write_typed_fields(survey.database(), *rows, fields, survey.host, edits), -1);
    EXPECT_EQ(survey.host.messages, (std::vector<std::string> {"The value '75310O' is not valid for Easting"}));
    EXPECT_EQ(survey.number("SELECT Elevation FROM [D:Location] WHERE LocationID = 1"), 431);
    EXPECT_EQ(survey.number("SELECT Easting FROM [D:Location] WHERE LocationID = 1"), 753100);
    EXPECT_FALSE(edits.any());
}

TEST(RecordEditors, MovingALocationGivesItTheKeyOfItsNewPosition)
{
    EditorSurvey survey;
    auto rows = open(survey, editors::all_locations_source);
    rows->move_next(); // location 2
    editors::RecordEdits edits;
    // 144° = 2359296 cells of 1/16384° = 0x240000; 37.5° = 614400 cells = 0x096000.
    const std::vector<editors::TypedField> fields = {{rows->field_index("Longitude"), "144"},
                                                     {rows->field_index("Latitude"), "-37.5"}};
    ASSERT_EQ(editors::write_typed_fields(survey.database(), *rows, fields, survey.host, edits), 0);
    EXPECT_EQ(text_of(survey, "SELECT QuadVal_XY FROM [D:Location] WHERE LocationID = 2"), "240000096000");
    EXPECT_EQ(text_of(survey, "SELECT QuadVal_X FROM [D:Location] WHERE LocationID = 2"), "240000");
    EXPECT_EQ(text_of(survey, "SELECT QuadVal_Y FROM [D:Location] WHERE LocationID = 2"), "096000");
    EXPECT_EQ(edits.moved_locations, (std::set<long long> {2}));
    EXPECT_TRUE(edits.locations);
    EXPECT_TRUE(edits.raw_inputs); // the latitude enters normal gravity
    // A later find by key (as the upload does) reaches the moved location.
    EXPECT_EQ(survey.number("SELECT LocationID FROM [D:Location] WHERE QuadVal_XY = '240000096000'"), 2);

    // The same position typed again writes nothing.
    const auto generation = survey.database().generation();
    ASSERT_EQ(editors::write_typed_fields(survey.database(), *rows, fields, survey.host, edits), 0);
    EXPECT_EQ(survey.database().generation(), generation);
}

TEST(RecordEditors, OverTheJoinALocationFieldMovesTheLocationOfTheCurrentReading)
{
    EditorSurvey survey;
    auto rows = open(survey, editors::reading_source(5)); // a reading of location 3
    editors::RecordEdits edits;
    ASSERT_EQ(editors::write_typed_fields(survey.database(), *rows, {{rows->field_index("Longitude"), "-144"}},
                                          survey.host, edits),
              0);
    // The sign is no part of the key; the latitude -37.557 keeps its cells (615333 = 0x0963A5).
    EXPECT_EQ(text_of(survey, "SELECT QuadVal_XY FROM [D:Location] WHERE LocationID = 3"), "2400000963A5");
    EXPECT_TRUE(edits.locations);
    EXPECT_FALSE(edits.readings);
}

TEST(RecordEditors, DeletingOverTheJoinRemovesTheReadingAndKeepsItsLocation)
{
    EditorSurvey survey;
    auto rows = open(survey, editors::all_readings_source);
    rows->move_next(); // reading 2, at location 1
    editors::RecordEdits edits;
    ASSERT_EQ(editors::delete_current_record(*rows, survey.host, edits), 0);
    EXPECT_EQ(survey.number("SELECT COUNT(*) FROM [D:Readings] WHERE ReadingID = 2"), 0);
    EXPECT_EQ(survey.number("SELECT COUNT(*) FROM [D:Location] WHERE LocationID = 1"), 1);
    EXPECT_EQ(rows->value("ReadingID").as_int(), 3); // the next row is current
    EXPECT_EQ(rows->record_count(), 5);
    EXPECT_TRUE(edits.readings);
    EXPECT_FALSE(edits.locations);

    rows->move_last();
    ASSERT_EQ(editors::delete_current_record(*rows, survey.host, edits), 0);
    EXPECT_EQ(rows->value("ReadingID").as_int(), 5); // none follows: the last row is current
    EXPECT_TRUE(survey.host.messages.empty());
}

TEST(RecordEditors, DeletingALocationInUseShowsTheRefusalAndChangesNothing)
{
    EditorSurvey survey;
    auto rows = open(survey, editors::all_locations_source);
    rows->move_next();
    editors::RecordEdits edits;
    EXPECT_EQ(editors::delete_current_record(*rows, survey.host, edits), -1);
    ASSERT_EQ(survey.host.messages.size(), 1U);
    EXPECT_EQ(survey.host.messages[0].rfind("The record cannot be deleted or changed because table", 0), 0U)
        << survey.host.messages[0];
    EXPECT_EQ(survey.number("SELECT COUNT(*) FROM [D:Location]"), 3);
    EXPECT_EQ(rows->record_count(), 3);
    EXPECT_EQ(rows->value("LocationID").as_int(), 2);
    EXPECT_FALSE(edits.any());

    // A location no reading uses goes; with no current row nothing happens.
    survey.database().execute("DELETE FROM [D:Readings] WHERE LocationID = 2");
    EXPECT_EQ(editors::delete_current_record(*rows, survey.host, edits), 0);
    EXPECT_EQ(survey.number("SELECT COUNT(*) FROM [D:Location]"), 2);
    auto empty = open(survey, "SELECT * FROM [D:Location] WHERE LocationID = 99");
    EXPECT_EQ(editors::delete_current_record(*empty, survey.host, edits), -2);
}

TEST(RecordEditors, AfterAnEditTheRepeatFlagsAndTheBouguerChainFollow)
{
    EditorSurvey survey;
    auto rows = open(survey, editors::reading_source(6)); // station -1 at location 3, an hour after reading 5
    editors::RecordEdits edits;
    ASSERT_EQ(editors::write_typed_fields(survey.database(), *rows, {{rows->field_index("StationNumber"), "105"}},
                                          survey.host, edits),
              0);
    auto reading_two = open(survey, editors::reading_source(2)); // station 101 at location 1
    ASSERT_EQ(editors::write_typed_fields(survey.database(), *reading_two,
                                          {{reading_two->field_index("AbsG"), "979900"}}, survey.host, edits),
              0);
    EXPECT_TRUE(edits.raw_inputs);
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

    // Reading 2: latitude -37.559, elevation 431, density 2.67, levelling factor 0.5.
    const double s = std::sin(37.559 * std::numbers::pi / 180);
    const double normal = 978031.846 * (1 + 0.005278895 * s * s + 0.000023462 * s * s * s * s);
    const double free_air = 979900 - normal + 0.308596 * 431;
    const double bouguer = free_air - 0.0419088 * 2.67 * 431;
    const double tolerance = 1e-3; // a microgal
    EXPECT_NEAR(survey.number("SELECT FreeAir FROM [D:Readings] WHERE ReadingID = 2"), free_air, tolerance);
    EXPECT_NEAR(survey.number("SELECT Bouguer FROM [D:Readings] WHERE ReadingID = 2"), bouguer, tolerance);
    EXPECT_NEAR(survey.number("SELECT LevelledBouguer FROM [D:Readings] WHERE ReadingID = 2"), bouguer + 0.5,
                tolerance);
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
