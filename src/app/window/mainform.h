// Mainform: the main window. It owns the program state of the shell (database names and open
// flags, the preferences, the twips scale), runs start-up, the screen switch, closing and exit,
// and wires the menus and the screens' buttons to the program's operations.
#pragma once

#include "app/window/main_menus.h"
#include "app/window/preferences.h"
#include "core/clock.h"
#include "core/shell.h"
#include "db/session.h"
#include "editors/record_editors.h"
#include "field/field_link.h"
#include "geodesy/connection.h"
#include "output/output_variables.h"
#include "output/report.h"
#include "polygons/polygon_types.h"
#include "query/query_definition.h"

#include <QMainWindow>

#include <functional>
#include <memory>

class QLabel;
class QProgressBar;

namespace core {
class Host;
}

namespace import {
class XyzColumnDialog;
}

namespace app {

class HelpWindow;
class MainPanel;
class QtHost;
class QueryResultsFrame;

struct MainformOptions
{
    // Where Quoravel.prf lives; empty means $XDG_CONFIG_HOME/Quoravel.
    QString config_folder;
    // When set, messages and questions go to it instead of modal boxes (tests script the user).
    core::Host* scripted_user = nullptr;
    // When set, the XYZ import asks it for each file's columns instead of showing the dialog.
    import::XyzColumnDialog* xyz_column_dialog = nullptr;
};

class Mainform : public QMainWindow, public core::Shell
{
    Q_OBJECT

public:
    using Options = MainformOptions;

    explicit Mainform(Options options = {}, QWidget* parent = nullptr);
    ~Mainform() override;

    // Start-up in its fixed order, each step named in the status bar; ends on screen 0.
    void start_up();
    // Shows exactly one screen (0 to 7) and its status text; other numbers change nothing.
    void show_screen(int screen) override;
    // 0 disables, 1 enables the "&Database" menu, "&Save Database" and "&Close Database".
    void set_database_menus(int state) override;
    void initialise_program();
    void close_databases();
    void shut_down();

    enum class OpenKind
    {
        existing, // "&Open Database ...", a recent item, the command line
        reopen, // "&Save Database": the same file again, without copy or compaction
        create // "&New Database ..."
    };
    // Every way of opening a survey database ends here; an empty path means "ask". The open
    // database is closed only once a file has been chosen and has passed the checks that write
    // nothing; a cancelled dialog or a refused file leaves it open.
    void open_database(const QString& path, OpenKind kind = OpenKind::existing);

    void read_preferences();
    void write_preferences();
    void apply_preferences();
    void add_recent_database(const QString& name);

    // The rest of the Shell port, for the routines that open and close databases.
    void set_caption(std::string_view caption) override;
    void enable_window(bool enabled) override;
    std::optional<std::string> choose_database_file(std::string_view title, bool must_exist) override;
    std::optional<std::string> choose_new_database_file(std::string_view title,
                                                        const std::string& default_path) override;
    void add_recent_database(const std::string& path) override;
    // Shows the picture on the opening screen and keeps its path; false when it cannot be loaded.
    bool set_opening_picture(const QString& path);

    // The query screen (screen 5), entered with its lists filled; "&Load Polygon File".
    void enter_query_screen();
    void load_polygon_file();
    // The polygons of the open database (empty when none is open), rebuilt as a whole.
    void reload_polygons();
    const polygons::LoadedPolygons& loaded_polygons() const { return loaded_polygons_; }
    // The query the screen last built and ran, for the reports and the output of data.
    const query::CurrentQuery& current_query() const { return current_query_; }
    const query::QueryDefinition& query_definition() const { return query_definition_; }

    // The results of the last query and the output of data (mainform_output.cpp): "Generate
    // Report", "Display Report", "Print Report" (print dialog), "Display Table", "Output Data".
    void generate_report();
    void display_report();
    void print_report();
    void display_table();
    void output_data();
    QueryResultsFrame* results_frame() const { return results_; }
    output::OutputVariableList& output_variables() { return output_variables_; }

    void show_whats_new();
    void search_for_help();
    void show_about();
    // The editors of the data and lookup screens, opened modally (mainform_editors.cpp); the
    // name preselects a file or a station.
    void edit_file_parameters(const QString& file_name = {});
    void edit_base_stations(const QString& station_name = {});
    // "Done" of the polygon editor reloads the polygons.
    void edit_polygons(const QString& unused = {});
    void edit_coord_systems(const QString& unused = {});
    // "View Duplicate Readings" (the Bouguer chain after it when a Use flag was switched), "View
    // Meters", and the lookup tables' grid ("LookUp:Countries" ...; the name lists are rebuilt
    // after it and the lookup screen shown again).
    void view_duplicates(const QString& unused = {});
    void view_meters(const QString& unused = {});
    void edit_lookup_table(const QString& table);
    // "Modify Readings" and "Modify Locations": the editor over every row, then the repeat flags
    // (and the recalculations the edits call for) and screen 7.
    void edit_readings(const QString& unused = {});
    void edit_locations(const QString& unused = {});
    // The readings or locations editor over a record source, modally; afterwards the
    // recalculations its edits call for (the repeat flags also without edits when asked).
    void open_record_editor(editors::RecordEditorKind kind, const std::string& source, bool always_flag_repeats);

    QtHost& host() const { return *host_; }
    MainPanel* panel() const { return panel_; }
    const MainMenus& menus() const { return *menus_; }
    const Preferences& preferences() const { return preferences_; }
    QString preferences_path() const { return preferences_path_; }
    QString database_name() const { return QString::fromStdString(session_.database_name); }
    db::Session& session() { return session_; }
    geodesy::Connection& connection() { return connection_; }
    HelpWindow* help_window() const { return help_; }
    // Twips per pixel, horizontally and vertically, measured at start-up.
    double twips_per_pixel_x() const { return twips_per_pixel_x_; }
    double twips_per_pixel_y() const { return twips_per_pixel_y_; }

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void build_status_bar();
    void connect_menus();
    void connect_recalculations();
    void start_reference_tables();
    void stop_reference_tables();
    enum class FileQuestion
    {
        open, // an existing file
        copy_target, // a new name for the copy of a read-only file (the copy asks about replacing)
        create // a new database: ".mdb" added to a name without extension, replacing asked once
    };
    // `offered` names the file first shown in the dialog (and its folder), when not empty.
    std::optional<std::string> ask_for_file(std::string_view title, FileQuestion question,
                                            const std::string& offered = {});
    void prepare_session();
    // Each is false when it changed nothing (a cancelled dialog, a refused file).
    bool open_existing_database(const QString& path);
    bool reopen_database();
    bool create_database();
    // Progress bar hidden, normal pointer, status "Ready": the end of every operation.
    void finish_operation();
    // Runs one "&Recalculate" item; its completion message follows only a success.
    void recalculate(const std::function<int()>& routine, const char* done);
    void connect_screens();
    // The editors of the lookup and data screens (mainform_editors.cpp): connects the button
    // of that name to its editor; false for a button whose editor is not built.
    bool connect_editor(const QString& button_name);
    void connect_output();
    // Lets the results grid go of the open database's rows (before the database closes).
    void release_query_results();
    output::ReportCriteria report_criteria() const;
    // The message of a button or item whose work is not part of this version yet.
    void say_not_built(const QString& feature);
    void step(const QString& status);
    void measure_screen();
    // The first window's size: two thirds of the screen, never below the minimum.
    QSize comfortable_size() const;
    void enter_import(int kind);
    // "Import Data": the screen's checks in order, then the import of its kind.
    void run_import();
    // The field database exchange (mainform_field.cpp): the two main-screen buttons, the upload
    // screen's buttons and file box, and closing the field database.
    void connect_field_exchange();
    void brackfell_clicked(int index);
    void fill_upload_screen();
    void upload_brackfell_data();
    void leave_upload_screen();
    void close_field_database();
    field::FieldContext field_context();
    void return_to_main_screen();
    void rebuild_recent_menu();
    void restore_panel_size();
    void choose_opening_picture();
    void report_preferences_failure(const std::string& error);
    QString screen_status_text(int screen) const;

    MainPanel* panel_;
    QLabel* status_;
    QProgressBar* progress_;
    std::unique_ptr<MainMenus> menus_;
    std::unique_ptr<QtHost> host_;
    HelpWindow* help_ = nullptr;

    import::XyzColumnDialog* scripted_columns_;
    QString config_folder_;
    QString preferences_path_;
    Preferences preferences_;
    bool preferences_failure_reported_ = false;
    QString program_version_;
    db::Session session_;
    geodesy::Connection connection_;
    polygons::LoadedPolygons loaded_polygons_;
    polygons::CurrentPolygon current_polygon_;
    query::QueryDefinition query_definition_;
    query::CurrentQuery current_query_;
    QueryResultsFrame* results_ = nullptr;
    output::OutputVariableList output_variables_; // kept between openings of the output dialog
    int base_method_ = 0; // the reduction's base-reading method, kept between runs
    field::FieldLink field_link_; // the open field database, from its open to its close
    core::SystemClock clock_;
    double twips_per_pixel_x_ = 15;
    double twips_per_pixel_y_ = 15;
    bool shut_down_ = false;
    // The button hint shown in the status text and the text it covers, put back when the
    // pointer leaves the button.
    QString hint_;
    QString status_under_hint_;
};

} // namespace app
