// The upload of a field database into a survey database, on two real files: the report, the
// rows written, idempotence, the location keys, the lookup mapping, the deletion question and
// the download that follows it; and faults in the middle, which leave both files as they were.
#include "core/dates.h"
#include "db/engine/error.h"
#include "db/location_key.h"
#include "db/lookup_names.h"
#include "derived/geographic_coordinates.h"
#include "field_fixture.h"

#include <array>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using field_testing::FieldFixture;
using testing::HasSubstr;
using testing::StartsWith;

// Expected report of a first upload of the two fixture files into a survey database that lacks
// them: FIELD01 has 4 points and FIELD02 has 3, all new, and the total is 4 + 3 = 7. Every line
// ends in a CRLF pair.
const std::string first_report = "Valid Machines uploaded, 0 new machines loaded\r\n\r\n"
                                 "Processing data file : FIELD01\r\n\r\n"
                                 "Number of points uploaded : 4, New points : 4, Updated points : 0\r\n\r\n"
                                 "Processing data file : FIELD02\r\n\r\n"
                                 "Number of points uploaded : 3, New points : 3, Updated points : 0\r\n\r\n"
                                 "Total number of points uploaded : 7\r\n\r\n"
                                 "Finished uploading data. Data will now be removed from Brackfell.\r\n\r\n";

// Prefix of the host's last message whenever an upload is cancelled. It uses plain newlines,
// unlike the report's CRLF lines.
const std::string cancelled =
    "An error occurred while uploading the Brackfell data\nData uploading has been cancelled\n";

// Queues the yes/no answers on the host, in order, before the upload runs, so each question the
// upload asks takes the next queued answer. Returns the upload's status, which the tests expect to
// be 0 on success and -1 on failure.
int upload(FieldFixture& fixture, std::vector<bool> answers)
{
    auto context = fixture.context();
    for (bool answer : answers)
        fixture.host.answer_yes_no(answer);
    return field::upload_brackfell(context);
}

// Many more readings in FIELD02, each at its own place: enough rows that the survey file must grow.
void add_many_readings(FieldFixture& fixture)
{
    auto& field = fixture.field_database();
    db::BulkScope bulk(field);
    // Each copy of station 203 gets station 1000 + i and an easting moved by 20 * i. For example,
    // i = 2 gives station 1002 at XCoord + 40, so no two copies share an easting.
    for (int i = 0; i < 3000; ++i)
        field.execute("INSERT INTO Readings SELECT FileName, " + std::to_string(1000 + i) +
                      " AS Station, LineNumber, GridNumber, Date, Time, XCoord + " + std::to_string(20 * i) +
                      " AS XCoord, YCoord, Elev, Longitude, Latitude, CoordSystem, BaseStation, Country, Map, "
                      "Licence, Source, Operator, MeterID, Grav, SD, Error, Tiltx, Tilty, Temp, ETC, Dur, Rej, "
                      "TiltCorrected, Reading, TideC, AbsG, FreeAir, Bouguer, Use, IsLevelled, MeterHeight FROM "
                      "Readings WHERE Station = 203");
}

TEST(Upload, WritesEveryReadingWithTranslatedLookupsAndItsLocation)
{
    FieldFixture fixture;
    fixture.open_field();
    const auto field_before = field_testing::dump_tables(fixture.field_database());
    // The one queued false is the answer to the deletion question. On failure, the host's messages
    // are printed.
    ASSERT_EQ(upload(fixture, {false}), 0) << testing::PrintToString(fixture.host.messages);
    EXPECT_EQ(fixture.view.report(), first_report);
    EXPECT_EQ(fixture.host.messages.back(), field::upload_done);

    auto& survey = fixture.survey();
    // The 6 readings the survey database held before, plus the 4 + 3 uploaded.
    EXPECT_EQ(fixture.count(survey, "[D:Readings]"), 6 + 7);
    // The base position, stations 201 and 203 (one position) and 202.
    EXPECT_EQ(fixture.count(survey, "[D:Location]"), 3 + 3);
    // FIELD02 is stored as source file 3. The base-station query below relies on FileNameID = 3 to
    // pick FIELD02's readings.
    EXPECT_EQ(fixture.number(survey, "SELECT ID FROM [D:SourceFiles] WHERE FileName = 'FIELD02'"), 3);
    // The upload date is stored as a day number with no time of day.
    EXPECT_EQ(fixture.number(survey, "SELECT UploadDate FROM [D:SourceFiles] WHERE FileName = 'FIELD02'"),
              core::make_day_number({2024, 5, 20}, {0, 0, 0, 0}));
    // A country the survey database lacked was added.
    EXPECT_EQ(fixture.count(survey, "[LookUp:Countries] WHERE Country = 'Fiji'"), 1);

    auto reading =
        survey.open_recordset("SELECT * FROM [D:Readings] WHERE StationNumber = 201", db::RecordsetType::snapshot);
    ASSERT_FALSE(reading->eof());
    // The ID columns hold survey-side IDs after translation from the field lookups. The other
    // columns are the reading's measured values.
    const std::pair<const char*, double> expected[] = {
        {"FileNameID", 2}, {"MeterID", 1},   {"Source", 1}, {"BaseStation", 1},    {"Operator", 1}, {"LineNumber", 1},
        {"GridNumber", 1}, {"Grav", 2840.5}, {"SD", 0.012}, {"MeterHeight", 0.25}, {"Temp", 24.5},
    };
    for (const auto& [name, value] : expected) {
        SCOPED_TRACE(name);
        // EXPECT_DOUBLE_EQ allows a few units in the last place, so values such as 0.012 read back
        // from the file still compare equal.
        EXPECT_DOUBLE_EQ(reading->value(name).as_double(), value);
    }
    EXPECT_TRUE(reading->value("IsLevelled").as_bool());
    EXPECT_TRUE(reading->value("Use").as_bool());
    // The reading time carries both the day and the time of day: 2024-03-15 at 09:00.
    EXPECT_EQ(reading->value("ReadingTime").as_date(), core::make_day_number({2024, 3, 15}, {9, 0, 0, 0}));

    // Stations 201 and 203 share one location, which holds the later reading's values.
    EXPECT_EQ(fixture.number(survey,
                             "SELECT COUNT(DISTINCT LocationID) FROM [D:Readings] WHERE StationNumber IN "
                             "(201, 203)"),
              1);
    // Reaches station 201's location through its reading's LocationID.
    auto location = survey.open_recordset("SELECT [D:Location].* FROM [D:Location] INNER JOIN [D:Readings] ON "
                                          "[D:Location].LocationID = [D:Readings].LocationID WHERE StationNumber = 201",
                                          db::RecordsetType::snapshot);
    EXPECT_EQ(location->value("Elevation").as_double(), 450);
    EXPECT_EQ(location->value("Easting").as_double(), 753500);
    // CoordinateSystem, Country, Map and LicenceID are survey lookup IDs, like the reading's ID
    // columns.
    EXPECT_EQ(location->value("CoordinateSystem").as_int(), 1);
    EXPECT_EQ(location->value("Country").as_int(), 1);
    EXPECT_EQ(location->value("Map").as_int(), 1);
    EXPECT_EQ(location->value("LicenceID").as_int(), 1);
    // 253.6 km east of the central meridian 147 E at 37.6 S: about 2.87 degrees of longitude.
    const double longitude = location->value("Longitude").as_double();
    const double latitude = location->value("Latitude").as_double();
    // A tolerance of 0.05 degrees is a few kilometres, enough to check the projection without
    // fixing its exact digits.
    EXPECT_NEAR(longitude, 149.87, 0.05);
    EXPECT_NEAR(latitude, -37.62, 0.05);
    // The stored key must equal the key built from the stored longitude and latitude, so that a
    // search by key finds this location.
    EXPECT_EQ(location->value("QuadVal_XY").as_text(), db::make_location_key(longitude, latitude).quad_val_xy());

    // A base-station reading stands at the survey database's base station.
    auto base = survey.open_recordset("SELECT * FROM [D:BaseStations] WHERE ID = 1", db::RecordsetType::snapshot);
    // Station number -1 marks the base-station readings. FIELD02, source file 3, holds two of
    // them.
    auto base_location = survey.open_recordset(
        "SELECT [D:Location].* FROM [D:Location] INNER JOIN [D:Readings] ON [D:Location].LocationID = "
        "[D:Readings].LocationID WHERE StationNumber = -1 AND FileNameID = 3",
        db::RecordsetType::snapshot);
    ASSERT_EQ(base_location->record_count(), 2);
    // Each coordinate must equal that of survey base station 1, not the coordinates the field
    // reading carried.
    for (const char* name : {"Easting", "Northing", "Elevation", "Longitude", "Latitude"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(base_location->value(name).as_double(), base->value(name).as_double());
    }

    // No to the deletion question: the field database keeps every row.
    EXPECT_EQ(field_testing::dump_tables(fixture.field_database()), field_before);
}

// A base reading stands at the survey database's base station, whose easting and northing are
// in the base station's own coordinate system: the location is labelled with that system, not
// with the one the field logger gave the reading, so a geographic recalculation keeps it in place.
TEST(Upload, ABaseReadingsLocationTakesTheBaseStationsCoordinateSystem)
{
    FieldFixture fixture;
    fixture.open_field();
    auto& field = fixture.field_database();
    // Adds a UTM zone 54S projection and a coordinate system with ID 8 to the field lookups, and
    // then gives that system to every base reading. The survey's base station uses a different
    // system, as the ASSERT_NE checks, so the test can tell which label the location got.
    field.execute("INSERT INTO [LookUp:CoordParam] (ID, ProjectionName, ProjectionType, P1, P2, P5, P6, P7) VALUES "
                  "(5, 'UTM zone 54S', 'Transverse Mercator', 0, 141, 0.9996, 500000, 10000000)");
    field.execute("INSERT INTO [LookUp:CoordSys] (ID, CoordSystemName, DatumName, LocalDatumTransform, "
                  "ProjectionName) VALUES (8, 'GDA94 / MGA zone 54', 'GDA94', '<unknown>', 'UTM zone 54S')");
    field.execute("UPDATE Readings SET CoordSystem = 8 WHERE Station < 0");
    ASSERT_EQ(upload(fixture, {false}), 0) << testing::PrintToString(fixture.host.messages);

    auto& survey = fixture.survey();
    const double base_system = fixture.number(survey, "SELECT CoordinateSystem FROM [D:BaseStations] WHERE ID = 1");
    ASSERT_NE(fixture.number(survey, "SELECT ID FROM [LookUp:CoordSys] WHERE CoordSystemName = 'GDA94 / MGA zone 54'"),
              base_system);
    // Base-reading locations of both uploaded files, found through FileName LIKE 'FIELD0%'.
    const std::string base_location = "SELECT L.CoordinateSystem, L.Longitude, L.Latitude FROM [D:Location] AS L "
                                      "INNER JOIN [D:Readings] AS R ON L.LocationID = R.LocationID WHERE "
                                      "R.StationNumber = -1 AND R.FileNameID IN (SELECT ID FROM [D:SourceFiles] "
                                      "WHERE FileName LIKE 'FIELD0%')";
    // Reads only the first matching row: its coordinate system, longitude and latitude.
    const auto place = [&] {
        auto rows = survey.open_recordset(base_location, db::RecordsetType::snapshot);
        return std::array<double, 3> {rows->value(0).as_double(), rows->value(1).as_double(),
                                      rows->value(2).as_double()};
    };
    const auto uploaded = place();
    EXPECT_EQ(uploaded[0], base_system);
    // The recalculation derives longitude and latitude again from each location's easting,
    // northing and coordinate system. A location labelled with the wrong system would move here.
    ASSERT_EQ(derived::recalc_geographic_coordinates(fixture.session, fixture.tables.connection, fixture.host), 0)
        << testing::PrintToString(fixture.host.messages);
    const auto recalculated = place();
    // A millimetre is about 1e-8 degrees.
    for (int i : {1, 2})
        EXPECT_NEAR(recalculated[i], uploaded[i], 1e-8) << (i == 1 ? "longitude" : "latitude");
}

// Readings without an X coordinate or a reading are never uploaded: the upload removes them inside
// its own transaction, before it validates the rest, so that a refused validation removes nothing.
// The report keeps what validation wrote and says what was removed.
TEST(Upload, IncompleteReadingsAreRemovedOnlyByAnUploadThatCommits)
{
    FieldFixture fixture;
    fixture.open_field();
    auto& field = fixture.field_database();
    // Station 202 loses its X coordinate and station 203 its reading, which makes two incomplete
    // readings.
    field.execute("UPDATE Readings SET XCoord = Null WHERE Station = 202");
    field.execute("UPDATE Readings SET Reading = Null WHERE Station = 203");
    // An unvalidated meter makes validation ask the meter question. The first run answers it with
    // No.
    field.execute("INSERT INTO [M:Valid] (SerialNo, DriftCorrDate) VALUES (555, CDATE('2024-02-01'))");
    const auto field_before = field_testing::dump_tables(field);
    const auto survey_before = field_testing::dump_tables(fixture.survey());
    auto context = fixture.context();
    fixture.host.answer_yes_no(false); // the unvalidated meter: do not go on
    // After the No, the only message is the validation failure, and both dumps still match. This
    // shows the removal of the incomplete readings was undone together with the refused upload.
    EXPECT_EQ(field::check_and_upload_brackfell(context), -1);
    EXPECT_EQ(fixture.host.messages, std::vector<std::string> {field::validation_failed});
    EXPECT_EQ(field_testing::dump_tables(field), field_before);
    EXPECT_EQ(field_testing::dump_tables(fixture.survey()), survey_before);

    fixture.host.answer_yes_no(true); // the meter: go on
    fixture.host.answer_yes_no(false); // keep the field data
    // Second run: Yes to the meter question and No to the deletion question.
    ASSERT_EQ(field::check_and_upload_brackfell(context), 0) << testing::PrintToString(fixture.host.messages);
    // The counts are taken after the incomplete readings are removed: 4 - 1 = 3 in FIELD01 and 3 -
    // 1 = 2 in FIELD02.
    EXPECT_THAT(fixture.view.report(),
                StartsWith("Checking 3 data points for file : FIELD01\r\n\r\n"
                           "Checking 2 data points for file : FIELD02\r\n\r\n"));
    EXPECT_THAT(fixture.view.report(),
                HasSubstr("2 incomplete readings (without an X coordinate or a reading) were "
                          "removed from the Brackfell database\r\n"));
    // 7 - 2 = 5 rows remain in the field file. The No to the deletion question keeps the uploaded
    // rows there.
    EXPECT_EQ(fixture.count(field, "Readings"), 5);
    // The 6 readings already present plus the 5 complete readings uploaded.
    EXPECT_EQ(fixture.count(fixture.survey(), "[D:Readings]"), 6 + 5);
}

TEST(Upload, ASurveyWithoutBaseStationsReducesWithTheUploadedOne)
{
    FieldFixture fixture;
    // Empties the survey's base stations. The kept recordset is then requeried and the lookup
    // names reloaded so that the session sees no base station, as the assertion confirms.
    fixture.survey().execute("DELETE * FROM [D:BaseStations]");
    fixture.session.tables[db::KeptTable::base_stations].requery();
    db::load_lookup_names(fixture.survey(), fixture.session.tables.by_table_name(), fixture.session.names);
    ASSERT_EQ(fixture.session.names.base_stations.count, 0);
    fixture.open_field();
    ASSERT_EQ(upload(fixture, {false}), 0);
    // The upload_done message is the only one, so no error or extra message came from the missing
    // base stations.
    EXPECT_EQ(fixture.host.messages, std::vector<std::string> {field::upload_done});
    // The reduction found the uploaded base station: observed gravity near the base's 979912 mGal.
    EXPECT_NEAR(fixture.number(fixture.survey(), "SELECT AbsG FROM [D:Readings] WHERE StationNumber = 201"), 979912, 5);
}

// The field logger's -1e32 is no elevation: stored as -99999, and the reading's anomalies that
// need it are -99999 too, never computed with the marker.
TEST(Upload, TheFieldLoggersDummyElevationIsStoredAsMissing)
{
    FieldFixture fixture;
    fixture.open_field();
    // Sets the logger's no-elevation marker on station 202, in FIELD01.
    fixture.field_database().execute("UPDATE Readings SET Elev = -1E32 WHERE Station = 202");
    ASSERT_EQ(upload(fixture, {false}), 0) << testing::PrintToString(fixture.host.messages);
    EXPECT_EQ(fixture.number(fixture.survey(),
                             "SELECT L.Elevation FROM [D:Location] AS L INNER JOIN [D:Readings] AS R "
                             "ON L.LocationID = R.LocationID WHERE R.StationNumber = 202"),
              -99999);
    // No location row may keep the raw marker.
    EXPECT_EQ(fixture.number(fixture.survey(), "SELECT COUNT(*) FROM [D:Location] WHERE Elevation < -1E30"), 0);
    // Each anomaly that needs an elevation must hold the missing value, not a number computed from
    // the marker.
    for (const char* field : {"FreeAir", "Bouguer", "LevelledBouguer"})
        EXPECT_EQ(fixture.number(fixture.survey(),
                                 std::string("SELECT ") + field + " FROM [D:Readings] WHERE StationNumber = 202"),
                  -99999)
            << field;
    // The left count covers every row with density 2.6 and factor 0. The right count covers only
    // the readings from the two uploaded files.
    EXPECT_EQ(fixture.number(fixture.survey(),
                             "SELECT COUNT(*) FROM [D:Readings] WHERE BouguerDensity = 2.6 AND "
                             "LevellingFactor = 0"),
              fixture.number(fixture.survey(),
                             "SELECT COUNT(*) FROM [D:Readings] WHERE FileNameID IN (SELECT ID "
                             "FROM [D:SourceFiles] WHERE FileName LIKE 'FIELD0%')"))
        << "every uploaded reading gets the density and factor the field database does not have";
}

// Two field stations 100 m north and 100 m south of the equator share the location key (it ignores
// signs): each keeps its own location, with its own elevation.
TEST(Upload, MirroredStationsAcrossTheEquatorAreTwoLocations)
{
    FieldFixture fixture;
    fixture.open_field();
    // With northings of 10000100 and 9999900, stations 202 and 203 lie on either side of the
    // equator, each with its own elevation.
    fixture.field_database().execute(
        "UPDATE Readings SET XCoord = 500000, YCoord = 10000100, Elev = 10 WHERE Station = 202");
    fixture.field_database().execute(
        "UPDATE Readings SET XCoord = 500000, YCoord = 9999900, Elev = 20 WHERE Station = 203");
    ASSERT_EQ(upload(fixture, {false}), 0) << testing::PrintToString(fixture.host.messages);
    // Reads one column of a station's location, joined through the station's reading.
    const auto location_of = [&](int station, const std::string& field) {
        return fixture.number(fixture.survey(),
                              "SELECT L." + field +
                                  " FROM [D:Location] AS L INNER JOIN [D:Readings] AS R ON "
                                  "L.LocationID = R.LocationID WHERE R.StationNumber = " +
                                  std::to_string(station));
    };
    // The two stations get distinct location rows even though their location keys are equal.
    EXPECT_NE(location_of(202, "LocationID"), location_of(203, "LocationID"));
    EXPECT_EQ(location_of(202, "Elevation"), 10);
    EXPECT_EQ(location_of(203, "Elevation"), 20);
    // The opposite signs of latitude show that each location kept its own side of the equator.
    EXPECT_GT(location_of(202, "Latitude"), 0);
    EXPECT_LT(location_of(203, "Latitude"), 0);
}

TEST(Upload, ASecondUploadUpdatesEveryPointAndInsertsNone)
{
    FieldFixture fixture;
    fixture.open_field();
    ASSERT_EQ(upload(fixture, {false}), 0);
    // Snapshot of every survey table after the first upload, compared with the state after the
    // second.
    const auto survey_after_first = field_testing::dump_tables(fixture.survey());
    ASSERT_EQ(upload(fixture, {false}), 0);
    // The second upload finds each point already present: 4 and 3 updated, 0 new.
    EXPECT_THAT(fixture.view.report(),
                HasSubstr("Number of points uploaded : 4, New points : 0, Updated points : 4\r\n"));
    EXPECT_THAT(fixture.view.report(),
                HasSubstr("Number of points uploaded : 3, New points : 0, Updated points : 3\r\n"));
    // Nothing added: the same files, locations, readings, meters and lookup rows.
    EXPECT_EQ(field_testing::dump_tables(fixture.survey()), survey_after_first);
}

TEST(Upload, YesToTheDeletionQuestionEmptiesTheFieldDatabaseAndDownloadsTheTables)
{
    FieldFixture fixture;
    // Meters with serial numbers 0 and -5 exist in the survey database, but the download must skip
    // them.
    fixture.survey().execute("INSERT INTO [M:Valid] (SerialNo, DriftCorrDate) VALUES (0, CDATE('2024-01-01'))");
    fixture.survey().execute("INSERT INTO [M:Valid] (SerialNo, DriftCorrDate) VALUES (-5, CDATE('2024-01-01'))");
    fixture.open_field();
    fixture.host.answer_yes_no(true); // delete
    fixture.host.answer_yes_no(true); // allow editing
    fixture.host.answer_yes_no(false); // no new meters
    auto context = fixture.context();
    ASSERT_EQ(field::upload_brackfell(context), 0) << testing::PrintToString(fixture.host.messages);
    // Answering Yes to deletion empties the view once.
    EXPECT_EQ(fixture.view.times_emptied(), 1);

    auto& field = fixture.field_database();
    // The deletion removed every reading from the field file.
    EXPECT_EQ(fixture.count(field, "Readings"), 0);
    // Field IDs equal survey IDs after the download.
    struct Pair
    {
        const char* field_table;
        const char* survey_table;
        const char* name;
    };
    for (const Pair& pair :
         {Pair {"[Lookup:Country]", "[LookUp:Countries]", "Country"},
          Pair {"[LookUp:Sources]", "[LookUp:Sources]", "Source"},
          Pair {"[LookUp:Operators]", "[LookUp:Operators]", "Operator"},
          Pair {"[LookUp:Maps]", "[LookUp:Maps]", "MapName"}, Pair {"[LookUp:Licences]", "[LookUp:Licences]", "LName"},
          Pair {"[LookUp:CoordSys]", "[LookUp:CoordSys]", "CoordSystemName"},
          Pair {"[LookUp:CoordParam]", "[LookUp:CoordParam]", "ProjectionName"},
          Pair {"[D:BaseStations]", "[D:BaseStations]", "BSName"}}) {
        SCOPED_TRACE(pair.field_table);
        // Ordering both sides by ID lets the two lists be compared element by element.
        const std::string order = std::string(" ORDER BY ID");
        // Builds one "ID name" string per row, so IDs and names must both match.
        const auto ids = [&](db::Database& database, const char* table) {
            std::vector<std::string> rows;
            auto set = database.open_recordset(std::string("SELECT ID, ") + pair.name + " FROM " + table + order,
                                               db::RecordsetType::snapshot);
            for (; !set->eof(); set->move_next())
                rows.push_back(set->value(0).as_text() + " " + set->value(1).as_text());
            return rows;
        };
        EXPECT_EQ(ids(field, pair.field_table), ids(fixture.survey(), pair.survey_table));
        // A non-empty list keeps the equality from passing on two empty tables.
        EXPECT_FALSE(ids(field, pair.field_table).empty());
    }
    // Meters with a serial number of 0 or below are not sent.
    EXPECT_EQ(fixture.count(field, "[M:Valid]"), 1);
    // 417 is the only meter sent down. The survey's meters 0 and -5 are left out.
    EXPECT_EQ(fixture.number(field, "SELECT SerialNo FROM [M:Valid]"), 417);
    EXPECT_EQ(fixture.count(field, "[Lookup:Updated]"), 1);
    EXPECT_EQ(fixture.number(field, "SELECT DateUpdated FROM [Lookup:Updated]"),
              core::make_day_number({2024, 5, 20}, {0, 0, 0, 0}));
    // The access-level row records the answers given: editing allowed (Yes) and no new meters
    // (No).
    auto level = field.open_recordset("SELECT * FROM [Lookup:AccessLevel]", db::RecordsetType::snapshot);
    ASSERT_EQ(level->record_count(), 1);
    EXPECT_TRUE(level->value("AccessLevel").as_bool());
    EXPECT_FALSE(level->value("AllowNewMeter").as_bool());
    // The survey keeps all 6 + 7 readings after the field file is emptied.
    EXPECT_EQ(fixture.count(fixture.survey(), "[D:Readings]"), 13);
}

// A fault in the middle of an upload: both files stay as they were, row for row, and the kept
// recordsets and name lists still work.
struct Fault
{
    const char* name;
    // Changes the fixture after the field file is opened and before the snapshots and the upload.
    void (*inject)(FieldFixture&);
    std::vector<bool> answers; // the questions asked before the fault
    // Text that the host's last message must contain.
    const char* message_part;
};

const Fault faults[] = {
    {"a null in a translated field",
     [](FieldFixture& fixture) {
         // Station 203 is the second reading of FIELD02, which the expected message names as
         // reading 2.
         fixture.field_database().execute("UPDATE Readings SET Source = Null WHERE Station = 203");
     },
     {},
     "the reading 2 of the file FIELD02 has no value in its field Source"},
    {"an ID no field row carries",
     [](FieldFixture& fixture) {
         // An operator ID that no row of the field operators table holds, so it cannot be
         // translated.
         fixture.field_database().execute("UPDATE Readings SET Operator = 2000000000 WHERE Station = 202");
     },
     {},
     "The ID 2000000000 of the Brackfell table [LookUp:Operators] has no row"},
    {"a write failure in the survey file (a full disk)",
     [](FieldFixture& fixture) {
         // The many added readings need new pages. SQLite's max_page_count cannot be set below the
         // file's current size, so it caps the survey file where it is, and the insertions fail
         // with a full-database error.
         add_many_readings(fixture);
         fixture.survey().execute("PRAGMA max_page_count = 1");
     },
     {},
     "full"},
    {"an engine error while the field database is cleared",
     [](FieldFixture& fixture) { fixture.field_database().execute("DROP TABLE [Current]"); },
     {true},
     "Current"},
};

TEST(Upload, AFaultLeavesBothDatabasesAsTheyWere)
{
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name);
        FieldFixture fixture;
        fixture.open_field();
        fault.inject(fixture);
        // Snapshots are taken after the fault is injected, so they describe the state the failed
        // upload must restore.
        const auto survey_before = field_testing::dump_tables(fixture.survey());
        const auto field_before = field_testing::dump_tables(fixture.field_database());
        const auto names_before = fixture.session.names.countries.names;
        EXPECT_EQ(upload(fixture, fault.answers), -1);
        ASSERT_FALSE(fixture.host.messages.empty());
        EXPECT_THAT(fixture.host.messages.back(), StartsWith(cancelled));
        EXPECT_THAT(fixture.host.messages.back(), HasSubstr(fault.message_part));
        // Lifts the page cap that the full-disk fault set, before the survey file is dumped.
        fixture.survey().execute("PRAGMA max_page_count = 1073741823");
        EXPECT_EQ(field_testing::dump_tables(fixture.survey()), survey_before);
        EXPECT_EQ(field_testing::dump_tables(fixture.field_database()), field_before);
        // The kept recordsets and the name lists show the rows that exist.
        auto& locations = fixture.session.tables[db::KeptTable::location];
        // After the rollback, the kept location recordset must still find the existing location 3
        // by its key.
        locations.find_first("QuadVal_XY = '0A0A0A0B0B0B'");
        EXPECT_FALSE(locations.no_match());
        EXPECT_EQ(locations.value("LocationID").as_int(), 3);
        // The country name list must match its state before the upload, with no name left over
        // from the undone insert.
        EXPECT_EQ(fixture.session.names.countries.names, names_before);
        // The field meters recordset still finds meter 417.
        auto& field_meters = fixture.link.tables[field::FieldTable::meters];
        field_meters.find_first("SerialNo = 417");
        EXPECT_FALSE(field_meters.no_match());
    }
}

TEST(Upload, AFailureBetweenTheTwoCommitsKeepsTheSurveyDataAndARepeatedUploadCompletesIt)
{
    FieldFixture fixture;
    fixture.open_field();
    const auto field_before = field_testing::dump_tables(fixture.field_database());
    {
        // Another program reading the field file keeps its commit from taking the file.
        auto reader = db::Database::open(fixture.field_path);
        reader->begin_transaction();
        auto rows = reader->open_recordset("SELECT * FROM Readings", db::RecordsetType::snapshot);
        ASSERT_FALSE(rows->eof());
        // Answers: Yes to deletion, then No and No to the two questions that follow it.
        fixture.host.answer_yes_no(true);
        fixture.host.answer_yes_no(false);
        fixture.host.answer_yes_no(false);
        auto context = fixture.context();
        EXPECT_EQ(field::upload_brackfell(context), -1);
        EXPECT_THAT(fixture.host.messages.back(),
                    StartsWith("An error occurred while saving the uploaded Brackfell data\n"));
        EXPECT_THAT(fixture.host.messages.back(), HasSubstr("upload the Brackfell database again"));
    }
    // The survey database committed first and holds the data; the field database is unchanged.
    EXPECT_EQ(fixture.count(fixture.survey(), "[D:Readings]"), 13);
    EXPECT_EQ(field_testing::dump_tables(fixture.field_database()), field_before);

    // Same answers again, now with the reading connection closed.
    fixture.host.answer_yes_no(true);
    fixture.host.answer_yes_no(false);
    fixture.host.answer_yes_no(false);
    auto context = fixture.context();
    EXPECT_EQ(field::upload_brackfell(context), 0) << testing::PrintToString(fixture.host.messages);
    // The repeated upload finds FIELD01's 4 points already stored and updates them.
    EXPECT_THAT(fixture.view.report(),
                HasSubstr("Number of points uploaded : 4, New points : 0, Updated points : 4\r\n"));
    // Still 6 + 7 readings, and the field file is now emptied.
    EXPECT_EQ(fixture.count(fixture.survey(), "[D:Readings]"), 13);
    EXPECT_EQ(fixture.count(fixture.field_database(), "Readings"), 0);
}

TEST(Upload, AFileWithAnUnreadableProjectionStopsBeforeAnythingIsWritten)
{
    FieldFixture fixture;
    fixture.open_field();
    auto& field = fixture.field_database();
    // Every projection and coordinate system in the field file gets a name and type the upload
    // does not recognise.
    field.execute("UPDATE [LookUp:CoordParam] SET ProjectionName = 'Nowhere grid', ProjectionType = 'Unheard of'");
    field.execute("UPDATE [LookUp:CoordSys] SET CoordSystemName = 'Island grid', ProjectionName = 'Nowhere grid'");
    const auto survey_before = field_testing::dump_tables(fixture.survey());
    // With no queued answers, the upload fails before it asks any question.
    EXPECT_EQ(upload(fixture, {}), -1);
    ASSERT_FALSE(fixture.host.messages.empty());
    EXPECT_THAT(fixture.host.messages.back(), StartsWith(cancelled));
    EXPECT_THAT(fixture.host.messages.back(), HasSubstr("coordinate system could not be set up"));
    EXPECT_EQ(field_testing::dump_tables(fixture.survey()), survey_before);
    // No file-processing line was written, so the upload stopped before it handled any file.
    EXPECT_THAT(fixture.view.report(), testing::Not(HasSubstr("Processing data file")));
}

TEST(Upload, ProjectionNamesFallBackToTheSurveyNamesOfTheirZone)
{
    // Each field name is paired with the survey projection name it falls back to. The empty string
    // marks a name with no fallback.
    const std::pair<const char*, const char*> cases[] = {
        {"ED50 UTM29 (field)", "UTM zone 29N"},
        {"UTM30", "UTM zone 30N"},
        {"Lisbon HGauss", "*Portugese National Grid  HG (Greenwich)"},
        {"GDA94 / MGA zone 55", ""},
    };
    for (const auto& [name, fallback] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(field::fallback_projection_name(name), fallback);
    }

    FieldFixture fixture;
    // Adds a UTM zone 30N projection and coordinate system to the survey. The kept coord_sys
    // recordset is requeried so that the mapping sees them.
    fixture.survey().execute("INSERT INTO [LookUp:CoordParam] (ProjectionName, ProjectionType, P2, P5, P6) VALUES "
                             "('UTM zone 30N', 'Transverse Mercator', -3, 0.9996, 500000)");
    fixture.survey().execute("INSERT INTO [LookUp:CoordSys] (CoordSystemName, DatumName, LocalDatumTransform, "
                             "ProjectionName) VALUES ('UTM zone 30N', 'WGS 84', '<unknown>', 'UTM zone 30N')");
    fixture.session.tables[db::KeptTable::coord_sys].requery();
    fixture.open_field();
    // Field system 8 has a name the survey lacks, but its fallback is the UTM zone 30N system just
    // added.
    fixture.field_database().execute("INSERT INTO [LookUp:CoordSys] (ID, CoordSystemName, DatumName, "
                                     "LocalDatumTransform, ProjectionName) VALUES (8, 'ED50 UTM30 (field)', 'ED50', "
                                     "'<unknown>', 'UTM zone 55S')");
    auto context = fixture.context();
    // Maps the field coordinate systems into the survey, starting from an empty ID map.
    const field::MapResult result = field::map_lookup_table(context, field::MappedTable::coord_sys, field::IdMap());
    // No survey row is inserted, because every field system matched by name or by fallback.
    EXPECT_EQ(result.inserted, 0);
    EXPECT_EQ(result.ids.translate(8), 3);
    EXPECT_EQ(result.ids.translate(7), 1);
    // Other tables have no fallback: an unknown name is inserted.
    const field::MapResult countries = field::map_lookup_table(context, field::MappedTable::countries, field::IdMap());
    EXPECT_EQ(countries.inserted, 1);
    EXPECT_EQ(countries.ids.translate(5), 3);
    EXPECT_THROW(countries.ids.translate(6), std::exception);
}

TEST(Upload, AReadingWithoutAMeterHeightTakesItsStationsHeightFromTheLookupTable)
{
    FieldFixture fixture;
    {
        // An older field database whose readings may lack a meter height: the same table without
        // the NOT NULL constraint.
        auto field = db::Database::open(fixture.field_path);
        // In SQLite, CREATE TABLE AS copies the columns and rows but not the NOT NULL constraints.
        field->execute("CREATE TABLE ReadingsCopy AS SELECT * FROM Readings");
        field->execute("DROP TABLE Readings");
        field->execute("ALTER TABLE ReadingsCopy RENAME TO Readings");
        // Stations 201 and 202 lose their heights. Only station 201 gets a row in the meter height
        // lookup table.
        field->execute("UPDATE Readings SET MeterHeight = Null WHERE Station IN (201, 202)");
        field->execute("INSERT INTO [LookUp:MeterHeight] (Station, MeterHeight) VALUES (201, 0.75)");
        field->close();
    }
    fixture.open_field();
    ASSERT_EQ(upload(fixture, {false}), 0) << testing::PrintToString(fixture.host.messages);
    // Station 201 takes 0.75 from the lookup table, 202 has no entry and gets 0, and 203 keeps its
    // own 0.35.
    EXPECT_EQ(fixture.number(fixture.survey(), "SELECT MeterHeight FROM [D:Readings] WHERE StationNumber = 201"), 0.75);
    EXPECT_EQ(fixture.number(fixture.survey(), "SELECT MeterHeight FROM [D:Readings] WHERE StationNumber = 202"), 0);
    EXPECT_EQ(fixture.number(fixture.survey(), "SELECT MeterHeight FROM [D:Readings] WHERE StationNumber = 203"), 0.35);
}

TEST(Upload, MetersMatchOnTheirDriftCorrectionDateToTheMillisecond)
{
    FieldFixture fixture;
    // Meter 900's drift correction date carries 250 milliseconds past 10:00:00.
    fixture.survey().execute(
        "INSERT INTO [M:Valid] (SerialNo, DriftCorrDate) VALUES (900, CDATE('2024-02-01 10:00:00.250'))");
    // Requeried so that the kept meters recordset holds the new meter.
    auto& meters = fixture.session.tables[db::KeptTable::meters];
    meters.requery();
    struct Case
    {
        const char* name;
        double date;
        bool found;
    };
    const double day = core::make_day_number({2024, 2, 1}, {10, 0, 0, 0});
    // One millisecond as a fraction of a day: 1 / (86400 * 1000).
    const double millisecond = 1.0 / 86400000.0;
    // Only 10:00:00.250 matches. 750 ms, 249 ms and the whole second each differ by at least a
    // millisecond.
    for (const Case& row :
         {Case {"the same millisecond", day + 250 * millisecond, true},
          Case {"the same second, another millisecond", day + 750 * millisecond, false},
          Case {"one millisecond early", day + 249 * millisecond, false}, Case {"the whole second", day, false}}) {
        SCOPED_TRACE(row.name);
        // The criterion is built from the serial number and the date, then used as the recordset's
        // search filter.
        meters.find_first(field::meter_criterion(900, row.date));
        EXPECT_EQ(!meters.no_match(), row.found);
    }
}

} // namespace
