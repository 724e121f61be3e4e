// The polygon editor dialog.
#include "app/dialogs/polygons_dialog.h"

#include "app/parts/polygon_chart.h"
#include "app/parts/qt_host.h"
#include "app/parts/screen_parts.h"
#include "core/number_format.h"
#include "db/engine/error.h"
#include "db/engine/recordset.h"
#include "db/engine/sql_translator.h"
#include "geodesy/connection.h"
#include "polygons/polygon_editor.h"
#include "polygons/polygon_store.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QTableWidget>

#include <cmath>
#include <limits>

namespace app {
namespace {

// Makes a named line edit with a tooltip.
QLineEdit* box(QWidget* parent, const char* name, const char* tip)
{
    auto* made = new QLineEdit(parent);
    made->setObjectName(QString::fromLatin1(name));
    made->setToolTip(QString::fromLatin1(tip));
    return made;
}

} // namespace

// Sets up the widgets, empties polygon_, then shows the first stored polygon. With no polygons
// there is nothing to select, so Append Corner and Save Edit are enabled for typing the first
// corner.
PolygonsDialog::PolygonsDialog(db::Session& session, geodesy::Connection& connection, core::Host& host,
                               polygons::CurrentPolygon& current, QWidget* parent)
    : QDialog(parent)
    , session_(session)
    , connection_(connection)
    , host_(host)
    , polygon_(current)
    , names_(new QComboBox(this))
    , grid_(new QTableWidget(this))
    , chart_(make_polygon_chart(this, QStringLiteral("Chart_boundary")))
    , easting_(box(this, "Text_boundary_easting", "Easting coordinate of the polygon corner being edited"))
    , northing_(box(this, "Text_boundary_northing", "Northing coordinate of the polygon corner being edited"))
    , systems_(new QComboBox(this))
    , corners_(new QLineEdit(this))
    , cancel_edit_(dialog_button(this, "Command_cancel_edit", "Cancel Edit"))
    , save_edit_(dialog_button(this, "Command_save_edit", "Save Edit"))
    , delete_corner_(dialog_button(this, "Command_delete_corner", "Delete Corner"))
    , append_corner_(dialog_button(this, "Command_append_corner", "Append Corner"))
    , cancel_changes_(dialog_button(this, "Command_cancel_changes", "Cancel Changes"))
    , save_changes_(dialog_button(this, "Command_save_changes", "Save Changes"))
{
    setObjectName(QStringLiteral("Form_polygons"));
    setWindowTitle(QStringLiteral("Polygon Definitions"));
    names_->setObjectName(QStringLiteral("Combo_polygon_name"));
    names_->setEditable(true);
    names_->setInsertPolicy(QComboBox::NoInsert);
    grid_->setObjectName(QStringLiteral("Grid_boundary"));
    grid_->setColumnCount(3);
    grid_->setHorizontalHeaderLabels({QString(), QStringLiteral("Easting"), QStringLiteral("Northing")});
    grid_->verticalHeader()->hide();
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->setColumnWidth(0, 40);
    grid_->setMinimumWidth(300);
    systems_->setObjectName(QStringLiteral("Combo_coordsys"));
    corners_->setObjectName(QStringLiteral("Text_boundary_corners"));
    corners_->setReadOnly(true);
    auto* done = dialog_button(this, "Command_done", "Done");

    auto* fields = new QGridLayout;
    const struct
    {
        const char* label;
        QWidget* widget;
    } rows[] = {{"Polygon Name", names_},
                {"Easting", easting_},
                {"Northing", northing_},
                {"Coord System", systems_},
                {"Number of Corners", corners_}};
    int row = 0;
    for (const auto& each : rows) {
        fields->addWidget(new QLabel(QString::fromLatin1(each.label), this), row, 0);
        fields->addWidget(each.widget, row++, 1);
    }
    auto* edit_buttons = new QGridLayout;
    const QPushButton* const order[] = {cancel_edit_,   save_edit_,      delete_corner_,
                                        append_corner_, cancel_changes_, save_changes_};
    // The six edit buttons go two per row: button i lands at row i / 2, column i % 2, so i = 3
    // (Append Corner) is row 1, column 1.
    for (int i = 0; i < 6; ++i)
        edit_buttons->addWidget(const_cast<QPushButton*>(order[i]), i / 2, i % 2);
    auto* left = new QVBoxLayout;
    left->addLayout(fields);
    left->addLayout(edit_buttons);
    left->addStretch();
    left->addWidget(done, 0, Qt::AlignRight);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(grid_, 1);
    layout->addWidget(chart_, 2);
    layout->addLayout(left);
    resize(1100, 520);

    const db::NameList& names = session_.names.coord_systems;
    // Coordinate system IDs run from 1 to the list's count. Blank names are skipped, and each
    // item's data keeps its ID for findData and save_changes.
    for (int id = 1; id <= names.count; ++id) {
        const std::string name = names.name(id);
        if (name.find_first_not_of(' ') != std::string::npos)
            systems_->addItem(qt_text(name), id);
    }
    systems_->setCurrentIndex(-1);
    // The edit buttons stay disabled until a corner row is clicked or a box is edited.
    for (QPushButton* each : {cancel_edit_, save_edit_, delete_corner_, append_corner_, cancel_changes_, save_changes_})
        each->setEnabled(false);

    // The combo is editable, so activated also fires for a typed name. choose_name then finds no
    // match and leaves the shown corners alone.
    connect(names_, &QComboBox::activated, this, [this] { choose_name(names_->currentText()); });
    connect(grid_, &QTableWidget::itemSelectionChanged, this, &PolygonsDialog::row_clicked);
    connect(easting_, &QLineEdit::textEdited, this, &PolygonsDialog::boxes_changed);
    connect(northing_, &QLineEdit::textEdited, this, &PolygonsDialog::boxes_changed);
    connect(cancel_edit_, &QPushButton::clicked, this, &PolygonsDialog::cancel_edit);
    connect(save_edit_, &QPushButton::clicked, this, &PolygonsDialog::save_edit);
    connect(delete_corner_, &QPushButton::clicked, this, &PolygonsDialog::delete_corner);
    connect(append_corner_, &QPushButton::clicked, this, &PolygonsDialog::append_corner);
    connect(cancel_changes_, &QPushButton::clicked, this, &PolygonsDialog::cancel_changes);
    connect(save_changes_, &QPushButton::clicked, this, &PolygonsDialog::save_changes);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);

    polygon_ = polygons::CurrentPolygon {};
    fill_names();
    if (names_->count() > 0) {
        names_->setCurrentIndex(0);
        choose_name(names_->itemText(0));
    } else {
        show_polygon_grid();
        // An empty database: the first corner is typed into the boxes and appended.
        append_corner_->setEnabled(true);
        save_edit_->setEnabled(true);
    }
}

// A read error leaves the name list empty after its message, and the constructor then takes the
// empty-database path.
void PolygonsDialog::fill_names()
{
    names_->clear();
    try {
        auto rows = session_.database->open_recordset("SELECT * FROM Polygons", db::RecordsetType::snapshot);
        for (; !rows->eof(); rows->move_next())
            names_->addItem(qt_text(rows->value("Name").as_text()));
    } catch (const db::Error& error) {
        host_.message("An error occurred while reading the polygons : " + error.description());
    }
}

// Loads the named polygon and shows it. When the table is empty, the name is not stored, the row
// cannot be read or the database throws, polygon_ and the display are left as they were. After a
// load the shown corners match the stored ones, so Cancel Changes and Save Changes are disabled.
void PolygonsDialog::choose_name(const QString& name)
{
    try {
        auto rows = session_.database->open_recordset("SELECT * FROM Polygons", db::RecordsetType::snapshot);
        if (rows->eof())
            return;
        // The typed name is quoted with quote_text before it goes into the criteria.
        rows->find_first("Name = " + db::quote_text(name.toStdString()));
        if (rows->no_match())
            return; // a typed new name: the corners on show stay, to be saved under it
        polygons::CurrentPolygon read;
        if (polygons::read_polygon_row(*rows, read) != 0) {
            host_.message("The corners of the polygon " + name.toStdString() + " cannot be read");
            return;
        }
        polygon_ = read;
    } catch (const db::Error& error) {
        host_.message("An error occurred while reading the polygon : " + error.description());
        return;
    }
    show_polygon_grid();
    draw_polygon_chart(chart_, polygon_);
    redraw(0);
    cancel_changes_->setEnabled(false);
    save_changes_->setEnabled(false);
}

// While loading_ is set, row_clicked ignores the selection signals the refill raises. A coordinate
// system of 0 or less shows no choice, and an ID not in the list also gives -1 from findData.
void PolygonsDialog::show_polygon_grid()
{
    loading_ = true;
    grid_->clearContents();
    grid_->setRowCount(polygon_.corner_count());
    for (int i = 0; i < polygon_.corner_count(); ++i) {
        const auto& corner = polygon_.corners[static_cast<size_t>(i)];
        grid_->setItem(i, 0, new QTableWidgetItem(QString::number(i + 1)));
        grid_->setItem(i, 1, new QTableWidgetItem(qt_text(core::general_number(corner.x))));
        grid_->setItem(i, 2, new QTableWidgetItem(qt_text(core::general_number(corner.y))));
    }
    corners_->setText(QString::number(polygon_.corner_count()));
    systems_->setCurrentIndex(polygon_.coordinate_system > 0 ? systems_->findData(polygon_.coordinate_system) : -1);
    set_edit_buttons(false);
    loading_ = false;
}

// Rows are numbered from 1 for the polygon library; 0 means no row is selected.
int PolygonsDialog::selected_row() const
{
    const auto rows = grid_->selectionModel()->selectedRows();
    return rows.isEmpty() ? 0 : rows.front().row() + 1;
}

// A row outside 1 to rowCount clears the selection instead.
void PolygonsDialog::select_row(int row)
{
    if (row >= 1 && row <= grid_->rowCount())
        grid_->selectRow(row - 1);
    else
        grid_->clearSelection();
}

// Copies the selected corner into the boxes, or empties them with no selection. Append is allowed
// after a selected corner, or with no corners at all, so a polygon can be started.
void PolygonsDialog::row_clicked()
{
    if (loading_)
        return;
    const int row = selected_row();
    if (row == 0) {
        easting_->clear();
        northing_->clear();
    } else {
        easting_->setText(grid_->item(row - 1, 1)->text());
        northing_->setText(grid_->item(row - 1, 2)->text());
    }
    set_edit_buttons(false);
    delete_corner_->setEnabled(row > 0);
    append_corner_->setEnabled(row > 0 || polygon_.corners.empty());
}

// The grid and the chart again, the row selected and copied into the boxes; the chart's points
// select their rows.
void PolygonsDialog::redraw(int row_to_select)
{
    const int system = systems_->currentIndex(); // a choice not yet saved stays
    show_polygon_grid();
    systems_->setCurrentIndex(system);
    draw_polygon_chart(chart_, polygon_);
    if (!chart_->chart()->series().isEmpty()) {
        auto* series = qobject_cast<QLineSeries*>(chart_->chart()->series().front());
        series->setPointsVisible(true);
        // A click picks the series point nearest in chart coordinates. Each redraw connects to the
        // new series drawn by draw_polygon_chart.
        connect(series, &QLineSeries::clicked, this, [this, series](const QPointF& point) {
            int nearest = -1;
            double best = std::numeric_limits<double>::max();
            for (int i = 0; i < series->count(); ++i) {
                const QPointF at = series->at(i);
                const double distance = std::hypot(at.x() - point.x(), at.y() - point.y());
                if (distance < best) {
                    best = distance;
                    nearest = i;
                }
            }
            // Point i is corner i + 1; the closing point repeats corner 1.
            select_row(polygons::row_of_chart_point(nearest, polygon_.corner_count()));
        });
    }
    // With row 0, row_clicked is called directly, because clearing an empty selection raises no
    // signal and the boxes and buttons must still be reset.
    select_row(row_to_select);
    if (row_to_select == 0)
        row_clicked();
}

// Typing in either box enables Cancel Edit and Save Edit.
void PolygonsDialog::boxes_changed()
{
    set_edit_buttons(true);
}

void PolygonsDialog::set_edit_buttons(bool enabled)
{
    cancel_edit_->setEnabled(enabled);
    save_edit_->setEnabled(enabled);
}

// Marks the polygon as changed but unsaved; only choose_name and save_changes disable these two
// again.
void PolygonsDialog::set_changed()
{
    cancel_changes_->setEnabled(true);
    save_changes_->setEnabled(true);
}

void PolygonsDialog::cancel_edit()
{
    // Cancelling an edit copies the selected corner back into the boxes and disables the edit
    // buttons.
    row_clicked();
}

void PolygonsDialog::save_edit()
{
    // The library returns the row to select, or 0 when the boxes were refused. Nothing is redrawn
    // then, and the typed values stay for correction.
    const int row = polygons::save_corner_edit(host_, polygon_, selected_row(), easting_->text().toStdString(),
                                               northing_->text().toStdString());
    if (row == 0)
        return;
    redraw(row);
    set_changed();
}

void PolygonsDialog::append_corner()
{
    const int row = polygons::append_corner(host_, polygon_, selected_row(), easting_->text().toStdString(),
                                            northing_->text().toStdString());
    if (row == 0)
        return;
    redraw(row);
    set_changed();
}

void PolygonsDialog::delete_corner()
{
    // Deleting needs a selected corner; the library returns the row to select afterwards.
    if (polygon_.corners.empty() || selected_row() == 0)
        return;
    const int row = polygons::delete_corner(polygon_, selected_row());
    redraw(row);
    set_changed();
}

void PolygonsDialog::cancel_changes()
{
    // Re-reads the polygon under the shown name. For a typed name that is not stored, choose_name
    // changes nothing.
    choose_name(names_->currentText());
}

void PolygonsDialog::save_changes()
{
    // With no coordinate system chosen, 0 is passed as the system.
    const QVariant system = systems_->currentIndex() < 0 ? QVariant() : systems_->currentData();
    try {
        auto& systems = session_.tables[db::KeptTable::coord_sys];
        // A nonzero status returns early, so Cancel Changes and Save Changes stay enabled.
        if (polygons::save_polygon_changes(*session_.database, connection_, systems, host_, polygon_,
                                           names_->currentText().toStdString(),
                                           system.isValid() ? system.toInt() : 0) != 0)
            return;
    } catch (const db::Error& error) {
        host_.message("An error occurred while saving the polygon : " + error.description());
        return;
    }
    const QString name = names_->currentText().trimmed();
    // The trimmed name is added to the list when no entry matches it ignoring case, and then made
    // current.
    if (names_->findText(name, Qt::MatchFixedString) < 0)
        names_->addItem(name);
    names_->setCurrentIndex(names_->findText(name, Qt::MatchFixedString));
    cancel_changes_->setEnabled(false);
    save_changes_->setEnabled(false);
}

} // namespace app
