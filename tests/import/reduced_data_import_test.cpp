// The reduced-data import end to end on fixture files: the rows it defines, the log and
// messages word for word, reloads (Yes, No, Cancel), readings that move between files, bad
// files reported and skipped, errors that roll the whole run back, the meter and the
// base-station choice.
#include "core/status.h"
#include "db/location_key.h"
#include "import/import.h"
#include "import_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using import_testing::OpenSurvey;
using testing::ElementsAre;
using testing::HasSubstr;

// Day number of 2024-03-12, the survey date of the fixture files (2024-01-01 is day 45292).
constexpr double survey_day = 45292 + 31 + 29 + 11;
// Absolute tolerance for the stored numbers; dates and coordinates below use the looser 1e-8
// instead.
constexpr double tolerance = 1e-9;

// Builds one file's closing block of the log exactly as the import writes it. The count of
// non-number fields gets its own line only when missing is above zero, and the block always ends
// with an empty line; for example finished_block("LINE12.DAT", 5, 4, 2) gives four text lines and
// then the blank one.
std::string finished_block(const std::string& name, int points, int new_locations, int missing = 0)
{
    std::string text = "Finished loading data from : " + name +
        "\nNumber of points imported : " + std::to_string(points) +
        "\nNumber of new locations : " + std::to_string(new_locations) + "\n";
    if (missing > 0)
        text += "Number of fields that are not numbers, stored as missing values : " + std::to_string(missing) + "\n";
    return text + "\n";
}

// The run's closing block; the space before "Total" belongs to the expected text, so it must stay.
std::string summary(int points, int new_locations)
{
    return "Finished loading data from all files\n Total number of points imported : " + std::to_string(points) +
        "\nNumber of new locations : " + std::to_string(new_locations) + "\n\n";
}

TEST(ReducedDataImport, ImportsAFileToTheRowsItDefines)
{
    OpenSurvey survey;
    survey.copy_fixture("LINE12.DAT");
    // On failure the host's messages are printed, since they hold the reason the run stopped.
    ASSERT_EQ(survey.run({"LINE12.DAT"}), core::status::success) << testing::PrintToString(survey.host.messages);
    EXPECT_THAT(survey.host.messages, ElementsAre("Import complete"));
    EXPECT_TRUE(survey.log.visible());
    // The whole log is compared, so any change of wording, order or blank lines fails here. The
    // counts 5, 4 and 2 match the assertions below: five readings, four new locations (7 minus the
    // sample's 3), and two fields stored as -99999.
    EXPECT_EQ(survey.log.text(),
              "Loading data from : LINE12.DAT\n\nBase station is : Ballarat Base\n"
              "Reduced data file name added to list\n" +
                  finished_block("LINE12.DAT", 5, 4, 2) + summary(5, 4));

    // The file's row: the name without its extension, today's date without the time.
    EXPECT_EQ(survey.count("[D:SourceFiles] WHERE FileName = 'LINE12' AND ID = 2"), 1);
    EXPECT_EQ(survey.number("SELECT UploadDate FROM [D:SourceFiles] WHERE ID = 2"), 45432.0) << "2024-05-20";
    EXPECT_EQ(survey.session.names.files.name(2), "LINE12") << "the name lists are reloaded";

    // Five readings: four new ones, and the sample's base reading at 08:00 moved to this file.
    EXPECT_EQ(survey.count("[D:Readings]"), 6 + 4);
    EXPECT_EQ(survey.count("[D:Readings] WHERE FileNameID = 2"), 5);
    EXPECT_EQ(survey.number("SELECT FileNameID FROM [D:Readings] WHERE ReadingID = 1"), 2.0);
    EXPECT_EQ(survey.number("SELECT Reading FROM [D:Readings] WHERE ReadingID = 1"), 1000.0);

    // A snapshot recordset of station 101 as loaded from this file.
    auto reading = survey.database().open_recordset("SELECT * FROM [D:Readings] WHERE StationNumber = 101 AND "
                                                    "FileNameID = 2",
                                                    db::RecordsetType::snapshot);
    ASSERT_FALSE(reading->eof());
    // ReadingTime is the survey day plus the time of day as a fraction: 09:15:30 is 33330 s, so
    // 33330 / 86400 ≈ 0.38576 of a day. The tolerance of 1e-8 day is under a millisecond.
    EXPECT_NEAR(reading->value("ReadingTime").as_date(), survey_day + (9 * 3600 + 15 * 60 + 30) / 86400.0, 1e-8);
    // Expected numeric fields of station 101's reading. The IDs (MeterID, BaseStation, Source,
    // Operator) are compared as doubles too. LevelledBouguer equals Bouguer because
    // LevellingFactor is 0.
    const struct
    {
        const char* field;
        double value;
    } fields[] = {
        {"Reading", 1012.345},       {"MeterHeight", 0.25},  {"TideC", 0.061},
        {"AbsG", 979925.120},        {"FreeAir", 12.75},     {"Bouguer", -33.50},
        {"LevelledBouguer", -33.50}, {"LevellingFactor", 0}, {"BouguerDensity", 2.6},
        {"LineNumber", 12},          {"GridNumber", 3},      {"MeterID", 1},
        {"BaseStation", 1},          {"Source", 1},          {"Operator", 1},
    };
    // SCOPED_TRACE adds the field's name to any failure inside the loop.
    for (const auto& row : fields) {
        SCOPED_TRACE(row.field);
        EXPECT_NEAR(reading->value(row.field).as_double(), row.value, tolerance);
    }
    EXPECT_TRUE(reading->value("Use").as_bool());
    EXPECT_TRUE(reading->value("IsLevelled").as_bool());

    // Fields that are not numbers are missing values, never 0.
    EXPECT_EQ(survey.number("SELECT MeterHeight FROM [D:Readings] WHERE StationNumber = 102 AND FileNameID = 2"),
              -99999.0);
    // -99999.0 is the missing value written for a field that is not a number.
    EXPECT_EQ(survey.number("SELECT TideC FROM [D:Readings] WHERE StationNumber = 103 AND FileNameID = 2"), -99999.0);

    // Station 101 stands on Flinders Peak: E 273741.297 N 5796489.777 in MGA zone 55 is
    // latitude -37 57 03.7203, longitude 144 25 29.5244 (GDA technical manual).
    const double longitude = 144 + 25.0 / 60 + 29.5244 / 3600;
    const double latitude = -(37 + 57.0 / 60 + 3.7203 / 3600);
    // Key computed from the same longitude and latitude as the import, so this checks the stored
    // key against the library's own result.
    const std::string key = db::make_location_key(longitude, latitude).quad_val_xy();
    auto location = survey.database().open_recordset(
        "SELECT * FROM [D:Location] WHERE LocationID = (SELECT LocationID FROM [D:Readings] WHERE StationNumber = 101 "
        "AND FileNameID = 2)",
        db::RecordsetType::snapshot);
    ASSERT_FALSE(location->eof());
    EXPECT_EQ(location->value("QuadVal_XY").as_text(), key);
    // The separate X and Y key columns, joined in that order, must give the XY key.
    EXPECT_EQ(location->value("QuadVal_X").as_text() + location->value("QuadVal_Y").as_text(), key);
    EXPECT_NEAR(location->value("Longitude").as_double(), longitude, 1e-8);
    EXPECT_NEAR(location->value("Latitude").as_double(), latitude, 1e-8);
    // Compared exactly, not within a tolerance: easting and northing are stored as read from the
    // line, not computed back from latitude and longitude.
    EXPECT_EQ(location->value("Easting").as_double(), 273741.297);
    EXPECT_EQ(location->value("Northing").as_double(), 5796489.777);
    EXPECT_EQ(location->value("Elevation").as_double(), 412.5) << "the later line 104 leaves the place unchanged";
    EXPECT_EQ(location->value("CoordinateSystem").as_int(), 1);
    EXPECT_EQ(location->value("Country").as_int(), 2);
    EXPECT_EQ(location->value("Map").as_int(), 1);
    EXPECT_TRUE(location->value("LicenceID").is_null());
    EXPECT_EQ(location->value("BouguerDensity").as_double(), 2.6);
    EXPECT_EQ(location->value("VariableDensity").as_double(), 2.6);
    // Not computed by the import, so it holds the missing value.
    EXPECT_EQ(location->value("VariableDensityBouguer").as_double(), -99999.0);
    EXPECT_EQ(location->value("NearZone").as_double(), 0.0);
    EXPECT_EQ(location->value("FarZone").as_double(), 0.0);
    // After the recalculations: the mean of the levelled Bouguer of 101 and 104.
    EXPECT_NEAR(location->value("Bouguer").as_double(), (-33.50 + -33.10) / 2, tolerance);
    EXPECT_NEAR(location->value("CompleteBouguer").as_double(), (-33.50 + -33.10) / 2, tolerance);
    // Stations 101 and 104 share this location, which is why its Bouguer is a mean of two
    // readings.
    EXPECT_EQ(survey.count("[D:Readings] WHERE LocationID = " + std::to_string(location->value("LocationID").as_int())),
              2);

    // A location with one reading keeps the line's Bouguer as Bouguer and CompleteBouguer.
    const std::string location_102 = " FROM [D:Location] WHERE LocationID = (SELECT LocationID FROM [D:Readings] "
                                     "WHERE StationNumber = 102 AND FileNameID = 2)";
    // Station 102 is the only reading at its location, so no mean is taken.
    EXPECT_NEAR(survey.number("SELECT Bouguer" + location_102), -31.90, tolerance);
    EXPECT_NEAR(survey.number("SELECT CompleteBouguer" + location_102), -31.90, tolerance);
    EXPECT_EQ(survey.number("SELECT Elevation" + location_102), 431.0);
    // The sample's 3 locations plus the 4 counted as new in the log.
    EXPECT_EQ(survey.count("[D:Location]"), 3 + 4);
}

TEST(ReducedDataImport, SecondImportAnsweredYesNoOrCancel)
{
    // One case per answer to the reload prompt. For Cancel the files are swapped so that LINE13
    // comes before the prompt, which checks that files already finished stay in place after a
    // cancel.
    const struct
    {
        const char* name;
        core::Answer answer;
        std::vector<std::string> files;
        int status;
        const char* log_line;
    } cases[] = {
        {"Yes replaces the readings",
         core::Answer::yes,
         {"LINE12.DAT", "LINE13.dat"},
         core::status::success,
         "Existsing data for this file has been deleted from the database\n"
         "Current reduced data file name updated in list\n"},
        {"No skips the file only",
         core::Answer::no,
         {"LINE12.DAT", "LINE13.dat"},
         core::status::success,
         "Import of LINE12.DAT skipped\n\n"},
        {"Cancel stops but keeps the files before",
         core::Answer::cancel,
         {"LINE13.dat", "LINE12.DAT"},
         core::status::stopped,
         "Import of reduced data cancelled by user\n\n"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        OpenSurvey survey;
        survey.copy_fixture("LINE12.DAT");
        survey.copy_fixture("LINE13.dat");
        ASSERT_EQ(survey.run({"LINE12.DAT"}), 0);
        // The sum of the ReadingIDs identifies the row set: deleting the readings and adding them
        // again gives new IDs, so the sum changes.
        const double first_id_sum = survey.number("SELECT SUM(ReadingID) FROM [D:Readings] WHERE FileNameID = 2");
        // Messages and events are cleared so that the checks below see only the second run.
        survey.host.messages.clear();
        survey.host.events.clear();
        // 45433.25 is 06:00 on the next day; after a reload the UploadDate is expected to be
        // 45433.0.
        survey.clock.set(45433.25); // the next day
        // Queues the answer the host gives when the import asks its yes/no/cancel question.
        survey.host.answer_yes_no_cancel(row.answer);

        EXPECT_EQ(survey.run(row.files), row.status);
        // Each event records the prompt text followed by the answer given; Contains passes if this
        // prompt appears anywhere among the events.
        EXPECT_THAT(survey.host.events,
                    testing::Contains("yes_no_cancel: There is already data for the file LINE12.DATin the database. "
                                      "Do you wish to reload the data file?\n(Note the previous data will be "
                                      "deleted if you continue) -> " +
                                      std::string(row.answer == core::Answer::yes      ? "yes"
                                                      : row.answer == core::Answer::no ? "no"
                                                                                       : "cancel")));
        EXPECT_THAT(survey.host.messages, ElementsAre("Import complete"));
        EXPECT_THAT(survey.log.text(), HasSubstr(row.log_line));
        // LINE12 keeps a single row in every case; Yes updates the existing row instead of adding
        // one.
        EXPECT_EQ(survey.count("[D:SourceFiles] WHERE FileName = 'LINE12'"), 1);
        // LINE13 gets ID 3, the next after LINE12's 2.
        EXPECT_EQ(survey.count("[D:SourceFiles] WHERE FileName = 'LINE13' AND ID = 3"), 1)
            << "LINE13 is imported in every case";
        // LINE13's station 103 at 10:05:12 replaces LINE12's reading of the same time and station.
        EXPECT_EQ(survey.count("[D:Readings] WHERE StationNumber = 103 AND FileNameID = 3"), 1);
        // The move happens whichever file is loaded first, so LINE12 never keeps station 103.
        EXPECT_EQ(survey.count("[D:Readings] WHERE StationNumber = 103 AND FileNameID = 2"), 0);
        const double id_sum = survey.number("SELECT SUM(ReadingID) FROM [D:Readings] WHERE FileNameID = 2");
        if (row.answer == core::Answer::yes) {
            // Yes: LINE12's 5 readings are loaded again and then 103 moves to LINE13, leaving 4.
            // The summary counts 5 + 2 points and 1 new location.
            EXPECT_EQ(survey.count("[D:Readings] WHERE FileNameID = 2"), 4);
            EXPECT_NE(id_sum, first_id_sum) << "the readings were deleted and added anew";
            EXPECT_EQ(survey.number("SELECT UploadDate FROM [D:SourceFiles] WHERE ID = 2"), 45433.0);
            EXPECT_THAT(survey.log.text(), testing::EndsWith(summary(5 + 2, 1)));
        } else {
            EXPECT_EQ(survey.number("SELECT UploadDate FROM [D:SourceFiles] WHERE ID = 2"), 45432.0);
            // No and Cancel: the first run's 5 readings remain, minus the 103 that LINE13 took.
            // The summary counts only LINE13's 2 points.
            EXPECT_EQ(survey.count("[D:Readings] WHERE FileNameID = 2"), 4) << "all but the one LINE13 took";
            EXPECT_THAT(survey.log.text(), testing::EndsWith(summary(2, 1)));
        }
        if (row.answer == core::Answer::no) {
            // A skipped file still writes its closing block, with zero points and zero locations.
            EXPECT_THAT(survey.log.text(),
                        HasSubstr("Import of LINE12.DAT skipped\n\n" + finished_block("LINE12.DAT", 0, 0)));
        }
        if (row.answer == core::Answer::cancel) {
            // Cancel stops before LINE12's closing block is written.
            EXPECT_THAT(survey.log.text(), testing::Not(HasSubstr("Finished loading data from : LINE12.DAT")));
        }
    }
}

TEST(ReducedDataImport, AnErrorRollsTheWholeRunBack)
{
    OpenSurvey survey;
    survey.copy_fixture("LINE12.DAT");
    survey.copy_fixture("LINE13.dat");
    survey.copy_fixture("SHORT.DAT");
    ASSERT_EQ(survey.run({"LINE12.DAT"}), 0);
    // Totals taken before the failing run so that the rollback can be checked against them.
    const double ids_before = survey.number("SELECT SUM(ReadingID) FROM [D:Readings]");
    const long long locations_before = survey.count("[D:Location]");
    survey.host.messages.clear();
    // Yes makes LINE12's readings get deleted before SHORT.DAT fails, so the rollback has to bring
    // them back.
    survey.host.answer_yes_no_cancel(core::Answer::yes);

    // LINE13 is imported, LINE12 is deleted and reloaded, and then a line of SHORT.DAT fails; the
    // whole run reports failure.
    EXPECT_EQ(survey.run({"LINE13.dat", "LINE12.DAT", "SHORT.DAT"}), core::status::failure);
    // The message names the field, quotes the line and gives the reason. The quoted line has only
    // eight fields, so the ninth, AbsG, is missing.
    const std::string error = "Error reading data for AbsG from the line: \n"
                              "302    755100.0   5833100.0   14:10:00   1008.100   0.30   451.00   0.051\n"
                              "The line ends before the AbsG field";
    // The error replaces "Import complete"; it is the only message.
    EXPECT_THAT(survey.host.messages, ElementsAre(error)) << "no completion message";
    EXPECT_THAT(survey.log.text(), testing::EndsWith(error + "\n\n"));
    // The host's busy state is cleared even when the run fails.
    EXPECT_FALSE(survey.host.is_busy);
    // Nothing of the run remains: LINE13 is not there, LINE12's deleted readings are back.
    EXPECT_EQ(survey.count("[D:SourceFiles] WHERE FileName = 'LINE13' OR FileName = 'SHORT'"), 0);
    EXPECT_EQ(survey.number("SELECT SUM(ReadingID) FROM [D:Readings]"), ids_before);
    EXPECT_EQ(survey.count("[D:Readings] WHERE FileNameID = 2"), 5);
    EXPECT_EQ(survey.count("[D:Location]"), locations_before);
    // The UploadDate is back to the first run's day, so the reload's row update was undone as
    // well.
    EXPECT_EQ(survey.number("SELECT UploadDate FROM [D:SourceFiles] WHERE ID = 2"), 45432.0);

    // The kept recordsets stand on the rows that exist: a next run works.
    survey.host.messages.clear();
    // No skips LINE12 this time, so the run adds only LINE13, using the recordsets kept after the
    // rollback.
    survey.host.answer_yes_no_cancel(core::Answer::no);
    EXPECT_EQ(survey.run({"LINE13.dat", "LINE12.DAT"}), 0);
    EXPECT_EQ(survey.count("[D:SourceFiles] WHERE FileName = 'LINE13'"), 1);
}

// Variants of LINE12.DAT, each reported and skipped while the run goes on to the next file.
TEST(ReducedDataImport, BadFilesAreReportedAndSkipped)
{
    const std::string line12 = import_testing::fixture_text("LINE12.DAT");
    // Replaces every occurrence of from in a copy of LINE12.DAT. The search resumes after the
    // inserted text, so a replacement that contains from is not matched again.
    auto replaced = [&line12](const std::string& from, const std::string& to) {
        std::string text = line12;
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
        return text;
    };
    // Each case gives a fixture to copy, text to write, or neither; neither leaves BAD.DAT
    // missing. The "no base gravity" case still has text, because only gb=979912.36 is removed
    // from it.
    const struct
    {
        const char* name;
        const char* fixture; // copied as BAD.DAT, or
        std::string text; // written as BAD.DAT (unless the file is to be missing)
        std::string message; // "%" stands for the file's path
    } cases[] = {
        {"missing file", nullptr, "", "The data file % does not exist"},
        {"31 bytes or fewer", "TINY.DAT", "", "The data file % does contain any data"},
        {"date line is the last line", "NODATE.DAT", "",
         "This is not a valid reduced data file as no date field was located"},
        {"no column header", "NOHEADER.DAT", "", "This is no reduced data in this file"},
        {"unknown meter", nullptr, replaced("Meter: 417", "Meter: 999"),
         "There is no Validated meter configuration for the meter specified in the reduced data file"},
        {"meter serial not a number", nullptr, replaced("Meter: 417", "Meter: none"),
         "There is no Validated meter configuration for the meter specified in the reduced data file"},
        {"meter configured only after the survey", nullptr, replaced("dt=2024/03/12", "dt=2024/01/31"),
         "There is no Validated meter configuration for the meter specified in the reduced data file"},
        {"base gravity 0.05 below", nullptr, replaced("gb=979912.36", "gb=979912.29"),
         "The base station for this reduced data could not be located in the database"},
        {"base gravity 0.05 above", nullptr, replaced("gb=979912.36", "gb=979912.39"),
         "The base station for this reduced data could not be located in the database"},
        {"no base gravity", nullptr, replaced("gb=979912.36", ""),
         "This is not a valid reduced data file as no base station gravity (gb=) was located"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        OpenSurvey survey;
        survey.copy_fixture("LINE13.dat");
        // With no fixture and empty text, nothing is written, which produces the "missing file"
        // case.
        if (row.fixture)
            survey.copy_fixture(row.fixture, "BAD.DAT");
        else if (!row.text.empty())
            survey.write("BAD.DAT", row.text);
        std::string message = row.message;
        // Only the first % is replaced, with BAD.DAT's full path in the test folder; messages
        // without % are used unchanged.
        if (const size_t at = message.find('%'); at != std::string::npos)
            message.replace(at, 1, survey.folder.file("BAD.DAT"));

        // partly_done: the refused BAD.DAT is skipped and LINE13.dat still loads.
        EXPECT_EQ(survey.run({"BAD.DAT", "LINE13.dat"}), core::status::partly_done) << "one of the two was refused";
        EXPECT_THAT(survey.host.messages, ElementsAre(message, "Import complete"));
        EXPECT_THAT(survey.log.text(), testing::StartsWith("Loading data from : BAD.DAT\n\n"));
        // After a refusal the log holds the message, a blank line and a zero closing block, then
        // goes straight on to the next file.
        EXPECT_THAT(
            survey.log.text(),
            HasSubstr(message + "\n\n" + finished_block("BAD.DAT", 0, 0) + "Loading data from : LINE13.dat\n\n"));
        EXPECT_EQ(survey.count("[D:SourceFiles] WHERE FileName = 'BAD'"), 0);
        EXPECT_EQ(survey.count("[D:SourceFiles] WHERE FileName = 'LINE13'"), 1);
        EXPECT_THAT(survey.log.text(), testing::EndsWith(summary(2, 2)));
    }
}

// gb is written with two decimals and matches a base station whose absolute gravity differs
// from it by less than 0.05 mGal; the first in table order wins.
TEST(ReducedDataImport, BaseStationMatch)
{
    // Worked cases against Ballarat Base (979912.34). 979912.30 is 0.04 away and matches;
    // 979912.29 is 0.05 away and matches nothing. 979912.39 misses Ballarat by 0.05 but is 0.04
    // from Second. 979912.36 is close to both Ballarat and Second, and Ballarat, first in table
    // order, wins. Rounded to two decimals, 979912.294 becomes .29 and matches nothing, while
    // 979912.296 becomes .30 and matches Ballarat.
    const struct
    {
        const char* gb;
        int base_station; // ID of the matched station (Ballarat Base 979912.34, Second 979912.35,
                          // Third 980000.00); 0: none
    } cases[] = {
        {"979912.36", 1}, {"979912.30", 1},  {"979912.38", 1},  {"979912.29", 0},
        {"979912.39", 2}, {"979912.294", 0}, {"979912.296", 1}, {"979999.99", 3},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.gb);
        OpenSurvey survey;
        survey.database().execute("INSERT INTO [D:BaseStations] (BSName, AbsoluteGravity) VALUES ('Second', "
                                  "979912.35)");
        survey.database().execute("INSERT INTO [D:BaseStations] (BSName, AbsoluteGravity) VALUES ('Third', "
                                  "980000.00)");
        // The base stations are a kept table; closing and opening it again makes the import see
        // the two rows just inserted.
        survey.session.tables.close(db::KeptTable::base_stations);
        survey.session.tables.open(survey.database(), db::KeptTable::base_stations);
        std::string text = import_testing::fixture_text("LINE12.DAT");
        // Every occurrence of 979912.36 (9 characters) is replaced with the case's gb value.
        for (size_t at = text.find("979912.36"); at != std::string::npos; at = text.find("979912.36", at + 1))
            text.replace(at, 9, row.gb);
        survey.write("LINE12.DAT", text);
        // With one file that is refused, the status is failure, not partly_done.
        EXPECT_EQ(survey.run({"LINE12.DAT"}), row.base_station == 0 ? core::status::failure : core::status::success)
            << "a run whose only file is refused imports nothing";
        if (row.base_station == 0) {
            EXPECT_EQ(survey.count("[D:Readings] WHERE FileNameID = 2"), 0);
        } else {
            EXPECT_EQ(
                survey.count("[D:Readings] WHERE FileNameID = 2 AND BaseStation = " + std::to_string(row.base_station)),
                5);
        }
        survey.host.messages.clear();
    }
}

// Of the configurations of meter 417, the newest on or before the survey date is used.
TEST(ReducedDataImport, NewestMeterConfigurationOnOrBeforeTheSurveyDate)
{
    // Serial 417 rows inserted here follow the sample's row (MeterID 1), so the first inserted is
    // expected as MeterID 2. For a survey on 2024-03-12: 03-01 qualifies and 04-01 does not. 03-12
    // qualifies because it falls on the survey date, while 03-13 does not.
    const struct
    {
        const char* name;
        const char* dates; // extra DriftCorrDates of meter 417
        int meter_id;
    } cases[] = {
        {"only the sample's (2024-02-01)", "", 1},
        {"one before and one after", "2024-03-01,2024-04-01", 2},
        {"one dated on the survey date", "2024-03-12,2024-03-13", 2},
        {"another meter's newer one is ignored", "", 1},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        OpenSurvey survey;
        std::string dates = row.dates;
        // Splits the comma list and inserts one 417 row per date; an empty list inserts nothing.
        while (!dates.empty()) {
            const size_t comma = dates.find(',');
            survey.database().execute("INSERT INTO [M:Valid] (SerialNo, DriftCorrDate) VALUES (417, CDATE('" +
                                      dates.substr(0, comma) + "'))");
            dates = comma == std::string::npos ? "" : dates.substr(comma + 1);
        }
        // Serial 418's configuration of 2024-03-10 is inserted in every case. It is newer than the
        // sample's row but must never be chosen.
        survey.database().execute("INSERT INTO [M:Valid] (SerialNo, DriftCorrDate) VALUES (418, "
                                  "CDATE('2024-03-10'))");
        // Close and reopen the kept meters table so the inserted rows are seen.
        survey.session.tables.close(db::KeptTable::meters);
        survey.session.tables.open(survey.database(), db::KeptTable::meters);
        survey.copy_fixture("LINE12.DAT");
        ASSERT_EQ(survey.run({"LINE12.DAT"}), 0);
        EXPECT_EQ(survey.count("[D:Readings] WHERE FileNameID = 2 AND MeterID = " + std::to_string(row.meter_id)), 5);
    }
}

// Errors before the first file, and errors while a data line's place is found.
TEST(ReducedDataImport, SetUpAndLocationErrors)
{
    {
        SCOPED_TRACE("a coordinate system that does not exist");
        OpenSurvey survey;
        survey.copy_fixture("LINE12.DAT");
        // The second argument is the coordinate system ID. ID 99 fails before any file is read, so
        // the log stays empty and only the sample's source file row exists.
        EXPECT_EQ(survey.run({"LINE12.DAT"}, 99), core::status::failure);
        EXPECT_THAT(survey.host.messages,
                    ElementsAre("An error occurred while setting up the data import: The coordinate system could "
                                "not be set up for converting coordinates: there is no coordinate system with the "
                                "ID 99"));
        EXPECT_EQ(survey.log.text(), "");
        EXPECT_EQ(survey.count("[D:SourceFiles]"), 1);
    }
    {
        SCOPED_TRACE("a projection the library does not know");
        OpenSurvey survey;
        // A projection type the coordinate library cannot build; the failure must come during
        // set-up, before any location is written.
        survey.database().execute("INSERT INTO [LookUp:CoordParam] (ProjectionName, ProjectionType) VALUES "
                                  "('Odd', 'Hammer')");
        survey.database().execute("INSERT INTO [LookUp:CoordSys] (CoordSystemName, DatumName, LocalDatumTransform, "
                                  "ProjectionName) VALUES ('Odd system', 'GDA94', '<unknown>', 'Odd')");
        survey.session.tables.close(db::KeptTable::coord_sys);
        survey.session.tables.open(survey.database(), db::KeptTable::coord_sys);
        survey.copy_fixture("LINE12.DAT");
        EXPECT_EQ(survey.run({"LINE12.DAT"}, 3), core::status::failure);
        ASSERT_EQ(survey.host.messages.size(), 1u);
        EXPECT_THAT(survey.host.messages[0],
                    testing::StartsWith("An error occurred while setting up the data import: The coordinate "
                                        "system could not be set up for converting coordinates: "));
        // Longer than the fixed prefix above by a margin, so some reason text must follow it.
        EXPECT_GT(survey.host.messages[0].size(), 130u) << "the library's reason follows";
        EXPECT_EQ(survey.count("[D:Location]"), 3) << "no row receives unconverted coordinates";
    }
    {
        SCOPED_TRACE("a station number that is not a number");
        OpenSurvey survey;
        std::string text = import_testing::fixture_text("LINE12.DAT");
        // Replaces the three characters "102" at the start of station 102's line with "#02".
        text.replace(text.find("102    753100.0"), 3, "#02");
        survey.write("LINE12.DAT", text);
        EXPECT_EQ(survey.run({"LINE12.DAT"}), core::status::failure);
        EXPECT_THAT(survey.host.messages,
                    ElementsAre(testing::StartsWith("Error reading data for Station from the line: \n#02    ")));
        EXPECT_EQ(survey.count("[D:SourceFiles]"), 1);
        // Only the sample's six readings remain: none of the file's earlier lines are kept.
        EXPECT_EQ(survey.count("[D:Readings]"), 6);
    }
    {
        SCOPED_TRACE("a date that is no date");
        OpenSurvey survey;
        std::string text = import_testing::fixture_text("LINE12.DAT");
        // 13 is the length of "dt=2024/03/12"; February 30 does not exist.
        text.replace(text.find("dt=2024/03/12"), 13, "dt=2024/02/30");
        survey.write("LINE12.DAT", text);
        EXPECT_EQ(survey.run({"LINE12.DAT"}), core::status::failure);
        // The item name is empty here, and the message quotes the file's header line.
        EXPECT_THAT(survey.host.messages,
                    ElementsAre("Error reading data for  from the line: \n"
                                "Job: 16  Grid: 3  Line: 12  Operator: 5  Meter: 417\n"
                                "The survey date \"2024/02/30\" is not a valid date (year/month/day)"));
    }
}

} // namespace

namespace {

// Input no reduced-data file holds: binary bytes, and a data line of 100,000 characters
// whose fields after the eleventh are ignored.
TEST(ReducedDataImport, BinaryFilesAndVeryLongLines)
{
    OpenSurvey survey;
    std::string binary;
    for (int i = 0; i < 4096; ++i)
        binary += static_cast<char>((i * 37) % 256);
    ASSERT_EQ(binary.find("dt="), std::string::npos);
    survey.write("BINARY.DAT", binary);
    // Eleven fields for station 105, then " 9" repeated until the line reaches 100,000 characters.
    std::string long_line = "105    753400.0   5831400.0   12:00:00   1010.000   0.30   434.00   0.050   979923.500"
                            "    11.50   -30.50";
    while (long_line.size() < 100000)
        long_line += " 9";
    // The long line is appended to LINE13.dat's text with a CRLF ending.
    survey.write("LONG.DAT", import_testing::fixture_text("LINE13.dat") + long_line + "\r\n");

    // BINARY.DAT is refused and LONG.DAT loads, so the run is partly done.
    EXPECT_EQ(survey.run({"BINARY.DAT", "LONG.DAT"}), core::status::partly_done);
    EXPECT_THAT(survey.host.messages,
                ElementsAre("This is not a valid reduced data file as no date field was located", "Import complete"));
    // FileNameID 2 goes to LONG.DAT, since the refused BINARY.DAT gets no source file row.
    EXPECT_EQ(survey.count("[D:Readings] WHERE StationNumber = 105 AND Bouguer = -30.5 AND FileNameID = 2"), 1);
    // LINE13's 2 points plus the long line's 1.
    EXPECT_THAT(survey.log.text(), testing::EndsWith(summary(3, 3)));
}

} // namespace

namespace {

// The database file cannot grow: the first row that needs a new page fails, and nothing of
// the run is left.
TEST(ReducedDataImport, AFullDiskRollsTheRunBack)
{
    OpenSurvey survey;
    // LINE13.dat's header and 3,000 stations 20 m apart, a second apart from 08:00.
    std::string text = import_testing::fixture_text("LINE13.dat");
    // Cuts the text at the first "103 ", keeping the header and date lines and dropping LINE13's
    // data lines.
    text.resize(text.find("103 "));
    // Worked rows: i = 0 gives station 1000 at 753000, 5831000, time 8:0:0; i = 51 gives station
    // 1051 at 753020, 5831020, time 8:0:51. Time parts are not zero-padded.
    for (int i = 0; i < 3000; ++i) {
        const int seconds = 8 * 3600 + i;
        text += std::to_string(1000 + i) + " " + std::to_string(753000 + (i % 50) * 20) + " " +
            std::to_string(5831000 + (i / 50) * 20) + " " + std::to_string(seconds / 3600) + ":" +
            std::to_string(seconds / 60 % 60) + ":" + std::to_string(seconds % 60) +
            " 1010.0 0.3 430.0 0.05 979923.0 11.0 -30.0\r\n";
    }
    survey.write("BIG.DAT", text);
    survey.database().execute("PRAGMA max_page_count = 1");
    EXPECT_EQ(survey.run({"BIG.DAT"}), core::status::failure);
    ASSERT_EQ(survey.host.messages.size(), 1u) << testing::PrintToString(survey.host.messages);
    EXPECT_THAT(survey.host.messages[0], testing::StartsWith("Error reading data for "));
    // The storage error's text is carried into the import's message.
    EXPECT_THAT(survey.host.messages[0], HasSubstr("full"));
    // The limit is lifted again before the checks below.
    survey.database().execute("PRAGMA max_page_count = 1073741823");
    EXPECT_EQ(survey.count("[D:SourceFiles]"), 1);
    EXPECT_EQ(survey.count("[D:Readings]"), 6);
    EXPECT_EQ(survey.count("[D:Location]"), 3);
    // The base reading points at file 1 again: its move to the new file was rolled back.
    EXPECT_EQ(survey.number("SELECT FileNameID FROM [D:Readings] WHERE ReadingID = 1"), 1.0);
}

} // namespace
