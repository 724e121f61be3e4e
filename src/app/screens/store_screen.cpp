// The Brackfell upload screen's widgets: the two grids, the file box, the buttons and the
// report frame.
#include "app/screens/store_screen.h"

#include "app/parts/screen_parts.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStackedLayout>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace app {

namespace {

QString qt_text(std::string_view text)
{
    // Copies by explicit length, so the view does not need a terminating null character.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Columns of equal width that fill the grid.
void equal_columns(QHeaderView* header)
{
    header->setSectionResizeMode(QHeaderView::Stretch);
}

} // namespace

void ReadingsModel::set_rows(std::vector<field::ReadingRow> rows)
{
    // All rows are replaced between beginResetModel and endResetModel, so attached views drop
    // their old rows and read the counts again.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int ReadingsModel::rowCount(const QModelIndex& parent) const
{
    // The model is a flat table: only the invisible root has rows, so any valid parent gives 0.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ReadingsModel::columnCount(const QModelIndex& parent) const
{
    // The column count comes from the header list and not from the rows, so data() expects each
    // row to hold at least that many entries.
    return parent.isValid() ? 0 : static_cast<int>(field::reading_grid_headers.size());
}

QVariant ReadingsModel::data(const QModelIndex& index, int role) const
{
    // An invalid or out-of-range index gives an empty QVariant, and the view shows nothing there.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    if (role == Qt::DisplayRole)
        return qt_text(rows_[static_cast<size_t>(index.row())][static_cast<size_t>(index.column())]);
    // Every cell is aligned right and centred vertically.
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant ReadingsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The base class answers every request other than in-range horizontal display text.
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    return QString::fromLatin1(field::reading_grid_headers[static_cast<size_t>(section)]);
}

StoreScreen::StoreScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Frame_store"));
    // The column count comes from file_grid_headers; set_files adds the rows.
    files_ = new QTableWidget(0, static_cast<int>(field::file_grid_headers.size()), this);
    files_->setObjectName(QStringLiteral("Grid_Brackfell_files"));
    QStringList headers;
    for (const char* header : field::file_grid_headers)
        headers << QString::fromLatin1(header);
    files_->setHorizontalHeaderLabels(headers);
    files_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Clicks select whole rows, so a file's row shows as one line.
    files_->setSelectionBehavior(QAbstractItemView::SelectRows);
    files_->verticalHeader()->hide();
    equal_columns(files_->horizontalHeader());

    file_box_ = new QComboBox(this);
    file_box_->setObjectName(QStringLiteral("Combo_Brackfell_file"));
    file_box_->setMinimumWidth(200);
    auto* file_label = new QLabel(QStringLiteral("Display Data For : "), this);
    file_label->setObjectName(QStringLiteral("Label_Brackfell_file"));

    // The model's parent is the screen, so it lives as long as the view that shows it.
    readings_ = new ReadingsModel(this);
    readings_view_ = new QTableView(this);
    readings_view_->setObjectName(QStringLiteral("Grid_Brackfell_data"));
    readings_view_->setModel(readings_);
    readings_view_->verticalHeader()->hide();
    equal_columns(readings_view_->horizontalHeader());

    // The four action buttons are kept as members, so set_buttons can switch them on and off.
    delete_ = make_button(this, "Command_delete_brackfell", "Delete Brackfell Data",
                          "Delete every reading and table of the Brackfell database");
    meters_ = make_button(this, "Command_upload_meters", "Upload Meters",
                          "Copy the Brackfell meters that Quoravel does not hold yet");
    download_ = make_button(this, "Command_download_lookup", "Download Lookup Tables",
                            "Copy the current meter and lookup tables into the Brackfell database");
    upload_ = make_button(this, "Command_upload_brackfell", "Upload Data",
                          "Check and upload every file of the Brackfell database");
    auto* done = make_button(this, "Command_done_store", "Done");

    report_frame_ = new QFrame(this);
    report_frame_->setObjectName(QStringLiteral("Frame_Brackfell_errors"));
    report_frame_->setFrameShape(QFrame::StyledPanel);
    report_frame_->setAutoFillBackground(true);
    // The report frame holds a read-only text box and a Done button that only hides the frame.
    report_ = new QPlainTextEdit(report_frame_);
    report_->setObjectName(QStringLiteral("Text_Brackfell_errors"));
    report_->setReadOnly(true);
    report_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* report_done = make_button(report_frame_, "Command_done_errors", "Done");
    auto* report_layout = new QVBoxLayout(report_frame_);
    report_layout->addWidget(report_, 1);
    report_layout->addWidget(report_done, 0, Qt::AlignRight);

    auto* lists = new QWidget(this);
    auto* lists_layout = new QVBoxLayout(lists);
    lists_layout->setContentsMargins(0, 0, 0, 0);
    lists_layout->addWidget(files_, 1);
    auto* file_row = new QHBoxLayout;
    file_row->addWidget(file_label);
    file_row->addWidget(file_box_);
    file_row->addStretch();
    lists_layout->addLayout(file_row);
    lists_layout->addWidget(readings_view_, 2);
    // The report frame lies over the lists while it is shown.
    auto* area = new QStackedLayout;
    // StackAll keeps both pages visible at once; the lists are the current page, and show_report
    // raises the frame above them.
    area->setStackingMode(QStackedLayout::StackAll);
    area->addWidget(report_frame_);
    area->addWidget(lists);
    area->setCurrentWidget(lists);
    report_frame_->hide(); // hidden at first

    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {delete_, meters_, download_, upload_})
        buttons->addWidget(button);
    buttons->addStretch();
    buttons->addWidget(done);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(make_caption(this, "Label_Frame_store", "Files Stored in Database"));
    layout->addLayout(area, 1);
    layout->addLayout(buttons);

    // The box emits file_chosen only for a real, non-blank entry; set_files blocks this signal
    // while it refills the box and then emits once itself.
    connect(file_box_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0 && !file_box_->currentText().trimmed().isEmpty())
            emit file_chosen(file_box_->currentText());
    });
    connect(upload_, &QPushButton::clicked, this, &StoreScreen::upload_clicked);
    connect(meters_, &QPushButton::clicked, this, &StoreScreen::meters_clicked);
    connect(download_, &QPushButton::clicked, this, &StoreScreen::download_clicked);
    connect(delete_, &QPushButton::clicked, this, &StoreScreen::delete_clicked);
    connect(done, &QPushButton::clicked, this, &StoreScreen::done_clicked);
    // Hiding the report keeps its text; only clear_report empties it.
    connect(report_done, &QPushButton::clicked, report_frame_, &QWidget::hide);
    // The screen starts with no files: Upload, Meters and Delete are off, and Download is on.
    set_buttons(false);
}

void StoreScreen::set_buttons(bool has_files)
{
    // Download is on only while there are no files, and the other three buttons only while there
    // are files, so the two groups are never on together.
    upload_->setEnabled(has_files);
    meters_->setEnabled(has_files);
    delete_->setEnabled(has_files);
    download_->setEnabled(!has_files);
}

void StoreScreen::set_files(const std::vector<field::FileRow>& files)
{
    // Signals from the box are blocked until the call returns, so clear and addItem do not emit
    // file_chosen for each change.
    const QSignalBlocker quiet(file_box_);
    file_box_->clear();
    files_->setRowCount(static_cast<int>(files.size()));
    for (size_t row = 0; row < files.size(); ++row) {
        for (size_t column = 0; column < files[row].size(); ++column)
            files_->setItem(static_cast<int>(row), static_cast<int>(column),
                            new QTableWidgetItem(qt_text(files[row][column])));
        // Column 0 of each file row is the name that goes into the box, so the box entries follow
        // the grid's row order.
        file_box_->addItem(qt_text(files[row][0]));
    }
    // The readings grid is emptied; it is filled again once file_chosen leads to set_readings.
    readings_->set_rows({});
    set_buttons(!files.empty());
    if (!files.empty()) {
        // With files, the first one is chosen and file_chosen is emitted once: for example, 2
        // files give 2 grid rows, 2 box entries and one signal for the first file.
        file_box_->setCurrentIndex(0);
        emit file_chosen(file_box_->currentText());
    }
}

void StoreScreen::set_readings(std::vector<field::ReadingRow> rows)
{
    readings_->set_rows(std::move(rows));
}

std::vector<std::string> StoreScreen::file_names() const
{
    // Names are returned in box order, which is the grid's row order.
    std::vector<std::string> names;
    for (int i = 0; i < file_box_->count(); ++i)
        names.push_back(file_box_->itemText(i).toStdString());
    return names;
}

QString StoreScreen::current_file() const
{
    return file_box_->currentText();
}

bool StoreScreen::report_visible() const
{
    return report_frame_->isVisible();
}

QString StoreScreen::report_text() const
{
    return report_->toPlainText();
}

void StoreScreen::clear_report()
{
    report_->clear();
}

void StoreScreen::show_report()
{
    report_frame_->show();
    report_frame_->raise();
}

void StoreScreen::append_report(std::string_view text)
{
    // The report's lines end with CR LF; the text box wants line feeds alone.
    QString line = qt_text(text);
    line.remove(QLatin1Char('\r'));
    // The cursor is moved to the end first, so new text goes at the end even if the user clicked
    // elsewhere in the box.
    report_->moveCursor(QTextCursor::End);
    report_->insertPlainText(line);
    report_->ensureCursorVisible();
}

void StoreScreen::show_no_files()
{
    // Works like set_files with no rows: the grid and readings are emptied, the buttons are set
    // for no files, and no file_chosen is sent.
    set_files({});
}

void StoreScreen::refresh()
{
    // Runs pending events except user input, so repaints and report text show during a long task
    // while clicks and keys wait.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace app
