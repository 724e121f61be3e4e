// quoravel_screenshots: renders the main window on every screen, the What's New frame, the
// about box, the polygon file dialog and the help window to PNG files in the folder given, on any Qt platform
// (scripts/screenshots uses the offscreen one). It uses a throw-away preferences folder.
#include "app/about_box.h"
#include "app/help_window.h"
#include "app/main_panel.h"
#include "app/mainform.h"
#include "app/qt_host.h"
#include "app/screens/import_screen.h"
#include "app/screens/open_screen.h"
#include "app/select_polygons_dialog.h"
#include "app/system_info.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPixmap>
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

} // namespace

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

    app::Mainform form({config.path(), nullptr});
    form.start_up();
    form.resize(780, 560);
    bool ok = true;
    for (int screen = 0; screen < app::MainPanel::screen_count; ++screen) {
        if (screen == 3)
            form.panel()->import_screen()->set_import_kind(0);
        form.show_screen(screen);
        form.set_database_menus(screen == 0 ? 0 : 1); // as they are while a database is open
        ok = save(&form, folder, QStringLiteral("screen-%1").arg(screen)) && ok;
    }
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
