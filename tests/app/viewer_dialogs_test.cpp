// The repeat readings, meter and lookup-table dialogs on the offscreen platform: what each
// shows, the clicks and edits a user makes and what reaches the database (a Use flag switched
// by a click in its column only, a name edited in the grid, refusals), and the main window's
// buttons: the Bouguer chain after Yes -> No -> Yes, a new operator in the import screen's list.
#include "app/dialogs/lookup_table_dialog.h"
#include "app/dialogs/meters_dialog.h"
#include "app/dialogs/repeats_dialog.h"
#include "app/editors/recordset_model.h"
#include "editors/editor_fixture.h"
#include "mainform_fixture.h"
#include "support/survey_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <gmock/gmock.h>

namespace {

using editors_testing::EditorSurvey;
using testing_app::find_child;

// Returns the text of every cell in a row, left to right; every cell of the row must hold an item.
std::vector<std::string> grid_row(QTableWidget* grid, int row)
{
    std::vector<std::string> cells;
    for (int column = 0; column < grid->columnCount(); ++column)
        cells.push_back(grid->item(row, column)->text().toStdString());
    return cells;
}

// Clicks the centre of the cell's rectangle on the viewport, so the click goes through the view's
// mouse handling as a user's would; the cell must hold an item.
void click_cell(QTableWidget* grid, int row, int column)
{
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(row, column)).center());
}

TEST(RepeatsDialog, ShowsTheLocationAndSwitchesUseOnlyByAClickInItsColumn)
{
    EditorSurvey survey;
    // Marks station 102's reading as a duplicate of 2; in the grid, that reading's record then
    // shows as *3.
    survey.database().execute("UPDATE [D:Readings] SET DuplicateOf = 2 WHERE StationNumber = 102");
    // The dialog is built on the survey's session and host; the host collects the messages checked
    // at the end.
    app::RepeatsDialog dialog(survey.session, survey.host);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Repeat Readings");
    auto* locations = find_child<QComboBox>(&dialog, "Combo_location");
    ASSERT_EQ(locations->count(), 1);
    // One location has repeats, so the box holds one entry, and its coordinates fill the four text
    // fields.
    EXPECT_EQ(locations->currentText(), "1");
    EXPECT_EQ(find_child<QLineEdit>(&dialog, "Text_easting")->text(), "753100");
    EXPECT_EQ(find_child<QLineEdit>(&dialog, "Text_northing")->text(), "5831100");
    EXPECT_EQ(find_child<QLineEdit>(&dialog, "Text_longitude")->text(), "143 51 3.600E");
    EXPECT_EQ(find_child<QLineEdit>(&dialog, "Text_latitude")->text(), "37 33 32.400S");
    auto* grid = find_child<QTableWidget>(&dialog, "Grid_repeats");
    ASSERT_EQ(grid->rowCount(), 3);
    EXPECT_EQ(grid->horizontalHeaderItem(7)->text(), "Use");
    // Column widths are set relative to the Record column: Bouguer at 1.5 times and the file
    // column at 1.25 times, within a pixel for rounding.
    EXPECT_NEAR(grid->columnWidth(3), grid->columnWidth(0) * 1.5, 1) << "Bouguer 1.5 times Record";
    EXPECT_NEAR(grid->columnWidth(1), grid->columnWidth(0) * 1.25, 1);
    EXPECT_EQ(grid->currentRow(), 0);
    EXPECT_EQ(grid->currentColumn(), 0);
    // The last column shows Use as Yes or No.
    EXPECT_EQ(grid_row(grid, 2), (std::vector<std::string> {"*3", "LOOP01.DAT", "102", "12.600", "", "", "", "Yes"}));

    // The header and the other columns change nothing.
    const auto* header = grid->horizontalHeader();
    // Clicks the header section of the Use column, five pixels in from its left edge at half the
    // header height.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(7) + 5, header->height() / 2));
    // Then clicks every non-Use column of row 1; none of these may toggle anything.
    for (int column = 0; column < 7; ++column)
        click_cell(grid, 1, column);
    // changed() is still false and five readings are still in use, so nothing was written.
    EXPECT_FALSE(dialog.changed());
    EXPECT_EQ(survey.number("SELECT COUNT(*) FROM [D:Readings] WHERE Use = True"), 5);

    // A click in the Use column flips row 1 (station 101) from Yes to No, and the change is in the
    // database at once, while the dialog is still open.
    click_cell(grid, 1, 7);
    EXPECT_EQ(grid->item(1, 7)->text(), "No");
    EXPECT_EQ(survey.number("SELECT COUNT(*) FROM [D:Readings] WHERE StationNumber = 101 AND Use = False"), 1);
    // A second click flips it back; changed() stays true even though the stored value matches the
    // start.
    click_cell(grid, 1, 7);
    EXPECT_EQ(grid->item(1, 7)->text(), "Yes");
    EXPECT_EQ(survey.number("SELECT COUNT(*) FROM [D:Readings] WHERE StationNumber = 101 AND Use = True"), 1);
    EXPECT_TRUE(dialog.changed());

    // Location 2 joins the list with a second field reading (station 9999); choosing it shows it,
    // its reading 103's missing Bouguer value (-99999) as an empty cell.
    survey.database().execute("INSERT INTO [D:Readings] (LocationID, FileNameID, StationNumber, ReadingTime, Use) "
                              "VALUES (2, 1, 9999, CDATE('2024-03-12 09:00'), True)");
    // A fresh dialog is built after the insert, and location 2 is read from it.
    app::RepeatsDialog again(survey.session, survey.host);
    auto* list = find_child<QComboBox>(&again, "Combo_location");
    ASSERT_EQ(list->count(), 2);
    // Choosing the second entry refills the coordinate fields and the grid for location 2.
    list->setCurrentIndex(1);
    EXPECT_EQ(find_child<QLineEdit>(&again, "Text_easting")->text(), "753200");
    auto* second = find_child<QTableWidget>(&again, "Grid_repeats");
    ASSERT_EQ(second->rowCount(), 2);
    // The inserted station 9999 reading comes first and is in use; its value cells are empty.
    EXPECT_EQ(grid_row(second, 0), (std::vector<std::string> {"1", "LOOP01.DAT", "9999", "", "", "", "", "Yes"}));
    EXPECT_EQ(grid_row(second, 1), (std::vector<std::string> {"2", "LOOP01.DAT", "103", "", "", "", "", "No"}));
    // No messages reached the host during any of this.
    EXPECT_TRUE(survey.host.messages.empty()) << testing::PrintToString(survey.host.messages);
}

TEST(MetersDialog, ShowsTheReadingCountAndTheConfigurationsOfTheChosenMeter)
{
    EditorSurvey survey;
    // Adds a second meter, serial 900, with only a date and a drift constant of 0.25.
    survey.database().execute(
        "INSERT INTO [M:Valid] (SerialNo, Date, DriftConst) VALUES (900, CDATE('2024-05-01'), 0.25)");
    // This dialog works on the database alone rather than on the session.
    app::MetersDialog dialog(survey.database(), survey.host);
    EXPECT_EQ(dialog.windowTitle(), "Meter Definitions");
    auto* meters = find_child<QComboBox>(&dialog, "Combo_meter");
    ASSERT_EQ(meters->count(), 2);
    // Meter 417 comes first and has the sample's six readings; the count field cannot be edited.
    EXPECT_EQ(meters->currentText(), "417");
    auto* readings = find_child<QLineEdit>(&dialog, "Text_num_readings");
    EXPECT_EQ(readings->text(), "6");
    EXPECT_TRUE(readings->isReadOnly());
    auto* grid = find_child<QTableWidget>(&dialog, "Grid_meters");
    EXPECT_EQ(grid->horizontalHeaderItem(3)->text(), "Drift Date");
    ASSERT_EQ(grid->rowCount(), 1);
    // Dates show as day, short month name and year; 417's configuration has no drift constant in
    // the third column, which 900 fills with 0.250 below.
    EXPECT_EQ(grid_row(grid, 0),
              (std::vector<std::string> {"1", "05-Jan-2024", "", "01-Feb-2024", "1.000", "", "", ""}));

    // Switching to 900 recounts its readings (none) and refills the grid with its one
    // configuration.
    meters->setCurrentIndex(1);
    EXPECT_EQ(readings->text(), "0");
    ASSERT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(grid_row(grid, 0), (std::vector<std::string> {"1", "01-May-2024", "0.250", "", "", "", "", ""}));
}

// Types into a cell of the grid as a user does: open the editor, type over, press Enter.
void type_into(QTableView* grid, int row, int column, const QString& text)
{
    // Makes the cell current and opens the grid's editor on it.
    const QModelIndex index = grid->model()->index(row, column);
    grid->setCurrentIndex(index);
    grid->edit(index);
    QLineEdit* editor = nullptr; // a closed editor may linger until deleted
    // The last visible line edit on the viewport is the one just opened.
    for (auto* each : grid->viewport()->findChildren<QLineEdit*>())
        if (each->isVisible())
            editor = each;
    ASSERT_NE(editor, nullptr);
    // Selecting all first makes the typed text replace the old value rather than add to it.
    editor->selectAll();
    QTest::keyClicks(editor, text);
    // Return commits the text through the delegate, as a user's Enter would.
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents(); // the delegate commits and closes after the key is handled
}

TEST(LookupTableDialog, EditsNamesInTheGridWithTheIdReadOnlyAndRefusesWhatMustNotBeWritten)
{
    EditorSurvey survey;
    // The Countries table description must exist, since it is dereferenced to build the dialog.
    const auto& countries = *editors::find_lookup_table("LookUp:Countries");
    app::LookupTableDialog dialog(survey.database(), survey.host, countries);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Lookup Table : Countries");
    auto* grid = find_child<QTableView>(&dialog, "DBGrid_lookup");
    auto* model = dialog.model();
    ASSERT_EQ(model->rowCount(), 2);
    // Column positions come from field names, not fixed indices.
    const int id = model->column("ID");
    const int name = model->column("Country");
    // The ID column refuses editing, while the name column allows it.
    EXPECT_FALSE(model->flags(model->index(0, id)).testFlag(Qt::ItemIsEditable));
    EXPECT_TRUE(model->flags(model->index(0, name)).testFlag(Qt::ItemIsEditable));

    // An accepted edit reaches the database at once: row 1 (ID 2) now reads Aotearoa.
    type_into(grid, 1, name, "Aotearoa");
    EXPECT_EQ(survey.number("SELECT COUNT(*) FROM [LookUp:Countries] WHERE ID = 2 AND Country = 'Aotearoa'"), 1);
    // A name the table already holds is refused with a message naming the typed text, and the
    // stored name stays Aotearoa.
    type_into(grid, 1, name, "australia");
    EXPECT_THAT(survey.host.messages, testing::ElementsAre("The country australia already exists"));
    EXPECT_EQ(survey.number("SELECT COUNT(*) FROM [LookUp:Countries] WHERE ID = 2 AND Country = 'Aotearoa'"), 1);

    // Delete acts on the current row; row 0's country is used by two locations, so the delete is
    // refused and both rows stay.
    grid->setCurrentIndex(model->index(0, name));
    find_child<QPushButton>(&dialog, "Command_delete")->click();
    EXPECT_EQ(survey.host.messages.back(), "This country is used by 2 locations, so it cannot be deleted");
    EXPECT_EQ(model->rowCount(), 2);

    // The input answer is queued before Add is clicked; the spaces around Fiji are trimmed before
    // the row is written.
    survey.host.answer_input("  Fiji ");
    find_child<QPushButton>(&dialog, "Command_add")->click();
    ASSERT_EQ(model->rowCount(), 3);
    // The added row becomes the grid's current row, which the next delete acts on.
    EXPECT_EQ(grid->currentIndex().row(), 2);
    EXPECT_EQ(model->value(2, name).as_text(), "Fiji");
    EXPECT_EQ(survey.number("SELECT COUNT(*) FROM [LookUp:Countries] WHERE Country = 'Fiji'"), 1);
    // The yes answer confirms deleting the current Fiji row.
    survey.host.answer_yes_no(true);
    find_child<QPushButton>(&dialog, "Command_delete")->click();
    EXPECT_EQ(model->rowCount(), 2);
    EXPECT_EQ(survey.number("SELECT COUNT(*) FROM [LookUp:Countries] WHERE Country = 'Fiji'"), 0);
    // Only the two refusals produced messages; adding and deleting Fiji produced none.
    EXPECT_EQ(survey.host.messages.size(), 2u) << testing::PrintToString(survey.host.messages);
}

TEST(LookupTableDialog, TextInANumberFieldIsRefusedAndDoneStaysOpenUntilTheRowCanBeWritten)
{
    EditorSurvey survey;
    // The Licences table description is dereferenced directly, so it must exist.
    app::LookupTableDialog dialog(survey.database(), survey.host, *editors::find_lookup_table("LookUp:Licences"));
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Lookup Table : Licences");
    auto* grid = find_child<QTableView>(&dialog, "DBGrid_lookup");
    const int map = dialog.model()->column("MapInfoID");
    // Text typed into the number field MapInfoID is refused with a message, and the stored value
    // stays 3.
    type_into(grid, 0, map, "three");
    ASSERT_EQ(survey.host.messages.size(), 1u);
    EXPECT_THAT(survey.host.messages[0], testing::HasSubstr("\"three\" is not a valid value for MapInfoID"));
    EXPECT_EQ(survey.number("SELECT MapInfoID FROM [LookUp:Licences] WHERE ID = 1"), 3);

    // A blank name held in the row when Done is pressed: refused, the dialog stays.
    const int name = dialog.model()->column("LName");
    // setData on the model accepts the blank name into the held row; the check comes only when
    // Done tries to write it.
    ASSERT_TRUE(dialog.model()->setData(dialog.model()->index(0, name), QString("  ")));
    // Done refuses the blank name and keeps the dialog open, and the stored name stays EL 5432.
    find_child<QPushButton>(&dialog, "Command_done")->click();
    EXPECT_EQ(survey.host.messages.back(), "The licence name cannot be blank");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(survey.number("SELECT COUNT(*) FROM [LookUp:Licences] WHERE LName = 'EL 5432'"), 1);
    // After a valid MapInfoID edit, Done writes the row, hides the dialog and accepts it, leaving
    // MapInfoID 4 stored.
    ASSERT_TRUE(dialog.model()->setData(dialog.model()->index(0, map), QString("4")));
    find_child<QPushButton>(&dialog, "Command_done")->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(survey.number("SELECT MapInfoID FROM [LookUp:Licences] WHERE ID = 1"), 4);
}

class ViewerButtonsTest : public testing_app::MainformFixture
{
protected:
    // Starts the form on the sample survey; start_on_sample_survey must return true.
    void open_sample() { ASSERT_TRUE(start_on_sample_survey()); }

    // Runs a query on the session's open survey and returns the first column of the first row as a
    // double.
    double number(const std::string& sql)
    {
        return form->session().database->open_recordset(sql, db::RecordsetType::snapshot)->value(0).as_double();
    }

    // Clicks the button; `work` runs in the modal dialog it opens, which it must close.
    void in_dialog(const char* button, const std::function<void(QDialog&)>& work)
    {
        // Set only when a modal dialog is found, so a button that opens none fails the expectation
        // below.
        bool opened = false;
        // The zero-delay timer is queued before the click and fires inside the modal dialog's own
        // event loop, where that dialog is the active modal widget.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr)
                return;
            opened = true;
            work(*dialog);
            // Rejecting a dialog that the work left open ends its event loop, so click() can
            // return.
            if (dialog->isVisible())
                dialog->reject();
        });
        // click() returns only after the dialog has closed.
        child<QPushButton>(button)->click();
        EXPECT_TRUE(opened) << button;
    }
};

TEST_F(ViewerButtonsTest, DuplicatesYesNoYesRecalculatesOnCloseAndMetersOpen)
{
    open_sample();
    // The duplicates and meters buttons are clicked on screen 1.
    form->show_screen(1);
    EXPECT_EQ(number("SELECT Bouguer FROM [D:Location] WHERE LocationID = 1"), 10.5);
    in_dialog("Command_duplicates", [](QDialog& dialog) {
        EXPECT_EQ(dialog.objectName(), "Form_repeats");
        auto* grid = dialog.findChild<QTableWidget*>(QStringLiteral("Grid_repeats"));
        // Two clicks turn station 101's Use from Yes to No and back to Yes, so the stored flag
        // ends where it began.
        click_cell(grid, 1, 7);
        click_cell(grid, 1, 7);
        dialog.findChild<QPushButton*>(QStringLiteral("Command_done"))->click();
    });
    // The flag is back to true, yet the Bouguer value checked below has moved from 10.5 to 13.0
    // after the dialog closed.
    EXPECT_EQ(number("SELECT COUNT(*) FROM [D:Readings] WHERE StationNumber = 101 AND Use = True"), 1);
    // Levelled 12.5 + 0.5 of the field reading in use; the base reading carries no anomaly.
    EXPECT_NEAR(number("SELECT Bouguer FROM [D:Location] WHERE LocationID = 1"), 13.0, 1e-9);

    in_dialog("Command_meters", [](QDialog& dialog) {
        EXPECT_EQ(dialog.objectName(), "Form_modify_meters");
        // The meters dialog opened from the main window shows the same six readings as the dialog
        // built directly.
        EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("Text_num_readings"))->text(), "6");
        dialog.findChild<QPushButton*>(QStringLiteral("Command_done"))->click();
    });
    // No messages reached the user from either dialog.
    EXPECT_TRUE(user.messages.empty()) << testing::PrintToString(user.messages);
}

TEST_F(ViewerButtonsTest, ANewOperatorIsListedOnTheImportScreenAfterDone)
{
    open_sample();
    // The lookup-table buttons are clicked on screen 6.
    form->show_screen(6);
    // The answer is queued before Add opens its input prompt.
    user.answer_input("Zed");
    in_dialog("Command_operators", [](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Lookup Table : Operators");
        dialog.findChild<QPushButton*>(QStringLiteral("Command_add"))->click();
        dialog.findChild<QPushButton*>(QStringLiteral("Command_done"))->click();
    });
    // After Done, the main window stays on the lookup frame.
    EXPECT_EQ(visible_frame(), "Frame_modify_lookup");
    // The session's operator names have Zed under ID 2 without the survey being reopened.
    EXPECT_EQ(form->session().names.operators.name(2), "Zed");
    form->show_screen(1);
    // On the import screen reached from screen 1, the operator box lists Zed.
    child<QPushButton>("Command_import_xyz_1")->click();
    auto* operators = child<QComboBox>("Combo_reduced_operator");
    EXPECT_GE(operators->findText(QStringLiteral("Zed")), 0);

    const struct
    {
        const char* button;
        const char* caption;
    } others[] = {{"Command_countries", "Lookup Table : Countries"},
                  {"Command_licences", "Lookup Table : Licences"},
                  {"Command_sources", "Lookup Table : Sources"}};
    // Each of the other lookup buttons opens a dialog titled after its table; the work only
    // records the title, and in_dialog then rejects the dialog.
    for (const auto& other : others) {
        // Each pass returns to screen 6 before clicking.
        form->show_screen(6);
        QString caption;
        in_dialog(other.button, [&caption](QDialog& dialog) { caption = dialog.windowTitle(); });
        EXPECT_EQ(caption.toStdString(), other.caption);
    }
    EXPECT_TRUE(user.messages.empty()) << testing::PrintToString(user.messages);
}

} // namespace
