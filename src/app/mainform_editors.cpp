// The record editors the lookup and data screens open: each runs modally over the open survey
// database with the reduction context of the main window, and ends with the status "Ready".
#include "app/base_station_dialog.h"
#include "app/coord_system_dialog.h"
#include "app/file_parameters_dialog.h"
#include "app/main_panel.h"
#include "app/mainform.h"
#include "app/polygons_dialog.h"
#include "app/qt_host.h"
#include "app/record_form.h"
#include "editors/record_follow_up.h"
#include "geosoft/projection_definitions.h"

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
    return false;
}

void Mainform::edit_file_parameters(const QString& file_name)
{
    if (!session_.database_open)
        return;
    geosoft::ReductionContext context {session_, connection_, *host_, {}, base_method_};
    FileParametersDialog dialog(context, file_name, this);
    dialog.exec();
    base_method_ = context.base_method;
    finish_operation();
}

void Mainform::edit_base_stations(const QString& station_name)
{
    if (!session_.database_open)
        return;
    geosoft::ReductionContext context {session_, connection_, *host_, {}, base_method_};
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
    geosoft::save_transform_table(connection_, *host_);
    session_.tables.reopen(*session_.database, db::KeptTable::coord_sys);
    finish_operation();
}

} // namespace app

namespace app {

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
