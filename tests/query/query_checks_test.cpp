// The checks of the query criteria in their order, each with its message, what a passing form
// puts into the definition, the range boxes filled from the database, and the way back from a
// definition to the form.
#include "polygons/polygon_types.h"
#include "query/query_criteria.h"
#include "query/query_run.h"
#include "support/fake_host.h"
#include "support/survey_fixture.h"

#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using query::QueryForm;
using testing::ElementsAre;
using testing_support::FakeHost;

// Makes a loaded polygon that carries only a name, for the tests below that turn polygon numbers
// into names and back; its outline and test are left as default-constructed.
polygons::LoadedPolygon named(const char* name)
{
    polygons::LoadedPolygon polygon;
    polygon.name = name;
    return polygon;
}

QueryForm readings_form()
{
    QueryForm form;
    form.report_on = query::readings_query;
    return form;
}

// Each case changes one thing on a fresh readings form and expects build_query_selection to refuse
// it with exactly one message, so the cases also pin the order of the checks: a form that would
// fail two checks shows only the earlier one's message.
TEST(QueryChecks, EachFailingCheckShowsItsMessage)
{
    const struct
    {
        const char* name;
        // Applied to a new form for each row, so no case builds on another's changes.
        std::function<void(QueryForm&)> change;
        const char* message;
    } cases[] = {
        {"no table", [](QueryForm& f) { f.report_on = -1; }, "You must select a table to query"},
        {"locations by date, before any later check",
         [](QueryForm& f) {
             // Locations (report_on 0) with both a start date and a start station ticked: only the
             // date message is expected, so the date check on locations runs before any station
             // check.
             f.report_on = 0;
             f.start_date = true;
             f.start_station = true;
         },
         "You cannot query locations by date"},
        {"locations by end date",
         [](QueryForm& f) {
             f.report_on = 0;
             f.end_date = true;
         },
         "You cannot query locations by date"},
        {"empty start date", [](QueryForm& f) { f.start_date = true; }, "You must specify a start date"},
        {"start date not a date",
         [](QueryForm& f) {
             // Well formed but not a calendar day, so it fails as not valid rather than as
             // missing.
             f.start_date = true;
             f.start_date_text = "31-02-2024";
         },
         "The start date is not valid"},
        {"empty end date", [](QueryForm& f) { f.end_date = true; }, "You must specify a end date"},
        {"end date not a date",
         [](QueryForm& f) {
             f.end_date = true;
             f.end_date_text = "soon";
         },
         "The end date is not valid"},
        {"locations by station",
         [](QueryForm& f) {
             f.report_on = 0;
             f.end_station = true;
         },
         "You cannot query locations by station number"},
        {"empty minimum station", [](QueryForm& f) { f.start_station = true; },
         "You must specify a minimum station number"},
        {"minimum station not a number",
         [](QueryForm& f) {
             f.start_station = true;
             f.start_station_text = "1O1";
         },
         "The minimum station is not valid"},
        {"minimum station beyond 32 bits",
         [](QueryForm& f) {
             // 3000000000 is above 2147483647, the largest 32-bit signed integer, so a digit
             // string that overflows is refused as not valid.
             f.start_station = true;
             f.start_station_text = "3000000000";
         },
         "The minimum station is not valid"},
        {"empty maximum station", [](QueryForm& f) { f.end_station = true; },
         "You must specify a maximum station number"},
        {"maximum station not a number",
         [](QueryForm& f) {
             f.end_station = true;
             f.end_station_text = "x";
         },
         "The maximum station is not valid"},
        {"minimum above maximum",
         [](QueryForm& f) {
             // Minimum 200 over maximum 100; APassingFormFillsTheDefinition shows that equal
             // bounds pass.
             f.start_station = f.end_station = true;
             f.start_station_text = "200";
             f.end_station_text = "100";
         },
         "The minimum station number cannot be larger than the maximum station number"},
        {"locations by source",
         [](QueryForm& f) {
             // Ticked with selection 1: on locations even a valid selection is refused.
             f.report_on = 0;
             f.source = {true, 1};
         },
         "You cannot query locations by source"},
        {"no source", [](QueryForm& f) { f.source.checked = true; }, "You must select a data source"},
        {"locations by operator",
         [](QueryForm& f) {
             f.report_on = 0;
             f.operator_name = {true, 1};
         },
         "You cannot query locations by operator name"},
        {"no operator", [](QueryForm& f) { f.operator_name.checked = true; }, "You must select an operator name"},
        {"locations by meter",
         [](QueryForm& f) {
             // The same meter text is read into MeterID for readings in
             // APassingFormFillsTheDefinition, so only the table makes this fail.
             f.report_on = 0;
             f.meter = true;
             f.meter_text = "417";
         },
         "You cannot query locations by meter"},
        {"no meter", [](QueryForm& f) { f.meter = true; }, "You must select a meter"},
        {"locations by file",
         [](QueryForm& f) {
             f.report_on = 0;
             f.file = {true, 1};
         },
         "You cannot query locations by file name"},
        {"no file", [](QueryForm& f) { f.file.checked = true; }, "You must select a file name"},
        {"no country", [](QueryForm& f) { f.country.checked = true; }, "You must select a country"},
        {"no map", [](QueryForm& f) { f.map.checked = true; }, "You must select a map sheet"},
        {"no licence", [](QueryForm& f) { f.licence.checked = true; }, "You must select a licence name"},
        {"no coordinate system", [](QueryForm& f) { f.coordsys.checked = true; },
         "You must select a coordinate system"},
        {"minimum easting not a number",
         [](QueryForm& f) {
             // The window boxes are checked as minimum easting, maximum easting, minimum northing,
             // maximum northing; an empty box counts as not numeric, so this fails on the minimum
             // although the maximum is bad too.
             f.limits = true;
             f.min_east = "";
             f.max_east = "x";
         },
         "You must specify a numeric minimum easting"},
        {"maximum easting not a number",
         [](QueryForm& f) {
             f.limits = true;
             f.min_east = "1";
             f.max_east = "x";
         },
         "You must specify a numeric maximum easting"},
        {"minimum northing not a number",
         [](QueryForm& f) {
             // Each later case fills the boxes checked before the one it breaks with numbers, so
             // only that box fails.
             f.limits = true;
             f.min_east = "1";
             f.max_east = "2";
             f.min_north = "n";
         },
         "You must specify a numeric minimum northing"},
        {"maximum northing not a number",
         [](QueryForm& f) {
             // max_north stays as a new form has it, which the check refuses.
             f.limits = true;
             f.min_east = "1";
             f.max_east = "2";
             f.min_north = "3";
         },
         "You must specify a numeric maximum northing"},
        {"equal eastings",
         [](QueryForm& f) {
             // Equal eastings are refused: unlike the station bounds, the window needs the maximum
             // strictly larger.
             f.limits = true;
             f.min_east = f.max_east = "5";
             f.min_north = "1";
             f.max_north = "2";
         },
         "The maximum easting must be larger than the minimum"},
        {"northings reversed",
         [](QueryForm& f) {
             f.limits = true;
             f.min_east = "1";
             f.max_east = "2";
             f.min_north = "4";
             f.max_north = "3";
         },
         "The maximum northing must be larger than the minimum"},
        {"minimum longitude not an angle",
         [](QueryForm& f) {
             // The geographic boxes take degrees, minutes, seconds and a hemisphere letter; a
             // plain decimal is refused.
             f.geo_limits = true;
             f.min_lon = "143.5";
         },
         "You must specify a numeric minimum longitude"},
        {"maximum latitude not an angle",
         [](QueryForm& f) {
             f.geo_limits = true;
             f.min_lon = "143 0 0E";
             f.max_lon = "144 0 0E";
             f.min_lat = "38 0 0S";
             f.max_lat = "";
         },
         "You must specify a numeric maximum latitude"},
        {"longitudes reversed",
         [](QueryForm& f) {
             // Both longitudes east, 144 degrees before 143: reversed.
             f.geo_limits = true;
             f.min_lon = "144 0 0E";
             f.max_lon = "143 0 0E";
             f.min_lat = "38 0 0S";
             f.max_lat = "37 0 0S";
         },
         "The maximum longitude must be larger than the minimum"},
        {"equal latitudes",
         [](QueryForm& f) {
             f.geo_limits = true;
             f.min_lon = "143 0 0E";
             f.max_lon = "144 0 0E";
             f.min_lat = f.max_lat = "37 0 0S";
         },
         "The maximum latitude must be larger than the minimum"},
        {"buffer not a number",
         [](QueryForm& f) {
             // The buffer text must first parse as a number, then be non-negative; "-1" parses and
             // fails only the second rule.
             f.polygons = true;
             f.buffer_text = "abc";
         },
         "The polygon buffer is not valid"},
        {"negative buffer",
         [](QueryForm& f) {
             f.polygons = true;
             f.buffer_text = "-1";
         },
         "The polygon buffer must be non-negative"},
        {"no polygons", [](QueryForm& f) { f.polygons = true; }, "No polygons have been selected to clip the data"},
    };
    // A failing check must return -1, show its message and leave the clause as it was.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        QueryForm form = readings_form();
        row.change(form);
        query::QueryDefinition definition;
        // Preset so the final expectation can tell that a failed build does not write the clause.
        std::string clause = "unchanged";
        FakeHost host;
        EXPECT_EQ(query::build_query_selection(form, definition, clause, host), -1);
        EXPECT_THAT(host.messages, ElementsAre(row.message));
        EXPECT_EQ(clause, "unchanged");
    }
}

// A form that passes every check fills the definition, whether or not a list or box is ticked, and
// the clause is what build_selection_clause makes from that definition.
TEST(QueryChecks, APassingFormFillsTheDefinition)
{
    QueryForm form = readings_form();
    form.start_station = form.end_station = true;
    // The leading blank is accepted, and both texts round to 100, so the bounds come out equal and
    // pass the order check.
    form.start_station_text = " 100.5"; // halves go to the even neighbour
    form.end_station_text = "100.5";
    form.start_date = true;
    form.start_date_text = "12-03-2024";
    form.country = {true, 3};
    form.map = {false, 7}; // copied although not ticked
    // The meter is not ticked, yet MeterID is still filled from the text.
    form.meter_text = "417";
    form.limits = true;
    form.min_east = "500000";
    form.max_east = "600000";
    form.min_north = "6000000";
    // The fraction is kept exactly; 6100000.25 is exactly representable as a double.
    form.max_north = "6100000.25";
    form.geo_limits = true;
    // 143 30 0E is 143.5 degrees; 38 0 0S becomes -38, since south is negative.
    form.min_lon = "143 30 0E";
    form.max_lon = "144 0 0E";
    form.min_lat = "38 0 0S";
    form.max_lat = "37 30 0S";
    form.polygons = true;
    form.buffer_text = "25";
    // Items are numbered North 2, Creek 1; the definition keeps the list's order of numbers, {2,
    // 1}, without sorting.
    form.included = {{"North", 2}, {"Creek", 1}};
    form.excluded = {{"Pond", 3}};
    query::QueryDefinition definition;
    definition.SourceID = 9; // a list without a selection keeps its value
    std::string clause;
    FakeHost host;
    ASSERT_EQ(query::build_query_selection(form, definition, clause, host), 0);
    EXPECT_TRUE(host.messages.empty());
    // Type 1 for a form reporting on readings.
    EXPECT_EQ(definition.Type, 1);
    EXPECT_EQ(definition.StartStation, 100);
    EXPECT_EQ(definition.EndStation, 100) << "equal stations are accepted";
    EXPECT_EQ(definition.UseStartDate, 1);
    EXPECT_EQ(definition.UseEndDate, 0);
    EXPECT_EQ(definition.UseCountry, 1);
    EXPECT_EQ(definition.CountryID, 3);
    EXPECT_EQ(definition.UseMap, 0);
    EXPECT_EQ(definition.MapID, 7);
    EXPECT_EQ(definition.SourceID, 9);
    EXPECT_EQ(definition.MeterID, 417);
    EXPECT_EQ(definition.NorthMax, 6100000.25);
    EXPECT_DOUBLE_EQ(definition.LonMin, 143.5);
    EXPECT_DOUBLE_EQ(definition.LatMin, -38.0);
    EXPECT_EQ(definition.PolygonBuffer, 25.0);
    EXPECT_EQ(definition.included, (std::vector<int> {2, 1}));
    EXPECT_EQ(definition.excluded, (std::vector<int> {3}));
    // Building the clause from the stored definition gives the same text, so a saved query
    // reproduces its selection.
    EXPECT_EQ(clause, query::build_selection_clause(definition));
    EXPECT_NE(clause.find("StationNumber >= 100 AND"), std::string::npos);
    EXPECT_EQ(clause.find("Longitude"), std::string::npos) << "the easting/northing window wins";
}

// reset_limits fills the range boxes from the survey database; the indexes -1, -2, 4 and 5
// together fill the dates, station numbers, easting/northing window and longitude/latitude window
// checked below.
TEST(QueryChecks, ResetLimitsFillsTheRangeBoxes)
{
    testing_support::SurveyFixture survey;
    FakeHost host;
    QueryForm form;
    // A value the reset must overwrite.
    form.start_station_text = "stale";
    for (int index : {-1, -2, 4, 5})
        ASSERT_EQ(query::reset_limits(survey.database(), index, form, host), 0);
    EXPECT_EQ(form.start_date_text, "2024-03-12");
    EXPECT_EQ(form.end_date_text, "2024-03-12");
    // Station numbers come back with a leading blank, as the station boxes show them.
    EXPECT_EQ(form.start_station_text, " 101") << "base readings (9999, -1) are left out";
    EXPECT_EQ(form.end_station_text, " 104");
    EXPECT_EQ(form.min_east, "753100.00");
    EXPECT_EQ(form.max_north, "5831300.00");
    // 143 51 3.600E is 143 + 51/60 + 3.6/3600 = 143.851 degrees; 37 33 25.200S is -37.557, south
    // shown by its letter, not a sign.
    EXPECT_EQ(form.min_lon, "143 51 3.600E");
    EXPECT_EQ(form.max_lat, "37 33 25.200S");

    // Keeps only readings numbered 0 or below and 9999, none of which count for the station range.
    survey.database().execute("DELETE FROM [D:Readings] WHERE StationNumber > 0 AND StationNumber <> 9999");
    // A value that resetting the minimum alone must leave untouched.
    form.end_station_text = "kept?";
    ASSERT_EQ(query::reset_limits(survey.database(), 2, form, host), 0);
    EXPECT_EQ(form.start_station_text, "") << "emptied; no field reading left";
    EXPECT_EQ(form.end_station_text, "kept?") << "index 2 touches only the minimum";
    EXPECT_TRUE(host.messages.empty());
}

// The filled-in window holds every location, also one whose position lies between the boxes'
// shown digits, and its limits reach the clause with every digit.
TEST(QueryChecks, TheFilledInWindowsHoldEveryLocation)
{
    // Location 3's easting 753300.004 lies between the box digits 753300.00 and 753300.01, so a
    // window built from rounded text alone could miss it.
    testing_support::SurveyFixture survey;
    survey.database().execute("UPDATE [D:Location] SET Longitude = 143.85304999, Latitude = -37.55912345, "
                              "Easting = 753300.004 WHERE LocationID = 3");
    FakeHost host;
    // Once with the easting/northing window (index 4), once with the longitude/latitude one (index
    // 5), each ticked after it is filled.
    for (const bool geographic : {false, true}) {
        SCOPED_TRACE(geographic);
        QueryForm form;
        // Locations, with nothing else ticked, so only the window limits the count of 3.
        form.report_on = 0;
        ASSERT_EQ(query::reset_limits(survey.database(), geographic ? 5 : 4, form, host), 0);
        (geographic ? form.geo_limits : form.limits) = true;
        query::QueryDefinition definition;
        std::string clause;
        // On failure the host's messages are printed to show which check refused the form.
        ASSERT_EQ(query::build_query_selection(form, definition, clause, host), 0)
            << testing::PrintToString(host.messages);
        EXPECT_EQ(query::count_selection(survey.database(), clause), 3) << clause;
    }
}

// A stored definition put back on the form: flags become ticks, the date keeps its time of day,
// numbers are shown at display precision and polygon numbers become names.
TEST(QueryChecks, ADefinitionShownOnTheForm)
{
    polygons::LoadedPolygons loaded;
    for (const char* name : {"North", "Creek", "Pond"})
        loaded.polygons.push_back(named(name));
    // The .25 fraction of the start date is a quarter day, shown as 06:00:00.
    query::QueryDefinition definition {.Type = 1,
                                       .UseStartDate = 1,
                                       .StartDate = 45363.25,
                                       .UseEndStation = 1,
                                       .EndStation = 250,
                                       .UseMeter = 1,
                                       .MeterID = 417,
                                       .UseCountry = 1,
                                       .CountryID = 4,
                                       .MapID = 6,
                                       .EastMin = 500000.256,
                                       .NorthMax = 6100000.25,
                                       .LonMin = 143.5,
                                       .LatMax = -37.5,
                                       .UsePolygons = 1,
                                       .PolygonBuffer = 2.5,
                                       .included = {1, 2, 9},
                                       .excluded = {2}};
    const QueryForm form = query::form_from_definition(definition, loaded);
    EXPECT_EQ(form.report_on, 1);
    EXPECT_TRUE(form.start_date);
    EXPECT_EQ(form.start_date_text, "12-03-2024 06:00:00") << "with its time of day";
    EXPECT_EQ(form.start_station_text, "") << "not flagged";
    EXPECT_EQ(form.end_station_text, "250");
    EXPECT_EQ(form.country.selected, 4);
    EXPECT_FALSE(form.map.selected) << "a list whose flag is off has no selection";
    EXPECT_EQ(form.meter_text, "417");
    // Both boxes show eight significant digits: 500000.256 becomes 500000.26 and 6100000.25
    // becomes 6100000.3.
    EXPECT_EQ(form.min_east, "500000.26");
    EXPECT_EQ(form.max_north, "6100000.3");
    // Angles are written as degrees, minutes and seconds to three decimals; -37.5 takes the S
    // letter.
    EXPECT_EQ(form.min_lon, "143 30 0.000E");
    EXPECT_EQ(form.max_lat, "37 30 0.000S");
    EXPECT_EQ(form.buffer_text, "2.5") << "not rounded to whole metres";
    // Polygon numbers are 1-based positions in loaded.polygons: 1 is North and 2 is Creek.
    EXPECT_EQ(form.included, (std::vector<query::PolygonListItem> {{"North", 1}}))
        << "Creek is excluded as well; number 9 has no polygon";
    EXPECT_EQ(form.excluded, (std::vector<query::PolygonListItem> {{"Creek", 2}}));
}

// renumber_polygon_list sets each item's number to the position of the loaded polygon with the
// same name, matched without regard to case ("North" finds "north" at 2); items whose name is no
// longer loaded are removed from the list and returned.
TEST(QueryChecks, PolygonListsAreRenumberedByName)
{
    polygons::LoadedPolygons loaded;
    for (const char* name : {"Pond", "north"})
        loaded.polygons.push_back(named(name));
    std::vector<query::PolygonListItem> list {{"North", 1}, {"Creek", 2}, {"Pond", 3}};
    EXPECT_THAT(query::renumber_polygon_list(list, loaded), ElementsAre("Creek"));
    EXPECT_EQ(list, (std::vector<query::PolygonListItem> {{"North", 2}, {"Pond", 1}}));
}

} // namespace
