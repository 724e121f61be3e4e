// The main window's side of the preferences: reading the file at start-up, writing it at
// every re-initialisation and at exit, the recent-file items, the opening picture and the
// window size. The file's format and rules live in preferences.cpp.
#include "app/parts/qt_host.h"
#include "app/screens/open_screen.h"
#include "app/window/main_panel.h"
#include "app/window/mainform.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLayout>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace app {

namespace {

std::filesystem::path file_path(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

QString qt_path(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// Pixels for a size in twips, kept within what a window can be, whatever the file said.
int pixels(double twips, double twips_per_pixel)
{
    return static_cast<int>(std::lround(std::clamp(twips / twips_per_pixel, 0.0, 100000.0)));
}

} // namespace

void Mainform::read_preferences()
{
    preferences_.recent = {};
    preferences_.picture.clear();
    const std::filesystem::path path = file_path(preferences_path_);
    FileRead file = read_preferences_file(path);
    if (!file.exists) {
        file.text = new_preferences_text();
        if (const auto error = write_preferences_file(path, file.text))
            report_preferences_failure(*error);
    }
    if (!parse_preferences(file.text, preferences_)) {
        host_->message("Preference file is invalid");
        return;
    }
    const QString picture = qt_path(preferences_.picture);
    if (!picture.isEmpty() && QFileInfo::exists(picture))
        panel_->open_screen()->load_picture(picture);
    restore_panel_size();
}

// The window takes the panel size read, plus what the menu and status bars need; a size too
// small gives the minimum window, one too large the whole screen. No size kept (a first start)
// leaves the window as start-up made it.
void Mainform::restore_panel_size()
{
    if (!(preferences_.panel_width > 0 && preferences_.panel_height > 0))
        return;
    const int width = pixels(preferences_.panel_width, twips_per_pixel_x_);
    const int height = pixels(preferences_.panel_height, twips_per_pixel_y_);
    layout()->activate(); // the bars' sizes as they are now, not as they were last laid out
    if (QSize(width, height) == panel_->size())
        return;
    QSize target = QSize(width, height) + (size() - panel_->size());
    target = target.expandedTo(minimumSize());
    if (const QScreen* display = screen())
        target = target.boundedTo(display->availableSize());
    resize(target);
}

void Mainform::write_preferences()
{
    if (preferences_path_.isEmpty())
        return;
    preferences_.panel_width = panel_->width() * twips_per_pixel_x_;
    preferences_.panel_height = panel_->height() * twips_per_pixel_y_;
    if (const auto error = write_preferences_file(file_path(preferences_path_), preferences_text(preferences_)))
        report_preferences_failure(*error);
}

void Mainform::apply_preferences()
{
    rebuild_recent_menu();
    const QString picture = qt_path(trim_blanks(preferences_.picture));
    if (!picture.isEmpty() && QFileInfo::exists(picture))
        panel_->open_screen()->load_picture(picture);
    write_preferences();
}

void Mainform::add_recent_database(const QString& name)
{
    app::add_recent_database(preferences_.recent, QFile::encodeName(name).toStdString());
    rebuild_recent_menu();
}

void Mainform::add_recent_database(const std::string& path)
{
    app::add_recent_database(preferences_.recent, path);
    rebuild_recent_menu();
}

void Mainform::rebuild_recent_menu()
{
    std::vector<QString> captions;
    for (const std::string& caption : recent_captions(preferences_.recent))
        captions.push_back(qt_path(caption));
    menus_->show_recent(captions);
}

bool Mainform::set_opening_picture(const QString& path)
{
    if (!panel_->open_screen()->load_picture(path))
        return false;
    preferences_.picture = QFile::encodeName(QFileInfo(path).absoluteFilePath()).toStdString();
    return true;
}

void Mainform::choose_opening_picture()
{
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("Enter name of picture to use"), QStringLiteral("."),
        QStringLiteral("Picture Files (*.png *.jpg *.jpeg *.bmp *.svg *.ico);;All files (*)"));
    if (!path.isEmpty())
        set_opening_picture(path);
}

// Once per run: a folder that cannot be written would otherwise report at every close.
void Mainform::report_preferences_failure(const std::string& error)
{
    if (preferences_failure_reported_)
        return;
    preferences_failure_reported_ = true;
    host_->message("The preferences file " + QFile::encodeName(preferences_path_).toStdString() +
                   " could not be written (" + error + "). Recent databases and the window size will not be kept.");
}

} // namespace app
