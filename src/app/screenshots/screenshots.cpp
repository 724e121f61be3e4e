// quoravel_screenshots: renders the main window on every screen, the What's New frame, the
// about box, the help window, the XYZ column dialog, an import's log, the site map of a demo
// file and of an imported data set, the summary of an Access conversion, the polygon file
// dialog and the record editors to PNG files in the folder given, on any Qt platform
// (scripts/screenshots uses the offscreen one). It works in a throw-away folder: its own
// preferences and a demo survey database with its import files.
#include "app/dialogs/base_station_dialog.h"
#include "app/dialogs/coord_system_dialog.h"
#include "app/dialogs/file_parameters_dialog.h"
#include "app/dialogs/lookup_table_dialog.h"
#include "app/dialogs/meters_dialog.h"
#include "app/dialogs/output_dialog.h"
#include "app/dialogs/polygons_dialog.h"
#include "app/dialogs/repeats_dialog.h"
#include "app/dialogs/select_polygons_dialog.h"
#include "app/dialogs/xyz_import_dialog.h"
#include "app/editors/record_form.h"
#include "app/help/about_box.h"
#include "app/help/help_window.h"
#include "app/help/system_info.h"
#include "app/parts/qt_host.h"
#include "app/screens/import_screen.h"
#include "app/screens/open_screen.h"
#include "app/screens/query_results_frame.h"
#include "app/screens/query_screen.h"
#include "app/screens/statistics_screen.h"
#include "app/screens/store_screen.h"
#include "app/window/main_panel.h"
#include "app/window/mainform.h"
#include "convert/converter.h"
#include "core/host.h"
#include "demo_import_files.h"
#include "demo_survey.h"
#include "import/xyz_mapping.h"
#include "polygons/polygon_editor.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <cstdio>

namespace {

bool save(QWidget* widget, const QDir& folder, const QString& name)
{
    QCoreApplication::processEvents();
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    if (!widget->grab().save(path)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// The columns of the demo's XYZ file, as a user would choose them in the column dialog.
class DemoColumns : public import::XyzColumnDialog
{
public:
    void choose_columns(const std::string&, import::XyzKind, import::XyzMapping& mapping) override
    {
        mapping.names_line = 1;
        mapping.first_data_line = 3;
        mapping.columns = {1, 2, 3, 4, 0, 5, 0, 0, 0, 0, 0, 0};
        mapping.bouguer_density = 2.67;
        mapping.cancelled = false;
    }
};

void choose(QWidget& screen, const char* list, int index)
{
    if (auto* combo = screen.findChild<QComboBox*>(QString::fromLatin1(list)))
        combo->setCurrentIndex(index);
}

// The XYZ import screen on the demo database, its lists chosen and the demo file selected.
void prepare_import_screen(app::Mainform& form)
{
    form.panel()->findChild<QPushButton*>(QStringLiteral("Command_import_xyz_0"))->click();
    QWidget& screen = *form.panel()->import_screen();
    for (const char* list : {"Combo_reduced_source", "Combo_reduced_country", "Combo_reduced_map",
                             "Combo_reduced_coordsys", "Combo_reduced_operator"})
        choose(screen, list, 0);
    screen.findChild<QLineEdit*>(QStringLiteral("Text_survey_year"))->setText(QStringLiteral("2024"));
    auto* files = screen.findChild<QListWidget*>(QStringLiteral("File_reduced_data"));
    for (const auto* item : files->findItems(QString::fromLatin1(demo_xyz_file_name), Qt::MatchExactly))
        const_cast<QListWidgetItem*>(item)->setSelected(true);
}

void click(app::Mainform& form, const char* button)
{
    form.panel()->findChild<QPushButton*>(QString::fromLatin1(button))->click();
}

// The statistics screen's site map of one row of its files grid, over the figures.
bool save_site_map(app::Mainform& form, const QDir& folder, const QString& name, int row)
{
    auto* grid = form.panel()->findChild<QTableWidget*>(QStringLiteral("Grid_quoravel_files"));
    if (!grid || row < 0 || row >= grid->rowCount())
        return false;
    grid->setCurrentCell(row, 0);
    emit grid->cellClicked(row, 0);
    click(form, "Command_show_locations");
    // A pick of the file's last location, so that the pick panel shows a reading.
    app::SiteMapFrame& map = *form.panel()->statistics_screen()->site_map();
    const auto& readings = map.points().readings;
    for (auto it = readings.rbegin(); it != readings.rend(); ++it) {
        const auto& point = *it;
        if (point.chosen && map.view().shows(point.longitude, point.latitude)) {
            map.pick_on_site_map(QPointF(map.view().x_of(point.longitude), map.view().y_of(point.latitude)));
            break;
        }
    }
    const bool ok = save(&form, folder, name);
    click(form, "Command_show_statistics");
    return ok;
}

// The demo field database's two files, as the upload screen lists them.
void show_sample_field_files(app::StoreScreen& store)
{
    store.set_files({{"DEMO04", "53", "417", "2024-01-05", "J. Nguyen", "2024-02-01"},
                     {"DEMO05", "53", "417", "2024-01-05", "J. Nguyen", "2024-02-01"}});
    store.set_readings({{"-1", "07:30", "748500.0", "5838200.0", "436.0", "2841.493", "0.012"},
                        {"1", "07:36", "743800.0", "5861000.0", "431.2", "2853.817", "0.012"},
                        {"2", "07:45", "745050.0", "5861000.0", "446.9", "2850.162", "0.012"},
                        {"3", "07:55", "746300.0", "5861000.0", "452.6", "2849.071", "0.012"}});
}

} // namespace

// The record editors on the demo database: the file parameters, a base station, a coordinate
// system, the readings and locations editors, and a polygon drawn over the demo survey.
bool save_editors(app::Mainform& form, const QDir& folder)
{
    bool ok = true;
    reduction::ReductionContext context {form.session(), form.connection(), form.host(), {}, 1};
    const auto shot = [&ok, &folder](QDialog& dialog, const char* name) {
        dialog.show();
        ok = save(&dialog, folder, QString::fromLatin1(name)) && ok;
        dialog.hide();
    };
    {
        app::FileParametersDialog dialog(context, {}, &form);
        shot(dialog, "file-parameters");
    }
    {
        app::BaseStationDialog dialog(context, {}, &form);
        shot(dialog, "base-stations");
    }
    {
        app::CoordSystemDialog dialog(form.session(), form.connection(), form.host(), &form);
        shot(dialog, "coordinate-systems");
    }
    {
        app::ReadingsForm readings(form.session(), form.host(), editors::all_readings_source, &form);
        readings.mapper()->setCurrentIndex(1); // a field reading
        shot(readings, "readings-editor");
        app::LocationForm locations(form.session(), form.connection(), form.host(), editors::all_locations_source,
                                    &form);
        shot(locations, "locations-editor");
    }
    polygons::CurrentPolygon block;
    block.corners = {{753100, 5831100}, {753900, 5831100}, {753900, 5831800}, {753500, 5832100}, {753100, 5831800}};
    polygons::save_polygon_changes(*form.session().database, form.connection(),
                                   form.session().tables[db::KeptTable::coord_sys], form.host(), block,
                                   "Northern block", 1);
    polygons::CurrentPolygon current;
    app::PolygonsDialog polygons_dialog(form.session(), form.connection(), form.host(), current, &form);
    polygons_dialog.select_row(4);
    shot(polygons_dialog, "polygons");
    form.reload_polygons();
    {
        app::RepeatsDialog dialog(form.session(), form.host(), &form);
        shot(dialog, "repeat-readings");
    }
    {
        app::MetersDialog dialog(*form.session().database, form.host(), &form);
        // The survey's own meter rather than the placeholder the XYZ import added.
        auto* meters = dialog.findChild<QComboBox*>(QStringLiteral("Combo_meter"));
        meters->setCurrentIndex(meters->findText(QStringLiteral("417")));
        shot(dialog, "meter-definitions");
    }
    {
        app::LookupTableDialog dialog(*form.session().database, form.host(),
                                      *editors::find_lookup_table("LookUp:Operators"), &form);
        shot(dialog, "lookup-table");
    }
    return ok;
}

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fputs("usage: quoravel_screenshots FOLDER\n", stderr);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    QTemporaryDir config;
    if (!folder.mkpath(QStringLiteral(".")) || !config.isValid())
        return 1;

    // Messages and questions go nowhere: nothing may wait for a click.
    core::NullHost nobody;
    DemoColumns demo_columns;
    app::Mainform form({config.path(), &nobody, &demo_columns});
    form.start_up();
    form.resize(780, 560);
    const QString demo = QDir(config.path()).filePath(QStringLiteral("Demo.mdb"));
    try {
        build_demo_survey(demo.toStdString(), form.connection());
        add_demo_import_files(demo.toStdString(), config.path().toStdString());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "could not build the demo survey: %s\n", error.what());
        return 1;
    }
    bool ok = true;
    ok = save(&form, folder, QStringLiteral("screen-0")) && ok;
    form.open_database(demo);
    for (int screen = 1; screen < app::MainPanel::screen_count; ++screen) {
        if (screen == 3) {
            prepare_import_screen(form);
        } else if (screen == 4) {
            form.set_database_menus(1);
            form.resize(800, 720);
            click(form, "Command_statistics");
        } else {
            if (screen == 2)
                show_sample_field_files(*form.panel()->store_screen());
            form.show_screen(screen);
            form.set_database_menus(1); // as they are while a database is open
        }
        ok = save(&form, folder, QStringLiteral("screen-%1").arg(screen)) && ok;
        if (screen == 4) {
            ok = save_site_map(form, folder, QStringLiteral("site-map"), 0) && ok;
            form.resize(780, 560);
        }
    }
    // A readings query of the demo survey: its results, its report and the output dialog.
    {
        form.enter_query_screen();
        auto* kind = form.panel()->query_screen()->findChild<QComboBox*>(QStringLiteral("Combo_query_table"));
        kind->setCurrentIndex(kind->findText(QStringLiteral("Readings")));
        emit kind->activated(kind->currentIndex());
        form.panel()->query_screen()->run_query();
        form.generate_report();
        ok = save(&form, folder, QStringLiteral("query-results")) && ok;
        form.display_report();
        ok = save(&form, folder, QStringLiteral("query-report")) && ok;
        output::OutputVariableList& variables = form.output_variables();
        for (int index : {9, 8, 11})
            variables.entries.push_back({index, "", 0});
        app::OutputDialog output_dialog(*form.session().database, form.current_query(), variables, nobody, &form);
        output_dialog.findChild<QLineEdit*>(QStringLiteral("text_basename"))->setText(QStringLiteral("Demo.csv"));
        output_dialog.show();
        ok = save(&output_dialog, folder, QStringLiteral("output-dialog")) && ok;
        output_dialog.hide();
        form.results_frame()->findChild<QPushButton*>(QStringLiteral("Command_done_results"))->click();
    }
    // The column dialog on the demo file, on each of its pages.
    {
        const std::string demo_file =
            QDir(config.path()).filePath(QString::fromLatin1(demo_xyz_file_name)).toStdString();
        import::XyzMapping mapping;
        app::XyzImportDialog columns(demo_file, import::XyzKind::xyz_data, mapping, nobody, &form);
        columns.findChild<QLineEdit*>(QStringLiteral("Text_data_line"))->setText(QStringLiteral("3"));
        columns.show();
        ok = save(&columns, folder, QStringLiteral("xyz-columns-lines")) && ok;
        columns.next();
        columns.findChild<QComboBox*>(QStringLiteral("Combo_xyz_bouguer"))->setCurrentIndex(4);
        ok = save(&columns, folder, QStringLiteral("xyz-columns-choice")) && ok;
        columns.hide();
    }
    // The gravity-correction import screen: its panel with the data file the corrections apply to.
    {
        click(form, "Command_import_xyz_2");
        choose(*form.panel()->import_screen(), "Combo_corrected_file", 1);
        ok = save(&form, folder, QStringLiteral("import-corrections")) && ok;
    }
    // An import of the demo file from the screen, with its log.
    prepare_import_screen(form);
    form.panel()->import_screen()->findChild<QPushButton*>(QStringLiteral("Command_import_reduced_data"))->click();
    ok = save(&form, folder, QStringLiteral("import-log")) && ok;
    // The site map of the data set just imported: the last file of the statistics grid.
    form.show_screen(1);
    form.resize(800, 720);
    click(form, "Command_statistics");
    {
        auto* grid = form.panel()->findChild<QTableWidget*>(QStringLiteral("Grid_quoravel_files"));
        ok = save_site_map(form, folder, QStringLiteral("site-map-imported"), grid->rowCount() - 2) && ok;
    }
    form.resize(780, 560);
    // The upload screen's report after an upload.
    form.show_screen(2);
    app::StoreScreen& store = *form.panel()->store_screen();
    store.clear_report();
    store.append_report("Valid Machines uploaded, 0 new machines loaded\r\n\r\n"
                        "Processing data file : DEMO04\r\n\r\n"
                        "Number of points uploaded : 53, New points : 53, Updated points : 0\r\n\r\n"
                        "Processing data file : DEMO05\r\n\r\n"
                        "Number of points uploaded : 53, New points : 53, Updated points : 0\r\n\r\n"
                        "Total number of points uploaded : 106\r\n\r\n"
                        "Finished uploading data. Data will now be removed from Brackfell.\r\n\r\n");
    store.show_report();
    ok = save(&form, folder, QStringLiteral("screen-2-report")) && ok;
    store.set_files({});
    store.clear_report();
    ok = save_editors(form, folder) && ok;
    form.close_databases();
    form.show_screen(0);
    form.show_whats_new();
    ok = save(&form, folder, QStringLiteral("whats-new")) && ok;

    // A fixed report, so that the picture does not change with the machine it is made on.
    app::AboutBox about(form.panel()->open_screen()->version_text(),
                        QStringLiteral("Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64 (x86_64)"),
                        app::MemoryStatus {16ULL << 30, 9ULL << 30, 11ULL << 30}, &form);
    about.show();
    ok = save(&about, folder, QStringLiteral("about-box")) && ok;
    about.hide();

    // The summary of an Access conversion, for a survey kept in an older Access file.
    convert::ConversionSummary summary;
    summary.tables = {{"D:Location", 41207}, {"D:Readings", 96344},   {"D:SourceFiles", 212}, {"D:BaseStations", 38},
                      {"M:Valid", 9},        {"LookUp:Countries", 2}, {"LookUp:Maps", 17},    {"LookUp:Licences", 11},
                      {"LookUp:Sources", 4}, {"LookUp:Operators", 6}, {"LookUp:CoordSys", 5}, {"LookUp:Stations", 0}};
    summary.skipped = {"query Readings by line", "form Survey entry", "report Licence summary",
                       "system table MSysObjects"};
    QMessageBox converted(QMessageBox::Information, QStringLiteral("Quoravel"),
                          QString::fromStdString(convert::summary_text(
                              "/data/surveys/Ballarat.mdb", "/data/surveys/Ballarat (converted).mdb", summary)),
                          QMessageBox::Ok, &form);
    converted.show();
    ok = save(&converted, folder, QStringLiteral("access-conversion")) && ok;
    converted.hide();

    // A small polygon file, chosen, so that the list and the preview show something.
    QFile sample(QDir(config.path()).filePath(QStringLiteral("survey-areas.ply")));
    if (sample.open(QIODevice::WriteOnly))
        sample.write("Survey areas of the 2024 campaign\nPOLY 1\n# Area 1 ; the northern block\n753100.0, 5831100.0\n"
                     "753900.0  5831100.0\n753900.0  5831800.0\n753100.0  5831800.0\nPOLY 2\n* Creek\n"
                     "752000 5830000\n752600 5830000\n752300 5830500\n");
    sample.close();
    polygons::LoadedPolygons no_polygons;
    app::SelectPolygonsDialog polygon_dialog(form.session(), form.connection(), no_polygons, form.host(), config.path(),
                                             &form);
    polygon_dialog.findChild<QListWidget*>(QStringLiteral("File_polygon"))->setCurrentRow(0);
    polygon_dialog.show();
    ok = save(&polygon_dialog, folder, QStringLiteral("select-polygons")) && ok;
    polygon_dialog.hide();

    form.search_for_help();
    ok = save(form.help_window(), folder, QStringLiteral("help-window")) && ok;
    return ok ? 0 : 1;
}
