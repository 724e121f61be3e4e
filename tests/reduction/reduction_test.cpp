// The reduction of a data file: synthetic loops built from known gravity, meter heights,
// drift and tide reduce back to that gravity; each reading takes its own location's place;
// missing values give -99999 and never numbers; every refusal shows its message; negative
// base readings end with no values; the reduction of all files ends with its summary.
#include "channels/channel_database.h"
#include "core/dates.h"
#include "core/status.h"
#include "db/engine/query.h"
#include "db/engine/recordset.h"
#include "db/engine/structure.h"
#include "db/lookup_names.h"
#include "geodesy/projection.h"
#include "gravity/earth_tide.h"
#include "reduction/reduction.h"
#include "support/fake_host.h"
#include "support/reference_tables.h"
#include "support/survey_fixture.h"

#include <cmath>
#include <filesystem>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>

namespace {

using testing::HasSubstr;
using testing_support::FakeHost;

// Base readings in add_file are built from this value, and the Reading field is expected to be
// measured from it.
constexpr double base_gravity = 979912.34; // of the sample base station (ID 1)
// add_file computes the true tide with this offset, whatever GMTDiff the meter table holds later.
constexpr double gmt_difference = 10; // of the sample meter (ID 1)
// The marker the reduction is expected to write wherever it cannot compute a value. No result
// field may fall below it.
constexpr double missing = -99999;

// A field station of a synthetic loop: its location and the gravity it should reduce to.
struct Station
{
    // Matched against a visit's station number in add_file.
    int number;
    // The LocationID whose place gives the tide and whose latitude and elevation give the expected
    // anomalies.
    int location;
    // The absolute gravity, in mGal, that the reduction must recover.
    double gravity;
};

// A reading of a synthetic file: station number, minutes after the start, meter height.
struct Visit
{
    int number;
    // Minutes after 09:00 local time on 2024-03-12.
    double minutes;
    // Defaults to 0: the meter stands on the mark.
    double height = 0;
};

// The meter's own tide correction at a place and local time; none when it kept none.
using MeterTide = std::function<double(double latitude, double longitude, double local_time)>;

// Free air and Bouguer (2.6 g/cc) worked by hand from the 1967 normal gravity.
struct Anomalies
{
    double free_air, bouguer;
};

// s is the sine of the latitude, using 57.29578 degrees per radian. For example, at latitude 0
// with elevation 100 m, free_air is gravity - 978031.846 + 30.8596, and bouguer is a further
// 0.0419088 × 2.6 × 100 = 10.896288 lower.
Anomalies anomalies(double gravity, double latitude, double elevation)
{
    const double s = std::sin(latitude / 57.29578);
    const double free_air =
        gravity - 978031.846 * (1 + 0.005278895 * s * s + 0.000023462 * s * s * s * s) + 0.308596 * elevation;
    return {free_air, free_air - 0.0419088 * 2.6 * elevation};
}

struct Survey
{
    Survey()
    {
        // The base station's stored grid coordinates are made to match its longitude and
        // latitude, which the reduction recomputes from them.
        double easting = 143.85;
        double northing = -37.56;
        // The conversion runs from GDA94 degrees to UTM zone 55S metres.
        geodesy::Conversion to_grid(geodesy::CoordinateSystem(tables.connection, {"", "GDA94"}),
                                    geodesy::CoordinateSystem(tables.connection, {"GDA94 / UTM zone 55S"}));
        // Converts in place: the pair starts as longitude 143.85 and latitude -37.56, and only
        // after this call does it hold the easting and northing its names say.
        to_grid.convert(easting, northing);
        fixture.database().execute("UPDATE [D:BaseStations] SET Easting = " + std::to_string(easting) +
                                   ", Northing = " + std::to_string(northing) + " WHERE ID = 1");
        // The fixture's connection is closed and the file reopened as the session's database,
        // which the reduction context reads. The session's tables are then opened on it.
        fixture.database().close();
        session.database = db::Database::open(fixture.path());
        session.database_open = true;
        session.tables.open_all(*session.database, session.open_status);
    }

    // Adds a data file and readings at `minutes` after 2024-03-12 09:00 local time: base
    // readings (station 9999 or negative) and field readings built from the station's
    // gravity, a linear drift, the tide at the place and the meter standing `height` above
    // the mark (the meter reads gravity minus the tide correction and the free-air change).
    int add_file(const std::string& name, const std::vector<Visit>& visits, const std::vector<Station>& stations,
                 const MeterTide& meter_tide = {}, double drift_per_day = 0.8, double offset = 1234.5)
    {
        auto& database = *session.database;
        database.execute("INSERT INTO [D:SourceFiles] (FileName) VALUES ('" + name + "')");
        // The new file's ID is the largest in the table. The sample survey already holds a file,
        // so the first file added here gets ID 2, as the missing-values test asserts.
        const int file = database.open_recordset("SELECT MAX(ID) FROM [D:SourceFiles]")->value(0).as_int();
        const double start = core::make_day_number({2024, 3, 12}, {9, 0, 0, 0});
        db::Query insert(database,
                         "INSERT INTO [D:Readings] (LocationID, FileNameID, StationNumber, ReadingTime, "
                         "MeterID, BaseStation, Grav, ETC, MeterHeight, Use, Source) VALUES (?1, ?2, ?3, "
                         "?4, 1, 1, ?5, ?6, ?7, True, 1)");
        for (const auto& visit : visits) {
            // The same normalised time is stored as ReadingTime and used for the tide and the
            // drift, so the built reading matches the time the reduction reads back.
            const double time = core::normalise_to_milliseconds(start + visit.minutes / 1440.0);
            // A visit with no matching station is a base reading, with base gravity at location 1.
            // When several stations match, the last one wins.
            double gravity = base_gravity;
            int location = 1;
            for (const auto& station : stations)
                if (station.number == visit.number) {
                    gravity = station.gravity;
                    location = station.location;
                }
            // Base readings take their place from base station 1 and field readings from their own
            // location. The tide built here is worked at that place.
            const auto place = database.open_recordset(
                core::is_base_station_reading(visit.number)
                    ? "SELECT Longitude, Latitude FROM [D:BaseStations] WHERE ID = 1"
                    : "SELECT Longitude, Latitude FROM [D:Location] WHERE LocationID = " + std::to_string(location));
            const double latitude = place->value("Latitude").as_double();
            const double longitude = place->value("Longitude").as_double();
            const double tide = gravity::earth_tide_local(latitude, longitude, 0, time, gmt_difference);
            // Example for station 201 at 20 minutes with height 0.21 m: 979905.125 - 979912.34 +
            // 1234.5 = 1227.285. Add 0.8 × 20/1440 = 0.0111 of drift, subtract 0.308596 × 0.21 =
            // 0.0648, then subtract the tide.
            const double reading =
                gravity - base_gravity + offset + drift_per_day * (time - start) - tide - 0.308596 * visit.height;
            // Grav receives the reading plus the meter's own correction, and ETC receives that
            // correction. So Grav minus ETC is the built reading whether or not a meter tide is
            // given.
            const double etc = meter_tide ? meter_tide(latitude, longitude, time) : 0.0;
            insert.bind(1, std::int64_t {location});
            insert.bind(2, std::int64_t {file});
            insert.bind(3, std::int64_t {visit.number});
            insert.bind(4, db::Value::date(time));
            insert.bind(5, db::Value(reading + etc));
            insert.bind(6, db::Value(etc));
            insert.bind(7, db::Value(visit.height));
            insert.execute();
        }
        // Refreshed so that the reduction sees the rows written with plain SQL.
        refresh();
        return file;
    }

    // Flushes pending writes, reopens the session's tables and reloads the lookup names. Tests
    // call it after any direct SQL change and before reducing.
    void refresh()
    {
        session.database->flush();
        session.tables.open_all(*session.database, session.open_status);
        db::load_lookup_names(*session.database, session.tables.by_table_name(), session.names);
    }

    // Returns the field of the first matching row. Base station numbers repeat within a file, so
    // for them this is only one of several readings.
    double reading(int station, const char* field, int file)
    {
        return session.database
            ->open_recordset("SELECT " + std::string(field) + " FROM [D:Readings] WHERE StationNumber = " +
                                 std::to_string(station) + " AND FileNameID = " + std::to_string(file),
                             db::RecordsetType::snapshot)
            ->value(0)
            .as_double();
    }

    double number(const std::string& sql)
    {
        return session.database->open_recordset(sql, db::RecordsetType::snapshot)->value(0).as_double();
    }

    // The place of a location, as stored.
    std::pair<double, double> latitude_elevation(int location)
    {
        const std::string where = " FROM [D:Location] WHERE LocationID = " + std::to_string(location);
        return {number("SELECT Latitude" + where), number("SELECT Elevation" + where)};
    }

    // AbsG, FreeAir and Bouguer of a reduced field station against the gravity it was built
    // from and anomalies worked by hand at its own location.
    void expect_reduced(const Station& station, int file)
    {
        SCOPED_TRACE("station " + std::to_string(station.number));
        const auto [latitude, elevation] = latitude_elevation(station.location);
        const Anomalies expected = anomalies(station.gravity, latitude, elevation);
        // The 1e-6 mGal tolerance lets any error in tide, drift, meter height or location show.
        EXPECT_NEAR(reading(station.number, "AbsG", file), station.gravity, 1e-6) << "mGal";
        EXPECT_NEAR(reading(station.number, "FreeAir", file), expected.free_air, 1e-6) << "mGal";
        EXPECT_NEAR(reading(station.number, "Bouguer", file), expected.bouguer, 1e-6) << "mGal";
    }

    // All five result fields must hold the marker, not a computed number.
    void expect_missing(int station, int file)
    {
        SCOPED_TRACE("station " + std::to_string(station));
        for (const char* field : {"AbsG", "Reading", "TideC", "FreeAir", "Bouguer"})
            EXPECT_EQ(reading(station, field, file), missing) << field;
    }

    // No result field holds the library's -1e32 or any other number below the marker.
    void expect_no_library_markers()
    {
        // Both the reading results and the base station position, which the reduction rewrites,
        // are checked.
        EXPECT_EQ(number("SELECT COUNT(*) FROM [D:Readings] WHERE AbsG < -99999 OR Reading < -99999 OR TideC < "
                         "-99999 OR FreeAir < -99999 OR Bouguer < -99999"),
                  0);
        EXPECT_EQ(number("SELECT COUNT(*) FROM [D:BaseStations] WHERE Longitude < -99999 OR Latitude < -99999"), 0);
    }

    std::filesystem::path folder() const { return fixture.folder().path(); }

    testing_support::SurveyFixture fixture;
    testing_support::ReferenceTables tables;
    db::Session session;
    FakeHost host;
    // Declared last, because members are initialised in declaration order: the session, tables,
    // host and fixture it is built from already exist.
    reduction::ReductionContext context {session, tables.connection, host, fixture.folder().path()};
};

// One field station at each of the sample survey's three locations.
const std::vector<Station> stations = {{201, 1, 979905.125}, {202, 2, 979921.5}, {203, 3, 979899.75}};

TEST(Reduction, ALoopWithMeterHeightsReducesToTheGravityItWasBuiltFrom)
{
    Survey survey;
    // The loop opens and closes on the base with the field stations in between, and every visit
    // has a different meter height.
    const int file = survey.add_file(
        "LOOPA", {{9999, 0, 0.25}, {201, 20, 0.21}, {202, 45, 0.29}, {203, 70, 0.237}, {9999, 100, 0.265}}, stations);
    ASSERT_EQ(reduction::reduce_data_file(survey.context, "LOOPA"), 0) << testing::PrintToString(survey.host.messages);
    EXPECT_TRUE(survey.host.messages.empty());
    for (const auto& station : stations) {
        survey.expect_reduced(station, file);
        // Over these hours the tide correction stays within 0.35 mGal.
        EXPECT_LT(std::abs(survey.reading(station.number, "TideC", file)), 0.35);
        // The meter reading relative to the base at the mark, with the opening reading's offset.
        EXPECT_NEAR(survey.reading(station.number, "Reading", file), station.gravity - base_gravity + 1234.5, 1e-6);
    }
    EXPECT_TRUE(std::filesystem::exists(survey.folder() / "LOOPA.gdb")) << "one loop: the file's name";
    EXPECT_TRUE(std::filesystem::exists(survey.folder() / "bases.gdb"));
    EXPECT_TRUE(std::filesystem::exists(survey.folder() / "locations.gdb"));
}

TEST(Reduction, BothBaseMethodsWithHeightsAndABaseReadingOutOfUse)
{
    // Choice 0 must select method 1 and choice 1 method 2. Method 2 gets a looser tolerance.
    const struct
    {
        int choice; // item of the method question
        int method;
        double tolerance; // mGal; the block average meets the tide's curvature over its 5 minutes
    } cases[] = {{0, 1, 1e-6}, {1, 2, 1e-4}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.method);
        Survey survey;
        // Two loops; the middle base block holds two used readings between two out of use;
        // the second loop crosses local midnight.
        const int file = survey.add_file("LOOPB",
                                         {{9999, 0, 0.25},
                                          {201, 30, 0.22},
                                          {202, 60, 0.28},
                                          {9999, 85, 0.3},
                                          {9999, 90, 0.24},
                                          {9999, 95, 0.26},
                                          {9999, 100, 0.3},
                                          {203, 890, 0.23},
                                          {9999, 1000, 0.27}},
                                         stations);
        // Only the base readings at 85 and 100 minutes have height 0.3. They go out of use and
        // gain 50 mGal, so any result that used them would fall far outside the tolerance.
        survey.session.database->execute("UPDATE [D:Readings] SET Use = False, Grav = Grav + 50 WHERE FileNameID = " +
                                         std::to_string(file) + " AND StationNumber = 9999 AND MeterHeight = 0.3");
        survey.refresh();
        // The host answers the method question with this item.
        survey.host.answer_choice(row.choice);
        ASSERT_EQ(reduction::reduce_data_file(survey.context, "LOOPB"), 0)
            << testing::PrintToString(survey.host.messages);
        // The context keeps the method that was chosen.
        EXPECT_EQ(survey.context.base_method, row.method);
        for (const auto& station : stations)
            EXPECT_NEAR(survey.reading(station.number, "AbsG", file), station.gravity, row.tolerance) << station.number;
        // The second loop's database takes the file name with _loop2 added.
        EXPECT_TRUE(std::filesystem::exists(survey.folder() / "LOOPB_loop2.gdb"));
    }
}

TEST(Reduction, EachFieldReadingTakesThePlaceOfItsOwnLocation)
{
    Survey survey;
    // Station 201 of file B stands at another place than station 201 of file A.
    survey.session.database->execute(
        "UPDATE [D:Location] SET Latitude = -37.21, Elevation = 612.5 WHERE LocationID = 3");
    const int file_a = survey.add_file("FILEA", {{9999, 0}, {201, 20}, {9999, 40}}, stations);
    // File B's station 201 stands at location 3, with other gravity.
    const Station elsewhere {201, 3, 979850.25};
    const int file_b = survey.add_file("FILEB", {{9999, 0}, {201, 20}, {9999, 40}}, {elsewhere});
    ASSERT_EQ(reduction::reduce_data_file(survey.context, "FILEA"), 0) << testing::PrintToString(survey.host.messages);
    ASSERT_EQ(reduction::reduce_data_file(survey.context, "FILEB"), 0) << testing::PrintToString(survey.host.messages);
    // Each file's station 201 must match anomalies worked at its own location.
    survey.expect_reduced(stations[0], file_a);
    survey.expect_reduced(elsewhere, file_b);
}

TEST(Reduction, FieldStationNumbersLikeTheBaseStationsAreNoTies)
{
    Survey survey;
    // Station 1 is numbered like the base station's ID 1; station 0 is a field reading too.
    const std::vector<Station> numbered = {{1, 1, 979907.5}, {0, 3, 979915.0}, {202, 2, 979921.5}};
    // Stations 1 and 0 sit between base readings 9999, so they must reduce as field stations.
    const int file = survey.add_file("LOOPT", {{9999, 0}, {1, 20}, {0, 35}, {202, 50}, {9999, 70}}, numbered);
    ASSERT_EQ(reduction::reduce_data_file(survey.context, "LOOPT"), 0) << testing::PrintToString(survey.host.messages);
    for (const auto& station : numbered)
        survey.expect_reduced(station, file);
}

TEST(Reduction, MissingValuesAreNeverComputedWith)
{
    // Two loops: base, 201, 202, base, 203, base.
    const std::vector<Visit> visits = {{9999, 0}, {201, 20}, {202, 40}, {9999, 60}, {203, 80}, {9999, 100}};
    // The base readings of the test file in time order. The cases append "LIMIT 1 OFFSET 1)" to
    // pick the middle one or "DESC LIMIT 1)" to pick the closing one.
    const std::string base_reading =
        "(SELECT ReadingID FROM [D:Readings] WHERE FileNameID = 2 AND StationNumber = 9999 ORDER BY ReadingTime ";
    // Each case breaks one value. The listed stations must end with the marker, the others reduce
    // normally, and every problem arrives in one message.
    const struct
    {
        const char* name;
        std::vector<std::string> sql;
        std::vector<int> missing_stations;
        // 0 when the file is reduced apart from the listed stations; -1 when a whole loop was not
        // reduced.
        int status;
        const char* message; // part of the one message
    } cases[] = {
        {"Grav -99999 at a field reading",
         {"UPDATE [D:Readings] SET Grav = -99999 WHERE StationNumber = 202"},
         {202},
         0,
         "(station 202) has no Grav or ETC"},
        {"Grav empty at a field reading",
         {"UPDATE [D:Readings] SET Grav = NULL WHERE StationNumber = 202"},
         {202},
         0,
         "(station 202) has no Grav or ETC"},
        {"ETC empty at a field reading",
         {"UPDATE [D:Readings] SET ETC = NULL WHERE StationNumber = 201"},
         {201},
         0,
         "(station 201) has no Grav or ETC"},
        {"meter height -99999 at a field reading",
         {"UPDATE [D:Readings] SET MeterHeight = -99999 WHERE StationNumber = 202"},
         {202},
         0,
         "(station 202) has no meter height"},
        {"reading time empty at a field reading",
         {"UPDATE [D:Readings] SET ReadingTime = NULL WHERE StationNumber = 202"},
         {202},
         0,
         "(station 202) has no reading time and was left out of the loops"},
        {"reading time empty at the middle base reading: one loop around all three",
         {"UPDATE [D:Readings] SET ReadingTime = NULL WHERE ReadingID = " + base_reading + "LIMIT 1 OFFSET 1)"},
         {},
         0,
         "(station 9999) has no reading time and was left out of the loops"},
        {"GMT difference empty",
         {"UPDATE [M:Valid] SET GMTDiff = NULL"},
         {201, 202, 203},
         -1,
         "loop 1 was not reduced: the meter "},
        {"GMT difference -99999",
         {"UPDATE [M:Valid] SET GMTDiff = -99999"},
         {201, 202, 203},
         -1,
         "has no GMT difference"},
        {"latitude -99999 at a location",
         {"UPDATE [D:Location] SET Latitude = -99999 WHERE LocationID = 2"},
         {202},
         0,
         "(station 202) has no latitude at its location"},
        {"latitude empty at a location",
         {"UPDATE [D:Location] SET Latitude = NULL WHERE LocationID = 2"},
         {202},
         0,
         "(station 202) has no latitude at its location"},
        {"elevation -99999 at a location",
         {"UPDATE [D:Location] SET Elevation = -99999 WHERE LocationID = 3"},
         {203},
         0,
         "(station 203) has no elevation at its location"},
        {"no location row",
         {"UPDATE [D:Readings] SET LocationID = 999 WHERE StationNumber = 203"},
         {203},
         0,
         "(station 203) has no location"},
        {"Grav -99999 at the closing base reading",
         {"UPDATE [D:Readings] SET Grav = -99999 WHERE ReadingID = " + base_reading + "DESC LIMIT 1)"},
         {203},
         -1,
         "loop 2 was not reduced: the closing base reading"},
        {"Grav -99999 at the middle base reading",
         {"UPDATE [D:Readings] SET Grav = -99999 WHERE ReadingID = " + base_reading + "LIMIT 1 OFFSET 1)"},
         {201, 202, 203},
         -1,
         "loop 1 was not reduced: the closing base reading"},
        {"base station gravity -99999",
         {"UPDATE [D:BaseStations] SET AbsoluteGravity = -99999"},
         {201, 202, 203},
         -1,
         "loop 1 was not reduced: the base station 1 has no absolute gravity"},
        {"base station without a position",
         {"UPDATE [D:BaseStations] SET Easting = NULL, Longitude = NULL"},
         {201, 202, 203},
         -1,
         "loop 2 was not reduced: the base station 1 has no longitude"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Survey survey;
        // Removing the relation between locations and readings lets a reading point to LocationID
        // 999, which the no-location case needs.
        db::Relations(*survey.session.database).remove("D:LocationD:Readings");
        const int file = survey.add_file("LOOPM", visits, stations);
        // The base_reading subqueries name file 2, so the added file must get that ID.
        ASSERT_EQ(file, 2);
        // Every result field starts at 5, so a station left unwritten would show 5, which is
        // neither the marker nor its gravity.
        survey.session.database->execute("UPDATE [D:Readings] SET AbsG = 5, Reading = 5, TideC = 5, FreeAir = 5, "
                                         "Bouguer = 5");
        for (const auto& sql : row.sql)
            survey.session.database->execute(sql);
        survey.refresh();
        EXPECT_EQ(reduction::reduce_data_file(survey.context, "LOOPM"), row.status);
        // Exactly one message per run, gathering every problem in the file.
        ASSERT_EQ(survey.host.messages.size(), 1u) << testing::PrintToString(survey.host.messages);
        EXPECT_THAT(survey.host.messages[0], HasSubstr("Some readings of file LOOPM could not be reduced"));
        EXPECT_THAT(survey.host.messages[0], HasSubstr(row.message));
        for (const auto& station : stations) {
            const bool lost = std::find(row.missing_stations.begin(), row.missing_stations.end(), station.number) !=
                row.missing_stations.end();
            if (lost)
                survey.expect_missing(station.number, file);
            else
                survey.expect_reduced(station, file);
        }
        // Even the lost stations must hold -99999, never a lower number.
        survey.expect_no_library_markers();
    }
}

TEST(Reduction, TheBaseStationPositionSurvivesItsCoordinateSystem)
{
    const struct
    {
        const char* name;
        const char* sql;
        const char* message; // part of the library's message; "" for none
    } cases[] = {
        {"a local datum transform the conversion does not use",
         "UPDATE [LookUp:CoordSys] SET LocalDatumTransform = 'No such shift' WHERE ID = 1", ""},
        {"a datum that cannot be resolved", "UPDATE [LookUp:CoordSys] SET DatumName = 'Atlantis' WHERE ID = 1",
         "Atlantis"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Survey survey;
        // The stored place is moved off the grid's by a few metres: a conversion replaces it,
        // a failed one leaves it.
        survey.session.database->execute("UPDATE [D:BaseStations] SET Longitude = 143.85003, Latitude = -37.56002");
        const int file = survey.add_file("LOOPP", {{9999, 0}, {201, 20}, {9999, 40}}, stations);
        survey.session.database->execute(row.sql);
        survey.refresh();
        // The reduction returns 0 in both cases; only the base position and the message differ.
        EXPECT_EQ(reduction::reduce_data_file(survey.context, "LOOPP"), 0);
        const double longitude = survey.number("SELECT Longitude FROM [D:BaseStations] WHERE ID = 1");
        const double latitude = survey.number("SELECT Latitude FROM [D:BaseStations] WHERE ID = 1");
        if (*row.message) {
            ASSERT_EQ(survey.host.messages.size(), 1u) << testing::PrintToString(survey.host.messages);
            EXPECT_THAT(survey.host.messages[0], HasSubstr(row.message));
            EXPECT_EQ(longitude, 143.85003) << "stored coordinates are kept";
            EXPECT_EQ(latitude, -37.56002);
        } else {
            EXPECT_TRUE(survey.host.messages.empty()) << testing::PrintToString(survey.host.messages);
            EXPECT_NEAR(longitude, 143.85, 1e-9) << "degrees, from the grid coordinates";
            EXPECT_NEAR(latitude, -37.56, 1e-9);
        }
        // 3 m of the base's place change the tide by far less than a microgal.
        EXPECT_NEAR(survey.reading(201, "AbsG", file), stations[0].gravity, 1e-6);
        survey.expect_no_library_markers();
    }
}

TEST(Reduction, OnlyTheFilesOwnRowsAreRead)
{
    Survey survey;
    // A second base station far away gets ID 2. It must not be moved, and it must not appear in
    // the outputs.
    survey.session.database->execute(
        "INSERT INTO [D:BaseStations] (BSName, CoordinateSystem, Easting, Northing, Longitude, Latitude, Elevation, "
        "AbsoluteGravity) VALUES ('Far away', 1, 700000, 5900000, 100, 10, 5, 978000)");
    // OTHER is added first, as file 2, and LOOPA second.
    survey.add_file("OTHER", {{9999, 0}, {201, 10}, {202, 20}, {203, 30}, {202, 40}, {9999, 50}}, stations);
    survey.add_file("LOOPA", {{9999, 0}, {201, 20}, {202, 45}, {9999, 100}}, stations);
    ASSERT_EQ(reduction::reduce_data_file(survey.context, "LOOPA"), 0) << testing::PrintToString(survey.host.messages);
    // bases.gdb holds LOOPA's one base station, and locations.gdb the two locations its field
    // readings visit.
    const struct
    {
        const char* file;
        std::size_t rows;
    } outputs[] = {{"bases.gdb", 1}, {"locations.gdb", 2}};
    for (const auto& output : outputs) {
        SCOPED_TRACE(output.file);
        auto gdb = channels::ChannelDatabase::open(survey.folder() / output.file);
        ASSERT_EQ(gdb.lines().size(), 1u);
        EXPECT_EQ(gdb.row_count(gdb.lines()[0]), output.rows);
    }
    EXPECT_EQ(survey.number("SELECT Longitude FROM [D:BaseStations] WHERE ID = 2"), 100)
        << "another base station is left alone";
    // File 2 is OTHER, whose readings must keep an empty AbsG.
    EXPECT_EQ(survey.number("SELECT COUNT(*) FROM [D:Readings] WHERE FileNameID = 2 AND AbsG IS NOT NULL"), 0)
        << "the other file's readings are untouched";
}

TEST(Reduction, TheMeterTideTellsOfAWrongSign)
{
    // Builds a meter tide computed with a given GMT difference and a given sign on the longitude.
    const auto tide_at = [](double gmt, double longitude_sign) {
        return [gmt, longitude_sign](double latitude, double longitude, double time) {
            return gravity::earth_tide_local(latitude, longitude_sign * longitude, 0, time, gmt);
        };
    };
    const struct
    {
        const char* name;
        MeterTide meter_tide;
        // Written to the meter table. add_file still builds the readings with +10.
        double stored_gmt_difference;
        const char* message; // "" for none
    } cases[] = {
        {"the meter agrees", tide_at(10, 1), 10, ""},
        {"no tide kept by the meter", {}, -10, ""},
        {"the stored GMT difference has the wrong sign", tide_at(10, 1), -10,
         "The meter's own tide correction agrees better with GMT difference +10 than -10 for file LOOPG; check the "
         "meter's GMT difference (hours east of Greenwich)"},
        {"the longitudes have the wrong sign", tide_at(10, -1), 10, "check the sign of the longitudes"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Survey survey;
        survey.session.database->execute("UPDATE [M:Valid] SET GMTDiff = " + std::to_string(row.stored_gmt_difference));
        const int file = survey.add_file("LOOPG", {{9999, 0}, {201, 60}, {202, 150}, {203, 240}, {9999, 300}}, stations,
                                         row.meter_tide);
        // The warning cases still reduce the file and return 0.
        EXPECT_EQ(reduction::reduce_data_file(survey.context, "LOOPG"), 0);
        // The message compares the meter's tide with the computed one. When the meter kept no tide
        // there is nothing to compare, so no message appears even with -10 stored.
        if (*row.message) {
            ASSERT_EQ(survey.host.messages.size(), 1u) << testing::PrintToString(survey.host.messages);
            EXPECT_THAT(survey.host.messages[0], HasSubstr(row.message));
        } else {
            EXPECT_TRUE(survey.host.messages.empty()) << testing::PrintToString(survey.host.messages);
        }
        // Values are checked only when the stored GMT difference is the true one.
        if (row.stored_gmt_difference == gmt_difference)
            for (const auto& station : stations)
                survey.expect_reduced(station, file);
    }
}

TEST(Reduction, RefusalsShowTheirMessages)
{
    const struct
    {
        const char* name;
        std::vector<Visit> visits;
        const char* sql; // run after the readings are added
        const char* message;
    } cases[] = {
        {"no base readings",
         {{201, 0}, {202, 10}, {203, 20}},
         "",
         "The data imported from the specified data file cannot be processed as there are no base station readings"},
        {"two base IDs",
         {{9999, 0}, {201, 10}, {-3, 20}},
         "",
         "The data imported from the specified data file cannot be processed as there is more than one base station "
         "ID"},
        {"too few readings",
         {{9999, 0}, {201, 10}},
         "",
         "Not enough data was imported from the specified data file to be processed"},
        {"incomplete loop",
         {{9999, 0}, {201, 10}, {202, 20}},
         "",
         "The data imported from the specified data file cannot be processed as it does not form a complete loop"},
        {"meter not found",
         {{9999, 0}, {201, 10}, {9999, 20}},
         "UPDATE [D:Readings] SET MeterID = 77",
         "The meter for file LOOPC could not be located in the list of valid meters"},
        {"base station not found",
         {{9999, 0}, {201, 10}, {9999, 20}},
         "UPDATE [D:Readings] SET BaseStation = 77",
         "No base station with ID=77was located in the database"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Survey survey;
        // LOOPC is the only added file, so its readings carry FileNameID 2.
        survey.add_file("LOOPC", row.visits, stations);
        if (*row.sql) {
            survey.session.database->execute(std::string(row.sql) + " WHERE FileNameID = 2");
            survey.refresh();
        }
        // Every refusal returns -1 with exactly its one message.
        EXPECT_EQ(reduction::reduce_data_file(survey.context, "LOOPC"), -1);
        EXPECT_THAT(survey.host.messages, testing::ElementsAre(row.message));
    }
}

TEST(Reduction, TheMethodQuestionIsAChoiceFromAList)
{
    // Two base readings 5 minutes apart open the file, and this is expected to raise the method
    // question.
    const std::vector<Visit> visits = {{9999, 0}, {9999, 5}, {201, 20}, {9999, 40}};
    const struct
    {
        const char* name;
        // nullopt stands for cancelling the question.
        std::optional<int> choice;
        int status;
        int method;
        std::vector<std::string> messages;
    } cases[] = {
        {"smallest spanning pair", 0, 0, 1, {}},
        {"average of the block", 1, 0, 2, {}},
        {"choose the readings on the base station form",
         2,
         -2,
         0,
         {"Go to the Base Station form and select the base station readings to use in the reduction"}},
        {"cancel", std::nullopt, -2, 0, {}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Survey survey;
        survey.add_file("LOOPF", visits, stations);
        survey.host.answer_choice(row.choice);
        EXPECT_EQ(reduction::reduce_data_file(survey.context, "LOOPF"), row.status);
        // A refused or cancelled question returns -2 and leaves the method at 0. Only the third
        // item also says where to choose the readings.
        EXPECT_EQ(survey.context.base_method, row.method);
        EXPECT_EQ(survey.host.messages, row.messages);
        // The host logs the question with its title, its options and, in parentheses, the default.
        EXPECT_THAT(survey.host.events,
                    testing::Contains(HasSubstr(
                        "choice: This data has multiple base station readings [Reduction method] {Use the smallest "
                        "spanning base station pair|Use the average of multiple base station readings|Specify which "
                        "base stations to use} (Use the smallest spanning base station pair)")));
    }
}

TEST(Reduction, NegativeBaseReadingsEndWithoutValues)
{
    Survey survey;
    // Base station number -1 opens and closes the loop.
    const int file = survey.add_file("LOOPD", {{-1, 0}, {201, 20}, {-1, 40}}, stations);
    // Station 201 goes out of use, with AbsG set to 5 to show it is left alone.
    survey.session.database->execute("UPDATE [D:Readings] SET AbsG = 5, Use = False WHERE StationNumber = 201");
    // A copy of 201 as station 202, in use, with ETC 0 and 0.01 day (14.4 minutes) later, gives
    // the loop a field reading to reduce.
    survey.session.database->execute("INSERT INTO [D:Readings] (LocationID, FileNameID, StationNumber, ReadingTime, "
                                     "MeterID, BaseStation, Grav, ETC, Use, Source) SELECT LocationID, FileNameID, "
                                     "202, ReadingTime + 0.01, 1, 1, Grav, 0, True, 1 FROM [D:Readings] WHERE "
                                     "StationNumber = 201 AND FileNameID = " +
                                     std::to_string(file));
    survey.refresh();
    ASSERT_EQ(reduction::reduce_data_file(survey.context, "LOOPD"), 0) << testing::PrintToString(survey.host.messages);
    // The -1 base readings end with the marker in every result field.
    survey.expect_missing(-1, file);
    EXPECT_EQ(survey.reading(201, "AbsG", file), 5) << "a reading out of use is not reduced";
}

TEST(Reduction, AllFilesSkipsNamesWithExtensionsAsksToContinueAndSumsUp)
{
    Survey survey; // its sample file LOOP01.DAT keeps an extension and is skipped
    // good forms a complete loop and is reduced.
    survey.add_file("good", {{9999, 0}, {201, 20}, {9999, 40}}, stations);
    // A name with an extension is skipped and gets no status.
    survey.add_file("survey.xyz", {{9999, 0}, {201, 20}}, stations);
    // bad has no closing base reading, so it is refused, and the continue question follows.
    survey.add_file("bad", {{9999, 0}, {201, 20}}, stations);
    survey.add_file("after", {{9999, 0}, {201, 20}, {9999, 40}}, stations);
    survey.host.answer_yes_no(false); // after "bad": stop
    survey.context.working_folder.clear(); // the reductions folder beside the database
    reduction::reduce_all_files(survey.context);
    const auto& statuses = survey.host.statuses;
    EXPECT_THAT(statuses, testing::Contains("Reducing good"));
    EXPECT_THAT(statuses, testing::Contains("Reducing bad"));
    EXPECT_THAT(statuses, testing::Not(testing::Contains("Reducing survey.xyz")));
    EXPECT_THAT(statuses, testing::Not(testing::Contains("Reducing LOOP01.DAT")));
    EXPECT_THAT(statuses, testing::Not(testing::Contains("Reducing after"))) << "No ends the walk";
    // The run ends with the status Ready.
    EXPECT_EQ(statuses.back(), "Ready");
    const auto folder = survey.folder() / "survey reductions";
    // The refusal message comes first. The summary follows, counting reduced, failed and unreached
    // files and naming the output folder.
    EXPECT_EQ(survey.host.messages,
              (std::vector<std::string> {
                  "Not enough data was imported from the specified data file to be processed",
                  "Gravity reductions: 1 data file reduced, 1 with problems, 1 not reached (the run was stopped).\n"
                  "The loop databases, the station lists and Gravity_Formulas are in the folder\n" +
                      folder.string()}));
    EXPECT_TRUE(std::filesystem::exists(folder / "good.gdb"));
    EXPECT_TRUE(std::filesystem::exists(folder / "Gravity_Formulas"));
    EXPECT_FALSE(std::filesystem::exists(survey.folder() / "bases.gdb")) << "nothing beside the database";
}

TEST(Reduction, TheReductionsFolderIsNamedAfterTheDatabase)
{
    // The folder sits beside the database and takes its name without the extension, plus "
    // reductions".
    EXPECT_EQ(reduction::reductions_folder("/data/surveys/Ballarat 2024.mdb"),
              std::filesystem::path("/data/surveys/Ballarat 2024 reductions"));
    // Only the last extension is dropped, so a.b.mdb gives "a.b reductions".
    EXPECT_EQ(reduction::reductions_folder("/data/a.b.mdb"), std::filesystem::path("/data/a.b reductions"));
}

} // namespace
