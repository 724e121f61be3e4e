// The results frame and its lazy row model.
#include "app/screens/query_results_frame.h"

#include "app/parts/qt_host.h"
#include "app/parts/screen_parts.h"
#include "db/engine/error.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QTableView>
#include <QTableWidget>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QVBoxLayout>

namespace app {

QueryResultsModel::QueryResultsModel(db::Database& database, const db::LookupNames& names,
                                     const query::CurrentQuery& current, QObject* parent)
    : QAbstractTableModel(parent)
{
    try {
        rows_ = std::make_unique<output::ResultRows>(database, names, current);
        headings_ = output::ResultRows::headings(rows_->query_kind());
        cells_ = rows_->fetch(block_rows);
    } catch (const db::Error&) {
        rows_.reset(); // the report has shown the engine's error; the grid stays empty
    }
}

QueryResultsModel::~QueryResultsModel() = default;

int QueryResultsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(cells_.size());
}

int QueryResultsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(headings_.size()) + 1;
}

QVariant QueryResultsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(cells_.size()))
        return {};
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    if (index.column() == 0)
        return index.row() + 1;
    return qt_text(cells_[static_cast<std::size_t>(index.row())][static_cast<std::size_t>(index.column() - 1)]);
}

QVariant QueryResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return {};
    return section == 0 ? QString() : qt_text(headings_[static_cast<std::size_t>(section - 1)]);
}

bool QueryResultsModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && rows_ && !rows_->at_end();
}

void QueryResultsModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    std::vector<std::vector<std::string>> block;
    try {
        block = rows_->fetch(block_rows);
    } catch (const db::Error&) {
        rows_.reset();
        return;
    }
    if (block.empty())
        return;
    const int first = static_cast<int>(cells_.size());
    beginInsertRows({}, first, first + static_cast<int>(block.size()) - 1);
    std::move(block.begin(), block.end(), std::back_inserter(cells_));
    endInsertRows();
}

namespace {

QLabel* figure(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    label->setMinimumWidth(90);
    label->setMaximumWidth(160);
    return label;
}

} // namespace

QueryResultsFrame::QueryResultsFrame(QWidget* parent)
    : QWidget(parent)
    , readings_(figure(this, "Label_report_readings"))
    , locations_(figure(this, "Label_report_locations"))
    , repeats_(figure(this, "Label_report_repeats"))
    , duplicates_(figure(this, "Label_report_duplicates"))
    , new_stations_(figure(this, "Label_report_new_stations"))
    , licences_(new QTableWidget(0, 4, this))
    , results_(new QTableView(this))
    , report_(new QPlainTextEdit(this))
    , display_report_(make_button(this, "Command_display_report", "Display Report", "Shows the report as text"))
    , display_details_(make_button(this, "Command_display_details", "Display Details", "Shows the grids again"))
    , print_(make_button(this, "Command_print_report", "Print Report", "Prints the report text"))
    , done_(make_button(this, "Command_done_results", "Done", "Returns to the query"))
{
    setObjectName(QStringLiteral("Frame_query_results"));
    licences_->setObjectName(QStringLiteral("Grid_query_licences"));
    licences_->setHorizontalHeaderLabels(
        {QString(), QStringLiteral("Licence Name"), QStringLiteral("Project Code"), QStringLiteral("Count")});
    licences_->verticalHeader()->hide();
    licences_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    licences_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft);
    licences_->horizontalHeader()->setStretchLastSection(true);
    licences_->setColumnWidth(0, 40);
    licences_->setColumnWidth(1, 180);
    results_->setObjectName(QStringLiteral("Grid_query_results"));
    results_->verticalHeader()->hide();
    results_->verticalHeader()->setDefaultSectionSize(results_->fontMetrics().height() + 6);
    results_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft);
    results_->horizontalHeader()->setStretchLastSection(true);
    results_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    report_->setObjectName(QStringLiteral("Text_report"));
    report_->setReadOnly(true);
    report_->setLineWrapMode(QPlainTextEdit::NoWrap);
    report_->setFont(QFont(QStringLiteral("DejaVu Sans Mono")));

    auto* figures = new QFormLayout();
    const std::pair<const char*, QLabel*> captions[] = {{"Readings", readings_},
                                                        {"Locations", locations_},
                                                        {"Repeats", repeats_},
                                                        {"Duplicates", duplicates_},
                                                        {"New Stations", new_stations_}};
    for (const auto& [caption, label] : captions)
        figures->addRow(QString::fromLatin1(caption), label);
    auto* top = new QHBoxLayout();
    top->addWidget(licences_, 1);
    top->addLayout(figures);

    auto* buttons = new QHBoxLayout();
    for (QPushButton* button : {display_report_, display_details_, print_})
        buttons->addWidget(button);
    buttons->addStretch();
    buttons->addWidget(done_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(make_caption(this, "Label_Frame_query_results", "Query Results"));
    layout->addLayout(top);
    layout->addWidget(results_, 3);
    layout->addWidget(report_, 3);
    layout->addLayout(buttons);

    connect(display_report_, &QPushButton::clicked, this, &QueryResultsFrame::display_report_clicked);
    connect(display_details_, &QPushButton::clicked, this, &QueryResultsFrame::display_details);
    connect(print_, &QPushButton::clicked, this, &QueryResultsFrame::print_report_clicked);
    connect(done_, &QPushButton::clicked, this, [this] {
        set_report_visible(false);
        emit done_clicked();
    });
    set_report_visible(false);
}

void QueryResultsFrame::set_report_visible(bool visible)
{
    report_->setVisible(visible);
    display_details_->setVisible(visible);
    print_->setVisible(visible);
    display_report_->setVisible(!visible);
    results_->setVisible(!visible);
    licences_->setVisible(!visible);
}

void QueryResultsFrame::show_results(db::Database& database, const db::LookupNames& names,
                                     const query::CurrentQuery& current, const output::ReportFigures& figures)
{
    figures_ = figures;
    const std::pair<QLabel*, long long> values[] = {{readings_, figures.readings},
                                                    {locations_, figures.locations},
                                                    {repeats_, figures.repeats},
                                                    {duplicates_, figures.duplicates},
                                                    {new_stations_, figures.new_stations}};
    for (const auto& [label, value] : values)
        label->setText(QString::number(value));
    licences_->setRowCount(static_cast<int>(figures.licences.size()));
    for (int row = 0; row < licences_->rowCount(); ++row) {
        const output::LicenceRow& licence = figures.licences[static_cast<std::size_t>(row)];
        const QString cells[] = {QString::number(row + 1), qt_text(licence.name), qt_text(licence.project_code),
                                 QString::number(licence.count)};
        for (int column = 0; column < 4; ++column)
            licences_->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
    auto* model = new QueryResultsModel(database, names, current, this);
    results_->setModel(model);
    results_->setColumnWidth(0, 56);
    delete model_;
    model_ = model;
    report_->clear();
    set_report_visible(false);
}

void QueryResultsFrame::show_report(const QString& text)
{
    report_->setPlainText(text);
    set_report_visible(true);
}

void QueryResultsFrame::display_details()
{
    set_report_visible(false);
}

QString QueryResultsFrame::print_report(QPrinter& printer)
{
    const QTextCursor cursor = report_->textCursor();
    QString text = cursor.hasSelection() ? cursor.selection().toPlainText() : report_->toPlainText();
    QTextDocument document;
    document.setDefaultFont(report_->font());
    document.setPlainText(text);
    document.print(&printer);
    return text;
}

void QueryResultsFrame::clear()
{
    results_->setModel(nullptr);
    delete model_;
    model_ = nullptr;
}

} // namespace app
