// The repeat readings, meter and lookup-table viewers: which locations repeat, a location's
// readings as the grid shows them, the Use switch and the Bouguer chain it calls for (values
// worked by hand from the sample survey), the meter counts and configurations, and the lookup
// tables' captions, refusals and reload.
#include "editor_fixture.h"
#include "editors/lookup_tables.h"
#include "editors/meter_viewer.h"
#include "editors/repeats_viewer.h"

#include <array>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using editors_testing::EditorSurvey;
using Cells = std::array<std::string, editors::repeat_column_count>;

// Inserts one reading on file 1 and meter 1, in use. The location is pasted into the SQL as it
// stands, so passing "NULL" gives a reading without a location; the time goes through CDATE.
void add_reading(EditorSurvey& survey, const std::string& location, int station, const char* time)
{
    survey.database().execute("INSERT INTO [D:Readings] (LocationID, FileNameID, StationNumber, ReadingTime, MeterID, "
                              "Use) VALUES (" +
                              location + ", 1, " + std::to_string(station) + ", CDATE('" + time + "'), 1, True)");
}

// Expected result {1, 2}. Location 1 already has three readings (9999, 101 and 102). Location 2
// gets a 9999 reading beside its 103, which makes two. Location 3 keeps only 104 once the readings
// below 0 are left out.
TEST(RepeatsViewer, ListsLocationsWithMoreThanOneFieldReadingCountingStation9999)
{
    EditorSurvey survey;
    // Location 2: reading 103 and a 9999 reading (both count); location 3: 104 with two base
    // readings numbered below 0 (not counted); readings without a location are left out.
    add_reading(survey, "2", 9999, "2024-03-12 10:40");
    // With the sample's station -1, location 3 now has two readings below 0. Neither counts, so
    // location 3 still has one field reading and is not listed.
    add_reading(survey, "3", -2, "2024-03-12 12:30");
    // These two would make a group if a missing location were treated as a location. They must not
    // appear at all.
    add_reading(survey, "NULL", 105, "2024-03-12 13:00");
    add_reading(survey, "NULL", 106, "2024-03-12 13:10");
    editors::RepeatsViewer viewer(survey.session, survey.host);
    ASSERT_EQ(viewer.open(), 0);
    // Ids come back in ascending order. The first one is also the location chosen on open.
    EXPECT_EQ(viewer.locations(), (std::vector<int> {1, 2}));
    EXPECT_EQ(viewer.location().id, 1) << "the first is chosen";
    // Opening alone switches nothing, so the viewer starts unchanged.
    EXPECT_FALSE(viewer.changed());
    EXPECT_TRUE(survey.host.messages.empty()) << testing::PrintToString(survey.host.messages);
}

TEST(RepeatsViewer, ShowsTheLocationAndItsReadingsInTimeOrderWithTheGridFormats)
{
    EditorSurvey survey;
    auto& database = survey.database();
    // The padded name must show as "LOOP01.DAT", so the grid trims it.
    database.execute("UPDATE [D:SourceFiles] SET FileName = '  LOOP01.DAT  ' WHERE ID = 1");
    // The grid gives three decimals: 0.0234 shows as "0.023" and -1.5 as "-1.500". A Tilty of
    // -99999 is the no-value mark and shows blank.
    database.execute("UPDATE [D:Readings] SET SD = 0.0234, Tiltx = -1.5, Tilty = -99999 WHERE StationNumber = 101");
    // A DuplicateOf value marks the row by putting "*" before its number ("*4").
    database.execute("UPDATE [D:Readings] SET DuplicateOf = 2 WHERE StationNumber = 102");
    // The Use column shows "No" for this reading.
    database.execute("UPDATE [D:Readings] SET Use = False WHERE StationNumber = 9999");
    // An earlier reading added last still comes first.
    add_reading(survey, "1", 100, "2024-03-12 07:00");
    editors::RepeatsViewer viewer(survey.session, survey.host);
    ASSERT_EQ(viewer.open(), 0);
    // Choosing a location fills location() with its easting, northing and angle texts.
    ASSERT_EQ(viewer.choose_location(1), 0);
    // 143.851 degrees: 0.851 * 60 = 51.06 minutes, 0.06 * 60 = 3.6 seconds; -37.559 likewise.
    EXPECT_EQ(viewer.location().easting, "753100");
    EXPECT_EQ(viewer.location().northing, "5831100");
    EXPECT_EQ(viewer.location().longitude, "143 51 3.600E");
    EXPECT_EQ(viewer.location().latitude, "37 33 32.400S");
    std::vector<Cells> cells;
    for (const auto& row : viewer.rows())
        cells.push_back(row.cells);
    // The first cell numbers rows by time, not by ReadingID. The 07:00 reading was added last but
    // is row 1, and its unset values are empty cells.
    EXPECT_EQ(cells,
              (std::vector<Cells> {
                  {"1", "LOOP01.DAT", "100", "", "", "", "", "Yes"},
                  {"2", "LOOP01.DAT", "9999", "10.000", "", "", "", "No"},
                  {"3", "LOOP01.DAT", "101", "12.500", "0.023", "-1.500", "", "Yes"},
                  {"*4", "LOOP01.DAT", "102", "12.600", "", "", "", "Yes"},
              }));
    // The grid position and the ReadingID differ. The third row in time is reading 2 (station
    // 101).
    EXPECT_EQ(viewer.rows()[2].reading_id, 2);
}

// Grid rows count from 1, with row 0 above the data. Row n is rows()[n-1], and column 7 is the Use
// column.
TEST(RepeatsViewer, OnlyAClickInTheUseColumnOfADataRowSwitchesAndWritesTheFlag)
{
    EditorSurvey survey;
    editors::RepeatsViewer viewer(survey.session, survey.host);
    ASSERT_EQ(viewer.open(), 0);
    const struct
    {
        int row, column;
    } ignored[] = {{0, 7}, {1, 0}, {2, 3}, {3, 6}, {4, 7}, {-1, 7}, {2, 8}};
    for (const auto& click : ignored) {
        SCOPED_TRACE(testing::Message() << "row " << click.row << " column " << click.column);
        EXPECT_EQ(viewer.click(click.row, click.column), 0);
    }
    EXPECT_FALSE(viewer.changed());
    // None of the ignored clicks touched the database, so the in-use count is still the sample's
    // 5.
    EXPECT_EQ(survey.number("SELECT COUNT(*) FROM [D:Readings] WHERE Use = True"), 5);

    // Grid row 2 is the second reading in time: ReadingID 2, station 101.
    ASSERT_EQ(viewer.click(2, editors::repeat_use_column), 0);
    EXPECT_EQ(viewer.rows()[1].cells[7], "No");
    EXPECT_TRUE(viewer.changed());
    EXPECT_EQ(survey.number("SELECT COUNT(*) FROM [D:Readings] WHERE Use = False AND ReadingID = 2"), 1);
    {
        // Committed at once: a second connection sees it.
        auto second = db::Database::open(survey.fixture.path());
        EXPECT_EQ(second->open_recordset("SELECT Use FROM [D:Readings] WHERE ReadingID = 2")->value(0),
                  db::Value(false));
    }
    // A second click puts the flag back to "Yes".
    ASSERT_EQ(viewer.click(2, editors::repeat_use_column), 0);
    EXPECT_EQ(viewer.rows()[1].cells[7], "Yes");
    // changed() records that a write happened, not that the value differs. A Yes-No-Yes sequence
    // still counts as a change.
    EXPECT_TRUE(viewer.changed()) << "switched back, still a change";
    EXPECT_EQ(survey.number("SELECT COUNT(*) FROM [D:Readings] WHERE Use = True"), 5);
}

TEST(RepeatsViewer, AWriteTheDatabaseRefusesLeavesTheCellAndTheFlagAndIsNoChange)
{
    EditorSurvey survey;
    // The trigger makes every UPDATE of Use fail with the given text. This tests the path where
    // the write is refused.
    survey.database().execute("CREATE TRIGGER refuse_use BEFORE UPDATE OF Use ON [D:Readings] BEGIN SELECT "
                              "RAISE(ABORT, 'the reading is locked'); END");
    editors::RepeatsViewer viewer(survey.session, survey.host);
    ASSERT_EQ(viewer.open(), 0);
    EXPECT_EQ(viewer.click(2, editors::repeat_use_column), -1);
    // The host gets one message: a fixed lead-in followed by the database's own error text.
    EXPECT_THAT(survey.host.messages,
                testing::ElementsAre(
                    testing::AllOf(testing::StartsWith("An error occurred while changing the use of the reading : "),
                                   testing::HasSubstr("the reading is locked"))));
    // On failure the cell keeps its old text and changed() stays false, so nothing is recalculated
    // later.
    EXPECT_EQ(viewer.rows()[1].cells[7], "Yes");
    EXPECT_FALSE(viewer.changed());
    EXPECT_EQ(survey.number("SELECT COUNT(*) FROM [D:Readings] WHERE Use = True"), 5);
}

TEST(RepeatsViewer, ClosingRunsTheBouguerChainAfterYesNoYesAndNothingWithoutAChange)
{
    EditorSurvey survey;
    const auto location_bouguer = [&survey](const char* field) {
        return survey.number(std::string("SELECT ") + field + " FROM [D:Location] WHERE LocationID = 1");
    };
    // Untouched: the stored 10.5 stays.
    ASSERT_EQ(editors::recalc_after_repeats(survey.session, survey.host, false), 0);
    EXPECT_EQ(location_bouguer("Bouguer"), 10.5);
    EXPECT_TRUE(survey.host.statuses.empty());

    editors::RepeatsViewer viewer(survey.session, survey.host);
    ASSERT_EQ(viewer.open(), 0);
    // Two clicks on the same cell return the flags to where they started. The chain still runs,
    // and it replaces the stored 10.5 with 13.
    ASSERT_EQ(viewer.click(2, 7), 0);
    ASSERT_EQ(viewer.click(2, 7), 0);
    ASSERT_TRUE(viewer.changed());
    ASSERT_EQ(editors::recalc_after_repeats(survey.session, survey.host, viewer.changed()), 0);
    // Levelled = Bouguer + levelling factor: 12.5 + 0.5 = 13 (101), none for 102 (no factor)
    // and none for the base reading (station 9999). Averaged over the readings in use: 13.
    // Complete: 13 + 2.67 * (0.1 + 0.2) = 13.801.
    EXPECT_NEAR(location_bouguer("Bouguer"), 13.0, 1e-9);
    EXPECT_NEAR(location_bouguer("CompleteBouguer"), 13.801, 1e-9);

    // Station 101 out of use: no reading in use has an anomaly, so the location has none.
    ASSERT_EQ(viewer.click(2, 7), 0);
    ASSERT_EQ(editors::recalc_after_repeats(survey.session, survey.host, viewer.changed()), 0);
    // -99999 is stored as the no-value mark for both location anomalies.
    EXPECT_EQ(location_bouguer("Bouguer"), -99999);
    EXPECT_EQ(location_bouguer("CompleteBouguer"), -99999);
    EXPECT_TRUE(survey.host.messages.empty()) << testing::PrintToString(survey.host.messages);
}

TEST(MeterViewer, CountsReadingsOfEveryConfigurationAndListsThemByDate)
{
    EditorSurvey survey;
    auto& database = survey.database();
    // Dates show as dd-Mon-yyyy and any time is dropped (02-Jun-2023 14:00 shows as
    // "02-Jun-2023"). Numbers get three decimals: 0.0126 becomes "0.013", 1.0004 becomes "1.000"
    // and 1.23456 becomes "1.235".
    database.execute("INSERT INTO [M:Valid] (SerialNo, Date, DriftCorrDate, DriftConst, GCal1, TempCo, TiltXS) VALUES "
                     "(417, CDATE('2023-06-01'), CDATE('2023-06-02 14:00'), 0.0126, 1.0004, -0.5, 1.23456)");
    database.execute("INSERT INTO [M:Valid] (SerialNo, Date) VALUES (900, CDATE('2024-05-01'))");
    // A configuration without a serial number is left out of the serial list, which stays {417,
    // 900}.
    database.execute("INSERT INTO [M:Valid] (SerialNo) VALUES (NULL)");
    add_reading(survey, "1", 107, "2024-03-13 09:00");
    // Reading 107 moves to meter 2, yet serial 417 still counts 7: the six sample readings plus
    // this one. Readings are therefore counted across every configuration of the serial, and
    // serial 900 counts none.
    database.execute("UPDATE [D:Readings] SET MeterID = 2 WHERE StationNumber = 107");

    std::vector<int> serials;
    ASSERT_EQ(editors::meter_serial_numbers(database, survey.host, serials), 0);
    EXPECT_EQ(serials, (std::vector<int> {417, 900}));

    using Row = std::array<std::string, editors::meter_column_count>;
    const struct
    {
        int serial;
        const char* count;
        std::vector<Row> rows;
    } cases[] = {
        {417,
         "7",
         {{"1", "01-Jun-2023", "0.013", "02-Jun-2023", "1.000", "-0.500", "1.235", ""},
          {"2", "05-Jan-2024", "", "01-Feb-2024", "1.000", "", "", ""}}},
        {900, "0", {{"1", "01-May-2024", "", "", "", "", "", ""}}},
        {12345, "0", {}},
    };
    // An unknown serial (12345) yields "0" and no rows, without an error or a message.
    for (const auto& each : cases) {
        SCOPED_TRACE(each.serial);
        editors::MeterView view;
        ASSERT_EQ(editors::load_meter(database, survey.host, each.serial, view), 0);
        EXPECT_EQ(view.readings_text, each.count);
        EXPECT_EQ(view.rows, each.rows);
    }
    EXPECT_TRUE(survey.host.messages.empty()) << testing::PrintToString(survey.host.messages);
}

// A check's result: 0 and no message when `refusal` is empty, else -1 with exactly that message.
void expect_check(int result, const std::vector<std::string>& messages, const char* refusal)
{
    // Compares the first character with zero, so an empty refusal string means the check must
    // pass.
    if (*refusal == 0) {
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(messages.empty());
    } else {
        EXPECT_EQ(result, -1);
        EXPECT_THAT(messages, testing::ElementsAre(refusal));
    }
}

TEST(LookupTables, TheFourTablesTheirCaptionsAndNoOthers)
{
    const struct
    {
        const char* name;
        const char* caption;
    } cases[] = {
        {"LookUp:Countries", "Lookup Table : Countries"},
        {"[LookUp:Licences]", "Lookup Table : Licences"},
        {"lookup:operators", "Lookup Table : Operators"},
        {"LookUp:Sources", "Lookup Table : Sources"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        // The lookup ignores brackets and letter case. The caption comes from the table found, so
        // "lookup:operators" still gives "Operators".
        const auto* table = editors::find_lookup_table(each.name);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(editors::lookup_table_caption(*table), each.caption);
    }
    // Other LookUp tables, data tables, a bare name and an empty name are not editable lookup
    // tables.
    for (const char* other : {"LookUp:Maps", "LookUp:CoordSys", "D:Readings", "Countries", ""})
        EXPECT_EQ(editors::find_lookup_table(other), nullptr) << other;
}

TEST(LookupTables, DeletingARowInUseIsRefusedWithTheCount)
{
    EditorSurvey survey;
    auto& database = survey.database();
    database.execute("INSERT INTO [LookUp:Countries] (Country) VALUES ('Fiji')");
    // Source 2 is chosen by a saved query; operator 2 only named by one whose switch is off.
    database.execute("INSERT INTO [LookUp:Sources] (Source) VALUES ('Airborne')");
    database.execute("INSERT INTO [LookUp:Sources] (Source) VALUES ('Marine')");
    database.execute("INSERT INTO [LookUp:Operators] (Operator) VALUES ('Zed')");
    // The saved query uses source 2 (UseSource 1) and names operator 2 with UseOperator 0. Only
    // the switched-on choice counts, so operator 2 may be deleted.
    database.execute("INSERT INTO QueryDefinitions (Name, UseSource, SourceID, UseOperator, OperatorID) VALUES "
                     "('Airborne only', 1, 2, 0, 2)");
    // The sample survey: countries 1, 1, 2 and licences 1, none, 1 on its three locations; every
    // reading by operator 1 from source 1.
    const struct
    {
        const char* table;
        int id;
        const char* refusal; // empty: may be deleted
    } cases[] = {
        {"LookUp:Countries", 1, "This country is used by 2 locations, so it cannot be deleted"},
        {"LookUp:Countries", 2, "This country is used by 1 locations, so it cannot be deleted"},
        {"LookUp:Countries", 3, ""},
        {"LookUp:Licences", 1, "This licence is used by 2 locations, so it cannot be deleted"},
        {"LookUp:Operators", 1, "This operator is used by 6 readings, so it cannot be deleted"},
        {"LookUp:Sources", 1, "This source is used by 6 readings, so it cannot be deleted"},
        {"LookUp:Sources", 2, "This source is chosen by 1 saved queries, so it cannot be deleted"},
        {"LookUp:Sources", 3, ""},
        {"LookUp:Operators", 2, ""},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(std::string(each.table) + " " + std::to_string(each.id));
        // Messages are cleared for each case, so each check is judged on its own message alone.
        survey.host.messages.clear();
        const int result =
            editors::check_lookup_delete(database, survey.host, *editors::find_lookup_table(each.table), each.id);
        expect_check(result, survey.host.messages, each.refusal);
    }
}

TEST(LookupTables, ANameMustBeGivenAndNotBeAnotherRowsIgnoringCase)
{
    EditorSurvey survey;
    const auto& operators = *editors::find_lookup_table("LookUp:Operators");
    const struct
    {
        int id;
        std::string name;
        const char* refusal;
    } cases[] = {
        {-1, "   ", "The operator name cannot be blank"},
        {-1, " o'brien ", "The operator o'brien already exists"},
        {1, "O'BRIEN", ""},
        {-1, "Zed", ""},
        {-1, std::string(65, 'x'), "The Operator text cannot be longer than 64 characters"},
        {-1, std::string(64, 'x'), ""},
        {-1, "\xc3\xa9" + std::string(63, 'x'), ""}, // 64 characters in 65 bytes
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        survey.host.messages.clear();
        const int result = editors::check_lookup_name(survey.database(), survey.host, operators, each.id, each.name);
        expect_check(result, survey.host.messages, each.refusal);
    }
}

TEST(LookupTables, TextLongerThanItsFieldIsRefused)
{
    EditorSurvey survey;
    const auto& licences = *editors::find_lookup_table("LookUp:Licences");
    auto& database = survey.database();
    // Limits come from the field's size, and field names match ignoring case. A limit of 0, as for
    // MapInfoID, lets text of any length through.
    EXPECT_EQ(editors::lookup_text_limit(database, licences, "LName"), 64);
    EXPECT_EQ(editors::lookup_text_limit(database, licences, "details"), 128);
    EXPECT_EQ(editors::lookup_text_limit(database, licences, "MapInfoID"), 0);
    EXPECT_EQ(editors::check_lookup_text(database, survey.host, licences, "Details", std::string(128, 'd')), 0);
    EXPECT_EQ(editors::check_lookup_text(database, survey.host, licences, "MapInfoID", std::string(300, '1')), 0);
    EXPECT_TRUE(survey.host.messages.empty());
    EXPECT_EQ(editors::check_lookup_text(database, survey.host, licences, "Details", std::string(129, 'd')), -1);
    EXPECT_THAT(survey.host.messages, testing::ElementsAre("The Details text cannot be longer than 128 characters"));
}

TEST(LookupTables, ReloadingShowsANewRowInTheKeptTableAndTheNameLists)
{
    EditorSurvey survey;
    survey.database().execute("INSERT INTO [LookUp:Operators] (Operator) VALUES ('Zed')");
    const auto& operators = *editors::find_lookup_table("LookUp:Operators");
    // Reloading refreshes both the session's name list and the kept table, so the new row 2 "Zed"
    // shows in each.
    ASSERT_EQ(editors::reload_lookup_table(survey.session, survey.host, operators), 0);
    EXPECT_EQ(survey.session.names.operators.name(2), "Zed");
    EXPECT_EQ(db::kept_table_entries(survey.session.tables[db::KeptTable::operators], "Operator"),
              (std::vector<db::ComboEntry> {{1, "O'Brien"}, {2, "Zed"}}));
}

} // namespace
