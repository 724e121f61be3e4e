// Builds the main window's menus in their fixed order. Every action gets an object name so
// that tests and scripts find it without relying on captions.
#include "app/window/main_menus.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace app {

namespace {

// Creates the action inside the menu, so the menu owns it. The caption is read as UTF-8 and the
// object name as Latin-1. The action is returned so the constructor can keep it in a member.
QAction* add_item(QMenu* menu, const char* object_name, const char* caption)
{
    QAction* action = menu->addAction(QString::fromUtf8(caption));
    action->setObjectName(QString::fromLatin1(object_name));
    return action;
}

// The new menu is owned by its parent but is not shown anywhere yet; the caller must still pass it
// to addMenu on the bar or the parent menu.
QMenu* add_menu(QWidget* parent, const char* object_name, const char* caption)
{
    auto* menu = new QMenu(QString::fromUtf8(caption), parent);
    menu->setObjectName(QString::fromLatin1(object_name));
    return menu;
}

} // namespace

// The order of the addMenu calls on the bar sets the order of the menus: File, then Database, then
// Help.
MainMenus::MainMenus(QMenuBar* bar)
{
    file_menu = add_menu(bar, "menu_file", "&File");
    bar->addMenu(file_menu);
    open_database = add_item(file_menu, "menu_open_database", "&Open Database ...");
    new_database = add_item(file_menu, "menu_new_database", "&New Database ...");
    save_database = add_item(file_menu, "menu_save_database", "&Save Database");
    close_database = add_item(file_menu, "menu_close_database", "&Close Database");
    file_menu->addSeparator();
    preferences_menu = add_menu(file_menu, "menu_preferences", "Preferences");
    file_menu->addMenu(preferences_menu);
    opening_picture = add_item(preferences_menu, "menu_opening_picture", "Opening Picture");
    recent_separator = file_menu->addSeparator();
    // One action is made per slot in recent, named from 1 (slot 0 is menu_recent_1). Each starts
    // with an empty caption until show_recent fills it.
    for (std::size_t i = 0; i < recent.size(); ++i) {
        const std::string name = "menu_recent_" + std::to_string(i + 1);
        recent[i] = add_item(file_menu, name.c_str(), "");
    }
    file_menu->addSeparator();
    exit = add_item(file_menu, "menu_exit", "E&xit");

    database_menu = add_menu(bar, "menu_database", "&Database");
    bar->addMenu(database_menu);
    recalculate_menu = add_menu(database_menu, "menu_recalculate", "&Recalculate");
    database_menu->addMenu(recalculate_menu);
    gravity_reductions = add_item(recalculate_menu, "menu_gravity_reductions", "Gravity &Reductions");
    geographic_coordinates = add_item(recalculate_menu, "menu_geographic_coordinates", "&Geographic Coordinates");
    duplicates_and_repeats = add_item(recalculate_menu, "menu_duplicates_and_repeats", "&Duplicates and Repeats");
    raw_bouguer = add_item(recalculate_menu, "menu_raw_bouguer", "Ra&w Bouguer");
    levelled_bouguer = add_item(recalculate_menu, "menu_levelled_bouguer", "&Levelled Bouguer");
    averaged_bouguer = add_item(recalculate_menu, "menu_averaged_bouguer", "&Averaged Bouguer");
    complete_bouguer = add_item(recalculate_menu, "menu_complete_bouguer", "&Complete Bouguer");
    check_derived = add_item(database_menu, "menu_check_derived", "C&heck Derived Values");
    load_polygon_file = add_item(database_menu, "menu_load_polygon_file", "&Load Polygon File");

    help_menu = add_menu(bar, "menu_help", "&Help");
    bar->addMenu(help_menu);
    whats_new = add_item(help_menu, "menu_whats_new", "&What's New");
    search_for_help = add_item(help_menu, "menu_search_for_help", "&Search for Help");
    search_for_help->setShortcut(QKeySequence(Qt::Key_F1));
    // With ApplicationShortcut, F1 works whenever any window of the application is active, not
    // only the main window.
    search_for_help->setShortcutContext(Qt::ApplicationShortcut);
    help_menu->addSeparator();
    about = add_item(help_menu, "menu_about", "&About Quoravel");

    // Hides every recent slot and the separator above them until captions are given.
    show_recent({});
}

void MainMenus::show_recent(const std::vector<QString>& captions)
{
    // The separator shows only when at least one caption is given.
    recent_separator->setVisible(!captions.empty());
    for (std::size_t i = 0; i < recent.size(); ++i) {
        // Slots past the end of captions are hidden, blanked and disabled, and captions past the
        // last slot are dropped. For example, with two captions, slots 0 and 1 show them and every
        // later slot is hidden.
        const bool shown = i < captions.size();
        recent[i]->setText(shown ? captions[i] : QString());
        recent[i]->setVisible(shown);
        recent[i]->setEnabled(shown);
    }
}

} // namespace app
