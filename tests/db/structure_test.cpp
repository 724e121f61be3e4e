// Table definitions written and read back: the seven field types, required fields, empty
// text, defaults, auto-increment keys, indexes, new fields on existing rows, renames.
#include "db/engine/error.h"
#include "db/engine/recordset.h"
#include "db/engine/structure.h"
#include "support/survey_fixture.h"

#include <gtest/gtest.h>

namespace {

using db::FieldType;
using testing_support::TempDir;

// Builds a new definition on each call, so one copy can be appended and a second used as the
// expected value. The colon in the table name means every SQL statement must bracket it.
db::TableDef sample_table()
{
    db::TableDef table;
    table.name = "Sample:Table";
    // create_field returns a reference into the table, so setting auto_increment here changes the
    // stored field and not a copy.
    auto& id = table.create_field("ID", FieldType::integer);
    id.auto_increment = true;
    // The default is given as text and read back as true in FieldRulesAreEnforced; Big's "-1e32"
    // likewise reads back as the double -1e32.
    table.create_field("Flag", FieldType::yes_no).default_value = "Yes";
    table.create_field("Count", FieldType::integer);
    table.create_field("Small", FieldType::single);
    table.create_field("Big", FieldType::real).default_value = "-1e32";
    table.create_field("When", FieldType::date);
    // The third argument is the text size, which is checked as 64 after the read-back.
    auto& name = table.create_field("Name", FieldType::text, 64);
    name.required = true;
    // These two flags, together with the unique NameIndex, drive the three refused inserts in
    // FieldRulesAreEnforced.
    name.allow_zero_length = false;
    table.create_field("Notes", FieldType::memo);
    // After the read-back the test finds PrimaryKey marked primary and NameIndex marked unique.
    table.create_index("PrimaryKey", {"ID"}, true, true);
    table.create_index("NameIndex", {"Name"}, true);
    return table;
}

TEST(Structure, TableDefinitionsRoundTrip)
{
    TempDir folder;
    auto database = db::Database::create(folder.file("s.mdb"));
    db::TableDefs tables(*database);
    tables.append(sample_table());
    // The lookup uses a lower-case spelling, so the name must match without regard to case, while
    // the stored spelling "Sample:Table" is returned.
    const auto read = tables.item("sample:table");
    EXPECT_EQ(read.name, "Sample:Table");
    const auto expected = sample_table();
    // Fields are compared by position, so reading the table back must keep the order in which the
    // fields were created.
    ASSERT_EQ(read.fields.size(), expected.fields.size());
    for (size_t i = 0; i < read.fields.size(); ++i) {
        SCOPED_TRACE(expected.fields[i].name);
        EXPECT_EQ(read.fields[i].name, expected.fields[i].name);
        EXPECT_EQ(read.fields[i].type, expected.fields[i].type);
        EXPECT_EQ(read.fields[i].required, expected.fields[i].required);
        EXPECT_EQ(read.fields[i].allow_zero_length, expected.fields[i].allow_zero_length);
        EXPECT_EQ(read.fields[i].auto_increment, expected.fields[i].auto_increment);
    }
    EXPECT_EQ(read.field("name")->size, 64);
    // The indexes are expected in alphabetical order, NameIndex before PrimaryKey, which is the
    // reverse of their creation order.
    ASSERT_EQ(read.indexes.size(), 2u);
    EXPECT_EQ(read.indexes[0].name, "NameIndex");
    EXPECT_TRUE(read.indexes[0].unique);
    EXPECT_EQ(read.indexes[1].name, "PrimaryKey");
    EXPECT_TRUE(read.indexes[1].primary);
    // Appending a table whose name already exists must throw rather than replace the table.
    EXPECT_THROW(tables.append(sample_table()), db::Error);
}

TEST(Structure, FieldRulesAreEnforced)
{
    TempDir folder;
    auto database = db::Database::create(folder.file("s.mdb"));
    db::TableDefs(*database).append(sample_table());
    // Only Name is supplied, so ID, Flag and Big must come from the auto-increment and the
    // defaults.
    database->execute("INSERT INTO [Sample:Table] (Name) VALUES ('first')");
    auto rows = database->open_recordset("SELECT * FROM [Sample:Table]");
    // In an empty table the first auto-increment value is 1.
    EXPECT_EQ(rows->value("ID").as_int(), 1) << "the engine assigns the key";
    EXPECT_TRUE(rows->value("Flag").as_bool()) << "default Yes";
    EXPECT_EQ(rows->value("Big").as_double(), -1e32);
    // Each statement is run against the row 'first' inserted above and must raise db::Error.
    // 'FIRST' collides with 'first' only because the unique index compares without case, and the
    // Count-only insert fails because Name is required.
    const struct
    {
        const char* name;
        const char* sql;
    } refused[] = {
        {"required field left empty", "INSERT INTO [Sample:Table] (Count) VALUES (1)"},
        {"empty text not allowed", "INSERT INTO [Sample:Table] (Name) VALUES ('')"},
        {"unique index ignores case", "INSERT INTO [Sample:Table] (Name) VALUES ('FIRST')"},
    };
    // SCOPED_TRACE tags any failure with the case name, so the single loop still shows which rule
    // did not hold.
    for (const auto& row : refused) {
        SCOPED_TRACE(row.name);
        EXPECT_THROW(database->execute(row.sql), db::Error);
    }
}

// A single keeps a float's precision but reads back as the decimal that was written: a query
// for the typed number finds the row.
TEST(Structure, SingleFieldsKeepTheTypedDecimal)
{
    TempDir folder;
    auto database = db::Database::create(folder.file("s.mdb"));
    db::TableDefs(*database).append(sample_table());
    const struct
    {
        double written;
        double read; // independent: the typed decimal, or the nearest float for 2^24 + 1
        const char* where;
    } cases[] = {
        {2.67, 2.67, "Small = 2.67"},
        {2.5, 2.5, "Small = 2.5"},
        {0.1, 0.1, "Small = 0.1"},
        {-99999, -99999, "Small = -99999"},
        {16777217, 16777216, "Small = 16777216"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.written);
        database->execute("DELETE FROM [Sample:Table]");
        auto rows = database->open_recordset("SELECT * FROM [Sample:Table]");
        rows->add_new();
        rows->set_value("Name", "row");
        rows->set_value("Small", row.written);
        rows->update();
        auto stored = database->open_recordset(std::string("SELECT Small FROM [Sample:Table] WHERE ") + row.where);
        ASSERT_FALSE(stored->eof());
        EXPECT_EQ(stored->value(0).as_double(), row.read);
    }
}

TEST(Structure, NewFieldsFillExistingRowsAndTablesRename)
{
    testing_support::SurveyFixture fixture;
    auto& database = fixture.database();
    db::TableDefs tables(database);
    const int before = tables.count();
    db::FieldDef field {"Checked", FieldType::yes_no, 0, true, true, "Yes", false};
    tables.append_field("D:Readings", field);
    EXPECT_EQ(database.open_recordset("SELECT Count(*) FROM [D:Readings] WHERE Checked = True")->value(0).as_int(), 6);
    db::FieldDef required_without_default;
    required_without_default.name = "Other";
    required_without_default.type = FieldType::real;
    required_without_default.required = true;
    EXPECT_THROW(tables.append_field("D:Readings", required_without_default), db::Error);

    db::TableDef work;
    work.name = "AvgBoug";
    work.create_field("LocationID", FieldType::integer);
    tables.append(work);
    EXPECT_EQ(tables.count(), before + 1);
    EXPECT_EQ(tables.name(before), "AvgBoug");
    tables.rename("AvgBoug", "AvgBougOld");
    EXPECT_TRUE(tables.contains("avgbougold"));
    EXPECT_FALSE(tables.contains("AvgBoug"));
    tables.remove("AvgBougOld");
    EXPECT_EQ(tables.count(), before);
    EXPECT_THROW(tables.item("AvgBougOld"), db::Error);
    tables.append_index("D:Readings", {"ReadingTime", {"ReadingTime"}, false, false});
    const auto readings = tables.item("D:Readings");
    EXPECT_TRUE(std::any_of(readings.indexes.begin(), readings.indexes.end(),
                            [](const db::IndexDef& index) { return index.name == "ReadingTime"; }));
}

} // namespace
