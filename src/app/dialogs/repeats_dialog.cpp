// The repeat readings dialog.
#include "app/dialogs/repeats_dialog.h"

#include "app/parts/qt_host.h"
#include "app/parts/screen_parts.h"
#include "core/status.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

namespace app {

// The location list is filled only at the end, after every box, the grid and the layout exist,
// because show_location writes into all of them.
RepeatsDialog::RepeatsDialog(db::Session& session, core::Host& host, QWidget* parent)
    : QDialog(parent)
    , viewer_(session, host)
    , locations_(new QComboBox(this))
    , easting_(read_only_box(this, "Text_easting"))
    , northing_(read_only_box(this, "Text_northing"))
    , longitude_(read_only_box(this, "Text_longitude"))
    , latitude_(read_only_box(this, "Text_latitude"))
    , grid_(new QTableWidget(this))
{
    setObjectName(QStringLiteral("Form_repeats"));
    setWindowTitle(QStringLiteral("Repeat Readings"));
    locations_->setObjectName(QStringLiteral("Combo_location"));
    // Sized by a number's width, not by measuring every entry of a long list.
    locations_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    locations_->setMinimumContentsLength(10);
    grid_->setObjectName(QStringLiteral("Grid_repeats"));
    grid_->setColumnCount(editors::repeat_column_count);
    QStringList headers;
    for (const char* header : editors::repeat_headers)
        headers << QString::fromLatin1(header);
    grid_->setHorizontalHeaderLabels(headers);
    grid_->verticalHeader()->hide();
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Column widths are multiples of one unit, the text width of "Record" plus 24 pixels, scaled
    // by each column's factor in editors::repeat_column_widths and rounded. With a unit of 80 and
    // a factor of 1.5, a column gets 120 pixels. The running total sets the grid's minimum width
    // below.
    const int unit = grid_->fontMetrics().horizontalAdvance(QStringLiteral("Record")) + 24;
    int total = 0;
    for (int column = 0; column < editors::repeat_column_count; ++column) {
        const int width =
            static_cast<int>(std::lround(unit * editors::repeat_column_widths[static_cast<size_t>(column)]));
        grid_->setColumnWidth(column, width);
        total += width;
    }
    // Every column shows without scrolling sideways, beside a vertical scroll bar.
    grid_->setMinimumWidth(total + grid_->verticalScrollBar()->sizeHint().width() + 2 * grid_->frameWidth() + 2);
    auto* done = dialog_button(this, "Command_done", "Done");

    auto* fields = new QGridLayout;
    // Each entry puts its label at (row, column) and its widget one grid column to the right.
    // Longitude and Latitude therefore form a second label and box pair in grid columns 2 and 3,
    // beside Easting and Northing.
    const struct
    {
        const char* label;
        QWidget* widget;
        int row, column;
    } rows[] = {
        {"Location Number", locations_, 0, 0}, {"Easting", easting_, 1, 0},   {"Northing", northing_, 2, 0},
        {"Longitude", longitude_, 1, 2},       {"Latitude", latitude_, 2, 2},
    };
    for (const auto& each : rows) {
        fields->addWidget(new QLabel(QString::fromLatin1(each.label), this), each.row, each.column);
        fields->addWidget(each.widget, each.row, each.column + 1);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(grid_, 1);
    layout->addWidget(done, 0, Qt::AlignRight);

    connect(grid_, &QTableWidget::cellClicked, this, &RepeatsDialog::click_cell);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);

    // open() is called before the viewer's location list and first location are read.
    viewer_.open();
    // In one insertion: a large survey lists hundreds of thousands of locations.
    QStringList ids;
    ids.reserve(static_cast<qsizetype>(viewer_.locations().size()));
    for (const int id : viewer_.locations())
        ids << QString::number(id);
    locations_->addItems(ids);
    // The first location is selected when there is one, and show_location runs either way.
    // location_chosen is connected only afterwards, so neither the insertion nor this selection
    // calls it.
    locations_->setCurrentIndex(locations_->count() > 0 ? 0 : -1);
    show_location();
    connect(locations_, &QComboBox::currentIndexChanged, this, &RepeatsDialog::location_chosen);
}

// Text that does not parse as an integer skips choose_location. The boxes and grid are still
// refreshed from the viewer's current location.
void RepeatsDialog::location_chosen()
{
    bool number = false;
    const int id = locations_->currentText().toInt(&number);
    if (number)
        viewer_.choose_location(id);
    show_location();
}

// The grid is rebuilt from scratch. clearContents drops the old items, the row count follows the
// viewer's rows, and every cell gets a new item from that row's cells. The first cell is then made
// current, so a reading is selected whenever any exist.
void RepeatsDialog::show_location()
{
    const editors::RepeatLocation& location = viewer_.location();
    easting_->setText(qt_text(location.easting));
    northing_->setText(qt_text(location.northing));
    longitude_->setText(qt_text(location.longitude));
    latitude_->setText(qt_text(location.latitude));
    const auto& rows = viewer_.rows();
    grid_->clearContents();
    grid_->setRowCount(static_cast<int>(rows.size()));
    for (int row = 0; row < grid_->rowCount(); ++row)
        for (int column = 0; column < editors::repeat_column_count; ++column)
            grid_->setItem(
                row, column,
                new QTableWidgetItem(qt_text(rows[static_cast<size_t>(row)].cells[static_cast<size_t>(column)])));
    if (grid_->rowCount() > 0)
        grid_->setCurrentCell(0, 0);
}

// Grid row 2 reaches the viewer as row 3. The grid changes only after a successful click on the
// Use column, and then only that one cell's text is re-read from the viewer. Clicks elsewhere, or
// clicks the viewer refuses, leave the grid as it was.
void RepeatsDialog::click_cell(int row, int column)
{
    // The viewer counts the header as row 0.
    if (viewer_.click(row + 1, column) != core::status::success || column != editors::repeat_use_column)
        return;
    const auto& rows = viewer_.rows();
    // The range check keeps the item lookup inside the rows the viewer now reports.
    if (row >= 0 && row < static_cast<int>(rows.size()))
        grid_->item(row, column)->setText(qt_text(rows[static_cast<size_t>(row)].cells[static_cast<size_t>(column)]));
}

} // namespace app
