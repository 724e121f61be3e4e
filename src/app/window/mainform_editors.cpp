// The record editors the lookup and data screens open: each runs modally over the open survey
// database with the reduction context of the main window, and ends with the status "Ready".
#include "app/dialogs/base_station_dialog.h"
#include "app/dialogs/coord_system_dialog.h"
#include "app/dialogs/file_parameters_dialog.h"
#include "app/dialogs/lookup_table_dialog.h"
#include "app/dialogs/meters_dialog.h"
#include "app/dialogs/polygons_dialog.h"
#include "app/dialogs/repeats_dialog.h"
#include "app/editors/record_form.h"
#include "app/parts/qt_host.h"
#include "app/window/main_panel.h"
#include "app/window/mainform.h"
#include "editors/record_follow_up.h"
#include "geodesy/projection_definitions.h"

#include <QPushButton>

namespace app {

bool Mainform::connect_editor(const QString& button_name)
{
    const struct
    {
        const char* name;
        void (Mainform::*open)(const QString&);
    } editors[] = {
        {"Command_file_parameters", &Mainform::edit_file_parameters},
        {"Command_basestations", &Mainform::edit_base_stations},
        {"Command_polygons", &Mainform::edit_polygons},
        {"Command_coordsys", &Mainform::edit_coord_systems},
        {"Command_duplicates", &Mainform::view_duplicates},
        {"Command_meters", &Mainform::view_meters},
        {"Command_readings", &Mainform::edit_readings},
        {"Command_locations", &Mainform::edit_locations},
    };
    for (const auto& editor : editors) {
        if (button_name != QLatin1String(editor.name))
            continue;
        auto* button = panel_->findChild<QPushButton*>(button_name);
        connect(button, &QPushButton::clicked, this, [this, open = editor.open] { (this->*open)({}); });
        return true;
    }
    const struct
    {
        const char* name;
        const char* table;
    } lookup_tables[] = {
        {"Command_countries", "LookUp:Countries"},
        {"Command_licences", "LookUp:Licences"},
        {"Command_operators", "LookUp:Operators"},
        {"Command_sources", "LookUp:Sources"},
    };
    for (const auto& lookup : lookup_tables) {
        if (button_name != QLatin1String(lookup.name))
            continue;
        auto* button = panel_->findChild<QPushButton*>(button_name);
        connect(button, &QPushButton::clicked, this,
                [this, table = QString::fromLatin1(lookup.table)] { edit_lookup_table(table); });
        return true;
    }
    return false;
}

void Mainform::edit_file_parameters(const QString& file_name)
{
    if (!session_.database_open)
        return;
    reduction::ReductionContext context {session_, connection_, *host_, {}, base_method_};
    FileParametersDialog dialog(context, file_name, this);
    dialog.exec();
    base_method_ = context.base_method;
    finish_operation();
}

void Mainform::edit_base_stations(const QString& station_name)
{
    if (!session_.database_open)
        return;
    reduction::ReductionContext context {session_, connection_, *host_, {}, base_method_};
    BaseStationDialog dialog(context, station_name, this);
    dialog.exec();
    base_method_ = context.base_method;
    finish_operation();
}

} // namespace app

namespace app {

void Mainform::edit_polygons(const QString&)
{
    if (!session_.database_open)
        return;
    PolygonsDialog dialog(session_, connection_, *host_, current_polygon_, this);
    dialog.exec();
    reload_polygons(); // the query screen lists them by name when it is entered next
    finish_operation();
}

} // namespace app

namespace app {

void Mainform::edit_coord_systems(const QString&)
{
    if (!session_.database_open)
        return;
    CoordSystemDialog dialog(session_, connection_, *host_, this);
    dialog.exec();
    // However the dialog closed, the transform table is written when it was changed, and the rest
    // of the program sees the coordinate systems as they are now.
    geodesy::save_transform_table(connection_, *host_);
    session_.tables.reopen(*session_.database, db::KeptTable::coord_sys);
    finish_operation();
}

} // namespace app

namespace app {

void Mainform::view_duplicates(const QString&)
{
    if (!session_.database_open)
        return;
    RepeatsDialog dialog(session_, *host_, this);
    dialog.exec();
    // However the dialog closed, a switched Use flag changes the averaged Bouguer values.
    editors::recalc_after_repeats(session_, *host_, dialog.changed());
    finish_operation();
}

void Mainform::view_meters(const QString&)
{
    if (!session_.database_open)
        return;
    MetersDialog dialog(*session_.database, *host_, this);
    dialog.exec();
    finish_operation();
}

void Mainform::edit_lookup_table(const QString& table_name)
{
    const editors::LookupTable* table = editors::find_lookup_table(table_name.toStdString());
    if (!session_.database_open || table == nullptr)
        return;
    {
        LookupTableDialog dialog(*session_.database, *host_, *table, this);
        dialog.exec();
    }
    // However the dialog closed, the rows it wrote are seen by the rest of the program.
    editors::reload_lookup_table(session_, *host_, *table);
    finish_operation();
    show_screen(6);
}

void Mainform::edit_readings(const QString&)
{
    open_record_editor(editors::RecordEditorKind::readings, editors::all_readings_source, true);
    show_screen(7);
}

void Mainform::edit_locations(const QString&)
{
    open_record_editor(editors::RecordEditorKind::locations, editors::all_locations_source, true);
    show_screen(7);
}

void Mainform::open_record_editor(editors::RecordEditorKind kind, const std::string& source, bool always_flag_repeats)
{
    if (!session_.database_open)
        return;
    editors::RecordEdits edits;
    {
        // The editor's rows are let go before the recalculations rewrite the tables.
        std::unique_ptr<RecordForm> form;
        if (kind == editors::RecordEditorKind::readings)
            form = std::make_unique<ReadingsForm>(session_, *host_, source, this);
        else
            form = std::make_unique<LocationForm>(session_, connection_, *host_, source, this);
        if (form->opened())
            form->exec();
        edits = form->edits();
    }
    editors::finish_record_edits(session_, *host_, edits, always_flag_repeats);
    finish_operation();
}

} // namespace app
