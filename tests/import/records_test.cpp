// The routines the importers share, on the sample survey database: the data file's row, the
// reload question, locations by key, readings by natural key, meter lookups, the transaction
// guard and the point projector.
#include "db/engine/error.h"
#include "db/location_key.h"
#include "import/error.h"
#include "import/point_projector.h"
#include "import/records.h"
#include "import/transaction_guard.h"
#include "import_fixture.h"

#include <cmath>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using import_testing::OpenSurvey;

TEST(ImportRecords, SourceFileIsAddedOnceAndKeepsItsId)
{
    OpenSurvey survey;
    // The kept recordset is passed directly, so the helpers work on the session's open table
    // rather than running SQL.
    db::Recordset& files = survey.session.tables[db::KeptTable::source_files];
    // 2024-05-20 14:30 and 2024-05-21 09:00 as day numbers; the row keeps the date alone.
    const import::FileRecord added = import::find_or_add_source_file(files, "O'Neil line", 45432.6041666667);
    EXPECT_TRUE(added.added);
    // ID 2, because the sample already has one source file, as the count of 2 below confirms.
    EXPECT_EQ(added.id, 2);
    // A differently cased name finds the same row and adds nothing.
    const import::FileRecord again = import::find_or_add_source_file(files, "o'neil LINE", 45433.375);
    EXPECT_FALSE(again.added);
    EXPECT_EQ(again.id, 2);
    EXPECT_EQ(survey.count("[D:SourceFiles]"), 2);
    // The upload date now comes from the second call, with its time of day dropped: 45433.375 is
    // stored as 45433.
    EXPECT_EQ(survey.number("SELECT UploadDate FROM [D:SourceFiles] WHERE ID = 2"), 45433.0);
    EXPECT_EQ(import::find_source_file(files, "O'NEIL LINE"), 2) << "names compare without regard to case";
    // Names must match in full: "O'Neil" is not a prefix match for "O'Neil line".
    EXPECT_EQ(import::find_source_file(files, "O'Neil"), std::nullopt);
}

TEST(ImportRecords, ReloadQuestionOnlyForFilesWithReadings)
{
    const struct
    {
        const char* name;
        const char* file;
        std::optional<core::Answer> answer; // nothing: no question expected
        import::ReloadChoice choice;
        long long readings_left; // of file 1 (the sample's six readings)
    } cases[] = {
        {"unknown file", "NEW", std::nullopt, import::ReloadChoice::first_import, 6},
        {"file without readings", "EMPTY", std::nullopt, import::ReloadChoice::first_import, 6},
        {"Yes deletes", "LOOP01.DAT", core::Answer::yes, import::ReloadChoice::reload, 0},
        {"No keeps", "LOOP01.DAT", core::Answer::no, import::ReloadChoice::skip, 6},
        {"Cancel keeps", "LOOP01.DAT", core::Answer::cancel, import::ReloadChoice::cancel, 6},
    };
    // Each row gets a fresh survey, because the reload case deletes the readings that the other
    // rows count.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        OpenSurvey survey;
        // "EMPTY" is a known source file with no readings, so it must be treated like an unknown
        // file and asked nothing.
        survey.database().execute("INSERT INTO [D:SourceFiles] (FileName) VALUES ('EMPTY')");
        if (row.answer)
            survey.host.answer_yes_no_cancel(*row.answer);
        const import::ReloadCheck check = import::ask_and_delete_file_readings(
            survey.host, survey.database(), survey.session.tables[db::KeptTable::source_files], row.file, "Q?");
        EXPECT_EQ(check.choice, row.choice);
        // The six readings of file 1 are deleted only when the answer is Yes; No and Cancel delete
        // nothing and differ only in the choice returned.
        EXPECT_EQ(check.deleted, row.choice == import::ReloadChoice::reload ? 6 : 0);
        EXPECT_EQ(survey.count("[D:Readings] WHERE FileNameID = 1"), row.readings_left);
        // One host event when a question was expected and none otherwise, which proves the first
        // two rows were never asked.
        EXPECT_EQ(survey.host.events.size(), row.answer ? 1u : 0u);
    }
}

TEST(ImportRecords, LocationByKeyIsAddedOnce)
{
    OpenSurvey survey;
    db::Recordset& locations = survey.session.tables[db::KeptTable::location];
    import::NewLocation place;
    // Sydney's key 25CD6508779A (151.2093, -33.8688) is already sample location 1 (east, south).
    place.longitude = 151.2093;
    // These coordinates give the key of sample location 1, so the call finds it, and the elevation
    // of 999 is not written over the stored 431.
    place.latitude = -33.8688;
    place.elevation = 999;
    const import::LocationRecord existing = import::find_or_add_location(locations, place);
    EXPECT_FALSE(existing.added);
    EXPECT_EQ(existing.location_id, 1);
    EXPECT_EQ(survey.number("SELECT Elevation FROM [D:Location] WHERE LocationID = 1"), 431.0) << "left unchanged";
    // Its mirror images share the key but are other places: each becomes a location of its own.
    const std::pair<double, double> mirrors[] = {{-151.2093, -33.8688}, {151.2093, 33.8688}, {-151.2093, 33.8688}};
    int next_id = 4;
    for (const auto& [longitude, latitude] : mirrors) {
        SCOPED_TRACE(longitude);
        import::NewLocation mirror = place;
        mirror.coordinate_system = 1;
        mirror.country = 2;
        mirror.map = 1;
        mirror.longitude = longitude;
        mirror.latitude = latitude;
        const import::LocationRecord added = import::find_or_add_location(locations, mirror);
        EXPECT_TRUE(added.added);
        EXPECT_EQ(added.location_id, next_id);
        // A second lookup with the same signed coordinates finds the row just added instead of
        // adding another.
        EXPECT_EQ(import::find_or_add_location(locations, mirror).location_id, next_id) << "found again";
        ++next_id;
    }

    place.longitude = 143.8;
    place.latitude = -37.5;
    place.easting = 700000;
    place.northing = 5800000;
    place.coordinate_system = 1;
    place.country = 2;
    place.map = 1;
    place.bouguer = -12.5;
    place.complete_bouguer = -12.5;
    // A new place with grid coordinates and Bouguer values becomes ID 7, after the three mirror
    // rows.
    const import::LocationRecord added = import::find_or_add_location(locations, place);
    EXPECT_TRUE(added.added);
    EXPECT_EQ(added.location_id, 7);
    // The expected key is built from the same longitude and latitude, so QuadVal_XY must be stored
    // as make_location_key gives it.
    const std::string key = db::make_location_key(143.8, -37.5).quad_val_xy();
    // Besides the given fields, the new row carries the defaults BouguerDensity 2.6,
    // VariableDensityBouguer -99999 and NearZone 0, which the record never set.
    EXPECT_EQ(survey.count("[D:Location] WHERE LocationID = 7 AND QuadVal_XY = '" + key +
                           "' AND Elevation = 999 AND Bouguer = -12.5 AND CompleteBouguer = -12.5 AND Country = 2 "
                           "AND BouguerDensity = 2.6 AND VariableDensityBouguer = -99999 AND NearZone = 0"),
              1);
    EXPECT_EQ(import::find_or_add_location(locations, place).location_id, 7);
    // Seven rows: the sample's three plus the four added; none of the repeated lookups added a
    // row.
    EXPECT_EQ(survey.count("[D:Location]"), 7);
}

TEST(ImportRecords, ReadingByNaturalKeyIsEditedOrAdded)
{
    OpenSurvey survey;
    db::Recordset& readings = survey.session.tables[db::KeptTable::readings];
    // Sample reading 2: station 101 at 2024-03-12 10:00 (day 45363).
    const double ten_o_clock = 45363 + 10.0 / 24;
    const std::string criterion = import::reduced_reading_criterion(ten_o_clock, 101);
    // Worked: day 45363 plus 10/24 is written as the text "2024-03-12 10:00:00" inside CDATE,
    // followed by the station number.
    EXPECT_EQ(criterion, "ReadingTime = CDATE(\"2024-03-12 10:00:00\") AND StationNumber = 101");
    const import::FieldValues values = {{"FileNameID", 7},
                                        {"StationNumber", 101},
                                        {"ReadingTime", db::Value::date(ten_o_clock)},
                                        {"Reading", 55.5},
                                        {"LocationID", 1}};
    // The criterion matches sample reading 2, so that row is edited in place (FileNameID becomes
    // 7) and keeps its ID.
    const import::ReadingRecord edited = import::store_reading(readings, criterion, values);
    EXPECT_FALSE(edited.added);
    EXPECT_EQ(edited.reading_id, 2);
    EXPECT_EQ(survey.count("[D:Readings] WHERE ReadingID = 2 AND FileNameID = 7 AND Reading = 55.5"), 1);

    // One second later gives a different criterion, so no row matches and a new reading with ID 7
    // is added.
    const double later = ten_o_clock + 1.0 / 86400;
    const import::ReadingRecord added =
        import::store_reading(readings, import::reduced_reading_criterion(later, 101),
                              {{"StationNumber", 101}, {"ReadingTime", db::Value::date(later)}, {"LocationID", 1}});
    EXPECT_TRUE(added.added);
    EXPECT_EQ(added.reading_id, 7);
    EXPECT_EQ(survey.count("[D:Readings]"), 7);
}

TEST(ImportRecords, MeterLookups)
{
    OpenSurvey survey;
    auto& database = survey.database();
    // Adds three more configurations (two for serial 417, one for 418) next to the sample's one
    // for 417.
    database.execute("INSERT INTO [M:Valid] (SerialNo, DriftCorrDate) VALUES (417, CDATE('2024-04-01'))");
    database.execute("INSERT INTO [M:Valid] (SerialNo, DriftCorrDate) VALUES (417, CDATE('2024-03-01'))");
    database.execute("INSERT INTO [M:Valid] (SerialNo, DriftCorrDate) VALUES (418, CDATE('2024-03-05'))");
    // Closing and reopening the kept meters table lets it see the rows just inserted through SQL.
    survey.session.tables.close(db::KeptTable::meters);
    survey.session.tables.open(database, db::KeptTable::meters);
    db::Recordset& meters = survey.session.tables[db::KeptTable::meters];
    // IDs: 1 = 417 of 2024-02-01 (sample), 2 = 417 of 2024-04-01, 3 = 417 of 2024-03-01, 4 = 418.
    const double march_1 = 45352;
    const struct
    {
        const char* name;
        int serial;
        double date;
        std::optional<int> newest;
        std::optional<int> exact;
    } cases[] = {
        {"on a configuration's date", 417, march_1, 3, 3},
        {"between two", 417, march_1 + 10, 3, std::nullopt},
        {"after all", 417, march_1 + 100, 2, std::nullopt},
        {"before all", 417, march_1 - 60, std::nullopt, std::nullopt},
        {"another serial", 418, march_1 + 10, 4, std::nullopt},
        {"unknown serial", 419, march_1 + 10, std::nullopt, std::nullopt},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // find_newest_meter picks the latest configuration of the serial dated on or before the
        // date. Worked: March 11 lies between March 1 and April 1, so it gives 3. find_meter
        // accepts only an exact date, so it matches only in the first row.
        EXPECT_EQ(import::find_newest_meter(meters, row.serial, row.date), row.newest);
        EXPECT_EQ(import::find_meter(meters, row.serial, row.date), row.exact);
    }
}

TEST(ImportRecords, TransactionGuardRollsBackUnlessCommitted)
{
    OpenSurvey survey;
    auto& database = survey.database();
    {
        import::TransactionGuard guard(survey.session.workspace);
        // The delete runs inside the guard's transaction on the shared workspace.
        database.execute("DELETE * FROM [D:Readings]");
        // A second guard on the same workspace throws db::Error, because only one transaction may
        // be open at a time.
        EXPECT_THROW(import::TransactionGuard(survey.session.workspace), db::Error) << "one at a time";
    }
    // Leaving the scope without commit() rolls back, so all six readings are back and no
    // transaction stays open.
    EXPECT_FALSE(survey.session.workspace.in_transaction());
    EXPECT_EQ(survey.count("[D:Readings]"), 6);
    {
        import::TransactionGuard guard(survey.session.workspace);
        database.execute("DELETE * FROM [D:Readings] WHERE ReadingID = 6");
        guard.commit();
        // After commit() the guard is no longer active, so its destructor has nothing to roll
        // back.
        EXPECT_FALSE(guard.active());
    }
    // The tables are closed and the database reopened, so the count is read from the file and not
    // from the open session.
    survey.session.tables.close_all();
    survey.session.database->close();
    survey.session.database = db::Database::open(survey.fixture.path());
    EXPECT_EQ(survey.count("[D:Readings]"), 5) << "the committed delete is on disk";
}

TEST(ImportRecords, PointProjectorRebuildsOnlyWhenTheSystemChanges)
{
    OpenSurvey survey;
    // Adds a second system (ID 3) with the same projection as system 1, so both must give the same
    // point.
    survey.database().execute("INSERT INTO [LookUp:CoordSys] (CoordSystemName, DatumName, LocalDatumTransform, "
                              "ProjectionName) VALUES ('GDA94 / MGA zone 55 again', 'GDA94', '<unknown>', "
                              "'UTM zone 55S')");
    // The kept coordinate-system table is reopened so the projector, built on it, can find row 3.
    survey.session.tables.close(db::KeptTable::coord_sys);
    survey.session.tables.open(survey.database(), db::KeptTable::coord_sys);
    import::PointProjector projector(survey.tables.connection, survey.session.tables[db::KeptTable::coord_sys]);
    // Called with easting and northing only, before any system is chosen, so there is no current
    // system and the call throws.
    EXPECT_THROW(projector.project(1, 2), import::ImportError) << "no system chosen";
    // Flinders Peak (GDA technical manual): E 273741.297 N 5796489.777 in zone 55 is
    // latitude -37 57 03.7203, longitude 144 25 29.5244; 1e-8 degree is about a millimetre.
    for (int id : {1, 1, 3, 3, 1}) {
        // Ids 1, 1, 3, 3, 1: the projector rebuilds only when the id differs from the previous
        // call, which gives 3 builds.
        const import::GeographicPoint point = projector.project(id, 273741.297, 5796489.777);
        EXPECT_NEAR(point.longitude, 144 + 25.0 / 60 + 29.5244 / 3600, 1e-8);
        EXPECT_NEAR(point.latitude, -(37 + 57.0 / 60 + 3.7203 / 3600), 1e-8);
    }
    EXPECT_EQ(projector.builds(), 3) << "built for 1, for 3 and for 1 again";
    // An easting of 1e30 or NaN cannot be projected and throws ImportError rather than returning a
    // point.
    EXPECT_THROW(projector.project(1, 1e30, 5796489.777), import::ImportError);
    EXPECT_THROW(projector.project(1, std::nan(""), 5796489.777), import::ImportError);
    // Unknown system 99 throws, and the check after it shows that the old system 1 was dropped
    // instead of being kept as current.
    EXPECT_THROW(projector.use_system(99), import::ImportError);
    EXPECT_THROW(projector.project(1, 2), import::ImportError) << "a failed build leaves no system current";
}

} // namespace
