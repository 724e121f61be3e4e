// The query screen and the polygon file dialog on the offscreen platform: the four tabs and
// their controls, a run with its count and the invalidation that follows an edit, a save and a
// load of a named query, and a polygon file imported and used to clip a run.
#include "app/window/main_menus.h"
#include "app/window/mainform.h"
#include "mainform_fixture.h"
#include "support/survey_fixture.h"

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;

// Adds to the main-window fixture the sample survey opened on the query screen, and shortcuts for
// clicking, choosing from a list and reading the match count.
class QueryScreenTest : public testing_app::MainformFixture
{
protected:
    // The sample survey (three locations, six readings) opened in the window, then screen 5.
    void open_sample_and_enter()
    {
        // An ASSERT here only returns from this helper; the calling test goes on, and its own
        // checks then fail.
        ASSERT_TRUE(start_on_sample_survey());
        user.messages.clear();
        click("Command_query");
        // The query screen is Frame_query_database; its frame is the only one visible once it is
        // entered.
        ASSERT_EQ(visible_frame().toStdString(), "Frame_query_database");
    }
    void click(const char* name) { child<QPushButton>(name)->click(); }
    // Chooses an item by its exact text and then emits activated by hand, because setCurrentIndex
    // does not emit it and the screen reacts only to activated.
    void choose(const char* list, const char* text)
    {
        auto* combo = child<QComboBox>(list);
        const int index = combo->findText(QString::fromLatin1(text));
        // An item that is missing fails here and returns from choose before any index is set.
        ASSERT_GE(index, 0) << text;
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
    // The Matches box: empty when no run has been made since the last change of criteria,
    // otherwise the count of the last run.
    std::string matches() const { return child<QLineEdit>("Text_num_matches")->text().toStdString(); }
};

TEST_F(QueryScreenTest, TheFourTabsAndWhatEnteringFills)
{
    open_sample_and_enter();
    auto* tabs = child<QTabWidget>("SSTab_query");
    ASSERT_EQ(tabs->count(), 4);
    EXPECT_EQ(tabs->tabText(0), "Date and Station");
    EXPECT_EQ(tabs->tabText(1), "Source");
    EXPECT_EQ(tabs->tabText(2), "Location");
    EXPECT_EQ(tabs->tabText(3), "Polygons");
    // Each tick box enables one criterion; the boxes only need to exist here.
    for (const char* name :
         {"Check_query_start_date", "Check_query_end_station", "Check_query_meter", "Check_query_coordsys",
          "Check_query_limits", "Check_query_geo_limits", "Check_query_polygons"})
        EXPECT_NE(child<QCheckBox>(name), nullptr);
    for (const char* name : {"Command_reset_limits_0", "Command_reset_limits_5", "Command_add_polygon_0",
                             "Command_add_polygon_1", "Command_run_query", "Command_save_query",
                             "Command_generate_report", "Command_display_table", "Command_output_data"})
        EXPECT_NE(child<QPushButton>(name), nullptr);
    EXPECT_NE(child<QChartView>("Chart_boundary"), nullptr);

    auto* countries = child<QComboBox>("Combo_query_country");
    ASSERT_EQ(countries->count(), 2);
    EXPECT_EQ(countries->itemText(0), "Australia");
    // Filling the list selects no country, so the country criterion has no value until the user
    // picks one.
    EXPECT_EQ(countries->currentIndex(), -1) << "nothing selected after filling";
    EXPECT_EQ(child<QComboBox>("Combo_query_meter")->itemText(0), "417");
    EXPECT_EQ(child<QLineEdit>("Text_query_start_date")->text(), "2024-03-12");
    // The start station is shown as formatted, leading space included.
    EXPECT_EQ(child<QLineEdit>("Text_query_start_station")->text(), " 101");
    EXPECT_EQ(child<QLineEdit>("Text_query_max_east")->text(), "753300.00");
    // Longitude limits are shown in degrees, minutes and seconds with the hemisphere letter.
    EXPECT_EQ(child<QLineEdit>("Text_query_min_lon")->text(), "143 51 3.600E");
    EXPECT_EQ(child<QLineEdit>("Text_polygon_buffer")->text(), "50");
    // The database menu is hidden while the query screen shows and comes back when the screen is
    // left.
    EXPECT_FALSE(form->menus().database_menu->menuAction()->isVisible()) << "hidden on the query screen";

    // Generating a report before any run is ignored without a message and leaves the screen in
    // place.
    click("Command_generate_report");
    EXPECT_TRUE(user.messages.empty()) << "nothing happens before a run has matches";
    EXPECT_EQ(visible_frame().toStdString(), "Frame_query_database");
    click("Command_done_query");
    EXPECT_EQ(visible_frame().toStdString(), "Frame_main");
    EXPECT_TRUE(form->menus().database_menu->menuAction()->isVisible());
}

TEST_F(QueryScreenTest, ARunCountsAndAnEditEmptiesTheCount)
{
    open_sample_and_enter();
    // With no table chosen, the run is refused with a message and the count stays empty.
    click("Command_run_query");
    EXPECT_THAT(user.messages, ElementsAre("You must select a table to query"));
    EXPECT_EQ(matches(), "");
    user.messages.clear();

    choose("Combo_query_table", "Readings");
    child<QCheckBox>("Check_query_country")->setChecked(true);
    choose("Combo_query_country", "Australia");
    click("Command_run_query");
    // Four readings: those at locations 1 and 2, the locations in Australia.
    EXPECT_EQ(matches(), "4") << "the four readings at locations 1 and 2";
    EXPECT_TRUE(form->current_query().has_matches());
}

TEST_F(QueryScreenTest, SaveAndLoadANamedQuery)
{
    open_sample_and_enter();
    choose("Combo_query_table", "Readings");
    // A tick plus a value is needed for a criterion to count; ticking alone leaves the box's value
    // unused.
    child<QCheckBox>("Check_query_end_station")->setChecked(true);
    child<QLineEdit>("Text_query_end_station")->setText("102");
    click("Command_run_query");
    EXPECT_EQ(matches(), "3") << "101, 102 and the base reading -1";
    // A change in a criterion box clears Matches and the query's matches, so a stale count cannot
    // be reported or output.
    child<QLineEdit>("Text_query_end_station")->setText("103");
    EXPECT_EQ(matches(), "") << "typing in a criterion box empties Matches";
    EXPECT_FALSE(form->current_query().has_matches());

    auto* names = child<QComboBox>("Combo_query_name");
    // The name holds apostrophes, so saving and loading must carry quotes through unchanged.
    names->setEditText(QStringLiteral("O'Brien's stations"));
    click("Command_save_query");
    EXPECT_TRUE(user.messages.empty()) << (user.messages.empty() ? "" : user.messages.front());
    ASSERT_EQ(names->count(), 1);
    // The saved query becomes the only name in the list and stays selected.
    EXPECT_EQ(names->currentText(), "O'Brien's stations");

    // Change the screen, then choose the saved query again: its criteria come back.
    child<QCheckBox>("Check_query_end_station")->setChecked(false);
    // The table is changed too, so loading must also restore the table chosen when the query was
    // saved.
    choose("Combo_query_table", "Locations");
    choose("Combo_query_name", "O'Brien's stations");
    EXPECT_TRUE(child<QCheckBox>("Check_query_end_station")->isChecked());
    EXPECT_EQ(child<QLineEdit>("Text_query_end_station")->text(), "103");
    EXPECT_EQ(child<QComboBox>("Combo_query_table")->currentText(), "Readings");
    // Loading restores the criteria but not a result: the count stays empty until the next run.
    EXPECT_EQ(matches(), "") << "a loaded query must be run again";
    click("Command_run_query");
    // Four matches now, since the saved end station is 103: stations 101, 102 and 103, and the
    // base reading -1.
    EXPECT_EQ(matches(), "4");
}

TEST_F(QueryScreenTest, APolygonFileClipsTheRun)
{
    // The sample survey is copied into the test folder inside its own scope, so the window then
    // opens the copy.
    const std::string path = folder.file("survey.mdb");
    {
        const testing_support::SurveyFixture sample;
        fs::copy_file(sample.path(), path);
    }
    // Two polygons: Home, four corners around location 1 with a remark after the semicolon, and
    // Pair, with only two corners.
    testing_app::write_text(folder.path() / "areas.ply",
                            "POLY\n#Home ; around location 1\n143.8505 -37.5595\n143.8515 -37.5595\n"
                            "143.8515 -37.5585\n143.8505 -37.5585\nPOLY\n#Pair\n1 1\n2 2\n");
    // The window starts with no survey and the copy is opened directly, with its messages then
    // dropped.
    start();
    form->open_database(QString::fromStdString(path));
    ASSERT_TRUE(form->session().database_open);
    user.messages.clear();

    bool seen = false;
    // The polygon dialog is modal, so it is driven from a zero timer inside its event loop.
    QTimer::singleShot(0, [this, &seen] {
        QWidget* dialog = QApplication::activeModalWidget();
        // A missing or different dialog is reported and left alone, and seen stays false for the
        // check after the trigger.
        if (dialog == nullptr || dialog->objectName() != "Form_select_polygons") {
            ADD_FAILURE() << "the polygon file dialog did not open";
            return;
        }
        seen = true;
        auto* files = dialog->findChild<QListWidget*>("File_polygon");
        auto* import = dialog->findChild<QPushButton*>("Command_done");
        auto* systems = dialog->findChild<QComboBox*>("Combo_coordsys");
        // The title is checked as the dialog shows it, spelling included.
        EXPECT_EQ(dialog->windowTitle(), "Select Polygon FIle");
        EXPECT_EQ(systems->currentIndex(), -1);
        import->click(); // nothing chosen yet
        // The file list holds the .ply file of the folder the dialog opens on.
        ASSERT_EQ(files->count(), 1);
        EXPECT_EQ(files->item(0)->text(), "areas.ply");
        files->setCurrentRow(0);
        // Choosing the file shows its text in the box below the list.
        EXPECT_TRUE(dialog->findChild<QPlainTextEdit*>("Text_polygon")->toPlainText().startsWith("POLY\n#Home"));
        systems->setCurrentIndex(systems->findText("GDA94 geographic"));
        import->click();
    });
    // The trigger returns only after the dialog closes, so everything the timer did is done by the
    // next line.
    form->menus().load_polygon_file->trigger();
    ASSERT_TRUE(seen);
    // Two messages: the refusal from the first import with no projection chosen, then the summary
    // of the second.
    ASSERT_EQ(user.messages.size(), 2u);
    EXPECT_EQ(user.messages[0], "You have not selected a coordinate projection");
    // Pair is skipped for having only two corners, and Home is stored.
    EXPECT_EQ(user.messages[1], "Import complete\n1 polygon stored, 1 skipped\nPair: only 2 corners");
    ASSERT_EQ(form->loaded_polygons().count(), 1);
    user.messages.clear();

    // Entering the query screen fills the polygon list and draws the chosen polygon's boundary.
    child<QPushButton>("Command_query")->click();
    auto* names = child<QComboBox>("Combo_polygon_name");
    ASSERT_EQ(names->count(), 1);
    EXPECT_EQ(names->currentText(), "Home");
    const auto series = child<QChartView>("Chart_boundary")->chart()->series();
    ASSERT_EQ(series.size(), 1);
    // The outline is drawn closed, so four corners give five points.
    EXPECT_EQ(static_cast<QLineSeries*>(series[0])->count(), 5) << "four corners and the first again";

    choose("Combo_query_table", "Readings");
    child<QCheckBox>("Check_query_polygons")->setChecked(true);
    child<QPushButton>("Command_add_polygon_0")->click();
    // The second click on the same polygon adds nothing: a polygon is listed once.
    child<QPushButton>("Command_add_polygon_0")->click();
    auto* included = child<QTreeWidget>("ListView_include");
    ASSERT_EQ(included->topLevelItemCount(), 1) << "added once";
    // Column 1 of the inclusion list holds the polygon's number, 1 for the first stored.
    EXPECT_EQ(included->topLevelItem(0)->text(1), "1");
    child<QPushButton>("Command_run_query")->click();
    EXPECT_EQ(matches(), "3") << "the three readings of location 1";
    // With polygons ticked, the run limits locations to those in PolygonMask through this clause.
    EXPECT_EQ(form->current_query().polygonClause, " WHERE [D:Location].LocationID IN (SELECT * FROM PolygonMask)");

    // Adding the same polygon to the exclusion list takes it out of the inclusion list; the change
    // also clears Matches.
    child<QPushButton>("Command_add_polygon_1")->click();
    EXPECT_EQ(included->topLevelItemCount(), 0) << "moved to the exclusion list";
    EXPECT_EQ(child<QTreeWidget>("ListView_exclude")->topLevelItemCount(), 1);
    EXPECT_EQ(matches(), "");
    child<QPushButton>("Command_run_query")->click();
    // Excluded polygons with nothing included give no matches, and the run shows no message.
    EXPECT_EQ(matches(), "0") << "only excluded polygons";
    EXPECT_FALSE(form->current_query().has_matches());
    EXPECT_TRUE(user.messages.empty());
}

} // namespace
