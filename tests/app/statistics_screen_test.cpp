// The statistics screen and the site map on the offscreen platform: the files grid with its "All
// Files" row, the figures and boxes of a file, of a file of base readings only, of a file without
// readings and of all files, the two messages, the site map's bars, the pointer readout, picking a
// reading and a base station, and the edit buttons that say they are not built yet.
#include "app/editors/record_form.h"
#include "app/screens/statistics_screen.h"
#include "app/window/main_panel.h"
#include "app/window/mainform.h"
#include "core/angles.h"
#include "mainform_fixture.h"
#include "polygons/polygon_store.h"
#include "support/survey_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;

class StatisticsScreenTest : public testing_app::MainformFixture
{
protected:
    // The sample survey (LOOP01.DAT: six readings at three locations around 143.85 E, 37.56 S,
    // base station "Ballarat Base"), with BASES.DAT (two base readings) and EMPTY.DAT (none).
    void open_survey()
    {
        const std::string path = folder.file("survey.mdb");
        {
            testing_support::SurveyFixture sample;
            auto& db = sample.database();
            db.execute("INSERT INTO [D:SourceFiles] (FileName) VALUES ('BASES.DAT')");
            db.execute("INSERT INTO [D:SourceFiles] (FileName) VALUES ('EMPTY.DAT')");
            db.execute("INSERT INTO [D:Readings] (LocationID, FileNameID, StationNumber, Use) VALUES (1, 2, 9999, 1)");
            db.execute("INSERT INTO [D:Readings] (LocationID, FileNameID, StationNumber, Use) VALUES (3, 2, -1, 1)");
            // Two overlapping polygons east of the locations, "West" first in the list.
            for (const auto& [name, west] : {std::pair {"West", 143.854}, std::pair {"East", 143.855}}) {
                polygons::CurrentPolygon polygon;
                polygon.corners = {{west, -37.56}, {west + 0.002, -37.56}, {west + 0.002, -37.558}, {west, -37.558}};
                polygon.geo_corners = polygon.corners;
                polygons::store_polygon(db, polygon, name, 2);
            }
            fs::copy_file(sample.path(), path);
        }
        start();
        form->open_database(QString::fromStdString(path));
        ASSERT_TRUE(form->session().database_open);
        user.messages.clear();
    }
    void click(const char* name) { child<QPushButton>(name)->click(); }
    QString text(const char* name) const
    {
        if (auto* label = form->findChild<QLabel*>(QString::fromLatin1(name)))
            return label->text();
        return child<QLineEdit>(name)->text();
    }
    void choose_row(int row)
    {
        auto* grid = child<QTableWidget>("Grid_quoravel_files");
        emit grid->cellClicked(row, 3);
    }
    app::SiteMapFrame& map() const { return *form->panel()->findChild<app::SiteMapFrame*>(); }
    QPoint at(double longitude, double latitude) const
    {
        return QPoint(static_cast<int>(map().view().x_of(longitude)), static_cast<int>(map().view().y_of(latitude)));
    }
    void click_map(QPoint point) { QTest::mouseClick(child<QWidget>("Picture_site_map"), Qt::LeftButton, {}, point); }
};

TEST_F(StatisticsScreenTest, GridAndFiguresOfEachFile)
{
    open_survey();
    click("Command_statistics");
    EXPECT_EQ(visible_frame().toStdString(), "Frame_statistics");
    EXPECT_EQ(status().toStdString(), "Database Statistics");
    auto* grid = child<QTableWidget>("Grid_quoravel_files");
    ASSERT_EQ(grid->rowCount(), 4);
    ASSERT_EQ(grid->columnCount(), 6);
    const char* headings[] = {"File Name", "Stations", "Meter ID", "Date Read", "Operator", "Processed"};
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(grid->horizontalHeaderItem(c)->text().toStdString(), headings[c]);
    const char* first_row[] = {"LOOP01.DAT", "6", "417", "2024-01-05", "O'Brien", ""};
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(grid->item(0, c)->text().toStdString(), first_row[c]) << c;
    EXPECT_EQ(grid->item(1, 1)->text().toStdString(), "2");
    EXPECT_EQ(grid->item(2, 1)->text().toStdString(), "0");
    EXPECT_EQ(grid->item(3, 0)->text().toStdString(), "All Files");
    EXPECT_EQ(grid->currentRow(), 0);

    // 143.851 = 143 deg 51.06 min = 143 51 3.600; 37.559 = 37 33 32.400; 37.557 = 37 33 25.200.
    const struct
    {
        int row;
        const char* readings;
        const char* locations;
        const char* repeats;
        const char* disabled;
        const char* min_station;
        const char* max_station;
        const char* min_east;
        const char* min_lon;
        const char* max_lat;
    } cases[] = {
        {0, "6", "3", "1", "1", " 101", " 104", " 753100", "143 51 3.600E", "37 33 25.200S"},
        {1, "2", "2", "0", "0", "", "", " 753100", "143 51 3.600E", "37 33 25.200S"},
        {2, "", "", "", "", "", "", "", "", ""},
        {3, "8", "3", "1", "1", " 101", " 104", " 753100", "143 51 3.600E", "37 33 25.200S"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.row);
        choose_row(row.row);
        EXPECT_EQ(text("Label_num_readings").toStdString(), row.readings);
        EXPECT_EQ(text("Label_num_locations").toStdString(), row.locations);
        EXPECT_EQ(text("Label_num_repeats").toStdString(), row.repeats);
        EXPECT_EQ(text("Label_num_duplicates").toStdString(), row.readings[0] ? "0" : "");
        EXPECT_EQ(text("Label_num_disabled").toStdString(), row.disabled);
        EXPECT_EQ(text("Label_min_station").toStdString(), row.min_station);
        EXPECT_EQ(text("Label_max_station").toStdString(), row.max_station);
        EXPECT_EQ(text("Text_min_east").toStdString(), row.min_east);
        EXPECT_EQ(text("Text_min_lon").toStdString(), row.min_lon);
        EXPECT_EQ(text("Text_max_lat").toStdString(), row.max_lat);
    }
    EXPECT_TRUE(user.messages.empty());

    click("Command_done_statistics");
    EXPECT_EQ(visible_frame().toStdString(), "Frame_main");
}

TEST_F(StatisticsScreenTest, NoDataMessage)
{
    start();
    form->open_database(QString::fromStdString(survey_file("empty.mdb")));
    ASSERT_TRUE(form->session().database_open);
    user.messages.clear();
    click("Command_statistics");
    EXPECT_THAT(user.messages, ElementsAre("There is no data in the database"));
    EXPECT_EQ(visible_frame().toStdString(), "Frame_main");
}

TEST_F(StatisticsScreenTest, MissingFileMessage)
{
    open_survey();
    click("Command_statistics");
    form->session().database->execute("DELETE FROM [D:SourceFiles] WHERE ID = 3");
    choose_row(2);
    EXPECT_THAT(user.messages, ElementsAre("The selected file was not found"));
    EXPECT_EQ(text("Label_num_readings").toStdString(), "");
}

TEST_F(StatisticsScreenTest, SiteMapBarsPointerAndPicks)
{
    open_survey();
    click("Command_statistics");
    auto* map_frame = child<QWidget>("Frame_locations");
    EXPECT_FALSE(map_frame->isVisible());
    click("Command_show_locations");
    EXPECT_TRUE(map_frame->isVisible());
    EXPECT_FALSE(child<QWidget>("Frame_select_record")->isVisible());
    EXPECT_EQ(text("Text_current_file").toStdString(), "LOOP01.DAT");

    // The fit: the sample spans 0.002 degree of longitude and of latitude, and the picture is wider
    // than high, so the latitudes decide: 0.1 * 1.585^-z >= 0.002 gives z <= 8.49, hence 8.
    const auto& view = map().view();
    EXPECT_EQ(child<QScrollBar>("VScroll_scale")->value(), 8);
    EXPECT_TRUE(view.shows(143.851, -37.559));
    EXPECT_TRUE(view.shows(143.853, -37.557));
    EXPECT_EQ(map().points().ringed_base_station, 1);

    // Zoom 0: 0.1 degree high; a pan of 1 east moves the centre by a tenth of the width.
    child<QScrollBar>("VScroll_scale")->setValue(0);
    EXPECT_NEAR(view.latitude_extent(), 0.1, 1e-9);
    const double centre = view.centre_longitude;
    const double width = view.longitude_extent();
    child<QScrollBar>("HScroll_x_centre")->setValue(1);
    EXPECT_NEAR(view.centre_longitude, centre + width / 10, 1e-12);
    EXPECT_EQ(child<QScrollBar>("HScroll_x_centre")->value(), 0);
    const double latitude = view.centre_latitude;
    child<QScrollBar>("VScroll_y_centre")->setValue(2);
    EXPECT_NEAR(view.centre_latitude, latitude - 0.02, 1e-12);

    // The pointer's position in the status bar.
    QWidget* picture = child<QWidget>("Picture_site_map");
    const QPoint over_base = at(143.85, -37.56);
    QMouseEvent move(QEvent::MouseMove, QPointF(over_base), picture->mapToGlobal(QPointF(over_base)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(picture, &move);
    // Within a pixel (0.00025 degree) of the point, read back from the angle texts.
    EXPECT_NEAR(
        core::parse_angle(child<QLabel>("Panel_site_map_Longitude")->text().toStdString(), core::AngleMode::longitude),
        143.85, 0.0005);
    EXPECT_NEAR(
        core::parse_angle(child<QLabel>("Panel_site_map_Latitude")->text().toStdString(), core::AngleMode::latitude),
        -37.56, 0.0005);
    EXPECT_THAT(child<QLabel>("Panel_site_map_Latitude")->text().toStdString(), testing::EndsWith("S"));

    // The base station (143.85, -37.56) is nearer to its own point than location 1 (0.0014 away).
    click_map(over_base);
    EXPECT_EQ(text("Label_description").toStdString(), "Name");
    EXPECT_EQ(text("Text_current_licence").toStdString(), "Ballarat Base");
    EXPECT_TRUE(child<QWidget>("Command_edit_base_station")->isVisible());
    EXPECT_FALSE(child<QWidget>("Frame_select_record")->isVisible());
    // "Edit Base Station" opens the base station editor on the picked station.
    QString shown_station;
    QTimer::singleShot(0, [&shown_station] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            if (dialog->objectName() == QStringLiteral("Form_basestation"))
                shown_station = dialog->findChild<QComboBox*>(QStringLiteral("Combo_base_station"))->currentText();
            dialog->findChild<QPushButton*>(QStringLiteral("Command_done"))->click();
        }
    });
    click("Command_edit_base_station");
    EXPECT_EQ(shown_station.toStdString(), "Ballarat Base");
    EXPECT_TRUE(user.messages.empty()) << user.messages.front();

    // Location 3 (143.853, -37.557): its first reading of LOOP01.DAT, station 104.
    click_map(at(143.853, -37.557));
    EXPECT_EQ(text("Label_description").toStdString(), "Licence");
    EXPECT_TRUE(child<QWidget>("Frame_select_record")->isVisible());
    EXPECT_FALSE(child<QWidget>("Command_edit_base_station")->isVisible());
    EXPECT_EQ(text("Text_file_name").toStdString(), "LOOP01.DAT");
    EXPECT_EQ(text("Text_station").toStdString(), "104");
    EXPECT_EQ(text("Text_meter").toStdString(), "417");
    EXPECT_EQ(text("Text_operator").toStdString(), "O'Brien");
    EXPECT_EQ(text("Text_current_licence").toStdString(), "EL 5432");
    // "Edit Reading" and "Edit Location" open their editors on the picked reading and location.
    const auto edit_record = [this](const char* button) {
        std::string shown;
        QTimer::singleShot(0, [&shown] {
            if (auto* editor = qobject_cast<app::RecordForm*>(QApplication::activeModalWidget())) {
                // The reading's station number, or the location's easting.
                const auto* box = editor->findChild<QLineEdit*>(QStringLiteral("Text_StationNumber"));
                if (box == nullptr)
                    box = editor->findChild<QLineEdit*>(QStringLiteral("Text_Easting"));
                shown = editor->objectName().toStdString() + " " + std::to_string(editor->model()->rowCount()) + " " +
                    box->text().toStdString();
                editor->reject();
            }
        });
        click(button);
        return shown;
    };
    EXPECT_EQ(edit_record("Command_edit_reading_1"), "Form_readings 1 104");
    // The map shows a location where the editor left it: moved here behind its back.
    form->session().database->execute("UPDATE [D:Location] SET Longitude = 143.8535 WHERE LocationID = 3");
    EXPECT_EQ(edit_record("Command_edit_reading_0"), "Form_location 1 753300");
    EXPECT_TRUE(user.messages.empty()) << testing::PrintToString(user.messages);
    const auto& moved = map().points().readings;
    EXPECT_TRUE(std::any_of(moved.begin(), moved.end(),
                            [](const auto& point) { return point.location_id == 3 && point.longitude == 143.8535; }));

    // Inside both polygons: the first in list order turns red and names the licence box; the
    // next click clears it.
    const auto green_pixels = [&] {
        const QImage& image = map().image();
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor colour = image.pixelColor(x, y);
                count += colour.green() > 150 && colour.red() < 100 && colour.blue() < 100;
            }
        return count;
    };
    const int green_before = green_pixels();
    EXPECT_GT(green_before, 20); // both outlines green
    click_map(at(143.8555, -37.559));
    EXPECT_EQ(map().highlighted_polygon(), 1);
    EXPECT_EQ(text("Text_current_licence").toStdString(), "West");
    EXPECT_LT(green_pixels(), green_before); // "West" now red
    click_map(at(143.8565, -37.559));
    EXPECT_EQ(map().highlighted_polygon(), 2);
    EXPECT_EQ(text("Text_current_licence").toStdString(), "East");

    // More than 0.01 degree from everything: nothing picked.
    click_map(at(143.80, -37.60));
    EXPECT_FALSE(child<QWidget>("Frame_select_record")->isVisible());
    EXPECT_FALSE(child<QWidget>("Command_edit_base_station")->isVisible());
    EXPECT_EQ(text("Text_current_licence").toStdString(), "");

    // "Edit This File" beeps for a name with a point; no message.
    const auto beeps = [&] { return std::count(user.events.begin(), user.events.end(), "beep"); };
    const auto beeps_before = beeps();
    click("Command_edit_file");
    EXPECT_EQ(beeps(), beeps_before + 1);
    EXPECT_TRUE(user.messages.empty());

    // All files: every location black, no ring.
    click("Command_show_statistics");
    EXPECT_FALSE(map_frame->isVisible());
    choose_row(3);
    EXPECT_EQ(map().points().ringed_base_station, 0);
    for (const auto& point : map().points().readings)
        EXPECT_FALSE(point.chosen);
    EXPECT_EQ(text("Text_current_file").toStdString(), "");
}

} // namespace
