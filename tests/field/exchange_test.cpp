// The meter upload, clearing and downloading the field database outside an upload, and the
// upload screen's lists.
#include "core/dates.h"
#include "field_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using field_testing::FieldFixture;

// The twelve field tables that clearing must leave empty; Lookup:AccessLevel is not among them.
const char* const field_tables[] = {"Readings",        "Current",         "M:Valid",           "D:BaseStations",
                                    "Lookup:Country",  "LookUp:CoordSys", "LookUp:CoordParam", "LookUp:Maps",
                                    "LookUp:Licences", "LookUp:Sources",  "LookUp:Operators",  "Lookup:Updated"};

// The sample field database already holds serial 417's configuration, which the survey also holds
// (the survey starts with one meter row); adding a second 417 row with a new drift-correction date
// must load exactly one meter, and a repeat upload must load none.
TEST(MeterUpload, AddsTheNewConfigurationsOnceAndNothingTheSecondTime)
{
    FieldFixture fixture;
    fixture.open_field();
    // The same serial number with another drift-correction date is another configuration.
    fixture.field_database().execute("INSERT INTO [M:Valid] (SerialNo, Date, DriftCorrDate, GCal1, GMTDiff) VALUES "
                                     "(417, CDATE('2024-04-01'), CDATE('2024-04-02 06:30:00'), 1.00015, 10)");
    auto context = fixture.context();
    fixture.host.answer_yes_no(true); // accept the unvalidated meter
    field::upload_meters(context);
    EXPECT_EQ(fixture.host.messages, std::vector<std::string> {"Number of new meters loaded : 1"});
    // 2 = the survey's original 417 row plus the one new configuration.
    EXPECT_EQ(fixture.count(fixture.survey(), "[M:Valid] WHERE SerialNo = 417"), 2);
    // The new row gets ID 2 and keeps the drift-correction time of 06:30 as well as the date.
    EXPECT_EQ(fixture.number(fixture.survey(), "SELECT DriftCorrDate FROM [M:Valid] WHERE ID = 2"),
              core::make_day_number({2024, 4, 2}, {6, 30, 0, 0}));
    EXPECT_EQ(fixture.number(fixture.survey(), "SELECT GCal1 FROM [M:Valid] WHERE ID = 2"), 1.00015);
    // No readings were touched.
    EXPECT_EQ(fixture.count(fixture.survey(), "[D:Readings]"), 6);

    // Cleared so that only the second upload's message is compared.
    fixture.host.messages.clear();
    field::upload_meters(context);
    EXPECT_EQ(fixture.host.messages, std::vector<std::string> {"No new meters were loaded"});
}

// A meter row holding only a serial number and a drift-correction date needs the user's
// acceptance; refusing it must stop the upload with validation_failed and add nothing to the
// survey.
TEST(MeterUpload, StopsWhenValidationFails)
{
    FieldFixture fixture;
    fixture.open_field();
    fixture.field_database().execute(
        "INSERT INTO [M:Valid] (SerialNo, DriftCorrDate) VALUES (555, CDATE('2024-02-01'))");
    auto context = fixture.context();
    // A no here refuses the unvalidated meter.
    fixture.host.answer_yes_no(false);
    field::upload_meters(context);
    EXPECT_EQ(fixture.host.messages, std::vector<std::string> {field::validation_failed});
    EXPECT_EQ(fixture.count(fixture.survey(), "[M:Valid]"), 1);
}

// Clearing must return 0, empty every listed table, empty the upload view exactly once, and show
// no message, since no answer is queued.
TEST(Clearing, DeleteBrackfellDataEmptiesAllTwelveTablesWithoutAQuestion)
{
    FieldFixture fixture;
    fixture.open_field();
    auto context = fixture.context();
    EXPECT_EQ(field::delete_brackfell_data(context), 0);
    for (const char* table : field_tables) {
        SCOPED_TRACE(table);
        EXPECT_EQ(fixture.count(fixture.field_database(), "[" + std::string(table) + "]"), 0);
    }
    EXPECT_EQ(fixture.view.times_emptied(), 1);
    EXPECT_TRUE(fixture.host.messages.empty());
    // The kept recordsets show the emptied tables.
    EXPECT_EQ(fixture.link.tables[field::FieldTable::readings].record_count(), 0);
}

// With Lookup:Updated dropped, clearing fails part way; the dump comparison shows that tables
// already emptied were restored, and the kept readings recordset still sees all 7 sample readings.
TEST(Clearing, AFailureLeavesTheFieldDatabaseAsItWas)
{
    FieldFixture fixture;
    fixture.open_field();
    fixture.field_database().execute("DROP TABLE [Lookup:Updated]");
    const auto before = field_testing::dump_tables(fixture.field_database());
    auto context = fixture.context();
    // -1 is the failure return, and exactly one error message follows it.
    EXPECT_EQ(field::delete_brackfell_data(context), -1);
    ASSERT_EQ(fixture.host.messages.size(), 1u);
    EXPECT_THAT(fixture.host.messages[0],
                testing::StartsWith("An error occurred while deleting the Brackfell data : "));
    EXPECT_EQ(field_testing::dump_tables(fixture.field_database()), before);
    EXPECT_EQ(fixture.link.tables[field::FieldTable::readings].record_count(), 7);
}

// Adds survey meters with serial numbers 0 and -3 and requeries the kept meters recordset so the
// download sees them; of the survey's three meters, only one row must reach the field table on
// each of two downloads.
TEST(Download, KeepsTheSurveyIdsAndAddsOneUpdatedRowPerDownload)
{
    FieldFixture fixture;
    fixture.survey().execute("INSERT INTO [M:Valid] (SerialNo, DriftCorrDate) VALUES (0, CDATE('2024-01-01'))");
    fixture.survey().execute("INSERT INTO [M:Valid] (SerialNo, DriftCorrDate) VALUES (-3, CDATE('2024-01-01'))");
    fixture.session.tables[db::KeptTable::meters].requery();
    fixture.open_field();
    auto context = fixture.context();
    for (int download = 1; download <= 2; ++download) {
        SCOPED_TRACE(download);
        fixture.host.messages.clear();
        // Only the first download finds readings left in the field database, since that download
        // empties it; so only the first asks to delete them, and the answers must be queued in the
        // order asked.
        if (download == 1)
            fixture.host.answer_yes_no(true); // readings are left: delete them
        // The editing answer is no on the first download and yes on the second, and the
        // AccessLevel flag checked at the end follows it.
        fixture.host.answer_yes_no(download == 2); // editing
        fixture.host.answer_yes_no(true); // new meters
        EXPECT_EQ(field::download_lookup_tables(context, true), 0);
        auto& field = fixture.field_database();
        // After a download, the field lookups carry the survey's IDs (operator 1, country 2,
        // coordinate system 2, base coordinate system 1) instead of the sample's 2, 4, 7 and 7.
        EXPECT_EQ(fixture.number(field, "SELECT ID FROM [LookUp:Operators] WHERE Operator = 'O''Brien'"), 1);
        EXPECT_EQ(fixture.number(field, "SELECT ID FROM [Lookup:Country] WHERE Country = 'New Zealand'"), 2);
        EXPECT_EQ(fixture.number(field,
                                 "SELECT ID FROM [LookUp:CoordSys] WHERE CoordSystemName = 'GDA94 "
                                 "geographic'"),
                  2);
        EXPECT_EQ(fixture.number(field, "SELECT CoordinateSystem FROM [D:BaseStations] WHERE ID = 1"), 1);
        EXPECT_EQ(fixture.count(field, "[M:Valid]"), 1);
        EXPECT_EQ(fixture.count(field, "[Lookup:Updated]"), 1); // cleared before each download
        EXPECT_EQ(fixture.host.messages,
                  std::vector<std::string> {"Lookup tables have been downloaded to the Brackfell database"});
        auto level = field.open_recordset("SELECT * FROM [Lookup:AccessLevel]", db::RecordsetType::snapshot);
        EXPECT_EQ(level->value("AccessLevel").as_bool(), download == 2);
    }
}

// Refusing to delete the readings left in the field database returns -2; the last host event
// records the question with its title and the no, and every table is left unchanged.
TEST(Download, AFieldDatabaseWithReadingsIsEmptiedOnlyAfterAsking)
{
    FieldFixture fixture;
    fixture.open_field();
    const auto before = field_testing::dump_tables(fixture.field_database());
    auto context = fixture.context();
    fixture.host.answer_yes_no(false);
    EXPECT_EQ(field::download_lookup_tables(context, true), -2);
    EXPECT_EQ(fixture.host.events.back(),
              std::string("yes_no: ") + field::readings_left_question + " [Download Tables to Brackfell] -> no");
    EXPECT_EQ(field_testing::dump_tables(fixture.field_database()), before);
}

// Builds the upload screen's file rows and reading rows after changes that test the purge, a meter
// unknown to the field, an unknown operator, and null values.
TEST(UploadScreenLists, TheFileGridAndTheReadingsGrid)
{
    FieldFixture fixture;
    fixture.open_field();
    auto& field = fixture.field_database();
    // This Updated date appears as the last column of FIELD01's file row.
    field.execute("UPDATE [M:Valid] SET Updated = CDATE('2024-03-16 17:45')");
    // FIELD02's meter is not in the field meter table; one reading of FIELD01 lacks a reading.
    field.execute("UPDATE Readings SET MeterID = 8 WHERE FileName = 'FIELD02'");
    field.execute("UPDATE Readings SET Reading = Null WHERE Station = 202");
    // Operator 99 has no lookup row, so FIELD02's operator column comes out empty.
    field.execute("UPDATE Readings SET Operator = 99 WHERE FileName = 'FIELD02'");
    auto context = fixture.context();
    const field::UploadScreenContent content = field::fill_upload_screen(context);
    // Only station 202's reading, whose Reading was set to null, is purged, so FIELD01's four
    // readings drop to the 3 shown in its row.
    EXPECT_EQ(content.purged, 1);
    EXPECT_THAT(fixture.view.report(), testing::HasSubstr("1 incomplete readings"));
    ASSERT_EQ(content.files.size(), 2u);
    EXPECT_EQ(content.files[0], (field::FileRow {"FIELD01", "3", "417", "2024-01-05", "O'Brien", "2024-03-16"}));
    // FIELD02's meter 8 is not in the field meter table, so its serial number, meter date,
    // operator and updated columns are all empty text; its count is still 3.
    EXPECT_EQ(content.files[1], (field::FileRow {"FIELD02", "3", "", "", "", ""}));

    const auto readings = field::file_readings(field, "FIELD01");
    ASSERT_EQ(readings.size(), 3u);
    // A reading row holds station, time, coordinates and elevation to one decimal, gravity to
    // three, and the SD of 0.012.
    EXPECT_EQ(readings[0], (field::ReadingRow {"-1", "08:00", "753000.0", "5831000.0", "430.0", "2841.000", "0.012"}));
    EXPECT_EQ(readings[1][0], "201");
    EXPECT_EQ(readings[2][1], "11:00");
    field.execute("UPDATE Readings SET Elev = Null WHERE Station = 201");
    // A null elevation shows as empty text, not as zero.
    EXPECT_EQ(field::file_readings(field, "FIELD01")[1][4], "");
    // A file name with no readings gives an empty list.
    EXPECT_TRUE(field::file_readings(field, "NO SUCH FILE").empty());
}

TEST(UploadScreenLists, ReadingsWithoutXCoordAreRemovedSoNoFileIsLeft)
{
    FieldFixture fixture;
    fixture.open_field();
    fixture.field_database().execute("UPDATE Readings SET XCoord = Null");
    auto context = fixture.context();
    const field::UploadScreenContent content = field::fill_upload_screen(context);
    // All 7 sample readings lack an XCoord and are purged, which leaves no file to list.
    EXPECT_EQ(content.purged, 7);
    EXPECT_TRUE(content.files.empty());
}

} // namespace
