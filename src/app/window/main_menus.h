// The menu bar of the main window: "&File" (with the four recent-database items),
// "&Database" and "&Help", every item with its access key. It builds the actions and shows
// the recent list; what an item runs is wired by the main window.
#pragma once

#include <QString>

#include <array>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;

namespace app {

struct MainMenus
{
    explicit MainMenus(QMenuBar* bar);

    // Shows one item per caption ("&1 <path>" ...) and the separator above them when there is any.
    void show_recent(const std::vector<QString>& captions);

    QMenu* file_menu;
    QAction* open_database;
    QAction* new_database;
    QAction* save_database;
    QAction* close_database;
    QMenu* preferences_menu;
    QAction* opening_picture;
    QAction* recent_separator;
    std::array<QAction*, 4> recent;
    QAction* exit;

    QMenu* database_menu;
    QMenu* recalculate_menu;
    QAction* gravity_reductions;
    QAction* geographic_coordinates;
    QAction* duplicates_and_repeats;
    QAction* raw_bouguer;
    QAction* levelled_bouguer;
    QAction* averaged_bouguer;
    QAction* complete_bouguer;
    QAction* check_derived;
    QAction* load_polygon_file;

    QMenu* help_menu;
    QAction* whats_new;
    QAction* search_for_help;
    QAction* about;
};

} // namespace app
