// The main window's part of the query screen and the polygons: entering screen 5, the polygon
// file dialog behind "&Load Polygon File", and keeping the loaded polygons with the open database.
#include "app/dialogs/select_polygons_dialog.h"
#include "app/help/whats_new_frame.h"
#include "app/parts/qt_host.h"
#include "app/screens/query_screen.h"
#include "app/window/main_panel.h"
#include "app/window/mainform.h"
#include "polygons/polygon_store.h"

#include <QFileInfo>
#include <QMenu>

namespace app {

void Mainform::reload_polygons()
{
    if (!session_.database_open || !session_.database) {
        loaded_polygons_.polygons.clear();
        return;
    }
    polygons::load_polygons(*session_.database, *host_, loaded_polygons_);
}

void Mainform::enter_query_screen()
{
    panel_->whats_new()->hide();
    panel_->query_screen()->enter_query_screen();
    show_screen(5);
    menus_->database_menu->menuAction()->setVisible(false);
}

void Mainform::load_polygon_file()
{
    if (!session_.database_open)
        return;
    panel_->whats_new()->hide();
    SelectPolygonsDialog dialog(session_, connection_, loaded_polygons_, *host_,
                                QFileInfo(QString::fromStdString(session_.database_name)).absolutePath(), this);
    dialog.exec();
    host_->show_status(QStringLiteral("Ready"));
}

} // namespace app
