// The Brackfell upload screen on the offscreen platform: "Upload Brackfell Data" opens a small
// field file and shows its files and readings, the buttons follow the enabling rules, the file
// box switches the readings grid, "Delete Brackfell Data" empties the screen, and "Done" closes
// the field database and returns to the main buttons.
#include "app/window/main_panel.h"
#include "app/window/mainform.h"
#include "db/engine/database.h"
#include "db/schema.h"
#include "mainform_fixture.h"
#include "support/survey_fixture.h"

#include <QComboBox>
#include <QFileDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// Runs the upload screen inside the main form fixture; the helpers below build the field file it
// loads and find its buttons by object name.
class StoreScreenTest : public testing_app::MainformFixture
{
protected:
    // Two files: A1 with three readings (one of them without a reading, removed when the screen
    // fills) and B2 with one.
    std::string small_field_file() const
    {
        // Builds the field file fresh in the fixture's folder and returns its path; the test body
        // then chooses that path through the file dialog.
        const std::string path = folder.file("field.mdb");
        auto database = db::Database::create(path);
        db::schema::create_field_database(*database);
        // The doubled quote is SQL's escape, so the operator's stored name is O'Brien, which the
        // files grid shows for A1 under Operator.
        database->execute("INSERT INTO [LookUp:Operators] (ID, Operator) VALUES (2, 'O''Brien')");
        // Meter 3 carries serial 417 and date 2024-01-05, the Meter ID and Date Read that the
        // files grid shows for A1.
        database->execute("INSERT INTO [M:Valid] (MeterID, SerialNo, Date, DriftCorrDate) VALUES "
                          "(3, 417, CDATE('2024-01-05'), CDATE('2024-02-01'))");
        // Each text is a parenthesised list of FileName, Station, Time, XCoord, YCoord, Elev and
        // Reading, rewritten below into a SELECT.
        const char* const rows[] = {
            "('A1', -1, '08:00', 753000, 5831000, 430, 2841.0)",
            "('A1', 201, '09:15', 753500.04, 5831500, 440.25, 2840.5)",
            "('A1', 202, '09:30', 754000, 5832000, 445, NULL)",
            "('B2', 301, '10:00', 755000, 5833000, 450, 2839.125)",
        };
        for (const char* row : rows) {
            std::string values(row);
            // Finds the third quote, the one opening the time: in ('A1', -1, '08:00', ...) the
            // first two quotes enclose A1.
            const auto time = values.find('\'', values.find('\'', values.find('\'') + 1) + 1);
            values.insert(time, "CDATE(");
            // Inserting six characters moved the time's opening quote to time + 6, so searching
            // from time + 7 finds its closing quote; the row becomes ('A1', -1, CDATE('08:00'),
            // ...).
            values.insert(values.find('\'', time + 7) + 1, ")");
            // Stripping the outer parentheses turns the row into a select list of seven columns;
            // the constants fill Date, Grav (2840.0, shown as 2840.000), SD (0.012), Operator 2,
            // MeterID 3 and CoordSystem 1 for every reading.
            database->execute("INSERT INTO Readings (FileName, Station, Time, XCoord, YCoord, Elev, Reading, Date, "
                              "Grav, SD, Operator, MeterID, CoordSystem) SELECT *, CDATE('2024-03-15'), 2840.0, "
                              "0.012, 2, 3, 1 FROM (SELECT " +
                              values.substr(1, values.size() - 2) + ")");
        }
        // Closes the file before only its path is handed on; the screen opens it later, and the
        // test opens it once more at the end.
        database->close();
        return path;
    }

    QPushButton* button(const char* name) const { return child<QPushButton>(name); }
};

TEST_F(StoreScreenTest, TheGridsAndTheEnablingRulesOfASmallFieldFile)
{
    start();
    const std::string survey = folder.file("survey.mdb");
    {
        // The sample survey is copied inside its own scope, so the sample fixture is gone before
        // the form opens the copy.
        const testing_support::SurveyFixture sample;
        fs::copy_file(sample.path(), survey);
    }
    form->open_database(QString::fromStdString(survey));
    ASSERT_TRUE(form->session().database_open);
    const std::string field_file = small_field_file();

    // The answer is registered before the click, so the file dialog that the upload button opens
    // picks the field file.
    answer_file_dialog([&](QFileDialog& dialog) { choose_in_dialog(dialog, field_file); });
    button("Command_brackfell_0")->click();
    // On failure the collected user messages are printed to show why the store frame did not
    // appear.
    ASSERT_EQ(visible_frame().toStdString(), "Frame_store") << testing::PrintToString(user.messages);
    EXPECT_TRUE(form->session().field_database_open);
    EXPECT_EQ(status(), QStringLiteral("Brackfell Import"));

    auto* files = child<QTableWidget>("Grid_Brackfell_files");
    ASSERT_EQ(files->columnCount(), 6);
    ASSERT_EQ(files->rowCount(), 2);
    const char* const headers[] = {"File Name", "Stations", "Meter ID", "Date Read", "Operator", "Processed"};
    for (int column = 0; column < 6; ++column)
        EXPECT_EQ(files->horizontalHeaderItem(column)->text().toStdString(), headers[column]);
    // A1 counts two stations: three readings were inserted for it and one was purged as
    // incomplete; Processed is still empty.
    const char* const first_row[] = {"A1", "2", "417", "2024-01-05", "O'Brien", ""};
    for (int column = 0; column < 6; ++column)
        EXPECT_EQ(files->item(0, column)->text().toStdString(), first_row[column]) << column;
    // The purge of the incomplete reading is reported in the report frame, which covers the lists
    // until its "Done".
    auto* report = child<QWidget>("Frame_Brackfell_errors");
    EXPECT_TRUE(report->isVisible());
    EXPECT_TRUE(child<QPlainTextEdit>("Text_Brackfell_errors")->toPlainText().contains(QStringLiteral("1 incomplete")));
    // Done on the report frame hides it and leaves the files grid showing.
    button("Command_done_errors")->click();
    EXPECT_FALSE(report->isVisible());
    EXPECT_TRUE(child<QTableWidget>("Grid_Brackfell_files")->isVisible());

    auto* box = child<QComboBox>("Combo_Brackfell_file");
    ASSERT_EQ(box->count(), 2);
    // The box holds one entry per file and starts on the first, so the readings grid starts on
    // A1's two remaining readings.
    EXPECT_EQ(box->currentText(), QStringLiteral("A1"));
    auto* readings = child<QTableView>("Grid_Brackfell_data");
    ASSERT_EQ(readings->model()->columnCount(), 7);
    ASSERT_EQ(readings->model()->rowCount(), 2);
    EXPECT_EQ(readings->model()->headerData(5, Qt::Horizontal).toString(), QStringLiteral("Grav"));
    // The expected texts show the formats: coordinates and elevation to one decimal (753500.04 as
    // 753500.0, 440.25 as 440.3) and Grav to three (2840.000); the Reading value 2840.5 is not
    // among the seven columns.
    const char* const second_row[] = {"201", "09:15", "753500.0", "5831500.0", "440.3", "2840.000", "0.012"};
    for (int column = 0; column < 7; ++column)
        EXPECT_EQ(readings->model()->index(1, column).data().toString().toStdString(), second_row[column]) << column;

    // With a file loaded, the upload, meter upload and delete buttons are on and the lookup
    // download is off; the delete below reverses all four.
    EXPECT_TRUE(button("Command_upload_brackfell")->isEnabled());
    EXPECT_TRUE(button("Command_upload_meters")->isEnabled());
    EXPECT_TRUE(button("Command_delete_brackfell")->isEnabled());
    EXPECT_FALSE(button("Command_download_lookup")->isEnabled());

    // Choosing B2 swaps the readings grid to that file's single reading, station 301.
    box->setCurrentIndex(1);
    ASSERT_EQ(readings->model()->rowCount(), 1);
    EXPECT_EQ(readings->model()->index(0, 0).data().toString(), QStringLiteral("301"));

    // Deleting empties the files grid, the file box and the readings grid together.
    button("Command_delete_brackfell")->click();
    EXPECT_EQ(files->rowCount(), 0);
    EXPECT_EQ(box->count(), 0);
    EXPECT_EQ(readings->model()->rowCount(), 0);
    EXPECT_FALSE(button("Command_upload_brackfell")->isEnabled());
    EXPECT_FALSE(button("Command_upload_meters")->isEnabled());
    EXPECT_FALSE(button("Command_delete_brackfell")->isEnabled());
    EXPECT_TRUE(button("Command_download_lookup")->isEnabled());

    // Done returns to the main frame and closes the field database, after which the file can be
    // opened directly.
    button("Command_done_store")->click();
    EXPECT_EQ(visible_frame(), QStringLiteral("Frame_main"));
    EXPECT_FALSE(form->session().field_database_open);
    // Zero rows left in Readings shows that the delete removed the readings from the field file
    // itself, not only from the screen.
    auto database = db::Database::open(field_file);
    auto left = database->open_recordset("SELECT COUNT(*) FROM Readings", db::RecordsetType::snapshot);
    EXPECT_EQ(left->value(0).as_int(), 0);
}

} // namespace
