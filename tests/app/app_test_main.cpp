// The GUI tests' main: one QApplication for every test, on the offscreen platform unless the
// caller chose another, so that the tests (and ctest's listing of them) need no display. The
// offscreen screen is a desktop's 1920 x 1080 at 96 dpi (15 twips per pixel), large enough for
// the window's own sizing rules to show.
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const char* const offscreen_screen = R"({"screens": [{"name": "Desktop", "x": 0, "y": 0, "width": 1920,
    "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";

} // namespace

int main(int argc, char** argv)
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    QTemporaryDir config_folder;
    if (platform.isEmpty() || platform == "offscreen") {
        QFile config(config_folder.filePath(QStringLiteral("screen.json")));
        if (config_folder.isValid() && config.open(QIODevice::WriteOnly) && config.write(offscreen_screen) > 0) {
            config.close();
            qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config.fileName()));
        } else {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
    }
    testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
