// Upload validation: the meter question and its two answers, coordinate systems the field
// database does not define, and every report line of a reading that lacks a value.
#include "field_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using field_testing::FieldFixture;
using testing::HasSubstr;

// Report of a validation that finds nothing: one checking line per file, with 4 and 3 points.
const std::string complete_report = "Checking 4 data points for file : FIELD01\r\n\r\n"
                                    "Checking 3 data points for file : FIELD02\r\n\r\n";

// Runs validation alone, with no upload after it.
int validate(FieldFixture& fixture)
{
    auto context = fixture.context();
    return field::validate_brackfell(context);
}

// Adds two meters that the survey has not validated. Validation reports meter 417 as undefined
// too, so this row dated 2024-02-02 counts as unvalidated.
void add_unvalidated_meters(FieldFixture& fixture)
{
    fixture.field_database().execute(
        "INSERT INTO [M:Valid] (SerialNo, DriftCorrDate) VALUES (555, CDATE('2024-02-01'))");
    fixture.field_database().execute(
        "INSERT INTO [M:Valid] (SerialNo, DriftCorrDate) VALUES (417, CDATE('2024-02-02'))");
}

TEST(Validation, CompleteFilesAddOnlyTheirCheckingLines)
{
    FieldFixture fixture;
    fixture.open_field();
    // With no problems found, validation asks no question and shows no message, and the report
    // stays visible.
    EXPECT_EQ(validate(fixture), 0);
    EXPECT_EQ(fixture.view.report(), complete_report);
    EXPECT_TRUE(fixture.view.report_visible());
    EXPECT_TRUE(fixture.host.messages.empty());
    EXPECT_EQ(fixture.view.refreshes(), 7);
}

TEST(Validation, NoToTheMeterQuestionListsEveryUnvalidatedMeter)
{
    FieldFixture fixture;
    fixture.open_field();
    add_unvalidated_meters(fixture);
    fixture.host.answer_yes_no(false);
    EXPECT_EQ(validate(fixture), -1);
    // The undefined-meter lines, in serial order, come before the checking lines.
    EXPECT_EQ(fixture.view.report(),
              "Undefined meter : 417 encountered in Brackfell database\r\n"
              "Undefined meter : 555 encountered in Brackfell database\r\n" +
                  complete_report);
    EXPECT_EQ(fixture.host.messages, std::vector<std::string> {field::validation_failed});
    // The host's event log records the question asked and the No it received.
    EXPECT_THAT(
        fixture.host.events,
        testing::Contains(HasSubstr("yes_no: The Brackfell database contains data for the meter 417 which has not been "
                                    "validated in Quoravel\r\nDo you wish to continue uploading the data? [] -> no")));
}

TEST(Validation, YesToTheMeterQuestionIsAskedOnceAndAskedAgainAtTheNextValidation)
{
    FieldFixture fixture;
    fixture.open_field();
    add_unvalidated_meters(fixture);
    // Each run takes a new queued Yes, so the answer is not kept between validations. Each run's
    // report equals the complete report, with no meter lines.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        fixture.host.answer_yes_no(true);
        EXPECT_EQ(validate(fixture), 0);
        EXPECT_EQ(fixture.view.report(), complete_report);
    }
}

TEST(Validation, ACoordinateSystemTheFieldDatabaseLacksIsReported)
{
    FieldFixture fixture;
    fixture.open_field();
    // No field lookup row holds coordinate system 12.
    fixture.field_database().execute("UPDATE Readings SET CoordSystem = 12 WHERE FileName = 'FIELD02'");
    EXPECT_EQ(validate(fixture), -1);
    // The two lines about the missing system come before the checking lines.
    EXPECT_EQ(fixture.view.report(),
              "The coordinate system 12 is not defined in the Brackfell database\r\n"
              "Please check the cordinate system and define it in Brackfell before uploading the data\r\n" +
                  complete_report);
}

TEST(Validation, EveryMissingValueIsReportedWithItsReadingNumber)
{
    struct Case
    {
        const char* field;
        const char* line;
    };
    const Case cases[] = {
        {"Station", "The Station number is null for reading 2"},
        {"Time", "The Time is null for reading 1"}, // a reading without a time sorts first
        {"XCoord", "The X coordinate is null for reading 2"},
        {"YCoord", "The Y coordinate is null for reading 2"},
        {"Elev", "The elevation is null for reading 2"},
        {"Grav", "The gravity value is null for reading 2"},
        {"SD", "The SD value is null for reading 2"},
        {"TideC", "The TideC value is null for reading 2"},
        {"AbsG", "The AbsG value is null for reading 2"},
        {"FreeAir", "The FreeAir value is null for reading 2"},
        {"Date", "The Date is null for reading 2"},
        {"LineNumber", "The line number is null for reading 2"},
        {"GridNumber", "The grid number is null for reading 2"},
        {"CoordSystem", "The coordinate system ID is null for reading 2"},
        {"MeterID", "The meter ID is null for reading 2"},
        {"BaseStation", "The base station ID is null for reading 2"},
        {"Country", "The country ID is null for reading 2"},
        {"Map", "The map ID is null for reading 2"},
        {"Licence", "The licence ID is null for reading 2"},
        {"Source", "The source ID is null for reading 2"},
        {"Operator", "The operator ID is null for reading 2"},
    };
    // Each case uses a new fixture, so only one value is missing at a time.
    for (const Case& row : cases) {
        SCOPED_TRACE(row.field);
        FieldFixture fixture;
        fixture.open_field();
        // Station 203 is the second reading of FIELD02 in time order.
        fixture.field_database().execute(std::string("UPDATE Readings SET ") + row.field +
                                         " = Null WHERE Station = 203");
        EXPECT_EQ(validate(fixture), -1);
        // The report must end with FIELD02's checking line followed by the missing-value line.
        const std::string expected_file2 =
            "Checking 3 data points for file : FIELD02\r\n\r\n" + std::string(row.line) + "\r\n\r\n";
        EXPECT_THAT(fixture.view.report(), testing::EndsWith(expected_file2));
        EXPECT_EQ(fixture.host.messages, std::vector<std::string> {field::validation_failed});
    }
}

// A reading without a file name belongs to no file the upload could write: whether or not the
// listed files name it, it is reported like any other missing value.
TEST(Validation, AReadingWithoutAFileNameIsReported)
{
    // A null and an empty file name are treated alike.
    for (const char* name : {"Null", "''"}) {
        SCOPED_TRACE(name);
        FieldFixture fixture;
        fixture.open_field();
        fixture.field_database().execute(std::string("UPDATE Readings SET FileName = ") + name +
                                         " WHERE Station = 203");
        EXPECT_EQ(validate(fixture), -1);
        // The reading falls into a separate group with no file name, counted as 1 point and
        // numbered reading 1.
        EXPECT_THAT(fixture.view.report(),
                    testing::EndsWith("Checking 1 data points without a file name\r\n\r\n"
                                      "The file name is null for reading 1\r\n\r\n"));
        EXPECT_EQ(fixture.host.messages, std::vector<std::string> {field::validation_failed});
    }
}

TEST(Validation, IdsTheFieldTablesDoNotHoldAreReported)
{
    FieldFixture fixture;
    fixture.open_field();
    // Station 202, the third reading of FIELD01, gets a map ID and a meter ID that no field table
    // holds.
    fixture.field_database().execute("UPDATE Readings SET Map = 77, MeterID = 2000000000 WHERE Station = 202");
    EXPECT_EQ(validate(fixture), -1);
    // Both IDs are reported for the same reading, the meter before the map, after FIELD01's
    // checking line.
    EXPECT_THAT(fixture.view.report(),
                HasSubstr("Checking 4 data points for file : FIELD01\r\n\r\n"
                          "The meter ID 2000000000 is not defined in the Brackfell database for reading 3\r\n"
                          "The map ID 77 is not defined in the Brackfell database for reading 3\r\n\r\n"));
}

} // namespace
