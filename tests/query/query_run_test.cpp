// Query runs on the sample survey: counts with and without polygons, the polygon clause, the
// refusal to leave a count behind when a run fails, and saved queries.
#include "core/dates.h"
#include "db/engine/query.h"
#include "polygons/polygon_store.h"
#include "query/query_run.h"
#include "query/saved_queries.h"
#include "support/fake_host.h"
#include "support/survey_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using query::QueryForm;
using testing::ElementsAre;
using testing::HasSubstr;
using testing_support::FakeHost;

// Stores polygons (geographic corners given directly) and loads them, as the program does.
struct Survey
{
    // Polygons are stored in this order so the loaded list numbers Home 1 and O'East 2, the
    // numbers every PolygonListItem in these tests carries. The two squares meet only at the
    // corner (143.8515, -37.5585).
    Survey()
    {
        // "Home" around location 1 (143.851 E, 37.559 S); "East" around locations 2 and 3.
        store("Home", {{143.8505, -37.5595}, {143.8515, -37.5595}, {143.8515, -37.5585}, {143.8505, -37.5585}});
        // The apostrophe in O'East must survive SQL quoting: the saved-query test finds it doubled
        // inside the stored Include text.
        store("O'East", {{143.8515, -37.5585}, {143.8535, -37.5585}, {143.8535, -37.5565}, {143.8515, -37.5565}});
        // Loading after both stores fills `loaded`, which the runs and the saved-query calls read.
        // A non-zero status marks the test failed, but the fixture is still built.
        EXPECT_EQ(polygons::load_polygons(database(), host, loaded), 0);
    }
    // The fixture owns the database, and every helper and test reaches it through here.
    db::Database& database() { return fixture.database(); }
    void store(const std::string& name, const std::vector<polygons::Corner>& corners)
    {
        // Both corner lists take the same degree values, so the stored outline and the geographic
        // outline agree.
        polygons::CurrentPolygon polygon;
        polygon.corners = corners;
        polygon.geo_corners = corners;
        polygons::store_polygon(database(), polygon, name, 2);
    }
    // Every run writes into the fixture's one definition and current query, so afterwards
    // survey.current describes the latest run. The tests below expect the match count as the
    // result, or -1 when the run fails or is refused.
    long long run(const QueryForm& form)
    {
        return query::run_query(database(), loaded, form, definition, current, host);
    }
    // Reads column 0 of the first row as an integer, or -1 when the query yields no row. The loop
    // then steps through any further rows to the end, so the statement is finished before it is
    // destroyed.
    long long number(const std::string& sql)
    {
        db::Query query(database(), sql);
        const long long value = query.next() ? query.integer(0) : -1;
        while (query.next()) { }
        return value;
    }
    testing_support::SurveyFixture fixture;
    FakeHost host;
    polygons::LoadedPolygons loaded;
    query::QueryDefinition definition;
    query::CurrentQuery current;
};

// Sets polygons on whatever the lists hold. Callers that want a run without polygons must clear
// form.polygons afterwards, as the failed-run test does.
QueryForm polygon_form(int report_on, std::vector<query::PolygonListItem> included,
                       std::vector<query::PolygonListItem> excluded, const char* buffer)
{
    QueryForm form;
    form.report_on = report_on;
    form.polygons = true;
    form.buffer_text = buffer;
    form.included = std::move(included);
    form.excluded = std::move(excluded);
    return form;
}

TEST(QueryRun, CountsWithAndWithoutPolygons)
{
    const query::PolygonListItem home {"Home", 1}, east {"O'East", 2};
    // Each case gives the count expected from the run and the exact polygon clause left in
    // current. An empty clause means no polygon filter was added.
    const struct
    {
        const char* name;
        QueryForm form;
        long long count;
        const char* polygon_clause;
    } cases[] = {
        {"readings, no criteria", polygon_form(1, {}, {}, "50"), 6, ""},
        {"readings inside Home: three at one location", polygon_form(1, {home}, {}, "0"), 3,
         " WHERE [D:Location].LocationID IN (SELECT * FROM PolygonMask)"},
        {"locations inside Home or East", polygon_form(0, {home, east}, {}, "0"), 3,
         " WHERE [D:Location].LocationID IN (SELECT * FROM PolygonMask)"},
        {"locations inside East but not Home (outline shared)", polygon_form(0, {east}, {home}, "0"), 2,
         " WHERE [D:Location].LocationID IN (SELECT * FROM PolygonMask)"},
        {"only excluded polygons give no rows", polygon_form(1, {}, {home}, "50"), 0, ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // A fresh survey per case keeps one case's count, clause and host messages out of the
        // next.
        Survey survey;
        QueryForm form = row.form;
        // Polygons are ticked only when a list holds a name. So the first case runs unfiltered and
        // counts all 6 readings, while the last, with only an excluded polygon, is expected to
        // give 0 rows and no clause.
        form.polygons = !form.included.empty() || !form.excluded.empty();
        EXPECT_EQ(survey.run(form), row.count);
        EXPECT_EQ(survey.current.matches, row.count);
        EXPECT_EQ(survey.current.polygonClause, row.polygon_clause);
        // has_matches must follow the count: true for 3 or 2 matches, false for 0.
        EXPECT_EQ(survey.current.has_matches(), row.count > 0) << "what reports and output require";
        EXPECT_TRUE(survey.host.messages.empty());
        // Recounting with the stored selection clause followed by the polygon clause must give the
        // same number. That shows the PolygonMask rows left by the run still hold the matching
        // location IDs.
        if (!survey.current.polygonClause.empty()) {
            EXPECT_EQ(survey.number("SELECT COUNT(*)" + survey.current.selectionClause + survey.current.polygonClause),
                      row.count);
        }
    }
}

// A start station criterion gives the selection clause its own WHERE, so the polygon clause has to
// join it with AND.
TEST(QueryRun, ARunWithAWhereClauseGetsTheAndForm)
{
    Survey survey;
    QueryForm form = polygon_form(1, {{"Home", 1}}, {}, "100");
    form.start_station = true;
    form.start_station_text = "101";
    // The 100 m buffer reaches location 2, adding reading 103 to the three readings at Home.
    EXPECT_EQ(survey.run(form), 4) << "9999, 101 and 102 at Home, 103 at location 2 within 100 m of it";
    EXPECT_EQ(survey.current.polygonClause, " AND [D:Location].LocationID IN (SELECT * FROM PolygonMask)");
}

TEST(QueryRun, AFailedRunLeavesNoCountAndNoPolygonClause)
{
    Survey survey;
    ASSERT_EQ(survey.run(polygon_form(1, {{"Home", 1}}, {}, "0")), 3);
    // Renaming the location table makes the next run's SQL fail against the database.
    survey.database().execute("ALTER TABLE [D:Location] RENAME TO [D:Moved]");
    EXPECT_EQ(survey.run(polygon_form(1, {{"Home", 1}}, {}, "0")), -1);
    ASSERT_EQ(survey.host.messages.size(), 1u);
    EXPECT_THAT(survey.host.messages[0], HasSubstr("An error occurred while running the query: "));
    // A run that errors clears both the count and the polygon clause, so has_matches turns false
    // rather than keeping the earlier 3.
    EXPECT_EQ(survey.current.matches, std::nullopt);
    EXPECT_EQ(survey.current.polygonClause, "");
    EXPECT_FALSE(survey.current.has_matches());

    // A failed check leaves the last count as it was.
    Survey checked;
    QueryForm plain = polygon_form(1, {}, {}, "0");
    plain.polygons = false;
    ASSERT_EQ(checked.run(plain), 6);
    // report_on -1 names no table, so the run is refused by its check and returns -1. Unlike the
    // database failure above, the count of 6 from the previous run stays.
    plain.report_on = -1;
    EXPECT_EQ(checked.run(plain), -1);
    EXPECT_EQ(checked.current.matches, 6);
    EXPECT_THAT(checked.host.messages, ElementsAre("You must select a table to query"));
}

// An encoded list is the count, then each trimmed name, joined by semicolons. An empty list
// encodes as "0". Decoding trims trailing spaces and reads both "0" and a single space as no
// polygons.
TEST(SavedQueries, PolygonListTexts)
{
    EXPECT_EQ(query::encode_polygon_list({"North", " Creek "}), "2;North;Creek");
    EXPECT_EQ(query::encode_polygon_list({}), "0");
    EXPECT_THAT(query::decode_polygon_list("2;North;Creek "), ElementsAre("North", "Creek"));
    EXPECT_THAT(query::decode_polygon_list("1;O'Brien's Block"), ElementsAre("O'Brien's Block"));
    EXPECT_TRUE(query::decode_polygon_list("0").empty());
    EXPECT_TRUE(query::decode_polygon_list(" ").empty());
}

TEST(SavedQueries, ACountryQueryIsStoredFieldByField)
{
    Survey survey;
    QueryForm form;
    form.report_on = 0;
    form.country = {true, 2};
    form.source = {false, 1}; // selected but not ticked: stored as off
    // The name is saved trimmed, as "Kiwi". Save returns 0 on success and -1 on refusal, as the
    // refusal test shows.
    ASSERT_EQ(query::save_query(survey.database(), survey.loaded, "  Kiwi ", form, survey.definition, survey.current,
                                survey.host),
              0);
    auto row = survey.database().open_recordset("SELECT * FROM QueryDefinitions", db::RecordsetType::snapshot);
    ASSERT_EQ(row->record_count(), 1);
    EXPECT_EQ(row->value("Name").as_text(), "Kiwi");
    EXPECT_EQ(row->value("UseCountry").as_int(), 1);
    EXPECT_EQ(row->value("CountryID").as_int(), 2);
    // Every criterion that is not ticked, source included, is stored with ID -1.
    for (const char* id : {"CoordID", "SourceID", "MapID", "OperatorID", "MeterID", "FileID", "LicenceID"})
        EXPECT_EQ(row->value(id).as_int(), -1) << id;
    // Unticked stations are stored as 0 and unticked dates as 0.0.
    EXPECT_EQ(row->value("StartStation").as_int(), 0);
    EXPECT_EQ(row->value("EndStation").as_int(), 0);
    EXPECT_EQ(row->value("StartDate").as_date(), 0.0);
    EXPECT_EQ(row->value("EndDate").as_date(), 0.0);
    // With polygons off, both lists are stored as a single space, not the "0" that an empty
    // encoded list gives.
    EXPECT_EQ(row->value("Include").as_text(), " ");
    EXPECT_EQ(row->value("Exclude").as_text(), " ");
    // The buffer is stored as 50 even though this form set no buffer text.
    EXPECT_EQ(row->value("PolygonBuffer").as_double(), 50.0);
    // Saving also builds the selection clause into current, here holding only the country
    // criterion.
    EXPECT_EQ(survey.current.selectionClause, " FROM [D:Location] WHERE [D:Location].Country = 2 ");
}

TEST(SavedQueries, SaveLoadAndRunGiveTheSameClauseAndCount)
{
    Survey survey;
    // The included list puts O'East first, and that order is what gets saved and loaded back.
    QueryForm form = polygon_form(1, {{"O'East", 2}, {"Home", 1}}, {}, "0");
    form.end_station = true;
    form.end_station_text = "103";
    form.coordsys = {true, 1};
    form.meter = true;
    form.meter_text = "417";
    const long long count = survey.run(form);
    ASSERT_EQ(count, 4) << "101, 102 (Home), 103 and -1 (East)";
    const std::string clause = survey.current.selectionClause;
    ASSERT_EQ(query::save_query(survey.database(), survey.loaded, "O'Brien's query", form, survey.definition,
                                survey.current, survey.host),
              0);
    // The apostrophe is doubled in the SQL literal. Exclude holds "0" because polygons are on with
    // an empty excluded list, unlike the single space stored when polygons are off.
    EXPECT_EQ(survey.number("SELECT COUNT(*) FROM QueryDefinitions WHERE Include = '2;O''East;Home' AND Exclude = '0'"),
              1);

    // Saved again under the same name with another criterion: still one row, holding the second.
    form.end_station_text = "102";
    // A second save under an existing name replaces that row's fields instead of adding a row.
    ASSERT_EQ(query::save_query(survey.database(), survey.loaded, "O'Brien's query", form, survey.definition,
                                survey.current, survey.host),
              0);
    EXPECT_EQ(survey.number("SELECT COUNT(*) FROM QueryDefinitions"), 1);
    EXPECT_EQ(survey.number("SELECT EndStation FROM QueryDefinitions"), 102);
    // Saving once more with 103 makes the stored definition match the run counted above.
    form.end_station_text = "103";
    ASSERT_EQ(query::save_query(survey.database(), survey.loaded, "O'Brien's query", form, survey.definition,
                                survey.current, survey.host),
              0);

    query::QueryDefinition loaded;
    // The lookup ignores case: the name is asked for in other letter case and is still found.
    ASSERT_EQ(query::load_query_definition(survey.database(), survey.loaded, "o'brien's QUERY", loaded, survey.host),
              0);
    // Polygon IDs come back in saved order, as the current list numbers.
    EXPECT_EQ(loaded.included, (std::vector<int> {2, 1}));
    EXPECT_TRUE(loaded.excluded.empty());
    EXPECT_EQ(loaded.MeterID, 417);
    // The form rebuilt from the definition shows the meter ID as text again.
    const QueryForm shown = query::form_from_definition(loaded, survey.loaded);
    EXPECT_EQ(shown.meter_text, "417");
    query::CurrentQuery again;
    query::QueryDefinition rerun;
    // A fresh definition and current query receive the rerun, so the equal count and clause come
    // from the loaded form alone.
    EXPECT_EQ(query::run_query(survey.database(), survey.loaded, shown, rerun, again, survey.host), count);
    EXPECT_EQ(again.selectionClause, clause);
    EXPECT_TRUE(survey.host.messages.empty());
    // The name is listed as saved, with its case and apostrophe.
    EXPECT_THAT(query::saved_query_names(survey.database(), false), ElementsAre("O'Brien's query"));
}

TEST(SavedQueries, RefusalsAndMissingRows)
{
    Survey survey;
    QueryForm form;
    form.report_on = 1;
    // A name made only of spaces is refused with -1.
    EXPECT_EQ(query::save_query(survey.database(), survey.loaded, "   ", form, survey.definition, survey.current,
                                survey.host),
              -1);
    // 65 characters is one more than the 64 allowed.
    EXPECT_EQ(query::save_query(survey.database(), survey.loaded, std::string(65, 'q'), form, survey.definition,
                                survey.current, survey.host),
              -1);
    // Eleven polygons of eleven characters: 2 + 11 * 12 = 134 characters, beyond the field's 128.
    for (int i = 0; i < 11; ++i)
        survey.store("Polygon " + std::string(3 - std::to_string(i).size(), '0') + std::to_string(i),
                     {{1, 1}, {2, 1}, {2, 2}});
    // Reloading numbers the eleven new polygons 3 to 13, after Home and O'East.
    ASSERT_EQ(polygons::load_polygons(survey.database(), survey.host, survey.loaded), 0);
    QueryForm many = polygon_form(1, {}, {}, "50");
    for (int number = 3; number <= 13; ++number)
        many.included.push_back({survey.loaded.polygons[static_cast<size_t>(number - 1)].name, number});
    // The encoded include list would be 134 characters long, so the whole save is refused rather
    // than cut short.
    EXPECT_EQ(query::save_query(survey.database(), survey.loaded, "Many", many, survey.definition, survey.current,
                                survey.host),
              -1);
    query::QueryDefinition definition;
    // An unknown name loads nothing and returns -1.
    EXPECT_EQ(query::load_query_definition(survey.database(), survey.loaded, "Nothing", definition, survey.host), -1);
    // One message per refusal, in the order the calls were made.
    EXPECT_THAT(survey.host.messages,
                ElementsAre("You need to specify a name for this query",
                            "The query name is longer than 64 characters: choose a shorter name",
                            "The polygon lists of this query do not fit the saved query (at most 128 characters "
                            "each): use fewer polygons or shorter names",
                            "That query could not be ilocated in the definitions table"));
    // After all four refusals the definitions table is still empty.
    EXPECT_EQ(survey.number("SELECT COUNT(*) FROM QueryDefinitions"), 0) << "nothing cut, nothing saved";
}

TEST(SavedQueries, PolygonsThatAreGoneAreDroppedOnLoading)
{
    Survey survey;
    const QueryForm form = polygon_form(1, {{"Home", 1}}, {{"O'East", 2}}, "10");
    ASSERT_EQ(query::save_query(survey.database(), survey.loaded, "Clip", form, survey.definition, survey.current,
                                survey.host),
              0);
    // Deleting Home and reloading renumbers the one polygon that remains.
    survey.database().execute("DELETE FROM Polygons WHERE Name = 'Home'");
    ASSERT_EQ(polygons::load_polygons(survey.database(), survey.host, survey.loaded), 0);
    query::QueryDefinition loaded;
    ASSERT_EQ(query::load_query_definition(survey.database(), survey.loaded, "Clip", loaded, survey.host), 0);
    // Names no longer in the loaded list are dropped from the definition, while the buffer is
    // kept.
    EXPECT_TRUE(loaded.included.empty());
    EXPECT_EQ(loaded.excluded, (std::vector<int> {1})) << "O'East is polygon 1 now";
    EXPECT_EQ(loaded.PolygonBuffer, 10.0);

    // With no polygons left, loading the definition still succeeds with both lists empty. But the
    // form built from it is refused when run.
    survey.database().execute("DELETE FROM Polygons");
    ASSERT_EQ(polygons::load_polygons(survey.database(), survey.host, survey.loaded), 0);
    ASSERT_EQ(query::load_query_definition(survey.database(), survey.loaded, "Clip", loaded, survey.host), 0);
    const QueryForm shown = query::form_from_definition(loaded, survey.loaded);
    EXPECT_EQ(survey.run(shown), -1);
    EXPECT_THAT(survey.host.messages, ElementsAre("No polygons have been selected to clip the data"));
}

// A saved query selects again what it selected when it was saved: its start time and its buffer
// come back as they were typed, not cut to the day and to whole metres.
TEST(SavedQueries, ALoadedQuerySelectsWhatTheSavedOneDid)
{
    Survey survey;
    QueryForm form = polygon_form(1, {{"Home", 1}}, {}, "2.5");
    form.start_date = true;
    // Day, month, year, then hours and minutes.
    form.start_date_text = "12-03-2024 10:02";
    const long long saved_count = survey.run(form);
    ASSERT_GE(saved_count, 0) << testing::PrintToString(survey.host.messages);
    ASSERT_EQ(query::save_query(survey.database(), survey.loaded, "Morning", form, survey.definition, survey.current,
                                survey.host),
              0);
    query::QueryDefinition loaded;
    ASSERT_EQ(query::load_query_definition(survey.database(), survey.loaded, "Morning", loaded, survey.host), 0);
    // StartDate keeps 10:02, not just the day.
    EXPECT_EQ(loaded.StartDate, core::make_day_number({2024, 3, 12}, {10, 2, 0, 0}));
    EXPECT_EQ(loaded.PolygonBuffer, 2.5);
    const QueryForm shown = query::form_from_definition(loaded, survey.loaded);
    // The shown text gains seconds.
    EXPECT_EQ(shown.start_date_text, "12-03-2024 10:02:00");
    EXPECT_EQ(shown.buffer_text, "2.5");
    // The same polygon and buffer, without the start date criterion.
    const long long all_day = survey.run(polygon_form(1, {{"Home", 1}}, {}, "2.5"));
    EXPECT_LT(saved_count, all_day) << "the start time leaves readings out";
    EXPECT_EQ(survey.run(shown), saved_count);
}

} // namespace
