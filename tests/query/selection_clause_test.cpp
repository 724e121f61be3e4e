// The selection clause of each combination of criteria, word for word, and the rows it
// selects on the sample survey (three locations, six readings), counted by hand.
#include "core/dates.h"
#include "query/query_run.h"
#include "support/survey_fixture.h"

#include <gtest/gtest.h>

namespace {

using query::QueryDefinition;

// Every readings query starts with this join of each reading to its location. That lets location
// criteria such as country or easting apply to readings, and each expected WHERE text follows its
// trailing space.
const std::string readings_from = " FROM [D:Readings] INNER JOIN [D:Location] ON [D:Readings].LocationID = "
                                  "[D:Location].LocationID ";

// Dereferences parse_date's result without a check, so every text passed here must be a date it
// accepts.
double date(const char* text)
{
    return *core::parse_date(text);
}

TEST(SelectionClause, EachCombinationGivesItsTextAndItsRows)
{
    // The cases pin down the rules build_selection_clause keeps. Conditions are joined by AND in a
    // fixed order, with the coordinate system before the maximum station. The longitude/latitude
    // window is dropped when the easting/northing window is also ticked, and readings-only
    // criteria are dropped for locations. An end date without a time becomes "before the next
    // day", numbers keep all their digits, and values of unticked criteria are ignored.
    const struct
    {
        const char* name;
        // Designated initializers set only the fields a case needs. For example, 144 + 24/60 +
        // 44.46/3600 = 144 + 0.4 + 0.01235 = 144.41235 for the degrees-minutes-seconds window.
        QueryDefinition definition;
        // The exact text expected, spaces included.
        std::string clause;
        // The rows the clause selects on the sample survey.
        long long rows;
    } cases[] = {
        {"readings without criteria", {.Type = 1}, readings_from, 6},
        {"locations without criteria", {.Type = 0}, " FROM [D:Location] ", 3},
        {"readings: minimum station, country, easting/northing window",
         {.Type = 1,
          .UseStartStation = 1,
          .StartStation = 100,
          .UseCountry = 1,
          .CountryID = 1,
          .UseLimits = 1,
          .EastMin = 753000,
          .EastMax = 753250,
          .NorthMin = 5831000,
          .NorthMax = 5831250},
         readings_from +
             "WHERE [D:Readings].StationNumber >= 100 AND [D:Location].Country = 1 AND "
             "[D:Location].easting >= 753000 AND [D:Location].easting <= 753250 AND "
             "[D:Location].northing >= 5831000 AND [D:Location].northing <= 5831250 ",
         4}, // base reading 9999, 101, 102 at location 1 and 103 at location 2
        {"coordinate system first, then the maximum station",
         {.Type = 1, .UseEndStation = 1, .EndStation = 102, .UseCoord = 1, .CoordID = 1},
         readings_from + "WHERE [D:Location].CoordinateSystem = 1 AND [D:Readings].StationNumber <= 102 ",
         3},
        {"both windows ticked: only the easting/northing window",
         {.Type = 0,
          .UseLimits = 1,
          .EastMin = 753150,
          .EastMax = 753350.5,
          .NorthMin = 5831150,
          .NorthMax = 5831350.25,
          .UseGeoLimits = 1,
          .LonMin = 100,
          .LonMax = 101,
          .LatMin = 1,
          .LatMax = 2},
         " FROM [D:Location] WHERE [D:Location].easting >= 753150 AND [D:Location].easting <= 753350.5 AND "
         "[D:Location].northing >= 5831150 AND [D:Location].northing <= 5831350.25 ",
         2},
        {"longitude/latitude window",
         {.Type = 0, .UseGeoLimits = 1, .LonMin = 143.8505, .LonMax = 143.8525, .LatMin = -37.5595, .LatMax = -37.5575},
         " FROM [D:Location] WHERE [D:Location].Longitude >= 143.8505 AND [D:Location].Longitude <= 143.8525 AND "
         "[D:Location].Latitude >= -37.5595 AND [D:Location].Latitude <= -37.5575 ",
         2},
        {"locations skip the readings-only criteria",
         {.Type = 0,
          .UseSource = 1,
          .SourceID = 1,
          .UseOperator = 1,
          .OperatorID = 1,
          .UseMeter = 1,
          .MeterID = 417,
          .UseFile = 1,
          .FileID = 1,
          .UseCountry = 1,
          .CountryID = 2},
         " FROM [D:Location] WHERE [D:Location].Country = 2 ",
         1},
        {"readings: dates, source, map, operator, meter, file and licence",
         {.Type = 1,
          .UseStartDate = 1,
          .StartDate = date("2024-03-12 10:00"),
          .UseEndDate = 1,
          .EndDate = date("2024-03-12 11:00"),
          .UseSource = 1,
          .SourceID = 1,
          .UseOperator = 1,
          .OperatorID = 1,
          .UseMeter = 1,
          .MeterID = 417,
          .UseFile = 1,
          .FileID = 1,
          .UseMap = 1,
          .MapID = 1,
          .UseLicence = 1,
          .LicenceID = 1},
         readings_from +
             "WHERE [D:Readings].ReadingTime >= CDATE(\"2024-03-12 10:00:00\") AND "
             "[D:Readings].ReadingTime <= CDATE(\"2024-03-12 11:00:00\") AND [D:Readings].Source = 1 AND "
             "[D:Location].Map = 1 AND [D:Readings].Operator = 1 AND [D:Readings].MeterID = ANY ( SELECT "
             "ID FROM [M:Valid] WHERE SerialNo = 417) AND [D:Readings].FileNameID = 1 AND "
             "[D:Location].LicenceID = 1 ",
         3}, // 101, 102 and 104: reading 103's location has no licence
        {"an end date without a time includes its whole day",
         {.Type = 1, .UseEndDate = 1, .EndDate = date("2024-03-12"), .UseMeter = 1, .MeterID = 418},
         readings_from +
             "WHERE [D:Readings].ReadingTime < CDATE(\"2024-03-13\") AND [D:Readings].MeterID = ANY ( "
             "SELECT ID FROM [M:Valid] WHERE SerialNo = 418) ",
         0},
        {"start and end on the survey's one day find all its readings",
         {.Type = 1,
          .UseStartDate = 1,
          .StartDate = date("2024-03-12"),
          .UseEndDate = 1,
          .EndDate = date("2024-03-12")},
         readings_from +
             "WHERE [D:Readings].ReadingTime >= CDATE(\"2024-03-12\") AND [D:Readings].ReadingTime < "
             "CDATE(\"2024-03-13\") ",
         6},
        {"a window typed in degrees, minutes and seconds keeps every digit",
         {.Type = 0,
          .UseGeoLimits = 1,
          .LonMin = 144 + 24 / 60.0 + 44.46 / 3600,
          .LonMax = 145,
          .LatMin = -38,
          .LatMax = -37},
         " FROM [D:Location] WHERE [D:Location].Longitude >= 144.41235 AND [D:Location].Longitude <= 145 AND "
         "[D:Location].Latitude >= -38 AND [D:Location].Latitude <= -37 ",
         0},
        {"unticked criteria write nothing",
         {.Type = 1, .StartStation = 5, .SourceID = 3, .CountryID = 2, .CoordID = 1, .EastMin = 1, .EastMax = 2},
         readings_from,
         6},
    };
    // One sample survey serves all the cases.
    testing_support::SurveyFixture survey;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // The clause is built from the definition alone, and count_selection then runs it against
        // the database, so the text and the rows are checked separately.
        const std::string clause = query::build_selection_clause(row.definition);
        EXPECT_EQ(clause, row.clause);
        EXPECT_EQ(query::count_selection(survey.database(), clause), row.rows);
    }
}

} // namespace
