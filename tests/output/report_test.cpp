// The report's figures counted by hand from the sample survey, the new-station rule, the
// licence rows, the report text with and without criteria, and the results grid's rows.
#include "db/lookup_names.h"
#include "output/report.h"
#include "output/result_rows.h"
#include "output_fixture.h"
#include "support/fake_host.h"

#include <gtest/gtest.h>

namespace {

using output::LicenceRow;
using output_testing::OutputSurvey;
using testing_support::FakeHost;

// Readings at location 3 (licence 1) for the new-station rule, and the repeat and duplicate
// flags: readings 1, 2 and 3 repeat reading 1, readings 2 and 3 duplicate reading 2.
struct ReportSurvey : OutputSurvey
{
    // Inserts five readings at location 3, then sets the repeat and duplicate links and a second
    // licence. Names are loaded last so that they include the new licence.
    ReportSurvey()
    {
        // Each entry is the VALUES tuple of one INSERT. The 201 and 202 pairs put a 3 March
        // reading beside an earlier one, so a filter from 3 March can keep one and drop the other.
        const char* const readings[] = {
            "(3, 201, CDATE('2024-03-03 10:00:00'))", // not new: read on 1 March
            "(3, 201, CDATE('2024-03-01 10:00:00'))",
            "(3, 202, CDATE('2024-03-03 08:00:00'))", // new: 2 March 09:00 is within a day
            "(3, 202, CDATE('2024-03-02 09:00:00'))",
            "(3, 203, CDATE('2024-03-03 12:00:00'))", // new
        };
        for (const char* values : readings)
            database().execute(
                std::string("INSERT INTO [D:Readings] (LocationID, StationNumber, ReadingTime) VALUES ") + values);
        // The expected figures count this group of three as 2 repeats and the duplicate pair as 1
        // duplicate, in every case where all three readings are selected.
        database().execute("UPDATE [D:Readings] SET RepeatOf = 1 WHERE ReadingID <= 3");
        database().execute("UPDATE [D:Readings] SET DuplicateOf = 2 WHERE ReadingID IN (2, 3)");
        // The next statement relies on this licence getting LicenceID 2. The sample survey already
        // holds one licence, EL 5432.
        database().execute("INSERT INTO [LookUp:Licences] (LName, Details) VALUES ('EL 9', '')");
        // Location 4 has no readings. So only a locations query lists "EL 9", with a count of 0,
        // while readings queries leave it out.
        database().execute("UPDATE [D:Location] SET LicenceID = 2 WHERE LocationID = 4");
        // This must follow the licence insert, or "EL 9" would have no name for the report and the
        // results grid.
        db::load_lookup_names(database(), {}, names);
    }
    // The host only collects messages, so a failing report shows up as a failed EXPECT. The
    // figures are still returned, and their checks report what was computed.
    output::ReportFigures report(const query::CurrentQuery& current)
    {
        output::ReportFigures figures;
        EXPECT_EQ(output::generate_report(database(), names, current, figures, host), 0);
        return figures;
    }
    db::LookupNames names;
    FakeHost host;
};

TEST(Report, FiguresOfReadingsAndLocationsQueries)
{
    ReportSurvey survey;
    // The leading and trailing blanks match how the query screen builds its WHERE part. The filter
    // drops the 1 March and 2 March readings of stations 201 and 202, leaving 11 - 2 = 9.
    const std::string after_2_march = " WHERE [D:Readings].ReadingTime >= CDATE(\"2024-03-03\") ";
    const struct
    {
        const char* name;
        query::CurrentQuery current;
        // These are the report's five counts. For a locations query, `readings` holds the number
        // of selected locations.
        long long readings, locations, repeats, duplicates, new_stations;
        // Licence rows are compared in order, each as name, detail text and reading count.
        std::vector<LicenceRow> licences;
    } cases[] = {
        // 11 readings; field stations at locations 1, 2, 3; repeat group {1,2,3} and duplicate
        // group {2,3}; every station is new: each one's earliest reading is in the selection.
        {"readings, no criteria",
         OutputSurvey::current(1),
         11,
         3,
         2,
         1,
         7,
         {{"Unspecified", "NA", 1}, {"EL 5432", "P-17", 10}}},
        // Only the 3 March readings and later: 201 is old because of its 1 March reading, 202
        // stays new (its 2 March reading is less than a day earlier).
        {"readings from 3 March",
         OutputSurvey::current(1, after_2_march),
         9,
         3,
         2,
         1,
         6,
         {{"Unspecified", "NA", 1}, {"EL 5432", "P-17", 8}}},
        // Four locations; the reading figures count the readings at them (none at location 4).
        {"locations, no criteria",
         OutputSurvey::current(0),
         4,
         3,
         2,
         1,
         7,
         {{"Unspecified", "NA", 1}, {"EL 5432", "P-17", 10}, {"EL 9", "NA", 0}}},
        {"locations of country 2",
         OutputSurvey::current(0, " WHERE [D:Location].Country = 2 "),
         1,
         1,
         0,
         0,
         4,
         {{"EL 5432", "P-17", 7}}}, // 104, 201, 202 and 203: each one's earliest reading is here
    };
    // All cases share one survey, because generating a report only reads the database.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const output::ReportFigures figures = survey.report(c.current);
        EXPECT_EQ(figures.readings, c.readings);
        EXPECT_EQ(figures.locations, c.locations);
        EXPECT_EQ(figures.repeats, c.repeats);
        EXPECT_EQ(figures.duplicates, c.duplicates);
        EXPECT_EQ(figures.new_stations, c.new_stations);
        // Comparing whole vectors also checks the licence order and that no extra rows appear.
        EXPECT_EQ(figures.licences, c.licences);
    }
}

TEST(Report, PolygonsLimitEveryFigure)
{
    ReportSurvey survey;
    // This builds by hand the table the polygon mask would fill, holding only location 2, so the
    // clause below selects as a real mask would.
    survey.database().execute("CREATE TABLE PolygonMask (LocationID LONG)");
    survey.database().execute("INSERT INTO PolygonMask (LocationID) VALUES (2)");
    query::CurrentQuery current = OutputSurvey::current(1);
    // Because `current(1)` has no WHERE part, the polygon clause itself starts with WHERE. The
    // report has to apply it to every figure.
    current.polygonClause = " WHERE [D:Location].LocationID IN (SELECT * FROM PolygonMask)";
    const output::ReportFigures figures = survey.report(current);
    EXPECT_EQ(figures.readings, 1);
    EXPECT_EQ(figures.locations, 1);
    EXPECT_EQ(figures.repeats, 0);
    EXPECT_EQ(figures.new_stations, 1);
    // Location 2's single reading belongs to the unspecified licence, so only that row remains.
    EXPECT_EQ(figures.licences, (std::vector<LicenceRow> {{"Unspecified", "NA", 1}}));
}

TEST(Report, EngineFailureIsReportedAndNoMatchesDoNothing)
{
    ReportSurvey survey;
    output::ReportFigures figures;
    // This sentinel shows that a call returning early leaves the figures untouched.
    figures.readings = 42;
    // An unknown field makes the engine fail. The report returns -1 and passes one message to the
    // host.
    EXPECT_EQ(output::generate_report(survey.database(), survey.names,
                                      OutputSurvey::current(1, " WHERE NoSuchField = 1"), figures, survey.host),
              -1);
    ASSERT_EQ(survey.host.messages.size(), 1U);
    // `rfind` from position 0 tests that the message starts with this text. The engine's own
    // description follows it.
    EXPECT_EQ(survey.host.messages[0].rfind("An error occurred while generating the report: ", 0), 0U);
    query::CurrentQuery not_run = OutputSurvey::current(1);
    // Without matches the query counts as never run. The call refuses with -1, adds no message and
    // changes no figure.
    not_run.matches.reset();
    EXPECT_EQ(output::generate_report(survey.database(), survey.names, not_run, figures, survey.host), -1);
    EXPECT_EQ(figures.readings, 42);
    EXPECT_EQ(survey.host.messages.size(), 1U);
}

// `report_text` only formats: the file name and date are passed in, and no database is read.
TEST(Report, TextWithAndWithoutCriteria)
{
    output::ReportFigures figures;
    figures.readings = 11;
    figures.locations = 3;
    figures.repeats = 2;
    figures.duplicates = 1;
    figures.new_stations = 6;
    figures.licences = {{"Unspecified", "NA", 1}, {"EL 5432", "P-17", 10}};
    const std::string none =
        output::report_text("/data/survey.mdb", "2026-12-13", OutputSurvey::current(1), {}, figures);
    // Lines end in CR LF, and a blank line follows each figure. Licence rows are indented by four
    // blanks.
    EXPECT_EQ(none,
              "Report for database : /data/survey.mdb Generated on : 2026-12-13\r\n\r\n"
              "Data Selection Criteria : None Applied\r\n\r\n"
              "Number of Stations : 11\r\n\r\nNumber of Locations : 3\r\n\r\nNumber of Repeats : 2\r\n\r\n"
              "Number of Duplicates : 1\r\n\r\nNumber of new Stations : 6\r\n\r\n"
              "Number of Readings per licence : \r\n\r\n    Unspecified : 1\r\n    EL 5432 : 10\r\n");

    // Criteria are texts shown exactly as given. For example, "500" is printed, not parsed.
    output::ReportCriteria criteria;
    criteria.start_date = "01-03-2024";
    criteria.end_date = "31-03-2024";
    criteria.max_station = "500";
    criteria.source = "Field survey";
    criteria.operator_name = "O'Brien";
    criteria.licence = "EL 5432";
    criteria.limits = true;
    criteria.min_east = "753000.00";
    criteria.max_east = "754000.00";
    criteria.min_north = "5831000.0";
    criteria.max_north = "5832000.0";
    criteria.coordsys_text = "UTM zone 55S";
    // An empty licence list leaves the whole per-licence section, heading included, out of the
    // text.
    figures.licences.clear();
    // With a WHERE part present, the text lists the given criteria in place of "None Applied". The
    // WHERE text itself is not run here.
    const std::string with =
        output::report_text("/data/survey.mdb", "2026-12-13", OutputSurvey::current(1, " WHERE x "), criteria, figures);
    EXPECT_EQ(with,
              "Report for database : /data/survey.mdb Generated on : 2026-12-13\r\n\r\n"
              "Data Selection Criteria : \r\n\r\n"
              "    Collected between 01-03-2024 and 31-03-2024\r\n"
              "    Station numbers <= 500\r\n"
              "    Source : Field survey\r\n"
              "    Operator : O'Brien\r\n"
              "    Licence : EL 5432\r\n"
              "    Area Limits : 753000.00E and 754000.00E, 5831000.0N and 5832000.0NUTM zone 55S\r\n"
              "\r\n"
              "Number of Stations : 11\r\n\r\nNumber of Locations : 3\r\n\r\nNumber of Repeats : 2\r\n\r\n"
              "Number of Duplicates : 1\r\n\r\nNumber of new Stations : 6\r\n\r\n");
    // A locations query leaves the source out; only the start date reads "on or after".
    criteria.end_date.reset();
    // After `end_date.reset()`, the only date is the start date, so the text reads "on or after"
    // it.
    const std::string locations =
        output::report_text("db", "d", OutputSurvey::current(0, " WHERE x "), criteria, figures);
    EXPECT_NE(locations.find("    Collected on or after 01-03-2024\r\n"), std::string::npos);
    EXPECT_EQ(locations.find("Source : "), std::string::npos);
}

// `ResultRows` turns each query row into display texts and hands them out in blocks of the
// requested size.
TEST(ResultRows, CellsOfBothQueryKindsInBlocks)
{
    ReportSurvey survey;
    output::ResultRows readings(survey.database(), survey.names, OutputSurvey::current(1));
    // Asking for 2 rows returns exactly 2 of the 11, each with seven cells. Coordinates have one
    // decimal and the last cell has two.
    const auto first = readings.fetch(2);
    ASSERT_EQ(first.size(), 2U);
    EXPECT_EQ(first[0],
              (std::vector<std::string> {"LOOP01.DAT", "Ballarat Base", "Field survey", "O'Brien", "753100.0",
                                         "5831100.0", "431.00"}));
    // Asking for more rows than remain returns the other 9 (11 - 2) and sets `at_end`.
    const auto rest = readings.fetch(100);
    EXPECT_EQ(rest.size(), 9U);
    EXPECT_TRUE(readings.at_end());
    // The added readings have no file, base station, source or operator: empty names and "N/A".
    EXPECT_EQ(rest.back(), (std::vector<std::string> {"", "", "", "N/A", "753300.0", "5831300.0", "433.00"}));

    output::ResultRows locations(survey.database(), survey.names, OutputSurvey::current(0));
    // There are four locations, including location 4, which has no readings.
    const auto all = locations.fetch(16);
    ASSERT_EQ(all.size(), 4U);
    // Location rows have six cells. A stored -99999 is shown with three decimals like any other
    // value.
    EXPECT_EQ(all[1],
              (std::vector<std::string> {"Australia", "Ballarat", "753200.0", "5831200.0", "432.00", "-99999.000"}));
    EXPECT_EQ(all[2][0], "New Zealand");
    // `headings` is static and depends only on the query kind. Six headings match the six cells of
    // a location row.
    EXPECT_EQ(output::ResultRows::headings(0).size(), 6U);
}

} // namespace
