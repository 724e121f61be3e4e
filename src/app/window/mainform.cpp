// The main window: construction, start-up, the screen switch, closing and exit, and the
// wiring of menus and buttons. Routines that belong to other parts of the program (opening a
// database, recalculations, the editors) are called from here and nowhere else.
#include "app/window/mainform.h"

#include "app/help/about_box.h"
#include "app/help/help_window.h"
#include "app/help/program_version.h"
#include "app/help/system_info.h"
#include "app/help/whats_new_frame.h"
#include "app/parts/qt_host.h"
#include "app/screens/data_screen.h"
#include "app/screens/import_screen.h"
#include "app/screens/lookup_screen.h"
#include "app/screens/main_screen.h"
#include "app/screens/open_screen.h"
#include "app/screens/query_screen.h"
#include "app/screens/statistics_screen.h"
#include "app/screens/store_screen.h"
#include "app/window/main_panel.h"
#include "db/open_database.h"
#include "import/xyz_mapping.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStatusTipEvent>

#include <cmath>

namespace app {

namespace {

// The smallest window, in twips (the size an older, smaller window snapped back to).
constexpr double minimum_width_twips = 9106;
// With the default 15 twips per pixel (96 dots per inch), measure_screen turns these into a
// minimum of 607 by 500 pixels: 9106 / 15 = 607.07, which rounds to 607, and 7496 / 15 = 499.73,
// which rounds to 500.
constexpr double minimum_height_twips = 7496;
// Where the about box is placed above the panel, in twips. The main window itself is placed
// by the window manager.
constexpr double about_box_offset_twips = 600;

QString default_config_folder()
{
    // When the platform reports no writable configuration location, the folder falls back to
    // .config under the home directory, so the preferences path is never relative.
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Quoravel");
}

} // namespace

Mainform::Mainform(Options options, QWidget* parent)
    : QMainWindow(parent)
    , panel_(new MainPanel(this))
    , scripted_columns_(options.xyz_column_dialog)
    , config_folder_(options.config_folder.isEmpty() ? default_config_folder() : options.config_folder)
    , preferences_path_(QDir(config_folder_).filePath(QString::fromLatin1(preferences_file_name)))
{
    setObjectName(QStringLiteral("Mainform"));
    setWindowTitle(QStringLiteral("Quoravel"));
    setCentralWidget(panel_);
    // The menus are built on the window's own menu bar before anything is connected, because
    // connect_menus and set_database_menus reach their actions through menus_.
    menus_ = std::make_unique<MainMenus>(menuBar());
    build_status_bar();
    // The host is given the status label and progress bar, so build_status_bar must run first;
    // connect_screens passes host_.get() into the screens' contexts, so it must run after this
    // line.
    host_ = std::make_unique<QtHost>(this, status_, progress_, options.scripted_user);
    connect_menus();
    connect_screens();
    measure_screen();
    // No database is open yet, so the "&Database" menu, Save and Close start disabled.
    set_database_menus(0);
}

Mainform::~Mainform()
{
    // These also run when the window is destroyed without a close event, so the field database and
    // the reference tables are released either way.
    close_field_database();
    stop_reference_tables();
}

void Mainform::build_status_bar()
{
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("Panel_status"));
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("ProgressBar_mainform"));
    progress_->setRange(0, 100);
    progress_->setMaximumWidth(220);
    progress_->hide();
    // Stretch 1 lets the status label take all the width the permanent progress bar on the right
    // leaves free.
    statusBar()->addWidget(status_, 1);
    statusBar()->addPermanentWidget(progress_);
}

void Mainform::connect_menus()
{
    // An empty path makes open_database ask for the file.
    connect(menus_->open_database, &QAction::triggered, this, [this] { open_database({}); });
    connect(menus_->new_database, &QAction::triggered, this, [this] { open_database({}, OpenKind::create); });
    // "&Save Database" opens the current database's own file again with the reopen kind.
    connect(menus_->save_database, &QAction::triggered, this,
            [this] { open_database(database_name(), OpenKind::reopen); });
    connect(menus_->close_database, &QAction::triggered, this, &Mainform::close_databases);
    connect(menus_->opening_picture, &QAction::triggered, this, &Mainform::choose_opening_picture);
    // Each recent item captures only its index; the path is read from the preferences and trimmed
    // of blanks when the item is triggered, so a later change to the recent list is picked up
    // without reconnecting.
    for (std::size_t i = 0; i < menus_->recent.size(); ++i) {
        connect(menus_->recent[i], &QAction::triggered, this,
                [this, i] { open_database(QString::fromStdString(trim_blanks(preferences_.recent[i]))); });
    }
    // Exit closes the window, so it goes through closeEvent and shut_down like any other close.
    connect(menus_->exit, &QAction::triggered, this, &QWidget::close);
    connect_recalculations();
    connect(menus_->load_polygon_file, &QAction::triggered, this, &Mainform::load_polygon_file);
    connect(menus_->whats_new, &QAction::triggered, this, &Mainform::show_whats_new);
    connect(menus_->search_for_help, &QAction::triggered, this, &Mainform::search_for_help);
    connect(menus_->about, &QAction::triggered, this, &Mainform::show_about);
}

// Buttons that switch screens are wired here; the screens' own work (the upload, the
// editors, the statistics and query routines) joins the same slots as it is built.
void Mainform::connect_screens()
{
    MainScreen* main = panel_->main_screen();
    panel_->statistics_screen()->set_context(
        {&session_, &loaded_polygons_, host_.get(), [this](const QString& feature) { say_not_built(feature); },
         [this](const QString& file) { edit_file_parameters(file); },
         [this](const QString& station) { edit_base_stations(station); },
         [this](int location) {
             open_record_editor(editors::RecordEditorKind::locations, editors::location_source(location), false);
         },
         [this](int reading) {
             open_record_editor(editors::RecordEditorKind::readings, editors::reading_source(reading), false);
         }});
    // The overlay is hidden first; a result of 0 from view_statistics switches to screen 4, and
    // any other result leaves the current screen and only resets the progress bar, pointer and
    // status.
    connect(main, &MainScreen::statistics_clicked, this, [this] {
        panel_->whats_new()->hide();
        if (panel_->statistics_screen()->view_statistics() == 0)
            show_screen(4);
        else
            finish_operation();
    });
    connect(main, &MainScreen::query_clicked, this, &Mainform::enter_query_screen);
    panel_->query_screen()->set_context(
        {&session_, &loaded_polygons_, &current_polygon_, &query_definition_, &current_query_, host_.get()});
    connect(main, &MainScreen::lookup_clicked, this, [this] { show_screen(6); });
    connect(main, &MainScreen::modify_data_clicked, this, [this] { show_screen(7); });
    connect(main, &MainScreen::import_clicked, this, &Mainform::enter_import);
    // "Done" on the main screen closes every open database, and initialise_program then brings
    // back screen 0.
    connect(main, &MainScreen::done_clicked, this, &Mainform::close_databases);

    connect_field_exchange();
    connect_output();
    connect(panel_->import_screen(), &ImportScreen::import_clicked, this, &Mainform::run_import);
    connect(panel_->import_screen(), &ImportScreen::done_clicked, this, &Mainform::return_to_main_screen);
    connect(panel_->statistics_screen(), &StatisticsScreen::done_clicked, this, &Mainform::return_to_main_screen);
    connect(panel_->query_screen(), &QueryScreen::done_clicked, this, [this] {
        return_to_main_screen();
        menus_->database_menu->menuAction()->setVisible(true); // the query screen may hide it
    });
    connect(panel_->lookup_screen(), &LookupScreen::done_clicked, this, &Mainform::return_to_main_screen);
    connect(panel_->data_screen(), &DataScreen::done_clicked, this, &Mainform::return_to_main_screen);

    // Buttons whose work is not part of this version say so when pressed; each connects to its
    // routine instead as that routine joins the program.
    const auto not_built = [this](QPushButton* button) {
        // The button is captured by pointer and its caption is read at click time, so the message
        // names the caption it shows then.
        connect(button, &QPushButton::clicked, this, [this, button] { say_not_built(button->text()); });
    };
    // These two main-screen buttons are offered to connect_editor first; only a name it refuses
    // gets the not-built message.
    for (const char* name : {"Command_duplicates", "Command_meters"})
        if (!connect_editor(QString::fromLatin1(name)))
            not_built(main->findChild<QPushButton*>(QString::fromLatin1(name)));
    // Every button of the lookup and data screens goes to its editor when connect_editor knows its
    // name; the "Command_done…" buttons are skipped because their done_clicked signals already
    // return to screen 1.
    for (QWidget* screen :
         {static_cast<QWidget*>(panel_->lookup_screen()), static_cast<QWidget*>(panel_->data_screen())})
        for (QPushButton* button : screen->findChildren<QPushButton*>())
            if (!button->objectName().startsWith(QStringLiteral("Command_done")) &&
                !connect_editor(button->objectName()))
                not_built(button);
}

void Mainform::say_not_built(const QString& feature)
{
    host_->message("\"" + feature.toStdString() + "\" is not part of this version of Quoravel yet.");
}

void Mainform::step(const QString& status)
{
    // Pumping events after setting the status lets it be painted before the next slow start-up
    // step runs.
    host_->show_status(status);
    host_->pump();
}

// A twip is 1/1440 inch, so at 96 logical dots per inch each axis gets 1440 / 96 = 15 twips per
// pixel. With no screen, or a screen reporting zero dots per inch, the previous values stay (15 at
// first), and the minimum size is recomputed from them.
void Mainform::measure_screen()
{
    const QScreen* display = screen();
    if (display && display->logicalDotsPerInchX() > 0 && display->logicalDotsPerInchY() > 0) {
        twips_per_pixel_x_ = 1440.0 / display->logicalDotsPerInchX();
        twips_per_pixel_y_ = 1440.0 / display->logicalDotsPerInchY();
    }
    setMinimumSize(static_cast<int>(std::lround(minimum_width_twips / twips_per_pixel_x_)),
                   static_cast<int>(std::lround(minimum_height_twips / twips_per_pixel_y_)));
}

QSize Mainform::comfortable_size() const
{
    const QScreen* display = screen();
    if (!display)
        return minimumSize();
    const QSize available = display->availableGeometry().size();
    // Example: an available area of 1920 by 1040 gives 1280 by 693 (2080 / 3 = 693.3), raised to
    // at least the minimum size and cut back to the available area.
    return (available * 2 / 3).expandedTo(minimumSize()).boundedTo(available);
}

void Mainform::start_up()
{
    resize(comfortable_size()); // a size kept in the preferences replaces it below
    show();
    host_->pump();
    step(QStringLiteral("Creating Oasis connection"));
    start_reference_tables();
    step(QStringLiteral("Initialising system resources"));
    // The scale is measured a second time after show(), so the minimum size follows the display
    // the shown window is on.
    measure_screen();
    step(QStringLiteral("Reading preferences"));
    // Preferences are read before initialise_program, whose final apply_preferences step puts them
    // into effect.
    read_preferences();
    step(QStringLiteral("Initialising program"));
    initialise_program();
    host_->show_status(QStringLiteral("Ready"));
}

QString Mainform::screen_status_text(int screen) const
{
    // Screens 0 and 1 and any other number fall to "Ready"; the import screen gives its own text,
    // which depends on what it is importing.
    switch (screen) {
    case 2:
        return QStringLiteral("Brackfell Import");
    case 3:
        return panel_->import_screen()->status_text();
    case 4:
        return QStringLiteral("Database Statistics");
    case 5:
        return QStringLiteral("Query Database");
    case 6:
        return QStringLiteral("Modify Lookup Tables");
    case 7:
        return QStringLiteral("Modify Data Tables");
    default:
        return QStringLiteral("Ready");
    }
}

void Mainform::show_screen(int screen)
{
    if (screen < 0 || screen >= MainPanel::screen_count)
        return;
    // The window and panel are re-enabled at the end because an operation may have disabled them
    // through enable_window; showing a screen is what returns control to the user.
    host_->pump();
    host_->busy(true);
    panel_->setCurrentIndex(screen);
    host_->show_status(screen_status_text(screen));
    panel_->update();
    host_->busy(false);
    setEnabled(true);
    panel_->setEnabled(true);
}

void Mainform::set_database_menus(int state)
{
    // Any value other than 0 or 1 leaves the menus as they are.
    if (state != 0 && state != 1)
        return;
    const bool enabled = state == 1;
    menus_->database_menu->menuAction()->setEnabled(enabled);
    menus_->save_database->setEnabled(enabled);
    menus_->close_database->setEnabled(enabled);
}

// This runs at start-up and at the end of every close_databases, so it must leave the shell as if
// no database had ever been opened.
void Mainform::initialise_program()
{
    setWindowTitle(QStringLiteral("Quoravel"));
    program_version_ = QString::fromStdString(program_version());
    panel_->open_screen()->set_version_text(QString::fromStdString(version_label_text(program_version_.toStdString())));
    show_screen(0);
    set_database_menus(0);
    // The Brackfell file grid is emptied, the XYZ column mapping and the output variable list reset.
    panel_->store_screen()->set_files({});
    output_variables_.clear();
    panel_->store_screen()->clear_report();
    import::reset_xyz_mapping();
    apply_preferences();
}

void Mainform::close_databases()
{
    // The order matters: the field database closes first, the results grid lets go of its rows
    // before the survey database closes, and only then are the polygons reloaded, which leaves
    // them empty when no database is open.
    panel_->whats_new()->hide();
    if (session_.field_database_open) {
        host_->show_status(QStringLiteral("Closing the Brackfell database"));
        close_field_database();
    }
    release_query_results();
    if (session_.database_open) {
        host_->show_status(QStringLiteral("Closing the Quoravel database"));
        db::close_gravity_database(session_);
    }
    reload_polygons();
    current_query_.invalidate();
    panel_->statistics_screen()->site_map()->clear();
    host_->show_status(QStringLiteral("Initialising program"));
    initialise_program();
    host_->show_status(QStringLiteral("Ready"));
}

void Mainform::shut_down()
{
    // A second call returns at once, so the databases are closed and the preferences written only
    // once, even if close events repeat.
    if (shut_down_)
        return;
    shut_down_ = true;
    close_databases();
    write_preferences();
    stop_reference_tables();
    if (help_)
        help_->close();
}

void Mainform::closeEvent(QCloseEvent* event)
{
    shut_down();
    // Closing is never refused; any work still open is ended by shut_down.
    event->accept();
}

void Mainform::set_caption(std::string_view caption)
{
    setWindowTitle(qt_text(caption));
}

void Mainform::enable_window(bool enabled)
{
    setEnabled(enabled);
}

void Mainform::return_to_main_screen()
{
    show_screen(1);
    set_database_menus(1);
}

bool Mainform::event(QEvent* event)
{
    // A button's hint goes into the status text while the pointer is over it, rather than into
    // a passing status-bar message; when the pointer leaves (an empty tip), the text it covered
    // comes back, unless an operation has set a status of its own meanwhile.
    if (event->type() == QEvent::StatusTip) {
        const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
        // The hint counts as shown only while the status still holds it word for word; an
        // operation that set its own status meanwhile makes this false.
        const bool hint_shown = !hint_.isEmpty() && host_->status_text() == hint_;
        if (!tip.isEmpty()) {
            // Moving straight from one button to another keeps the text saved under the first
            // hint. Example: "Ready" is saved, tip "A" shows, tip "B" replaces it, and the empty
            // tip then brings back "Ready".
            if (!hint_shown)
                status_under_hint_ = host_->status_text();
            hint_ = tip;
            host_->show_status(tip);
        } else if (!hint_.isEmpty()) {
            if (hint_shown)
                host_->show_status(status_under_hint_);
            hint_.clear();
        }
        return true;
    }
    return QMainWindow::event(event);
}

void Mainform::show_whats_new()
{
    panel_->whats_new()->show_over_panel();
}

void Mainform::search_for_help()
{
    panel_->whats_new()->hide();
    // The help window is created once, on first use, as a child of the main window, and reused
    // afterwards; shut_down closes it.
    if (!help_)
        help_ = new HelpWindow(this);
    help_->show_contents();
}

void Mainform::show_about()
{
    panel_->whats_new()->hide();
    AboutBox box(panel_->open_screen()->version_text(), QString::fromStdString(operating_system_description()),
                 memory_status(), this);
    // At 15 twips per pixel the 600-twip offset is 40 pixels, measured from the panel's top-left
    // corner in screen coordinates.
    const int offset_x = static_cast<int>(std::lround(about_box_offset_twips / twips_per_pixel_x_));
    const int offset_y = static_cast<int>(std::lround(about_box_offset_twips / twips_per_pixel_y_));
    box.move(panel_->mapToGlobal(QPoint(offset_x, offset_y)));
    box.exec();
}

} // namespace app
