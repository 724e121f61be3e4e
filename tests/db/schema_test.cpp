// The created survey and field-logger databases hold every table and field the program uses.
#include "db/engine/query.h"
#include "db/engine/recordset.h"
#include "db/engine/structure.h"
#include "db/schema.h"
#include "support/survey_fixture.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace db::schema;

TEST(Schema, SurveyDatabaseIsCompleteAndCurrent)
{
    testing_support::SurveyFixture fixture(false);
    auto& database = fixture.database();
    db::TableDefs tables(database);
    for (const auto& name : counted_tables()) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(tables.contains(name));
    }
    for (const char* name :
         {table::coord_sys, table::stations, table::version, table::query_definitions, table::polygons}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(tables.contains(name));
    }
    EXPECT_EQ(db::Relations(database).count(), static_cast<int>(survey_relations().size()));
    auto version = database.open_recordset("SELECT * FROM Version");
    EXPECT_EQ(version->value(field::quoravel_version).as_text(), program_version);
    EXPECT_EQ(version->record_count(), 1);

    const auto readings = tables.item(table::readings);
    ASSERT_NE(readings.field(field::is_levelled), nullptr);
    EXPECT_TRUE(readings.field(field::is_levelled)->required);
    EXPECT_EQ(tables.item(table::query_definitions).fields.size(), 40u);
    const auto location = tables.item(table::location);
    EXPECT_EQ(location.fields.front().name, field::location_id);
    EXPECT_TRUE(location.fields.front().auto_increment);
    EXPECT_EQ(location.field(field::quadval_xy)->size, 12);
}

// No stored index repeats another or the table's own rowid order: each costs space and time
// on every write. The primary indexes of the auto-increment keys are still listed by name.
TEST(Schema, NoStoredIndexRepeatsAnotherOrTheRowid)
{
    testing_support::SurveyFixture fixture(false);
    auto& database = fixture.database();
    for (const auto& table : database.table_names()) {
        SCOPED_TRACE(table);
        db::Query indexes(database,
                          "SELECT il.name, group_concat(ii.name) FROM pragma_index_list(?1) AS il, "
                          "pragma_index_info(il.name) AS ii GROUP BY il.name");
        indexes.bind(1, db::Value(table));
        std::set<std::string> column_lists;
        std::string key;
        for (const auto& column : database.columns(table))
            if (column.primary_key && column.declared_type == "INTEGER")
                key = column.name;
        while (indexes.next()) {
            const std::string columns = indexes.value(1).as_text();
            EXPECT_TRUE(column_lists.insert(columns).second) << "two indexes on " << columns;
            EXPECT_NE(columns, key) << indexes.value(0).as_text() << " repeats the rowid";
        }
    }
    const auto readings = db::TableDefs(database).item(table::readings);
    EXPECT_TRUE(std::any_of(readings.indexes.begin(), readings.indexes.end(), [](const db::IndexDef& index) {
        return index.name == "PrimaryKey" && index.primary && index.fields == std::vector<std::string> {"ReadingID"};
    }));
}

// An older file's stored primary index on an auto-increment key goes; its name stays.
TEST(Schema, OlderStoredKeyIndexesAreDropped)
{
    testing_support::SurveyFixture fixture(false);
    auto& database = fixture.database();
    database.execute("CREATE UNIQUE INDEX [D:Location:PK:OldKey] ON [D:Location] (LocationID)");
    db::TableDefs tables(database);
    tables.drop_duplicate_key_indexes();
    db::Query stored(database, "SELECT Count(*) FROM sqlite_master WHERE name = 'D:Location:PK:OldKey'");
    ASSERT_TRUE(stored.next());
    EXPECT_EQ(stored.integer(0), 0);
    const auto indexes = tables.item(table::location).indexes;
    EXPECT_TRUE(std::any_of(indexes.begin(), indexes.end(), [](const db::IndexDef& i) { return i.name == "OldKey"; }));
    tables.remove_index(table::location, "OldKey");
    const auto after = tables.item(table::location).indexes;
    EXPECT_TRUE(std::none_of(after.begin(), after.end(), [](const db::IndexDef& i) { return i.name == "OldKey"; }));
}

TEST(Schema, NewReadingsTakeTheirDefaults)
{
    testing_support::SurveyFixture fixture(true);
    auto readings = fixture.database().open_recordset("SELECT * FROM [D:Readings] WHERE ReadingID = 1");
    EXPECT_TRUE(readings->value(field::is_levelled).as_bool());
    EXPECT_EQ(readings->value(field::meter_height).as_double(), 0.0);
    EXPECT_EQ(readings->value(field::duplicate_of).as_int(), -9999);
}

TEST(Schema, FieldDatabaseHasTheLoggersTables)
{
    testing_support::TempDir folder;
    auto database = db::Database::create(folder.file("field.mdb"));
    create_field_database(*database);
    db::TableDefs tables(*database);
    for (const char* name :
         {"Readings", "D:BaseStations", "M:Valid", "Lookup:Country", "LookUp:Sources", "LookUp:CoordParam",
          "LookUp:CoordSys", "LookUp:Operators", "LookUp:Maps", "LookUp:Licences", "Lookup:Updated",
          "Lookup:AccessLevel", "LookUp:Stations", "LookUp:MeterHeight", "Version", "Current"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(tables.contains(name));
    }
    const auto readings = tables.item("Readings");
    EXPECT_EQ(readings.field("Longitude")->default_value, "-1e32");
    EXPECT_TRUE(readings.field("MeterHeight")->required);
}

} // namespace
