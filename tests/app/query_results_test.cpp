// The query results frame and the output dialog on the offscreen platform: a report of the
// sample survey with its figures, licence rows, grid and text, printing to a PDF file, and the
// output dialog's variable grid with a write of the text file.
#include "app/dialogs/output_dialog.h"
#include "app/editors/record_form.h"
#include "app/parts/qt_host.h"
#include "app/screens/query_results_frame.h"
#include "app/window/mainform.h"
#include "mainform_fixture.h"
#include "support/survey_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Adds to the main-window fixture a readings query already run on the sample survey, plus
// shortcuts that find a button, label or grid row by its object name.
class QueryResultsTest : public testing_app::MainformFixture
{
protected:
    // The sample survey (three locations, six readings) opened, and a readings query run.
    void run_readings_query()
    {
        // An ASSERT here only returns from this helper; the test that called it goes on, so a
        // failed start shows up again in the test's own checks.
        ASSERT_TRUE(start_on_sample_survey());
        click("Command_query");
        auto* kind = child<QComboBox>("Combo_query_table");
        // setCurrentIndex alone does not emit activated, which Qt sends only for a user's choice,
        // so the signal is emitted by hand for the screen to react as it would to the user.
        kind->setCurrentIndex(kind->findText(QStringLiteral("Readings")));
        emit kind->activated(kind->currentIndex());
        click("Command_run_query");
        // Six matches: every reading of the sample survey, since no criterion is ticked.
        ASSERT_EQ(child<QLineEdit>("Text_num_matches")->text(), "6");
        // Messages from opening and running are dropped, so each test sees only the messages its
        // own steps cause.
        user.messages.clear();
    }
    void click(const char* name) { child<QPushButton>(name)->click(); }
    std::string label(const char* name) const { return child<QLabel>(name)->text().toStdString(); }
    // Reads row r cell by cell, left to right; every cell of that row must hold an item, or the
    // text read dereferences a null item.
    std::vector<std::string> row(QTableWidget* grid, int r) const
    {
        std::vector<std::string> cells;
        for (int c = 0; c < grid->columnCount(); ++c)
            cells.push_back(grid->item(r, c)->text().toStdString());
        return cells;
    }
};

TEST_F(QueryResultsTest, GenerateReportShowsFiguresGridsAndReport)
{
    run_readings_query();
    // The report is worked out here, before any report text is shown; the figures, licences and
    // grid fill at once.
    click("Command_generate_report");
    EXPECT_TRUE(user.messages.empty());
    EXPECT_TRUE(child<QWidget>("Frame_query_results")->isVisible());
    EXPECT_FALSE(child<QWidget>("Frame_query_database")->isVisible());
    // Six readings; field readings at three locations; no repeat group of two; 101-104 new.
    EXPECT_EQ(label("Label_report_readings"), "6");
    EXPECT_EQ(label("Label_report_locations"), "3");
    EXPECT_EQ(label("Label_report_repeats"), "0");
    EXPECT_EQ(label("Label_report_duplicates"), "0");
    // Four new stations: the field stations 101 to 104, the base readings not being counted.
    EXPECT_EQ(label("Label_report_new_stations"), "4");
    auto* licences = child<QTableWidget>("Grid_query_licences");
    // One row per licence; the reading counts in the last column, 1 and 5, add up to the six
    // readings of the run.
    ASSERT_EQ(licences->rowCount(), 2);
    EXPECT_EQ(row(licences, 0), (std::vector<std::string> {"1", "Unspecified", "NA", "1"}));
    EXPECT_EQ(row(licences, 1), (std::vector<std::string> {"2", "EL 5432", "P-17", "5"}));
    auto* grid = child<QTableView>("Grid_query_results");
    ASSERT_NE(grid->model(), nullptr);
    EXPECT_EQ(grid->model()->rowCount(), 6);
    EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString(), "File Name");
    // Row 0, column 4 is the operator of the first reading; the apostrophe comes through
    // unchanged.
    EXPECT_EQ(grid->model()->index(0, 4).data().toString(), "O'Brien");
    EXPECT_EQ(grid->model()->index(5, 7).data().toString(), "433.00");
    // The report text and its print button stay hidden until the report is asked for; the details
    // grid is what shows first.
    EXPECT_FALSE(child<QPlainTextEdit>("Text_report")->isVisible());
    EXPECT_FALSE(child<QPushButton>("Command_print_report")->isVisible());

    // Showing the report swaps the two display buttons, so only the one leading back to the other
    // view is visible.
    click("Command_display_report");
    auto* report = child<QPlainTextEdit>("Text_report");
    EXPECT_TRUE(report->isVisible());
    EXPECT_TRUE(child<QPushButton>("Command_display_details")->isVisible());
    EXPECT_FALSE(child<QPushButton>("Command_display_report")->isVisible());
    const QString text = report->toPlainText();
    // The heading carries the open database's name; the date after it is not checked, as it
    // changes with each run.
    EXPECT_TRUE(text.startsWith("Report for database : " + form->database_name() + " Generated on : "));
    EXPECT_TRUE(text.contains("\n\nData Selection Criteria : None Applied\n\nNumber of Stations : 6\n\n"));
    EXPECT_TRUE(text.endsWith("Number of Readings per licence : \n\n    Unspecified : 1\n    EL 5432 : 5\n"));

    // Printing: the whole text, then only the selected line, each to a PDF file.
    const struct
    {
        const char* name;
        bool select_first_line;
    } prints[] = {{"all.pdf", false}, {"selection.pdf", true}};
    // Each row prints once: first with no selection, then with only the first line selected.
    for (const auto& print : prints) {
        SCOPED_TRACE(print.name);
        // A new cursor sits at the start of the document with nothing selected.
        QTextCursor cursor(report->document());
        // Moving to the end of the first block while keeping the anchor selects exactly the first
        // line.
        if (print.select_first_line)
            cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        // The cursor must be given back to the editor, because print_report reads the editor's
        // selection and not this local cursor.
        report->setTextCursor(cursor);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        const std::string pdf = folder.file(print.name);
        printer.setOutputFileName(QString::fromStdString(pdf));
        const QString printed = form->results_frame()->print_report(printer);
        // print_report returns the text it printed: the selection when there is one, otherwise the
        // whole report; section('\n', 0, 0) is the first line.
        EXPECT_EQ(printed, print.select_first_line ? text.section('\n', 0, 0) : text);
        const std::string bytes = testing_app::read_text(pdf);
        EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
        // A thousand bytes is only a floor showing a page was written, not a check of its content.
        EXPECT_GT(bytes.size(), 1000U);
    }

    // Back to the details: the report hides and the grid shows again, and Done returns to the
    // query screen.
    click("Command_display_details");
    EXPECT_FALSE(report->isVisible());
    EXPECT_TRUE(grid->isVisible());
    click("Command_done_results");
    EXPECT_EQ(visible_frame().toStdString(), "Frame_query_database");
}

TEST_F(QueryResultsTest, DisplayTableOpensTheQuerysRowsInTheEditorOfItsKind)
{
    run_readings_query();
    // The timer must be set before the click, because the editor opens modally and the click
    // returns only once it closes; the zero timer fires inside the modal event loop.
    const auto open_table = [this](QString& name, int& rows) {
        QTimer::singleShot(0, [&name, &rows] {
            auto* editor = qobject_cast<app::RecordForm*>(QApplication::activeModalWidget());
            ASSERT_NE(editor, nullptr);
            name = editor->objectName();
            rows = editor->model()->rowCount();
            EXPECT_EQ(editor->record_caption(), "Record: 1");
            // Rejecting closes the editor, which lets the click, and so open_table, return.
            editor->reject();
        });
        click("Command_display_table");
    };
    QString name;
    // The -1 start makes an editor that never opened fail the row count check rather than pass by
    // chance.
    int rows = -1;
    open_table(name, rows);
    EXPECT_EQ(name, "Form_readings");
    EXPECT_EQ(rows, 6);

    // A second run on the Locations table shows that the editor opened follows the queried table.
    auto* kind = child<QComboBox>("Combo_query_table");
    kind->setCurrentIndex(kind->findText(QStringLiteral("Locations")));
    emit kind->activated(kind->currentIndex());
    click("Command_run_query");
    // Three matches: the three locations of the sample survey.
    ASSERT_EQ(child<QLineEdit>("Text_num_matches")->text(), "3");
    open_table(name, rows);
    EXPECT_EQ(name, "Form_location");
    EXPECT_EQ(rows, 3);
    EXPECT_TRUE(user.messages.empty()) << testing::PrintToString(user.messages);
}

TEST_F(QueryResultsTest, OutputDialogGridAndAWrite)
{
    run_readings_query();
    // "Output Data" opens the dialog modally over the query screen.
    QString title;
    // The dialog is modal, so it is read and closed from a zero timer that runs in its event loop.
    QTimer::singleShot(0, [&title] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle();
        dialog->accept();
    });
    click("Command_output_data");
    EXPECT_EQ(title, "Output Gravity Data");

    // A second dialog, built directly and shown without a modal loop, over the same database,
    // query and variable list as the form, so its grid and buttons can be driven step by step.
    app::OutputDialog dialog(*form->session().database, form->current_query(), form->output_variables(), form->host(),
                             form.get());
    dialog.show();
    auto* grid = dialog.findChild<QTableWidget*>(QStringLiteral("Grid_xyzvals"));
    auto* choice = dialog.findChild<QComboBox*>(QStringLiteral("Combo_outputvariable"));
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(choice, nullptr);
    // Sixteen output rows, numbered 1 to 16 in column 0, with the chosen variables in column 1.
    EXPECT_EQ(grid->rowCount(), 16);
    EXPECT_EQ(grid->horizontalHeaderItem(1)->text(), "Output Variable");
    EXPECT_EQ(grid->item(15, 0)->text(), "16");
    EXPECT_EQ(choice->count(), 20);
    // Item texts are checked as the dialog holds them, spelling included.
    EXPECT_EQ(choice->itemText(3), "Latitide");
    // The drop-down stays hidden until a variable cell of a fillable row is clicked.
    EXPECT_FALSE(choice->isVisible());

    // Row 3 is beyond the first free row: nothing. Row 1 (index 0): the drop-down over it.
    dialog.cell_clicked(2, 1);
    EXPECT_FALSE(choice->isVisible());
    dialog.cell_clicked(0, 1);
    EXPECT_TRUE(choice->isVisible());
    dialog.choose_variable(9); // Bouguer
    EXPECT_FALSE(choice->isVisible());
    dialog.cell_clicked(1, 1);
    dialog.choose_variable(8); // Free Air
    dialog.cell_clicked(2, 1);
    // A click in column 0 of a row that holds a variable clears that row, leaving the two
    // variables above it.
    dialog.choose_variable(2); // Longitude, then removed by a click on its number
    dialog.cell_clicked(2, 0);
    EXPECT_EQ(grid->item(0, 1)->text(), "Bouguer");
    EXPECT_EQ(grid->item(1, 1)->text(), "Free Air");
    EXPECT_EQ(grid->item(2, 1)->text(), "");
    // The form's own variable list follows the grid, so the dialog writes its choices back into
    // the form.
    ASSERT_EQ(form->output_variables().count(), 2);

    // The base name has spaces around it, and the file read back below is out.csv, so the name is
    // trimmed before it is used.
    dialog.findChild<QLineEdit*>(QStringLiteral("text_basename"))->setText(QStringLiteral("  out.csv "));
    // The output folder starts out as the fixture's test folder.
    EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("Dir1"))->text().toStdString(), folder.path().string());
    dialog.findChild<QPushButton*>(QStringLiteral("Command_output_data_to_file"))->click();
    // One message after a successful write, and the count label shows the six readings written.
    EXPECT_EQ(user.messages, std::vector<std::string> {"Output completed"});
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("Label_numout"))->text(), "6");
    const std::string text = testing_app::read_text(folder.path() / "out.csv");
    // The header holds Station, X, Y and Elev, then the chosen variables in grid order, and lines
    // end in CR LF.
    EXPECT_EQ(text.substr(0, text.find("\r\n")), "Station,X,Y,Elev,Bouguer,Free Air");
    // The first data row is the base reading 9999; only its first 32 characters, up to the
    // elevation, are compared.
    EXPECT_EQ(text.substr(text.find("\r\n") + 2, 32), "9999.0,753100.0,5831100.0,431.00");

    // The same variable twice is refused before anything is written.
    user.messages.clear();
    // Row 3, now free again, gets Bouguer a second time.
    dialog.cell_clicked(2, 1);
    dialog.choose_variable(9);
    dialog.findChild<QPushButton*>(QStringLiteral("Command_output_data_to_file"))->click();
    // The location in the message is the grid's row number, counted from 1, of the first Bouguer.
    EXPECT_EQ(user.messages,
              std::vector<std::string> {"The data variable Bouguer is already in the list at location 1"});
    // Clearing all empties both the form's variable list and the grid cells.
    dialog.findChild<QPushButton*>(QStringLiteral("Command_clear_all"))->click();
    EXPECT_EQ(form->output_variables().count(), 0);
    EXPECT_EQ(grid->item(0, 1)->text(), "");
}

} // namespace
