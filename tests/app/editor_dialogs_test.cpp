// The file parameters and base station dialogs on the offscreen platform: their captions and
// controls, the enabling of the edit buttons, the main paths a user clicks through (pending
// edits saved to the file they were made for, a factor typed over "Various", a station moved
// and projected again), and the lookup and data screens' buttons opening them.
#include "app/dialogs/base_station_dialog.h"
#include "app/dialogs/coord_system_dialog.h"
#include "app/dialogs/file_parameters_dialog.h"
#include "app/dialogs/polygons_dialog.h"
#include "editors/editor_fixture.h"
#include "mainform_fixture.h"
#include "polygons/polygon_editor.h"
#include "polygons/polygon_store.h"
#include "support/survey_fixture.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <gmock/gmock.h>

namespace {

using editors_testing::EditorSurvey;
using testing_app::find_child;

// Selects a combo entry by its shown text. ASSERT_GE fails the test and returns from this helper
// only, which leaves the combo unchanged when the text is missing.
void choose(QWidget* parent, const char* list, const char* text)
{
    auto* combo = find_child<QComboBox>(parent, list);
    const int index = combo->findText(QString::fromLatin1(text));
    ASSERT_GE(index, 0) << text;
    combo->setCurrentIndex(index);
}

// Empties and retypes the box with key events, so the dialog sees a user's edit rather than a
// programmatic setText.
void type_over(QWidget* parent, const char* name, const char* text)
{
    auto* box = find_child<QLineEdit>(parent, name);
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace); // as a user empties it first
    QTest::keyClicks(box, QString::fromLatin1(text));
}

// The operator change made while file 1 is shown stays pending until another file is chosen. It is
// then saved to file 1 before LOOPA is loaded, and it does not reach LOOPA.
TEST(FileParametersDialog, ShowsTheFileAndSavesPendingEditsToTheFileTheyWereMadeFor)
{
    EditorSurvey survey;
    const int loop = survey.add_loop_file("LOOPA");
    survey.database().execute("INSERT INTO [LookUp:Operators] (Operator) VALUES ('Zed')");
    app::FileParametersDialog dialog(survey.context);
    EXPECT_EQ(dialog.windowTitle(), "File Processing Paramaters");
    EXPECT_EQ(find_child<QComboBox>(&dialog, "Combo_file")->currentText(), "LOOP01.DAT");
    EXPECT_EQ(find_child<QLineEdit>(&dialog, "Text_num_readings")->text(), "6");
    EXPECT_EQ(find_child<QLineEdit>(&dialog, "Text_meter")->text(), "417");
    EXPECT_EQ(find_child<QLineEdit>(&dialog, "Text_date")->text(), "12-Mar-2024");
    EXPECT_EQ(find_child<QComboBox>(&dialog, "Combo_operator")->currentText(), "O'Brien");
    // The field readings carry different factors, so the box shows "Various" and the visible
    // factor list holds the three factors.
    EXPECT_EQ(find_child<QLineEdit>(&dialog, "Text_level_factor")->text(), "Various");
    EXPECT_FALSE(find_child<QComboBox>(&dialog, "Combo_factors")->isHidden());
    EXPECT_EQ(find_child<QComboBox>(&dialog, "Combo_factors")->count(), 3) << "the factors of the field readings";
    auto* save = find_child<QPushButton>(&dialog, "Command_save");
    auto* cancel = find_child<QPushButton>(&dialog, "Command_cancel");
    // Save and Cancel stay disabled until something is edited.
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(cancel->isEnabled());

    choose(&dialog, "Combo_operator", "Zed");
    EXPECT_TRUE(save->isEnabled());
    EXPECT_TRUE(cancel->isEnabled());
    choose(&dialog, "Combo_file", "LOOPA");
    EXPECT_FALSE(dialog.edited());
    EXPECT_EQ(dialog.loaded().file_id, loop);
    // All six readings of file 1 now carry operator 2, and no others do.
    EXPECT_EQ(survey.number("SELECT COUNT(*) FROM [D:Readings] WHERE FileNameID = 1 AND Operator = 2"), 6);
    EXPECT_EQ(survey.number("SELECT COUNT(*) FROM [D:Readings] WHERE Operator = 2"), 6) << "LOOPA kept its own";
    // LOOPA has one factor: it is shown with three decimals and the factor list is hidden.
    EXPECT_EQ(find_child<QLineEdit>(&dialog, "Text_level_factor")->text(), "0.000");
    EXPECT_TRUE(find_child<QComboBox>(&dialog, "Combo_factors")->isHidden());
    // The switch of file saved without any message to the user.
    EXPECT_TRUE(survey.host.messages.empty()) << testing::PrintToString(survey.host.messages);
}

TEST(FileParametersDialog, AFactorTypedOverVariousIsSavedAndCancelPutsTheStoredValuesBack)
{
    EditorSurvey survey;
    app::FileParametersDialog dialog(survey.context);
    type_over(&dialog, "Text_level_factor", "0.5");
    ASSERT_TRUE(dialog.edited());
    find_child<QPushButton>(&dialog, "Command_save")->click();
    EXPECT_FALSE(dialog.edited());
    EXPECT_EQ(survey.number("SELECT COUNT(*) FROM [D:Readings] WHERE FileNameID = 1 AND LevellingFactor = 0.5"), 4)
        << "the field readings; the two base readings carry no levelled value";
    // After saving, the box shows the stored value reformatted to three decimals.
    EXPECT_EQ(find_child<QLineEdit>(&dialog, "Text_level_factor")->text(), "0.500");

    // An empty factor is refused with a message. The edit is dropped from the pending state but
    // stays in the box, and Cancel then restores the stored 0.500.
    type_over(&dialog, "Text_level_factor", "");
    find_child<QPushButton>(&dialog, "Command_save")->click();
    EXPECT_THAT(survey.host.messages, testing::ElementsAre("The levelling factor is not valid"));
    EXPECT_FALSE(dialog.edited()) << "no longer pending";
    EXPECT_EQ(find_child<QLineEdit>(&dialog, "Text_level_factor")->text(), "") << "the edit stays on screen";
    type_over(&dialog, "Text_level_factor", "7");
    find_child<QPushButton>(&dialog, "Command_cancel")->click();
    EXPECT_EQ(find_child<QLineEdit>(&dialog, "Text_level_factor")->text(), "0.500");
}

TEST(BaseStationDialog, MovingTheStationProjectsItAgainAndSavingReducesItsFile)
{
    EditorSurvey survey;
    app::BaseStationDialog dialog(survey.context);
    EXPECT_EQ(dialog.windowTitle(), "Base Station Definitions");
    EXPECT_EQ(find_child<QComboBox>(&dialog, "Combo_base_station")->currentText(), "Ballarat Base");
    EXPECT_EQ(find_child<QLineEdit>(&dialog, "Text_absgrav")->text(), "979912.34");
    EXPECT_EQ(find_child<QLineEdit>(&dialog, "Text_elevation")->text(), "430.00");
    EXPECT_EQ(find_child<QComboBox>(&dialog, "Combo_coordsys")->currentText(), "GDA94 / MGA zone 55");
    EXPECT_EQ(find_child<QLineEdit>(&dialog, "Text_num_readings")->text(), "1");
    const QString longitude = find_child<QLineEdit>(&dialog, "Text_longitude")->text();
    EXPECT_TRUE(longitude.endsWith('E')) << longitude.toStdString();
    EXPECT_TRUE(find_child<QLineEdit>(&dialog, "Text_latitude")->text().endsWith('S'));
    auto* recalc = find_child<QPushButton>(&dialog, "Command_recalc");
    // None of the four buttons is enabled before an edit.
    for (const char* name : {"Command_save_edit_0", "Command_save_edit_1", "Command_cancel", "Command_recalc"})
        EXPECT_FALSE(find_child<QPushButton>(&dialog, name)->isEnabled()) << name;

    type_over(&dialog, "Text_absgrav", "979912.5");
    EXPECT_TRUE(find_child<QPushButton>(&dialog, "Command_save_edit_0")->isEnabled());
    // A gravity edit enables saving but not reprojection, since only a position change asks for
    // recalculation.
    EXPECT_FALSE(recalc->isEnabled()) << "the gravity is no change of position";
    // Moves the station 250 east of its loaded easting, typed with two decimals.
    const double easting = *dialog.loaded().easting + 250;
    type_over(&dialog, "Text_easting", QString::number(easting, 'f', 2).toLatin1().constData());
    EXPECT_TRUE(recalc->isEnabled());
    // Recalculating reprojects the longitude from the new easting and disables itself until the
    // next position change.
    recalc->click();
    EXPECT_FALSE(recalc->isEnabled());
    EXPECT_NE(find_child<QLineEdit>(&dialog, "Text_longitude")->text(), longitude);
    find_child<QPushButton>(&dialog, "Command_save_edit_0")->click();
    // Saving the station reduces its file exactly once.
    EXPECT_EQ(survey.count_reductions("LOOP01.DAT"), 1);
    // The 0.005 tolerance matches the two decimals typed.
    EXPECT_NEAR(survey.number("SELECT Easting FROM [D:BaseStations] WHERE ID = 1"), easting, 0.005);
    EXPECT_EQ(survey.number("SELECT AbsoluteGravity FROM [D:BaseStations] WHERE ID = 1"), 979912.5);
    EXPECT_FALSE(dialog.edited());
}

// Done with a pending position change and no projection chosen shows a message, and the dialog
// stays open with result 0 and the easting unsaved. The refusal also clears the pending edit, so
// the second Done closes.
TEST(BaseStationDialog, DoneWithAMovedStationAndNoProjectionStaysOpen)
{
    EditorSurvey survey;
    app::BaseStationDialog dialog(survey.context);
    dialog.show();
    type_over(&dialog, "Text_easting", "753250");
    // Index −1 leaves no projection selected.
    find_child<QComboBox>(&dialog, "Combo_coordsys")->setCurrentIndex(-1);
    find_child<QPushButton>(&dialog, "Command_done")->click();
    EXPECT_THAT(survey.host.messages, testing::ElementsAre("No projection has been selected"));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_NE(survey.number("SELECT Easting FROM [D:BaseStations] WHERE ID = 1"), 753250);
    find_child<QPushButton>(&dialog, "Command_done")->click(); // nothing pending any more
    EXPECT_FALSE(dialog.isVisible());
}

// Done saves the pending licence change before accepting. The three locations of the file then
// refer to licence 2.
TEST(FileParametersDialog, DoneSavesPendingEdits)
{
    EditorSurvey survey;
    survey.database().execute("INSERT INTO [LookUp:Licences] (LName) VALUES ('EL 6000')");
    app::FileParametersDialog dialog(survey.context);
    choose(&dialog, "Combo_licence", "EL 6000");
    find_child<QPushButton>(&dialog, "Command_done")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(survey.number("SELECT COUNT(*) FROM [D:Location] WHERE LicenceID = 2"), 3);
}

// Save as new with the station's own name is refused. Under a new name the station is added and
// selected, and deleting it leaves the one station.
TEST(BaseStationDialog, SaveAsNewRefusesAnExistingNameAndAddsANewOne)
{
    EditorSurvey survey;
    app::BaseStationDialog dialog(survey.context);
    type_over(&dialog, "Text_elevation", "431");
    find_child<QPushButton>(&dialog, "Command_save_edit_1")->click();
    EXPECT_THAT(survey.host.messages, testing::ElementsAre("The specified new base station name already exists"));
    type_over(&dialog, "Text_BSName", "Hill Base");
    find_child<QPushButton>(&dialog, "Command_save_edit_1")->click();
    EXPECT_EQ(survey.number("SELECT COUNT(*) FROM [D:BaseStations] WHERE BSName = 'Hill Base' AND Elevation = 431"), 1);
    EXPECT_EQ(find_child<QComboBox>(&dialog, "Combo_base_station")->count(), 2);
    EXPECT_EQ(find_child<QComboBox>(&dialog, "Combo_base_station")->currentText(), "Hill Base");
    find_child<QPushButton>(&dialog, "Command_delete")->click();
    EXPECT_EQ(survey.number("SELECT COUNT(*) FROM [D:BaseStations]"), 1);
}

// Each grid row as "number easting northing", one string per row, in grid order.
std::vector<std::string> grid_rows(QWidget* dialog)
{
    auto* grid = find_child<QTableWidget>(dialog, "Grid_boundary");
    std::vector<std::string> rows;
    for (int row = 0; row < grid->rowCount(); ++row)
        rows.push_back(
            (grid->item(row, 0)->text() + " " + grid->item(row, 1)->text() + " " + grid->item(row, 2)->text())
                .toStdString());
    return rows;
}

TEST(PolygonsDialog, CornersAreAppendedDeletedAndSavedUnderANewName)
{
    EditorSurvey survey;
    polygons::CurrentPolygon block;
    block.corners = {{753000, 5831000}, {754000, 5831000}, {754000, 5832000}, {753000, 5832000}};
    // save_polygon_changes returns 0 when it succeeds, as the ASSERT requires.
    ASSERT_EQ(polygons::save_polygon_changes(survey.database(), survey.tables.connection,
                                             survey.session.tables[db::KeptTable::coord_sys], survey.host, block,
                                             "Block", 1),
              0);
    polygons::CurrentPolygon current;
    app::PolygonsDialog dialog(survey.session, survey.tables.connection, survey.host, current);
    EXPECT_EQ(dialog.windowTitle(), "Polygon Definitions");
    EXPECT_EQ(find_child<QComboBox>(&dialog, "Combo_polygon_name")->currentText(), "Block");
    EXPECT_EQ(find_child<QComboBox>(&dialog, "Combo_coordsys")->currentText(), "GDA94 / MGA zone 55");
    EXPECT_EQ(find_child<QLineEdit>(&dialog, "Text_boundary_corners")->text(), "4");
    EXPECT_EQ(find_child<QTableWidget>(&dialog, "Grid_boundary")->horizontalHeaderItem(1)->text(), "Easting");
    for (const char* name : {"Command_cancel_edit", "Command_save_edit", "Command_delete_corner",
                             "Command_append_corner", "Command_cancel_changes", "Command_save_changes"})
        EXPECT_FALSE(find_child<QPushButton>(&dialog, name)->isEnabled()) << name;
    EXPECT_TRUE(find_child<QPushButton>(&dialog, "Command_done")->isEnabled());

    // Rows are numbered from 1: row 2 is the corner (754000, 5831000).
    dialog.select_row(2);
    EXPECT_EQ(find_child<QLineEdit>(&dialog, "Text_boundary_easting")->text(), "754000");
    // Appending inserts a copy of the selected corner after it and renumbers the later rows. The
    // selection moves to the copy at row 3.
    find_child<QPushButton>(&dialog, "Command_append_corner")->click();
    EXPECT_EQ(grid_rows(&dialog),
              (std::vector<std::string> {"1 753000 5831000", "2 754000 5831000", "3 754000 5831000", "4 754000 5832000",
                                         "5 753000 5832000"}));
    EXPECT_EQ(dialog.selected_row(), 3);
    type_over(&dialog, "Text_boundary_easting", "754500");
    type_over(&dialog, "Text_boundary_northing", "5831500");
    // Saving the edit changes only the selected row 3.
    find_child<QPushButton>(&dialog, "Command_save_edit")->click();
    EXPECT_EQ(grid_rows(&dialog)[2], "3 754500 5831500");

    // A click on the chart's closing point selects the first corner.
    auto* series =
        qobject_cast<QLineSeries*>(find_child<QChartView>(&dialog, "Chart_boundary")->chart()->series().front());
    // Six points: the five corners and a closing point back at corner 1.
    ASSERT_EQ(series->count(), 6);
    // A click near a corner selects the nearest one: (754480, 5831490) is closest to corner 3 at
    // (754500, 5831500).
    emit series->clicked(QPointF(754480, 5831490));
    EXPECT_EQ(dialog.selected_row(), 3);
    // Point 5 repeats corner 1, so clicking it selects row 1.
    emit series->clicked(series->at(5));
    EXPECT_EQ(dialog.selected_row(), 1);

    // Deleting the last row selects the new last row, and the corner count goes back to 4.
    dialog.select_row(5);
    find_child<QPushButton>(&dialog, "Command_delete_corner")->click();
    EXPECT_EQ(dialog.selected_row(), 4) << "the new last row";
    EXPECT_EQ(find_child<QLineEdit>(&dialog, "Text_boundary_corners")->text(), "4");

    // Saving under a name not yet stored adds a second polygon and keeps the old one.
    find_child<QComboBox>(&dialog, "Combo_polygon_name")->setEditText("Block east");
    find_child<QPushButton>(&dialog, "Command_save_changes")->click();
    EXPECT_TRUE(survey.host.messages.empty()) << testing::PrintToString(survey.host.messages);
    polygons::LoadedPolygons loaded;
    ASSERT_EQ(polygons::load_polygons(survey.database(), survey.host, loaded), 0);
    ASSERT_EQ(loaded.count(), 2);
    EXPECT_EQ(loaded.polygons[0].corners, block.corners) << "the old polygon is kept";
    EXPECT_EQ(loaded.polygons[1].name, "Block east");
    // corners is 0-based here, so [2] is the third corner, the one edited above.
    EXPECT_EQ(loaded.polygons[1].corners[2], (polygons::Corner {754500, 5831500}));

    // Deleting two of the four corners leaves two, which is too few to save.
    dialog.select_row(1);
    find_child<QPushButton>(&dialog, "Command_delete_corner")->click();
    find_child<QPushButton>(&dialog, "Command_delete_corner")->click();
    find_child<QPushButton>(&dialog, "Command_save_changes")->click();
    EXPECT_THAT(survey.host.messages, testing::ElementsAre("There are not enough points to define a polygon"));
}

TEST(CoordSystemDialog, BrowsesDefinesANewSystemAndOffersToRecalculateAfterADatumChange)
{
    EditorSurvey survey;
    app::CoordSystemDialog dialog(survey.session, survey.tables.connection, survey.host);
    EXPECT_EQ(dialog.windowTitle(), "Define Coordinate System");
    EXPECT_EQ(find_child<QLabel>(&dialog, "Data_coordsys")->text(), "Record 1");
    EXPECT_EQ(find_child<QLineEdit>(&dialog, "txtFields_1")->text(), "GDA94 / MGA zone 55");
    EXPECT_EQ(find_child<QComboBox>(&dialog, "Combo_datum")->currentText(), "GDA94");
    EXPECT_EQ(find_child<QComboBox>(&dialog, "Combo_local_datum")->currentText(), "<unknown>");
    EXPECT_EQ(find_child<QComboBox>(&dialog, "Combo_Projection_Type")->currentText(), "Transverse Mercator");
    EXPECT_EQ(find_child<QLineEdit>(&dialog, "Text_param_5")->text(), "0.9996");
    EXPECT_EQ(find_child<QLabel>(&dialog, "Label_param_5")->text(), "Scale factor at natural origin");
    EXPECT_TRUE(find_child<QLineEdit>(&dialog, "Text_param_3")->isHidden());
    EXPECT_FALSE(find_child<QPushButton>(&dialog, "Command_save")->isEnabled());
    EXPECT_FALSE(find_child<QPushButton>(&dialog, "Command_undo")->isEnabled());

    // A blank name keeps the user on the record.
    type_over(&dialog, "txtFields_1", "");
    // move_to takes a 0-based position: position 0 is shown as "Record 1". A blank name keeps the
    // dialog on the record.
    EXPECT_FALSE(dialog.move_to(1));
    EXPECT_EQ(dialog.position(), 0);
    EXPECT_THAT(survey.host.messages, testing::ElementsAre("The Coordinate System is not valid"));
    // Undo restores the stored name, after which moving is allowed again.
    find_child<QPushButton>(&dialog, "Command_undo")->click();
    EXPECT_TRUE(dialog.move_to(1));
    EXPECT_EQ(find_child<QLabel>(&dialog, "Data_coordsys")->text(), "Record 2");

    dialog.add_record();
    type_over(&dialog, "txtFields_1", "OSGB36 / My grid");
    dialog.choose_datum("OSGB36");
    auto* locals = find_child<QComboBox>(&dialog, "Combo_local_datum");
    // activated is emitted by hand because setCurrentIndex does not emit it, and the dialog reacts
    // to activated.
    locals->setCurrentIndex(0);
    emit locals->activated(0);
    find_child<QComboBox>(&dialog, "Combo_projection_name")->setEditText("MyTM");
    dialog.choose_projection_type("Transverse Mercator");
    // One value per parameter box, 1 to 8. Empty entries leave their boxes as they are.
    const char* const values[] = {"49", "-2", "", "", "0.9996012717", "400000", "-100000", ""};
    for (int i = 0; i < 8; ++i)
        if (values[i][0] != 0)
            type_over(&dialog, ("Text_param_" + std::to_string(i + 1)).c_str(), values[i]);
    // Cleared so that a failing save shows only its own messages.
    survey.host.messages.clear();
    ASSERT_TRUE(dialog.save_edit()) << testing::PrintToString(survey.host.messages);
    EXPECT_EQ(dialog.record_count(), 3);
    EXPECT_EQ(find_child<QLabel>(&dialog, "Data_coordsys")->text(), "Record 3");
    // The saved projection name carries a leading "*", which the combo then shows.
    EXPECT_EQ(survey.number("SELECT COUNT(*) FROM [LookUp:CoordSys] WHERE ProjectionName = '*MyTM' AND DatumName = "
                            "'OSGB36' AND LocalDatumTransform = '<unknown>'"),
              1);
    EXPECT_EQ(find_child<QComboBox>(&dialog, "Combo_projection_name")->currentText(), "*MyTM");

    // A change of datum of a system in use: the recalculation is offered.
    ASSERT_TRUE(dialog.move_to(0));
    dialog.choose_datum("AGD66");
    survey.host.answer_yes_no(false);
    ASSERT_TRUE(dialog.save_edit()) << testing::PrintToString(survey.host.messages);
    EXPECT_THAT(survey.host.events, testing::Contains(testing::HasSubstr(editors::recalc_question)));
    EXPECT_EQ(survey.number("SELECT COUNT(*) FROM [LookUp:CoordSys] WHERE ID = 1 AND DatumName = 'AGD66'"), 1);

    // The database refuses to delete a system that locations use.
    find_child<QPushButton>(&dialog, "Command_delete")->click();
    EXPECT_THAT(survey.host.messages,
                testing::ElementsAre(testing::HasSubstr("An error occurred while deleting the coordinate system")));
    EXPECT_EQ(dialog.record_count(), 3);
}

class EditorButtonsTest : public testing_app::MainformFixture
{ };

// Each screen button opens its editor as a modal dialog. The polygon editor's save then reaches
// the main window's loaded polygons.
TEST_F(EditorButtonsTest, TheScreensButtonsOpenTheirEditors)
{
    ASSERT_TRUE(start_on_sample_survey());
    const struct
    {
        int screen;
        const char* button;
        const char* dialog;
    } rows[] = {
        {7, "Command_file_parameters", "Form_modify_file"}, {6, "Command_basestations", "Form_basestation"},
        {6, "Command_coordsys", "Form_coordsystem"},        {7, "Command_readings", "Form_readings"},
        {7, "Command_locations", "Form_location"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.button);
        form->show_screen(row.screen);
        QString opened;
        // The click below blocks while the modal dialog runs. The zero-delay timer fires inside
        // that dialog's event loop, records the dialog's name and closes it with Done, or with
        // Close when it has no Done. When no dialog opened, the name stays empty and the check
        // fails.
        QTimer::singleShot(0, [&opened] {
            if (QWidget* dialog = QApplication::activeModalWidget()) {
                opened = dialog->objectName();
                auto* done = dialog->findChild<QPushButton*>(QStringLiteral("Command_done"));
                (done != nullptr ? done : dialog->findChild<QPushButton*>(QStringLiteral("Command_close")))->click();
            }
        });
        child<QPushButton>(row.button)->click();
        EXPECT_EQ(opened.toStdString(), row.dialog);
    }

    // A polygon drawn corner by corner in the editor and saved is loaded when it closes.
    form->show_screen(6);
    // The same timer approach, for the polygon editor. A wrong or missing dialog is reported with
    // ADD_FAILURE instead of being driven.
    QTimer::singleShot(0, [] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog == nullptr || dialog->objectName() != "Form_polygons") {
            ADD_FAILURE() << "the polygon editor did not open";
            return;
        }
        auto* editor = static_cast<app::PolygonsDialog*>(dialog);
        const char* const corners[][2] = {{"753000", "5831000"}, {"754000", "5831000"}, {"754000", "5832000"}};
        // For each corner: type it, append (the first append takes the typed boxes), type it again
        // over the copy, and save the edit.
        for (const auto& corner : corners) {
            // The first corner takes the boxes; each later one starts as a copy of the selected one.
            type_over(editor, "Text_boundary_easting", corner[0]);
            type_over(editor, "Text_boundary_northing", corner[1]);
            editor->append_corner();
            type_over(editor, "Text_boundary_easting", corner[0]);
            type_over(editor, "Text_boundary_northing", corner[1]);
            editor->save_edit();
        }
        dialog->findChild<QComboBox*>("Combo_polygon_name")->setEditText("Fresh");
        // The first listed coordinate system.
        dialog->findChild<QComboBox*>("Combo_coordsys")->setCurrentIndex(0);
        editor->save_changes();
        dialog->findChild<QPushButton*>("Command_done")->click();
    });
    child<QPushButton>("Command_polygons")->click();
    // No message was raised on the way, and closing the editor loaded the saved polygon into the
    // main window.
    EXPECT_TRUE(user.messages.empty()) << testing::PrintToString(user.messages);
    ASSERT_EQ(form->loaded_polygons().count(), 1);
    EXPECT_EQ(form->loaded_polygons().polygons[0].name, "Fresh");
    EXPECT_EQ(form->loaded_polygons().polygons[0].corner_count(), 3);
}

} // namespace
