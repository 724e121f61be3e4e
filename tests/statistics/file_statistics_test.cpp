// The statistics of a small survey: the sample file (six readings at three locations), a file of
// base readings only, a file without readings and a file whose location has no position, with
// every figure worked out by hand from the rows below.
#include "statistics/file_statistics.h"
#include "support/fake_host.h"
#include "support/survey_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using statistics::Figures;
using statistics::Range;
using testing::ElementsAre;
using testing_support::FakeHost;

// The sample survey (file 1, LOOP01.DAT) and three more files:
// 2 BASES.DAT: two base readings (9999 and -2) at location 1, meter unknown, no operator;
// 3 O'NEIL.DAT: no readings;
// 4 NOGEO.DAT: one field reading (station 7, a duplicate) at location 4, which has no position
//   and no easting;
// and location 5, which no reading uses.
struct Survey
{
    Survey()
    {
        auto& db = fixture.database();
        db.execute("INSERT INTO [D:SourceFiles] (FileName) VALUES ('BASES.DAT')");
        db.execute("INSERT INTO [D:SourceFiles] (FileName) VALUES ('O''NEIL.DAT')");
        db.execute("INSERT INTO [D:SourceFiles] (FileName) VALUES ('NOGEO.DAT')");
        db.execute("INSERT INTO [D:Location] (QuadVal_XY, Easting, Northing, Longitude, Latitude) VALUES "
                   "('X4', -99999, 6000000, -99999, -99999)");
        db.execute("INSERT INTO [D:Location] (QuadVal_XY, Easting, Northing, Longitude, Latitude) VALUES "
                   "('X5', 800000, 5800000, 144.5, -38.0)");
        for (const char* values :
             {"(1, 2, 9999, 99, NULL, 1, -9999)", "(1, 2, -2, 99, NULL, 1, -9999)", "(4, 4, 7, 1, 1, 1, 5)"})
            db.execute(std::string("INSERT INTO [D:Readings] (LocationID, FileNameID, StationNumber, MeterID, "
                                   "Operator, Use, DuplicateOf) VALUES ") +
                       values);
    }
    testing_support::SurveyFixture fixture;
    FakeHost host;
};

void expect_range(const char* name, const Range& range, std::optional<double> minimum, std::optional<double> maximum)
{
    SCOPED_TRACE(name);
    EXPECT_EQ(range.minimum.has_value(), minimum.has_value());
    EXPECT_EQ(range.maximum.has_value(), maximum.has_value());
    if (minimum && range.minimum) {
        EXPECT_NEAR(*range.minimum, *minimum, 1e-9);
    }
    if (maximum && range.maximum) {
        EXPECT_NEAR(*range.maximum, *maximum, 1e-9);
    }
}

TEST(FileStatistics, FiguresOfEachFileAndOfAllFiles)
{
    Survey survey;
    const auto none = std::nullopt;
    const struct
    {
        const char* file;
        long long readings, disabled, locations, repeats, duplicates;
        std::optional<double> min_station, max_station, min_east, max_east, min_north, max_north, min_lon, max_lon,
            min_lat, max_lat;
    } cases[] = {
        {"LOOP01.DAT", 6, 1, 3, 1, 0, 101, 104, 753100, 753300, 5831100, 5831300, 143.851, 143.853, -37.559, -37.557},
        // Base readings only: counted, but no field-station range.
        {"BASES.DAT", 2, 0, 1, 0, 0, none, none, 753100, 753100, 5831100, 5831100, 143.851, 143.851, -37.559, -37.559},
        // No readings: every figure empty.
        {"O'NEIL.DAT", 0, 0, 0, 0, 0, none, none, none, none, none, none, none, none, none, none},
        // A location without position or easting: those ranges stay empty, the northing is there.
        {"nogeo.dat", 1, 0, 1, 0, 1, 7, 7, none, none, 6000000, 6000000, none, none, none, none},
        // All files: the ranges run over every location with a position, also location 5.
        {"", 9, 1, 4, 1, 1, 7, 104, 753100, 800000, 5800000, 6000000, 143.851, 144.5, -38.0, -37.557},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.file);
        Figures figures;
        ASSERT_EQ(statistics::file_statistics(survey.fixture.database(), row.file, survey.host, figures), 0);
        EXPECT_EQ(figures.readings, row.readings);
        EXPECT_EQ(figures.disabled, row.disabled);
        EXPECT_EQ(figures.locations, row.locations);
        EXPECT_EQ(figures.repeats, row.repeats);
        EXPECT_EQ(figures.duplicates, row.duplicates);
        expect_range("stations", figures.stations, row.min_station, row.max_station);
        expect_range("easting", figures.easting, row.min_east, row.max_east);
        expect_range("northing", figures.northing, row.min_north, row.max_north);
        expect_range("longitude", figures.longitude, row.min_lon, row.max_lon);
        expect_range("latitude", figures.latitude, row.min_lat, row.max_lat);
    }
    EXPECT_TRUE(survey.host.messages.empty());
}

TEST(FileStatistics, UnknownFileIsReported)
{
    Survey survey;
    Figures figures;
    figures.readings = 42;
    EXPECT_EQ(statistics::file_statistics(survey.fixture.database(), "LOOP01' OR '1'='1", survey.host, figures), -1);
    EXPECT_EQ(figures.readings, 0);
    EXPECT_THAT(survey.host.messages, ElementsAre("The selected file was not found"));
}

TEST(FileStatistics, EngineErrorIsReportedNotThrown)
{
    Survey survey;
    survey.fixture.database().execute("DROP TABLE [D:Location]");
    Figures figures;
    EXPECT_EQ(statistics::file_statistics(survey.fixture.database(), "", survey.host, figures), -1);
    ASSERT_EQ(survey.host.messages.size(), 1u);
    EXPECT_THAT(survey.host.messages[0],
                testing::StartsWith("An error occurred while calculating the database statistics : "));
}

TEST(FileStatistics, FilesGridRows)
{
    Survey survey;
    const auto rows = statistics::file_rows(survey.fixture.database());
    ASSERT_EQ(rows.size(), 4u);
    const struct
    {
        const char* name;
        long long stations;
        std::optional<int> meter;
        std::optional<double> date;
        const char* operator_name;
    } expected[] = {
        // Meter 417 read on 2024-01-05: day 45296 counted from 1899-12-30.
        {"LOOP01.DAT", 6, 417, 45296.0, "O'Brien"},
        {"BASES.DAT", 2, std::nullopt, std::nullopt, ""},
        {"O'NEIL.DAT", 0, std::nullopt, std::nullopt, ""},
        {"NOGEO.DAT", 1, 417, 45296.0, "O'Brien"},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(rows[i].id, static_cast<int>(i) + 1);
        EXPECT_EQ(rows[i].file_name, expected[i].name);
        EXPECT_EQ(rows[i].stations, expected[i].stations);
        EXPECT_EQ(rows[i].meter_serial, expected[i].meter);
        EXPECT_EQ(rows[i].meter_date, expected[i].date);
        EXPECT_FALSE(rows[i].meter_updated.has_value());
        EXPECT_EQ(rows[i].operator_name, expected[i].operator_name);
    }
}

TEST(FileStatistics, FirstMeterOfAFileWithTwo)
{
    Survey survey;
    auto& db = survey.fixture.database();
    db.execute("INSERT INTO [M:Valid] (SerialNo, Date, Updated) VALUES (523, CDATE('2024-06-01'), "
               "CDATE('2024-06-02'))");
    // File 3 gets a reading with meter 2, then one with meter 1: the first reading's meter shows.
    db.execute("INSERT INTO [D:Readings] (LocationID, FileNameID, StationNumber, MeterID) VALUES (1, 3, 1, 2)");
    db.execute("INSERT INTO [D:Readings] (LocationID, FileNameID, StationNumber, MeterID) VALUES (1, 3, 2, 1)");
    const auto rows = statistics::file_rows(db);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[2].meter_serial, 523);
    // 2024-06-01 and 2024-06-02 are days 45444 and 45445.
    EXPECT_EQ(rows[2].meter_date, 45444.0);
    EXPECT_EQ(rows[2].meter_updated, 45445.0);
}

} // namespace
