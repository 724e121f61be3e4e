// The base station dialog.
#include "app/dialogs/base_station_dialog.h"

#include "app/parts/combo_entries.h"
#include "app/parts/qt_host.h"
#include "app/parts/screen_parts.h"
#include "core/angles.h"
#include "core/status.h"
#include "db/engine/error.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace app {
namespace {

QLineEdit* box(QWidget* parent, const char* name, bool read_only = false)
{
    // Parent ownership means Qt deletes the box together with the dialog.
    auto* made = new QLineEdit(parent);
    made->setObjectName(QString::fromLatin1(name));
    made->setReadOnly(read_only);
    return made;
}

QString angle_text(const std::optional<double>& value, core::AngleMode mode)
{
    // With no value the box is left empty rather than showing a formatted zero.
    return value ? qt_text(core::format_angle(*value, mode)) : QString();
}

} // namespace

BaseStationDialog::BaseStationDialog(reduction::ReductionContext& context, const QString& station_name, QWidget* parent)
    : QDialog(parent)
    , context_(context)
    , stations_(new QComboBox(this))
    , name_(box(this, "Text_BSName"))
    , easting_(box(this, "Text_easting"))
    , northing_(box(this, "Text_northing"))
    , elevation_(box(this, "Text_elevation"))
    , gravity_(box(this, "Text_absgrav"))
    , systems_(new QComboBox(this))
    , longitude_box_(box(this, "Text_longitude", true))
    , latitude_box_(box(this, "Text_latitude", true))
    , files_(box(this, "Text_num_readings", true))
    , save_current_(dialog_button(this, "Command_save_edit_0", "Save Current"))
    , save_new_(dialog_button(this, "Command_save_edit_1", "Save As New"))
    , cancel_(dialog_button(this, "Command_cancel", "Cancel Edits"))
    , recalculate_(dialog_button(this, "Command_recalc", "Recalculate Geographic Coordinates"))
{
    setObjectName(QStringLiteral("Form_basestation"));
    setWindowTitle(QStringLiteral("Base Station Definitions"));
    stations_->setObjectName(QStringLiteral("Combo_base_station"));
    systems_->setObjectName(QStringLiteral("Combo_coordsys"));
    // The delete and done buttons are needed only for their connections below, so they are not
    // kept as members.
    auto* remove = dialog_button(this, "Command_delete", "Delete This Base Station");
    auto* done = dialog_button(this, "Command_done", "Done");

    // Each label and its widget share one row, rows 0 to 9 in table order.
    auto* grid = new QGridLayout;
    const struct
    {
        const char* label;
        QWidget* widget;
    } rows[] = {
        {"Base Station", stations_}, {"Name", name_},
        {"Easting", easting_},       {"Northing", northing_},
        {"Elevation", elevation_},   {"Abs Gravity", gravity_},
        {"Projection", systems_},    {"Longitude", longitude_box_},
        {"Latitude", latitude_box_}, {"Number of Readings", files_},
    };
    int row = 0;
    for (const auto& each : rows) {
        grid->addWidget(new QLabel(QString::fromLatin1(each.label), this), row, 0);
        grid->addWidget(each.widget, row++, 1);
    }
    // The recalculate button sits in column 2 and spans rows 7 and 8, beside the longitude and
    // latitude boxes.
    grid->addWidget(recalculate_, 7, 2, 2, 1);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* each : {save_current_, save_new_, cancel_, remove})
        buttons->addWidget(each);
    buttons->addStretch();
    buttons->addWidget(done);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(buttons);

    // loading_ keeps text set by show_station from counting as an edit. Name, elevation and
    // gravity edits leave the recalculate button as it was.
    for (QLineEdit* each : {name_, elevation_, gravity_})
        connect(each, &QLineEdit::textChanged, this, [this] {
            if (!loading_)
                set_edited(true);
        });
    // Easting, northing and the projection feed the geographic position, so editing them also
    // enables recalculation.
    for (QLineEdit* each : {easting_, northing_})
        connect(each, &QLineEdit::textChanged, this, [this] {
            if (!loading_)
                set_edited(true, true);
        });
    connect(systems_, &QComboBox::currentIndexChanged, this, [this] {
        if (!loading_)
            set_edited(true, true);
    });
    connect(stations_, &QComboBox::currentIndexChanged, this, [this] {
        if (!loading_)
            station_chosen();
    });
    connect(save_current_, &QPushButton::clicked, this, [this] { save(editors::SaveKind::current); });
    connect(save_new_, &QPushButton::clicked, this, [this] { save(editors::SaveKind::as_new); });
    connect(cancel_, &QPushButton::clicked, this, &BaseStationDialog::cancel_edits);
    connect(recalculate_, &QPushButton::clicked, this, &BaseStationDialog::recalculate);
    connect(remove, &QPushButton::clicked, this, &BaseStationDialog::delete_station);
    connect(done, &QPushButton::clicked, this, &BaseStationDialog::done_clicked);
    fill_lists(station_name);
}

// loading_ blocks every change handler while the combos refill. A database error is reported and
// leaves the lists as far as they got.
void BaseStationDialog::fill_lists(const QString& station_name)
{
    loading_ = true;
    try {
        auto& database = *context_.session.database;
        fill_combo(stations_, db::fill_combo_distinct(database, "[D:BaseStations]", "ID", "BSName"));
        fill_combo(systems_, db::fill_combo_distinct(database, "[LookUp:CoordSys]", "ID", "CoordSystemName"));
    } catch (const db::Error& error) {
        context_.host.message("An error occurred while filling the lists : " + error.description());
    }
    // MatchFixedString matches the name without regard to case. Without a match the first station
    // is chosen, or none when the list is empty.
    const int named = station_name.isEmpty() ? -1 : stations_->findText(station_name, Qt::MatchFixedString);
    stations_->setCurrentIndex(named >= 0 ? named : (stations_->count() > 0 ? 0 : -1));
    loading_ = false;
    edited_ = false;
    show_station();
}

void BaseStationDialog::station_chosen()
{
    // loaded_ still holds the previous station here, so pending edits are saved to it before the
    // new choice is shown.
    if (edited_)
        save_pending(editors::SaveKind::current); // to the station the edits were made for
    show_station();
}

void BaseStationDialog::show_station()
{
    loading_ = true;
    const int id = selected_combo_id(stations_);
    // A missing selection or a failed load falls back to a default LoadedStation, whose negative
    // id leaves the count box empty.
    if (id < 0 || editors::load_base_station(context_.session, context_.host, id, loaded_) != 0)
        loaded_ = editors::LoadedStation {};
    name_->setText(qt_text(loaded_.name));
    easting_->setText(qt_text(editors::station_box_text(loaded_.easting)));
    northing_->setText(qt_text(editors::station_box_text(loaded_.northing)));
    elevation_->setText(qt_text(editors::station_box_text(loaded_.elevation)));
    gravity_->setText(qt_text(editors::station_box_text(loaded_.absolute_gravity)));
    select_combo_id(systems_, loaded_.coord_system);
    files_->setText(loaded_.id < 0 ? QString() : QString::number(loaded_.files));
    // The geographic position lives in these members, not in the read-only boxes. Only a
    // recalculation changes it.
    longitude_ = loaded_.longitude;
    latitude_ = loaded_.latitude;
    show_position();
    loading_ = false;
    // This runs after loading_ is cleared and disables the save, cancel and recalculate buttons
    // for the station just shown.
    set_edited(false);
}

void BaseStationDialog::show_position()
{
    longitude_box_->setText(angle_text(longitude_, core::AngleMode::longitude));
    latitude_box_->setText(angle_text(latitude_, core::AngleMode::latitude));
}

// Clearing edits always disables recalculation. An edit that is not to the position leaves the
// button as it was.
void BaseStationDialog::set_edited(bool edited, bool position)
{
    edited_ = edited;
    for (QPushButton* each : {save_current_, save_new_, cancel_})
        each->setEnabled(edited);
    if (!edited)
        recalculate_->setEnabled(false);
    else if (position)
        recalculate_->setEnabled(true);
}

// The last field tells the editor whether the position was edited without being recalculated.
editors::ShownStation BaseStationDialog::shown_values() const
{
    return {name_->text().toStdString(),
            easting_->text().toStdString(),
            northing_->text().toStdString(),
            elevation_->text().toStdString(),
            gravity_->text().toStdString(),
            selected_combo_id(systems_),
            longitude_,
            latitude_,
            recalculate_->isEnabled()};
}

// Pending edits are cleared whether or not the save succeeds. The new record ID returned through
// id is not used here.
bool BaseStationDialog::save_pending(editors::SaveKind kind)
{
    editors::ShownStation shown = shown_values();
    int id = -1;
    const int result = editors::save_basestation_record(context_, kind, loaded_, shown, &id);
    set_edited(false);
    return result == core::status::success;
}

void BaseStationDialog::save(editors::SaveKind kind)
{
    if (!edited_)
        return;
    // The ID is taken before saving so the same station can be selected again after the combo
    // refills.
    const int shown_id = loaded_.id;
    if (!save_pending(kind)) {
        // The edits stay on screen but are no longer pending.
        return;
    }
    // A new record's ID is not known here, so the lists refill and select the station by its
    // trimmed name instead.
    if (kind == editors::SaveKind::as_new) {
        fill_lists(name_->text().trimmed());
        return;
    }
    // loading_ keeps the refill and reselection from triggering station_chosen and a second save.
    loading_ = true;
    fill_combo(stations_, db::fill_combo_distinct(*context_.session.database, "[D:BaseStations]", "ID", "BSName"));
    select_combo_id(stations_, shown_id);
    loading_ = false;
    show_station();
}

void BaseStationDialog::cancel_edits()
{
    set_edited(false);
    show_station();
}

void BaseStationDialog::recalculate()
{
    editors::ShownStation shown = shown_values();
    // On failure the position and the button stay as they were. On success edited_ stays set, so
    // the edits still need saving.
    if (editors::recalc_coord(context_.session, context_.connection, context_.host, shown) != core::status::success)
        return;
    longitude_ = shown.longitude;
    latitude_ = shown.latitude;
    show_position();
    recalculate_->setEnabled(false);
}

void BaseStationDialog::delete_station()
{
    // After a successful delete the lists refill with no name, which selects the first station
    // left.
    if (editors::delete_base_station(context_.session, context_.host, loaded_) == core::status::success)
        fill_lists({});
}

void BaseStationDialog::done_clicked()
{
    // A failed save keeps the dialog open, but the edits are no longer marked pending.
    if (edited_ && !save_pending(editors::SaveKind::current))
        return; // the dialog stays open
    accept();
}

} // namespace app
