// Frame_query_results: the results of the last query — the rows as a grid that reads them as
// they are shown, the licence grid, the five figures, the report text with "Display Report" /
// "Display Details", "Print Report" and "Done". The counting and the report text are the output
// library's; this frame only shows them.
#pragma once

#include "db/engine/database.h"
#include "db/lookup_names.h"
#include "output/report.h"
#include "output/result_rows.h"
#include "query/query_definition.h"

#include <QAbstractTableModel>
#include <QWidget>

#include <memory>

class QLabel;
class QPlainTextEdit;
class QPrinter;
class QPushButton;
class QTableView;
class QTableWidget;

namespace app {

// The rows of the last query for a QTableView: a row-number column, then the grid's columns.
// Rows are read in blocks as the view scrolls to them (canFetchMore / fetchMore), so a
// million-row result opens at once. An engine failure ends the rows.
class QueryResultsModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    static constexpr int block_rows = 256;

    QueryResultsModel(db::Database& database, const db::LookupNames& names, const query::CurrentQuery& current,
                      QObject* parent = nullptr);
    ~QueryResultsModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    std::unique_ptr<output::ResultRows> rows_;
    std::vector<std::string> headings_;
    std::vector<std::vector<std::string>> cells_;
};

class QueryResultsFrame : public QWidget
{
    Q_OBJECT

public:
    explicit QueryResultsFrame(QWidget* parent = nullptr);

    // Shows the figures and the rows of a generated report (the grid reads from `database`
    // while the frame shows it); the report text, "Print Report" and "Display Details" hidden.
    void show_results(db::Database& database, const db::LookupNames& names, const query::CurrentQuery& current,
                      const output::ReportFigures& figures);
    const output::ReportFigures& figures() const { return figures_; }
    // Puts the report text in Text_report and shows it with "Display Details" and "Print Report".
    void show_report(const QString& text);
    // "Display Details": the grids and "Display Report" again.
    void display_details();
    // Prints the selected part of the report text, or all of it, on `printer`; the text printed.
    QString print_report(QPrinter& printer);
    // Lets go of the rows (before the database closes).
    void clear();

signals:
    void display_report_clicked();
    void print_report_clicked();
    void done_clicked();

private:
    void set_report_visible(bool visible);

    QLabel *readings_, *locations_, *repeats_, *duplicates_, *new_stations_;
    QTableWidget* licences_;
    QTableView* results_;
    QPlainTextEdit* report_;
    QPushButton *display_report_, *display_details_, *print_, *done_;
    QueryResultsModel* model_ = nullptr;
    output::ReportFigures figures_;
};

} // namespace app
