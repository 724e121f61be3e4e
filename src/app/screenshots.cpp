// quoravel_screenshots: renders the main window on every screen, the What's New frame, the
// about box and the help window to PNG files in the folder given, on any Qt platform
// (scripts/screenshots uses the offscreen one). It uses a throw-away preferences folder.
#include "app/about_box.h"
#include "app/help_window.h"
#include "app/main_panel.h"
#include "app/mainform.h"
#include "app/screens/import_screen.h"
#include "app/screens/open_screen.h"
#include "app/screens/store_screen.h"
#include "app/system_info.h"

#include <QApplication>
#include <QDir>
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
        if (screen == 2)
            show_sample_field_files(*form.panel()->store_screen());
        form.show_screen(screen);
        form.set_database_menus(screen == 0 ? 0 : 1); // as they are while a database is open
        ok = save(&form, folder, QStringLiteral("screen-%1").arg(screen)) && ok;
    }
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

    form.search_for_help();
    ok = save(form.help_window(), folder, QStringLiteral("help-window")) && ok;
    return ok ? 0 : 1;
}
