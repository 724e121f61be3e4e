// The recordset model and its mapper over the sample survey: rows and moves over the
// readings/location join, edits written on a move (only the fields that changed), text in a
// numeric box refused with the move and nothing written, a write of the same value that writes
// nothing, deletion over the join and a deletion the database refuses.
#include "app/editors/recordset_model.h"
#include "db/engine/error.h"
#include "db/engine/recordset.h"
#include "support/survey_fixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using testing_support::SurveyFixture;

// The join gives one row per reading with its location's fields alongside, so a location shared by
// several readings appears on each of their rows, and edits must go back to the table each field
// came from.
constexpr const char* readings_join = "SELECT * FROM [D:Readings] INNER JOIN [D:Location] ON [D:Readings].LocationID = "
                                      "[D:Location].LocationID;";

// Reads the first field of the first row of a snapshot opened on sql; each query passed here
// selects one value from one row.
double stored_number(db::Database& database, const std::string& sql)
{
    auto rows = database.open_recordset(sql, db::RecordsetType::snapshot);
    return rows->value(0).as_double();
}

class RecordsetModelTest : public ::testing::Test
{
protected:
    SurveyFixture survey;
    // Members initialise in declaration order, so the model is built from the fixture's database
    // and the mapper from the model; survey must stay declared above both.
    app::RecordsetModel model {survey.database().open_recordset(readings_join)};
    app::RecordMapper mapper {model};
    QLineEdit reading_box, elevation_box;
    QCheckBox use_box;

    void SetUp() override
    {
        // Column numbers are looked up by field name, so the mappings hold whatever order the join
        // gives its fields.
        mapper.addMapping(&reading_box, model.column("Reading"));
        mapper.addMapping(&elevation_box, model.column("Elevation"));
        mapper.addMapping(&use_box, model.column("Use"));
        // Loads row 0 into the three boxes before each test body runs; the tests that expect no
        // write rely on the boxes holding exactly the stored values here.
        mapper.toFirst();
    }
    // Tests take the current row's ReadingID before a move or deletion so they can find the same
    // reading in the database afterwards.
    int reading_id() { return model.value(mapper.currentIndex(), model.column("ReadingID")).as_int(); }
};

TEST_F(RecordsetModelTest, MovesThroughTheJoinedRowsAndShowsTheirFields)
{
    app::NavigationBar bar(mapper);
    EXPECT_EQ(model.rowCount(), SurveyFixture::readings);
    EXPECT_EQ(bar.caption(), "Record: 1");
    EXPECT_EQ(reading_box.text(), "1000");
    EXPECT_EQ(elevation_box.text(), "431");
    EXPECT_TRUE(use_box.isChecked());
    mapper.toLast();
    EXPECT_EQ(bar.caption(), "Record: 6");
    EXPECT_EQ(reading_box.text(), "1003.1");
    EXPECT_EQ(elevation_box.text(), "433");
    // setCurrentIndex is zero-based, so index 3 is the fourth row, while the caption counts from 1
    // ("Record: 1" at index 0).
    mapper.setCurrentIndex(3); // the fourth reading is out of use
    EXPECT_FALSE(use_box.isChecked());
    // The model's display text for this Yes/No field is "No", the same state the check box showed
    // as unchecked.
    EXPECT_EQ(model.data(model.index(3, model.column("Use"))).toString(), "No");
}

TEST_F(RecordsetModelTest, AMoveWritesOnlyTheChangedFieldsToTheirTables)
{
    // The signal's second argument is the list of changed column numbers; the edit below expects
    // it to hold two entries, Elevation and Reading.
    QSignalSpy written(&model, &app::RecordsetModel::row_written);
    // A move with nothing typed emits no row_written, so the model compares the boxes with the
    // stored row rather than writing on every move.
    mapper.toNext(); // nothing typed: nothing written
    EXPECT_EQ(written.count(), 0);
    const int id = reading_id();
    elevation_box.setText("440.25");
    reading_box.setText("1001.75");
    mapper.toNext();
    EXPECT_EQ(mapper.currentIndex(), 2);
    ASSERT_EQ(written.count(), 1);
    EXPECT_EQ(written.at(0).at(1).value<QList<int>>().size(), 2);
    auto& database = survey.database();
    // Elevation belongs to the location table and Reading to the readings table, yet one move
    // updates both.
    EXPECT_DOUBLE_EQ(stored_number(database, "SELECT Elevation FROM [D:Location] WHERE LocationID = 1"), 440.25);
    EXPECT_DOUBLE_EQ(
        stored_number(database, "SELECT Reading FROM [D:Readings] WHERE ReadingID = " + std::to_string(id)), 1001.75);
    // The location shared with the third row shows the new elevation there.
    EXPECT_EQ(elevation_box.text(), "440.25");
}

TEST_F(RecordsetModelTest, TextInANumericBoxIsRefusedWithTheMoveAndNothingIsWritten)
{
    QSignalSpy refused(&model, &app::RecordsetModel::refused);
    QSignalSpy written(&model, &app::RecordsetModel::row_written);
    reading_box.setText("1000.5");
    elevation_box.setText("four hundred");
    mapper.toNext();
    // A refused move leaves the mapper on index 0, and the valid Reading edit is held back along
    // with the bad Elevation.
    EXPECT_EQ(mapper.currentIndex(), 0);
    ASSERT_EQ(refused.count(), 1);
    EXPECT_TRUE(refused.at(0).at(0).toString().contains("four hundred"));
    EXPECT_EQ(written.count(), 0);
    auto& database = survey.database();
    EXPECT_DOUBLE_EQ(stored_number(database, "SELECT Elevation FROM [D:Location] WHERE LocationID = 1"), 431);
    EXPECT_DOUBLE_EQ(stored_number(database, "SELECT Reading FROM [D:Readings] WHERE StationNumber = 9999"), 1000);
    // The Reading edit from before the refusal is still pending, so this move writes it together
    // with the corrected elevation.
    elevation_box.setText("431.5"); // corrected, the move goes through with both edits
    mapper.toNext();
    EXPECT_EQ(mapper.currentIndex(), 1);
    EXPECT_EQ(written.count(), 1);
    EXPECT_DOUBLE_EQ(stored_number(database, "SELECT Reading FROM [D:Readings] WHERE StationNumber = 9999"), 1000.5);
}

TEST_F(RecordsetModelTest, ACheckBoxWritesTheYesNoField)
{
    use_box.setChecked(false);
    mapper.toNext();
    // Row 0 starts in use and the fourth row out of use, so unchecking row 0 leaves two readings
    // with Use = 0.
    EXPECT_EQ(stored_number(survey.database(), "SELECT COUNT(*) FROM [D:Readings] WHERE Use = 0"), 2);
}

TEST_F(RecordsetModelTest, WritingTheValueARowHoldsWritesNothing)
{
    QSignalSpy written(&model, &app::RecordsetModel::row_written);
    const int operator_column = model.column("Operator");
    // write_now returns false and emits nothing when the value equals the one the row holds; row 0
    // holds Operator 1, so only the write of 2 counts.
    EXPECT_FALSE(model.write_now(0, operator_column, db::Value(1)));
    EXPECT_EQ(written.count(), 0);
    EXPECT_TRUE(model.write_now(0, operator_column, db::Value(2)));
    EXPECT_EQ(written.count(), 1);
    EXPECT_EQ(stored_number(survey.database(), "SELECT Operator FROM [D:Readings] WHERE StationNumber = 9999"), 2);
}

TEST_F(RecordsetModelTest, AWriteAndItsFollowUpLandTogetherOrNotAtAll)
{
    auto& database = survey.database();
    QSignalSpy errors(&model, &app::RecordsetModel::engine_error);
    bool fail = true;
    // The follow-up gets the set of changed column numbers and runs within the same write; its
    // throw must undo both the elevation and its own NearZone update.
    model.set_write_follow_up(database, [&](int, const std::set<int>& fields) {
        EXPECT_EQ(fields, std::set<int> {model.column("Elevation")});
        database.execute("UPDATE [D:Location] SET NearZone = 7 WHERE LocationID = 1");
        if (fail)
            throw db::Error("the follow-up failed");
    });
    elevation_box.setText("450");
    mapper.toNext();
    // The failure is reported once through engine_error, and the mapper stays on the row with the
    // edit still pending.
    EXPECT_EQ(mapper.currentIndex(), 0) << "a failed write keeps the row";
    EXPECT_EQ(errors.count(), 1);
    EXPECT_DOUBLE_EQ(stored_number(database, "SELECT Elevation FROM [D:Location] WHERE LocationID = 1"), 431);
    EXPECT_DOUBLE_EQ(stored_number(database, "SELECT NearZone FROM [D:Location] WHERE LocationID = 1"), 0.1);
    fail = false;
    // With fail cleared, the same pending edit is written on the next move, and both updates land.
    mapper.toNext();
    EXPECT_EQ(mapper.currentIndex(), 1);
    EXPECT_DOUBLE_EQ(stored_number(database, "SELECT Elevation FROM [D:Location] WHERE LocationID = 1"), 450);
    EXPECT_DOUBLE_EQ(stored_number(database, "SELECT NearZone FROM [D:Location] WHERE LocationID = 1"), 7);
}

TEST_F(RecordsetModelTest, DeletingOverTheJoinRemovesTheReadingAndKeepsItsLocation)
{
    const int id = reading_id();
    // Deleting a joined row removes the reading only; the location row it pointed to is left in
    // place.
    ASSERT_TRUE(model.remove_row(0));
    EXPECT_EQ(model.rowCount(), SurveyFixture::readings - 1);
    auto& database = survey.database();
    EXPECT_EQ(stored_number(database, "SELECT COUNT(*) FROM [D:Readings] WHERE ReadingID = " + std::to_string(id)), 0);
    EXPECT_EQ(stored_number(database, "SELECT COUNT(*) FROM [D:Location] WHERE LocationID = 1"), 1);
}

TEST(RecordsetModelLocations, ADeletionTheDatabaseRefusesChangesNothing)
{
    SurveyFixture survey;
    app::RecordsetModel model(survey.database().open_recordset("SELECT * FROM [D:Location]"));
    QSignalSpy errors(&model, &app::RecordsetModel::engine_error);
    // The database refuses to delete a location that readings use; the model reports this through
    // engine_error, returns false and keeps its row.
    EXPECT_FALSE(model.remove_row(0)); // readings use the first location
    EXPECT_EQ(errors.count(), 1);
    EXPECT_EQ(model.rowCount(), SurveyFixture::locations);
    EXPECT_EQ(stored_number(survey.database(), "SELECT COUNT(*) FROM [D:Location]"), SurveyFixture::locations);
}

TEST(RecordsetModelLookups, AGridAddsRowsAndKeepsItsReadOnlyColumn)
{
    SurveyFixture survey;
    app::RecordsetModel model(survey.database().open_recordset("SELECT * FROM [LookUp:Operators]"));
    const int id_column = model.column("ID");
    // Marking the column read-only clears ItemIsEditable for it, while the other columns stay
    // editable.
    model.set_read_only(id_column);
    EXPECT_FALSE(model.flags(model.index(0, id_column)).testFlag(Qt::ItemIsEditable));
    const int name_column = model.column("Operator");
    EXPECT_TRUE(model.flags(model.index(0, name_column)).testFlag(Qt::ItemIsEditable));
    // add_row takes column/value pairs and returns the new row's index; here it is 1, so the
    // lookup table held one operator before.
    const int row = model.add_row({{name_column, db::Value("A. Smith")}});
    ASSERT_EQ(row, 1);
    EXPECT_EQ(model.data(model.index(row, name_column)).toString(), "A. Smith");
    // setData only stages the new spelling; submit writes it, after which the table holds it once.
    EXPECT_TRUE(model.setData(model.index(row, name_column), QStringLiteral("A. Smyth")));
    EXPECT_TRUE(model.submit());
    EXPECT_EQ(stored_number(survey.database(), "SELECT COUNT(*) FROM [LookUp:Operators] WHERE Operator = 'A. Smyth'"),
              1);
}

} // namespace
