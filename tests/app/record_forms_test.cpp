// The readings and locations editors on the offscreen platform: captions, tabs and boxes,
// navigation with the "Record: n" bar, an edit that lands in the database, text in a numeric box
// refused with the move, the drop-down lists (the row's own ID writes nothing), deletion over the
// join and of a location in use, the degrees-minutes-seconds box, the projection refused without
// a coordinate system, and a refresh that does not write the old row's boxes anywhere.
#include "app/editors/record_form.h"
#include "editors/editor_fixture.h"
#include "mainform_fixture.h"
#include "support/survey_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using editors_testing::EditorSurvey;
using testing_app::find_child;

// A box of the form, by default a line edit.
template <typename T = QLineEdit>
T* child(QWidget* parent, const char* name)
{
    // Looks the widget up by object name under the given parent; the type defaults to a line edit.
    return find_child<T>(parent, name);
}

// The text of a line edit, as a std::string.
std::string text(QWidget* parent, const char* name)
{
    return child(parent, name)->text().toStdString();
}

// Types as the user would: the selected text is erased with Backspace and the new text typed key
// by key, so the box's edit signals fire as for real typing.
void type_over(QWidget* parent, const char* name, const char* typed)
{
    auto* box = child(parent, name);
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClicks(box, QString::fromLatin1(typed));
}

// Clicks any button by name; QAbstractButton covers push buttons and tick boxes alike.
void click(QWidget* parent, const char* name)
{
    child<QAbstractButton>(parent, name)->click();
}

TEST(ReadingsForm, ShowsTheFirstJoinedReadingAndMovesThroughTheRows)
{
    EditorSurvey survey;
    // The readings editor over every reading, joined with its location and lookup names.
    app::ReadingsForm form(survey.session, survey.host, editors::all_readings_source);
    EXPECT_EQ(form.windowTitle(), "Readings");
    EXPECT_EQ(form.objectName(), "Form_readings");
    auto* tabs = child<QTabWidget>(&form, "Tab_readings");
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), "Location");
    EXPECT_EQ(tabs->tabText(1), "Quality Control");
    EXPECT_EQ(tabs->tabText(2), "Data Values");

    // The editor opens on the first row, and the bar counts rows from 1.
    EXPECT_EQ(form.record_caption(), "Record: 1");
    EXPECT_EQ(text(&form, "Text_ReadingID"), "1");
    // The file, operator and base station boxes show the names from the lookup tables, not their
    // IDs.
    EXPECT_EQ(text(&form, "Text_name_FileNameID"), "LOOP01.DAT");
    EXPECT_EQ(text(&form, "Text_name_Operator"), "O'Brien");
    EXPECT_EQ(text(&form, "Text_name_BaseStation"), "Ballarat Base");
    EXPECT_EQ(text(&form, "Text_meter"), "417");
    EXPECT_EQ(text(&form, "Text_easting"), "753100");
    EXPECT_EQ(text(&form, "Text_longitude"), "143 51 3.600E");
    EXPECT_EQ(text(&form, "Text_latitude"), "37 33 32.400S");
    EXPECT_EQ(text(&form, "Text_LocationID"), "1");
    // LocationID is shown but read-only: a reading's location is not changed here.
    EXPECT_TRUE(child(&form, "Text_LocationID")->isReadOnly());
    EXPECT_TRUE(child<QCheckBox>(&form, "Check_Use")->isChecked());

    // Last goes to row 6, the base reading -1 at location 3; Previous steps back to row 5, station
    // 104.
    click(&form, "Button_last");
    EXPECT_EQ(form.record_caption(), "Record: 6");
    EXPECT_EQ(text(&form, "Text_StationNumber"), "-1");
    EXPECT_EQ(text(&form, "Text_easting"), "753300"); // location 3
    click(&form, "Button_previous");
    EXPECT_EQ(form.record_caption(), "Record: 5");
    EXPECT_EQ(text(&form, "Text_StationNumber"), "104");
    EXPECT_TRUE(survey.host.messages.empty()) << testing::PrintToString(survey.host.messages);
}

TEST(ReadingsForm, AnEditLandsInTheDatabaseAndTextInANumericBoxIsRefusedWithTheMove)
{
    EditorSurvey survey;
    app::ReadingsForm form(survey.session, survey.host, editors::all_readings_source);
    // Both edits are typed first and written in one update, which stays on the same row.
    type_over(&form, "Text_StationNumber", "105");
    type_over(&form, "Text_Grav", "1234.5");
    click(&form, "Command_update");
    EXPECT_EQ(survey.number("SELECT StationNumber FROM [D:Readings] WHERE ReadingID = 1"), 105);
    EXPECT_EQ(survey.number("SELECT Grav FROM [D:Readings] WHERE ReadingID = 1"), 1234.5);
    // The edits flag for readings is what the main window uses after the editor closes.
    EXPECT_TRUE(form.edits().readings);
    EXPECT_EQ(form.record_caption(), "Record: 1");

    // The typed value has a letter O in place of a zero.
    type_over(&form, "Text_Reading", "1O00");
    click(&form, "Button_next");
    // The move is refused, so the form stays on row 1 and shows one message naming the value and
    // the field.
    EXPECT_EQ(form.record_caption(), "Record: 1"); // the move is refused
    ASSERT_EQ(survey.host.messages.size(), 1U);
    EXPECT_THAT(survey.host.messages[0], testing::HasSubstr("\"1O00\" is not a valid value for Reading"));
    // The stored reading keeps its old 1000: the refused value is never written.
    EXPECT_EQ(survey.number("SELECT Reading FROM [D:Readings] WHERE ReadingID = 1"), 1000);
}

TEST(ReadingsForm, TheDropDownListWritesAChosenOperatorAtOnceAndTheSameOneNotAtAll)
{
    EditorSurvey survey;
    // A second operator is added and the session refreshed, so the list holds two entries.
    survey.database().execute("INSERT INTO [LookUp:Operators] (Operator) VALUES ('K. Tanaka')");
    survey.refresh();
    app::ReadingsForm form(survey.session, survey.host, editors::all_readings_source);
    auto* list = child<QComboBox>(&form, "Combo_Operator");
    // The drop-down stays hidden until the name box is clicked; the click swaps the name box for
    // the list.
    EXPECT_FALSE(list->isVisibleTo(&form));
    ASSERT_EQ(list->count(), 2);

    QTest::mouseClick(child(&form, "Text_name_Operator"), Qt::LeftButton); // as the user opens it
    EXPECT_TRUE(list->isVisibleTo(&form));
    EXPECT_FALSE(child(&form, "Text_name_Operator")->isVisibleTo(&form));
    // The list opens on the row's own operator, ID 1.
    EXPECT_EQ(list->currentData().toInt(), 1);
    list->hidePopup();
    // The database generation shows whether anything was written: choosing the same operator
    // leaves it unchanged and sets no edit flag.
    const auto generation = survey.database().generation();
    form.choose_lookup("Operator", 1);
    EXPECT_EQ(survey.database().generation(), generation); // the same operator writes nothing
    EXPECT_FALSE(form.edits().any());
    EXPECT_FALSE(list->isVisibleTo(&form));

    form.show_lookup_list("Operator");
    // Choosing operator 2 writes its ID at once, the name box shows its name and the readings edit
    // flag is set.
    form.choose_lookup("Operator", 2);
    EXPECT_EQ(survey.number("SELECT Operator FROM [D:Readings] WHERE ReadingID = 1"), 2);
    EXPECT_EQ(text(&form, "Text_name_Operator"), "K. Tanaka");
    EXPECT_TRUE(form.edits().readings);
    EXPECT_TRUE(survey.host.messages.empty()) << testing::PrintToString(survey.host.messages);
}

TEST(ReadingsForm, DeletingOverTheJoinRemovesTheReadingKeepsTheLocationAndLeavesTheNextRowAlone)
{
    EditorSurvey survey;
    app::ReadingsForm form(survey.session, survey.host, editors::all_readings_source);
    // Row 2 is reading 2 at location 1, and the typed value goes only into the row about to be
    // deleted.
    click(&form, "Button_next"); // reading 2 at location 1
    type_over(&form, "Text_Reading", "5555"); // typed into the row that goes
    click(&form, "Command_delete");
    // The reading goes and its location stays, since deletion over the join removes only the
    // reading.
    EXPECT_EQ(survey.number("SELECT COUNT(*) FROM [D:Readings] WHERE ReadingID = 2"), 0);
    EXPECT_EQ(survey.number("SELECT COUNT(*) FROM [D:Location] WHERE LocationID = 1"), 1);
    // The form stays at row 2, which now shows reading 3 with its own stored value, not the typed
    // 5555.
    EXPECT_EQ(form.record_caption(), "Record: 2");
    EXPECT_EQ(text(&form, "Text_ReadingID"), "3");
    EXPECT_EQ(text(&form, "Text_Reading"), "1001.6");
    // Moving on writes nothing left over from the deleted row: reading 3 keeps 1001.6.
    click(&form, "Button_next"); // the move writes nothing of the deleted row into reading 3
    EXPECT_EQ(survey.number("SELECT Reading FROM [D:Readings] WHERE ReadingID = 3"), 1001.6);
    EXPECT_TRUE(form.edits().readings);

    click(&form, "Button_last");
    click(&form, "Command_delete");
    // From six rows two are deleted, leaving readings 1, 3, 4 and 5, so with no row after the last
    // the form shows row 4, reading 5.
    EXPECT_EQ(form.record_caption(), "Record: 4"); // none follows: the last row
    EXPECT_EQ(text(&form, "Text_ReadingID"), "5");
    EXPECT_TRUE(survey.host.messages.empty()) << testing::PrintToString(survey.host.messages);
}

TEST(ReadingsForm, RefreshShowsTheRowsThatExistNowWithoutWritingTheOldBoxes)
{
    EditorSurvey survey;
    app::ReadingsForm form(survey.session, survey.host, editors::all_readings_source);
    click(&form, "Button_next"); // reading 2, whose boxes would land on reading 3 after the refresh
    // Reading 1 is deleted behind the form's back, so its rows are out of date.
    survey.database().execute("DELETE FROM [D:Readings] WHERE ReadingID = 1");
    click(&form, "Command_refresh");
    // After the refresh row 1 is reading 2, station 101.
    EXPECT_EQ(form.record_caption(), "Record: 1");
    EXPECT_EQ(text(&form, "Text_ReadingID"), "2");
    EXPECT_EQ(text(&form, "Text_StationNumber"), "101");
    // Reading 3 keeps station 102 and reading 1001.6, and five readings remain: the boxes of the
    // old row were not written onto the row now in their place.
    EXPECT_EQ(survey.number("SELECT StationNumber FROM [D:Readings] WHERE ReadingID = 3"), 102);
    EXPECT_EQ(survey.number("SELECT Reading FROM [D:Readings] WHERE ReadingID = 3"), 1001.6);
    EXPECT_EQ(survey.number("SELECT COUNT(*) FROM [D:Readings]"), 5);
}

TEST(LocationForm, TheAngleBoxFollowsTheLongitudeAndAMoveKeepsTheKeyCurrent)
{
    EditorSurvey survey;
    // The locations editor also takes the session's connection, which the readings editor does
    // not.
    app::LocationForm form(survey.session, survey.tables.connection, survey.host, editors::all_locations_source);
    EXPECT_EQ(form.windowTitle(), "D:Location");
    EXPECT_EQ(text(&form, "Text_name_Country"), "Australia");
    EXPECT_EQ(text(&form, "Text_name_CoordinateSystem"), "GDA94 / MGA zone 55");
    EXPECT_EQ(text(&form, "Text_longitude_dms"), "143 51 3.600E");

    // The degrees-minutes-seconds box follows the decimal longitude as it is typed: 123.5 becomes
    // 123 30 0.000E.
    type_over(&form, "Text_Longitude", "123.5");
    EXPECT_EQ(text(&form, "Text_longitude_dms"), "123 30 0.000E");
    click(&form, "Button_next"); // the move stores the row
    // The stored longitude is the typed value.
    EXPECT_EQ(survey.number("SELECT Longitude FROM [D:Location] WHERE LocationID = 1"), 123.5);
    // 123.5° = 2023424 cells of 1/16384° = 0x1EE000; the latitude 37.559° keeps its 615366 cells
    // (0x0963C6).
    EXPECT_EQ(
        survey.database()
            .open_recordset("SELECT QuadVal_XY FROM [D:Location] WHERE LocationID = 1", db::RecordsetType::snapshot)
            ->value(0)
            .as_text(),
        "1EE0000963C6");
    // The location moved is recorded by its ID, 1.
    EXPECT_EQ(form.edits().moved_locations, (std::set<long long> {1}));
}

TEST(LocationForm, DeletingALocationInUseShowsTheRefusalAndNothingChanges)
{
    EditorSurvey survey;
    app::LocationForm form(survey.session, survey.tables.connection, survey.host, editors::all_locations_source);
    // Location 2 has readings, so deleting it is refused with the database's message.
    click(&form, "Button_next");
    click(&form, "Command_delete");
    ASSERT_EQ(survey.host.messages.size(), 1U);
    EXPECT_THAT(survey.host.messages[0], testing::StartsWith("The record cannot be deleted or changed because table"));
    // All three locations remain, the form stays at row 2 showing location 2, and no edit is
    // flagged.
    EXPECT_EQ(survey.number("SELECT COUNT(*) FROM [D:Location]"), 3);
    EXPECT_EQ(form.record_caption(), "Record: 2");
    EXPECT_EQ(text(&form, "Text_Easting"), "753200");
    EXPECT_FALSE(form.edits().any());
}

TEST(LocationForm, RecalculatingWithoutACoordinateSystemSaysSoAndWithOneFillsTheBoxes)
{
    EditorSurvey survey;
    // Location 2 loses its coordinate system, so its name box is empty and it cannot be projected.
    survey.database().execute("UPDATE [D:Location] SET CoordinateSystem = NULL WHERE LocationID = 2");
    app::LocationForm form(survey.session, survey.tables.connection, survey.host, editors::all_locations_source);
    click(&form, "Button_next");
    EXPECT_EQ(text(&form, "Text_name_CoordinateSystem"), "");
    // Recalculating without a coordinate system shows the message and leaves the longitude as it
    // was.
    click(&form, "Command_recalc");
    EXPECT_EQ(survey.host.messages, (std::vector<std::string> {editors::projection_not_defined}));
    EXPECT_EQ(text(&form, "Text_Longitude"), "143.852");

    survey.host.messages.clear();
    // Location 1 is in MGA zone 55, whose central meridian is 147° east.
    click(&form, "Button_previous");
    type_over(&form, "Text_Easting", "500000");
    type_over(&form, "Text_Northing", "10000000");
    // Easting 500000 and northing 10000000 are the values at that meridian on the equator, so the
    // result is 147° and 0°.
    click(&form, "Command_recalc"); // on the central meridian of zone 55 at the equator
    const double tolerance = 1e-8; // about a millimetre
    EXPECT_NEAR(child(&form, "Text_Longitude")->text().toDouble(), 147.0, tolerance);
    EXPECT_NEAR(child(&form, "Text_Latitude")->text().toDouble(), 0.0, tolerance);
    EXPECT_EQ(text(&form, "Text_longitude_dms"), "147 0 0.000E");
    EXPECT_TRUE(survey.host.messages.empty()) << testing::PrintToString(survey.host.messages);
}

} // namespace

namespace {

// The main-window fixture as it stands, for the editors opened from the data screen.
class DataScreenEditorsTest : public testing_app::MainformFixture
{ };

TEST_F(DataScreenEditorsTest, ClosingModifyReadingsFlagsRepeatsAndShowsTheDataScreen)
{
    ASSERT_TRUE(start_on_sample_survey());
    // Screen 7 is the data screen, from which the readings editor is opened.
    form->show_screen(7);
    // The timer closes the modal editor with its own close button; if the active modal is not a
    // record editor, nothing is clicked.
    QTimer::singleShot(0, [] {
        if (auto* editor = qobject_cast<app::RecordForm*>(QApplication::activeModalWidget()))
            editor->findChild<QPushButton*>(QStringLiteral("Command_close"))->click();
    });
    // The click returns once the editor has closed, after the close has done its work.
    child<QPushButton>("Command_readings")->click();
    // Location 1 holds 9999 at 08:00, 101 at 10:00 and 102 at 10:04: a repeat group of reading 1,
    // and 102 within 5.04 minutes of 101.
    auto& database = *form->session().database;
    // Reading 2 is a repeat of reading 1 and reading 3 a duplicate of reading 2, both set when the
    // editor closes.
    EXPECT_EQ(database.open_recordset("SELECT RepeatOf FROM [D:Readings] WHERE ReadingID = 2")->value(0).as_int(), 1);
    EXPECT_EQ(database.open_recordset("SELECT DuplicateOf FROM [D:Readings] WHERE ReadingID = 3")->value(0).as_int(),
              2);
    // Closing returns to the data screen with its own status text.
    EXPECT_EQ(visible_frame().toStdString(), testing_app::frame_names[7]);
    EXPECT_EQ(status().toStdString(), "Modify Data Tables");
}

} // namespace
