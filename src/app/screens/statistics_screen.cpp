// The statistics screen: the files grid, the figures and the range boxes, the switch between the
// figures and the site map, and the calls into the statistics library.
#include "app/screens/statistics_screen.h"

#include "app/parts/qt_host.h"
#include "app/parts/screen_parts.h"
#include "core/angles.h"
#include "core/dates.h"
#include "core/number_format.h"
#include "core/status.h"
#include "db/engine/error.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace app {

namespace {

// The six grid headings in column order; the constructor sets the column count to 6 to match, and
// view_statistics fills columns 0 to 5 in this same order.
const char* const grid_headings[] = {"File Name", "Stations", "Meter ID", "Date Read", "Operator", "Processed"};
// Caption of the extra last row of the files grid; grid_clicked turns a click on this row into an
// empty file name, which show_file_statistics takes to mean all files.
const char* const all_files = "All Files";

// Text of an optional figure: an empty string when the value is absent, so a missing minimum or
// maximum leaves its box blank instead of showing a number.
QString optional_number(const std::optional<double>& value)
{
    return value ? QString::fromStdString(core::number_text(*value)) : QString();
}

// Like optional_number, but the value is an angle formatted in the given longitude or latitude
// mode.
QString optional_angle(const std::optional<double>& value, core::AngleMode mode)
{
    return value ? QString::fromStdString(core::format_angle(*value, mode)) : QString();
}

} // namespace

StatisticsScreen::StatisticsScreen(QWidget* parent)
    : QWidget(parent)
    , grid_(new QTableWidget(this))
    , pages_(new QStackedWidget(this))
    , figures_(build_figures())
    , map_(new SiteMapFrame(this))
{
    // Each widget gets a fixed object name, so it can be found with findChild.
    setObjectName(QStringLiteral("Frame_statistics"));
    grid_->setObjectName(QStringLiteral("Grid_quoravel_files"));
    grid_->setColumnCount(6);
    QStringList headings;
    for (const char* heading : grid_headings)
        headings << QString::fromLatin1(heading);
    grid_->setHorizontalHeaderLabels(headings);
    // The grid is read-only and selects one cell at a time; only the row of a click matters,
    // because that row chooses the file.
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->verticalHeader()->hide();
    // The file name column takes the spare width while the other columns keep their own.
    grid_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    grid_->setMinimumHeight(120);

    // The figures page is added first, so it is the page shown until Locations switches to the
    // map.
    pages_->addWidget(figures_);
    pages_->addWidget(map_);

    auto* locations = make_button(this, "Command_show_locations", "Locations", "Show the site map of the chosen file");
    auto* figures = make_button(this, "Command_show_statistics", "Statistics", "Show the figures of the chosen file");
    auto* done = make_button(this, "Command_done_statistics", "Done");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(locations);
    buttons->addWidget(figures);
    buttons->addStretch();
    buttons->addWidget(done);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(make_caption(this, "Label_Frame_statistics", "Database Statistics"));
    // Only the grid gets a stretch factor, so extra height goes to the file list while the pages
    // keep their size.
    layout->addWidget(grid_, 1);
    layout->addWidget(pages_);
    layout->addLayout(buttons);

    // The clicked column is ignored; any cell of a row picks that row's file.
    connect(grid_, &QTableWidget::cellClicked, this, [this](int row, int) { grid_clicked(row); });
    connect(locations, &QPushButton::clicked, this, [this] { show_site_map(true); });
    connect(figures, &QPushButton::clicked, this, [this] { show_site_map(false); });
    // Done first puts the figures page back, so the screen opens on the figures the next time it
    // is shown, and then tells the owner through done_clicked.
    connect(done, &QPushButton::clicked, this, [this] {
        show_site_map(false);
        emit done_clicked();
    });
}

// Lays out the labels and boxes in two group boxes and stores their pointers in counts_, stations_
// and ranges_, which show_file_statistics fills and clear_figures empties.
QWidget* StatisticsScreen::build_figures()
{
    auto* page = new QWidget(this);
    auto* readings = new QGroupBox(QStringLiteral("Readings"), page);
    readings->setObjectName(QStringLiteral("Frame_readings_figures"));
    auto* counts = new QGridLayout(readings);
    const char* const count_captions[] = {"Number of Readings", "Number of Locations", "Number of Repeats",
                                          "Number of Duplicates", "Number Disabled"};
    const char* const count_names[] = {"Label_num_readings", "Label_num_locations", "Label_num_repeats",
                                       "Label_num_duplicates", "Label_num_disabled"};
    // Rows 0 to 4 hold the five counts, with the caption in column 0 and the value label in column
    // 1.
    for (int i = 0; i < 5; ++i) {
        counts->addWidget(new QLabel(QString::fromLatin1(count_captions[i]), readings), i, 0);
        counts_[i] = new QLabel(readings);
        counts_[i]->setObjectName(QString::fromLatin1(count_names[i]));
        counts_[i]->setMinimumWidth(90);
        counts->addWidget(counts_[i], i, 1);
    }
    const char* const station_captions[] = {"Minimum Station", "Maximum Station"};
    const char* const station_names[] = {"Label_min_station", "Label_max_station"};
    for (int i = 0; i < 2; ++i) {
        // The two station rows follow the counts, at rows 5 and 6 of the same grid.
        counts->addWidget(new QLabel(QString::fromLatin1(station_captions[i]), readings), 5 + i, 0);
        stations_[i] = new QLabel(readings);
        stations_[i]->setObjectName(QString::fromLatin1(station_names[i]));
        counts->addWidget(stations_[i], 5 + i, 1);
    }

    auto* coordinates = new QGroupBox(QStringLiteral("Coordinates"), page);
    coordinates->setObjectName(QStringLiteral("Frame_coordinate_figures"));
    auto* boxes = new QGridLayout(coordinates);
    const char* const range_captions[] = {"Minimum Easting",  "Maximum Easting",   "Minimum Northing",
                                          "Maximum Northing", "Minimum Longitude", "Maximum Longitude",
                                          "Minimum Latitude", "Maximum Latitude"};
    const char* const range_names[] = {"Text_min_east", "Text_max_east", "Text_min_north", "Text_max_north",
                                       "Text_min_lon",  "Text_max_lon",  "Text_min_lat",   "Text_max_lat"};
    // ranges_ holds minimum and maximum pairs: index 2*i is a minimum and 2*i+1 its maximum, for
    // easting, northing, longitude and latitude in turn; show_file_statistics relies on this
    // order.
    for (int i = 0; i < 8; ++i) {
        boxes->addWidget(new QLabel(QString::fromLatin1(range_captions[i]), coordinates), i, 0);
        ranges_[i] = new QLineEdit(coordinates);
        ranges_[i]->setObjectName(QString::fromLatin1(range_names[i]));
        ranges_[i]->setReadOnly(true);
        boxes->addWidget(ranges_[i], i, 1);
    }

    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(readings, 1);
    layout->addWidget(coordinates, 1);
    return page;
}

void StatisticsScreen::set_context(const SiteMapContext& context)
{
    // The screen keeps the context for its own host and session calls and hands the same context
    // to the map frame.
    context_ = context;
    map_->set_context(context);
}

void StatisticsScreen::show_site_map(bool shown)
{
    // Only the lower page changes; the files grid and the buttons stay in place.
    pages_->setCurrentWidget(shown ? static_cast<QWidget*>(map_) : figures_);
}

int StatisticsScreen::view_statistics()
{
    // context_.host must be set before this call, because it is dereferenced without a check.
    core::Host& host = *context_.host;
    host.busy(true);
    host.set_status("Calculating the database statistics");
    std::vector<statistics::FileRow> rows;
    // With no session or a closed database, rows stays empty and the call ends with the no-data
    // message below.
    if (context_.session && context_.session->database_open) {
        try {
            rows = statistics::file_rows(*context_.session->database);
        } catch (const db::Error& error) {
            // Busy is cleared before the message is shown, and the grid keeps its previous
            // contents.
            host.busy(false);
            host.message("An error occurred while calculating the database statistics : " + error.description());
            return core::status::failure;
        }
    }
    if (rows.empty()) {
        host.message("There is no data in the database");
        host.busy(false);
        return core::status::failure;
    }
    grid_->clearContents();
    // One row per file plus the All Files row: for example, 3 files give rows 0 to 2 and All Files
    // at row 3.
    grid_->setRowCount(static_cast<int>(rows.size()) + 1);
    const auto cell = [this](int row, int column, const QString& text) {
        // Each call puts a new item in the cell, and the table takes ownership of it.
        grid_->setItem(row, column, new QTableWidgetItem(text));
    };
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const auto& row = rows[static_cast<std::size_t>(r)];
        cell(r, 0, qt_text(row.file_name));
        cell(r, 1, QString::number(row.stations));
        // An absent meter serial, read date or processed date leaves its cell empty.
        cell(r, 2, row.meter_serial ? QString::number(*row.meter_serial) : QString());
        cell(r, 3, row.meter_date ? QString::fromStdString(core::format_general_date(*row.meter_date)) : QString());
        cell(r, 4, qt_text(row.operator_name));
        cell(r, 5,
             row.meter_updated ? QString::fromStdString(core::format_date(*row.meter_updated, "Short Date"))
                               : QString());
    }
    cell(static_cast<int>(rows.size()), 0, QString::fromLatin1(all_files));
    // Every cell of the All Files row gets an item, even when its text is empty.
    for (int column = 1; column < 6; ++column)
        cell(static_cast<int>(rows.size()), column, QString());
    // Columns are sized to their new text, and column 0 is then set to stretch again so it takes
    // the remaining width.
    grid_->resizeColumnsToContents();
    grid_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    // The first file's figures are shown, and the current cell is moved to its row to match.
    show_file_statistics(qt_text(rows.front().file_name));
    grid_->setCurrentCell(0, 0);
    host.busy(false);
    return core::status::success;
}

void StatisticsScreen::grid_clicked(int row)
{
    // A row outside the grid falls back to row 0, the first file.
    if (row < 0 || row >= grid_->rowCount())
        row = 0;
    grid_->setCurrentCell(row, 0);
    const QTableWidgetItem* item = grid_->item(row, 0);
    // A cell without an item gives an empty name, which shows the figures of all files.
    const QString text = item ? item->text() : QString();
    show_file_statistics(text == QLatin1String(all_files) ? QString() : text);
}

void StatisticsScreen::clear_figures()
{
    // Blanking every box first means a failed query, or a file with no readings, shows empty boxes
    // and not the previous file's figures.
    for (QLabel* label : counts_)
        label->clear();
    for (QLabel* label : stations_)
        label->clear();
    for (QLineEdit* box : ranges_)
        box->clear();
}

void StatisticsScreen::show_file_statistics(const QString& file_name)
{
    clear_figures();
    // Without an open database the figures stay blank and the map is not touched.
    if (!context_.session || !context_.session->database_open)
        return;
    core::Host& host = *context_.host;
    host.busy(true);
    statistics::Figures figures;
    // A nonzero result ends the call with the figures cleared; only the busy state is reset.
    if (statistics::file_statistics(*context_.session->database, file_name.toStdString(), host, figures) != 0) {
        host.busy(false);
        return;
    }
    // The station limits are shown even when the file has no readings.
    stations_[0]->setText(optional_number(figures.stations.minimum));
    stations_[1]->setText(optional_number(figures.stations.maximum));
    // The counts, the ranges and the map are filled only when there is at least one reading; with
    // zero readings they stay blank and the map keeps its last drawing.
    if (figures.readings > 0) {
        const long long counts[] = {figures.readings, figures.locations, figures.repeats, figures.duplicates,
                                    figures.disabled};
        for (int i = 0; i < 5; ++i)
            counts_[i]->setText(QString::number(counts[i]));
        const statistics::Range* projected[] = {&figures.easting, &figures.northing};
        for (int i = 0; i < 2; ++i) {
            // Easting fills ranges_ 0 and 1, and northing fills 2 and 3.
            ranges_[2 * i]->setText(optional_number(projected[i]->minimum));
            ranges_[2 * i + 1]->setText(optional_number(projected[i]->maximum));
        }
        const core::AngleMode modes[] = {core::AngleMode::longitude, core::AngleMode::latitude};
        const statistics::Range* geographic[] = {&figures.longitude, &figures.latitude};
        for (int i = 0; i < 2; ++i) {
            // Longitude fills ranges_ 4 and 5, and latitude 6 and 7, each formatted in its own
            // angle mode.
            ranges_[4 + 2 * i]->setText(optional_angle(geographic[i]->minimum, modes[i]));
            ranges_[5 + 2 * i]->setText(optional_angle(geographic[i]->maximum, modes[i]));
        }
        // The spans are set before the file is chosen and the map drawn, because the next drawing
        // fits the view to them; when choose_file returns false after its error message, nothing
        // is drawn.
        map_->set_spans(figures.longitude, figures.latitude);
        if (map_->choose_file(figures.file_id, file_name))
            map_->draw_site_map();
    }
    host.busy(false);
    // The top-level window is brought to the front once the figures are filled.
    if (QWidget* top = window())
        top->raise();
}

} // namespace app
