// The meter definitions dialog.
#include "app/dialogs/meters_dialog.h"

#include "app/parts/qt_host.h"
#include "app/parts/screen_parts.h"
#include "core/status.h"
#include "editors/meter_viewer.h"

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

// Fills the meter list and shows the first meter before show_meter is connected to index changes.
// The explicit call is what fills the grid at opening, and setting index 0 beforehand triggers
// nothing.
MetersDialog::MetersDialog(db::Database& database, core::Host& host, QWidget* parent)
    : QDialog(parent)
    , database_(database)
    , host_(host)
    , meters_(new QComboBox(this))
    , readings_(new QLineEdit(this))
    , grid_(new QTableWidget(this))
{
    setObjectName(QStringLiteral("Form_modify_meters"));
    setWindowTitle(QStringLiteral("Meter Definitions"));
    meters_->setObjectName(QStringLiteral("Combo_meter"));
    readings_->setObjectName(QStringLiteral("Text_num_readings"));
    readings_->setReadOnly(true);
    grid_->setObjectName(QStringLiteral("Grid_meters"));
    grid_->setColumnCount(editors::meter_column_count);
    QStringList headers;
    for (const char* header : editors::meter_headers)
        headers << QString::fromLatin1(header);
    grid_->setHorizontalHeaderLabels(headers);
    grid_->verticalHeader()->hide();
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // One width unit is the text width of "DriftConst" plus 16 pixels. Each column is that unit
    // times its factor, rounded; for example a unit of 90 and a factor of 1.5 give a column 135
    // wide.
    const int unit = grid_->fontMetrics().horizontalAdvance(QStringLiteral("DriftConst")) + 16;
    int total = 0;
    for (int column = 0; column < editors::meter_column_count; ++column) {
        const int width =
            static_cast<int>(std::lround(unit * editors::meter_column_widths[static_cast<size_t>(column)]));
        grid_->setColumnWidth(column, width);
        total += width;
    }
    // Every column shows without scrolling sideways, beside a vertical scroll bar.
    grid_->setMinimumWidth(total + grid_->verticalScrollBar()->sizeHint().width() + 2 * grid_->frameWidth() + 2);
    auto* done = dialog_button(this, "Command_done", "Done");

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("Meter Number"), this), 0, 0);
    fields->addWidget(meters_, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("Number of Readings"), this), 0, 2);
    fields->addWidget(readings_, 0, 3);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(grid_, 1);
    layout->addWidget(done, 0, Qt::AlignRight);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);

    std::vector<int> serial_numbers;
    // Each combo item keeps the serial number as its data, and show_meter reads the meter back
    // from that data, not from the shown text.
    editors::meter_serial_numbers(database_, host_, serial_numbers);
    for (const int serial : serial_numbers)
        meters_->addItem(QString::number(serial), serial);
    // With no meters the index is -1. show_meter then sees invalid data and shows an empty view.
    meters_->setCurrentIndex(meters_->count() > 0 ? 0 : -1);
    show_meter();
    connect(meters_, &QComboBox::currentIndexChanged, this, &MetersDialog::show_meter);
}

void MetersDialog::show_meter()
{
    editors::MeterView view;
    const QVariant serial = meters_->currentData();
    // No meter or a failed load both give a default view. The readings box and the grid are then
    // emptied, not left showing the previous meter.
    if (!serial.isValid() || editors::load_meter(database_, host_, serial.toInt(), view) != core::status::success)
        view = editors::MeterView {};
    readings_->setText(qt_text(view.readings_text));
    // Old items are cleared before the row count is set, so rows shared with the previous meter
    // get fresh items.
    grid_->clearContents();
    grid_->setRowCount(static_cast<int>(view.rows.size()));
    // Each view row is expected to hold meter_column_count texts, one item per cell.
    for (int row = 0; row < grid_->rowCount(); ++row)
        for (int column = 0; column < editors::meter_column_count; ++column)
            grid_->setItem(
                row, column,
                new QTableWidgetItem(qt_text(view.rows[static_cast<size_t>(row)][static_cast<size_t>(column)])));
    // The first cell is made current only when there is at least one configuration row.
    if (grid_->rowCount() > 0)
        grid_->setCurrentCell(0, 0);
}

} // namespace app
