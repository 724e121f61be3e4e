// Name lists by ID and list-box entries from the sample survey database.
#include "db/engine/error.h"
#include "db/lookup_names.h"
#include "support/survey_fixture.h"

#include <gtest/gtest.h>

namespace {

using testing_support::SurveyFixture;

TEST(LookupNames, ListsHoldNamesAtTheirIdsWithGapsEmpty)
{
    SurveyFixture fixture;
    auto& database = fixture.database();
    database.execute("INSERT INTO [LookUp:Sources] (Source) VALUES ('Gravity map')");
    database.execute("INSERT INTO [LookUp:Sources] (Source) VALUES ('Regional')");
    database.execute("DELETE * FROM [LookUp:Sources] WHERE ID = 2");
    auto kept = database.open_recordset("SELECT * FROM [LookUp:Sources]");
    db::LookupNames names;
    // The kept Sources recordset is supplied by table name. The other lists (countries, meters,
    // operators and so on) are filled from the database as well.
    db::load_lookup_names(database, {{"LookUp:Sources", kept.get()}}, names);
    // Two sources were inserted after the fixture's one, taking IDs 2 and 3, and ID 2 was then
    // deleted. The count is the highest ID, 3, not the number of rows, which is 2.
    EXPECT_EQ(names.sources.count, 3);
    EXPECT_EQ(names.sources.name(1), "Field survey");
    EXPECT_EQ(names.sources.name(2), "") << "an ID without a row has an empty name";
    EXPECT_EQ(names.sources.name(3), "Regional");
    EXPECT_EQ(names.sources.name(4), "") << "beyond the count";
    EXPECT_EQ(names.sources.name(0), "");
    EXPECT_EQ(names.countries.name(2), "New Zealand");
    EXPECT_EQ(names.meters.name(1), "417") << "serial numbers as text";
    EXPECT_EQ(names.operators.name(1), "O'Brien");
    EXPECT_EQ(names.coord_systems.name(2), "GDA94 geographic");
    EXPECT_EQ(names.projections.name(1), "UTM zone 55S");
    EXPECT_EQ(names.files.name(1), "LOOP01.DAT");
}

TEST(LookupNames, AnEmptiedTableGivesAnEmptyList)
{
    SurveyFixture fixture(false);
    db::NameList list;
    // Stale entries are set up first, to show that building replaces the list rather than merging
    // into it.
    list.count = 2;
    list.names = {{1, "old"}, {2, "names"}};
    auto kept = fixture.database().open_recordset("SELECT * FROM [LookUp:Maps]");
    db::build_name_list(fixture.database(), "[LookUp:Maps]", "MapName", *kept, list);
    // Maps has no rows in this fixture, so the count drops to 0 and the old names disappear.
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.name(1), "") << "names of rows that are gone are not shown";
}

TEST(LookupNames, ComboEntriesAreDistinctAndOrderedByName)
{
    SurveyFixture fixture;
    auto& database = fixture.database();
    database.execute("INSERT INTO [LookUp:Countries] (Country) VALUES ('Argentina')");
    // Gives one entry per distinct name, sorted by name, with the ID as its item data.
    const auto keyed = db::fill_combo_distinct(database, "[LookUp:Countries]", "ID", "Country");
    const std::vector<db::ComboEntry> expected = {{3, "Argentina"}, {1, "Australia"}, {2, "New Zealand"}};
    EXPECT_EQ(keyed, expected);
    // Returns the index of the entry whose item data equals the ID. ID 2 ("New Zealand") sits at
    // index 2; ID 9 is absent, so the result is -1.
    EXPECT_EQ(db::select_combo_by_id(keyed, 2), 2);
    EXPECT_EQ(db::select_combo_by_id(keyed, 9), -1);
    // An empty ID field gives entries without item data. Three distinct LocationIDs give three
    // entries.
    const auto names = db::fill_combo_distinct(database, "[D:Readings]", "", "LocationID");
    ASSERT_EQ(names.size(), 3u) << "distinct values";
    EXPECT_FALSE(names[0].item_data.has_value());
    EXPECT_EQ(db::select_combo_by_id(names, 1), -1) << "entries without item data never match";
    // An unknown table is reported as an error, not returned as an empty list.
    EXPECT_THROW(db::fill_combo_distinct(database, "[No:Table]", "ID", "Name"), db::Error);
}

TEST(LookupNames, KeptTableEntriesFollowTheRecordsetFromItsFirstRow)
{
    SurveyFixture fixture;
    auto& database = fixture.database();
    database.execute("INSERT INTO [LookUp:Countries] (Country) VALUES ('Argentina')");
    auto kept = database.open_recordset("SELECT * FROM [LookUp:Countries]");
    kept->move_last(); // the list starts at the first row wherever the recordset stands
    const std::vector<db::ComboEntry> expected = {{1, "Australia"}, {2, "New Zealand"}, {3, "Argentina"}};
    EXPECT_EQ(db::kept_table_entries(*kept, "Country"), expected) << "table order, not name order";
    // An unknown field name throws rather than yielding empty names.
    EXPECT_THROW(db::kept_table_entries(*kept, "NoSuchField"), db::Error);
}

} // namespace
