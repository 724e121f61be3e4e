// The quoravel program: the command line (an optional survey database to open, as a file
// manager passes it), the application object and the main window's start-up. The command
// line is read before any window exists, so --help and --version work without a display.
#include "app/help/program_version.h"
#include "app/window/mainform.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* const usage = "Usage: quoravel [FILE.mdb]\n"
                          "Keeps land gravity survey databases. FILE is a survey database to open.\n\n"
                          "  -h, --help     show this text\n"
                          "  -v, --version  show the version\n";

bool has_display()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (platform && *platform) || (x11 && *x11) || (wayland && *wayland);
}

} // namespace

int main(int argc, char** argv)
{
    std::string file;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "-h" || argument == "--help") {
            std::fputs(usage, stdout);
            return 0;
        }
        if (argument == "-v" || argument == "--version") {
            std::printf("quoravel %s\n", app::program_version().c_str());
            return 0;
        }
        if ((argument.size() > 1 && argument[0] == '-') || !file.empty()) {
            std::fprintf(stderr, "quoravel: unexpected argument '%s'\n%s", argv[i], usage);
            return 2;
        }
        file = argument;
    }
    if (!has_display()) {
        std::fputs("quoravel: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                   "it is a desktop program and needs an X11 or Wayland session\n",
                   stderr);
        return 1;
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quoravel"));
    QApplication::setApplicationVersion(QString::fromStdString(app::program_version()));
    QApplication::setDesktopFileName(QStringLiteral("quoravel"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/data/quoravel.svg")));

    app::Mainform form;
    form.start_up();
    if (!file.empty())
        form.open_database(QFileInfo(QString::fromLocal8Bit(file.c_str())).absoluteFilePath());
    return QApplication::exec();
}
