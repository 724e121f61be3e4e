// The main window's test fixture: see mainform_fixture.h.
#include "mainform_fixture.h"

#include "app/parts/qt_host.h"
#include "app/window/main_panel.h"
#include "db/schema.h"
#include "support/survey_fixture.h"

#include <QAction>
#include <QApplication>
#include <QEnterEvent>
#include <QFileDialog>
#include <QTimer>

#include <fstream>
#include <sstream>

namespace testing_app {

// Indexed by screen number: tests expect frame_names[n] to be the frame visible after
// show_screen(n), and entry 0 to be visible again after a database is closed.
const char* const frame_names[8] = {
    "Frame_open",       "Frame_main",           "Frame_store",         "Frame_import_reduced_data",
    "Frame_statistics", "Frame_query_database", "Frame_modify_lookup", "Frame_modify_data"};

// Reads the whole file in binary mode, so line endings come back exactly as stored; a file that
// cannot be opened yields an empty string.
std::string read_text(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Creates the parent folders first, so a preferences file can be written before its config folder
// exists.
void write_text(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Replaces any earlier form but does not run start-up, so a test can call read_preferences on its
// own.
app::Mainform& MainformFixture::make_form()
{
    form = std::make_unique<app::Mainform>(
        app::Mainform::Options {QString::fromStdString(config_folder().string()), &user});
    return *form;
}

// Processing events once after start-up lets what start-up queued take effect before the test
// reads the window.
app::Mainform& MainformFixture::start()
{
    make_form().start_up();
    QCoreApplication::processEvents();
    return *form;
}

QString MainformFixture::status() const
{
    return form->host().status_text();
}

// Checks every frame rather than the panel's index, so a second visible frame fails as, for
// example, "2 frames: Frame_open,Frame_main".
QString MainformFixture::visible_frame() const
{
    QStringList shown;
    for (const char* name : frame_names) {
        if (child<QWidget>(name)->isVisible())
            shown << QString::fromLatin1(name);
    }
    return shown.size() == 1 ? shown.first() : QStringLiteral("%1 frames: %2").arg(shown.size()).arg(shown.join(','));
}

// Only visible recent actions count, so empty slots add no caption; the order is that of
// form->menus().recent.
std::vector<std::string> MainformFixture::recent_captions() const
{
    std::vector<std::string> captions;
    for (QAction* action : form->menus().recent) {
        if (action->isVisible())
            captions.push_back(action->text().toStdString());
    }
    return captions;
}

// The enter event goes straight to the widget at local point (2,2), with no real pointer.
void MainformFixture::hover(QWidget* widget)
{
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)));
    QCoreApplication::sendEvent(widget, &enter);
}

void MainformFixture::leave(QWidget* widget)
{
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(widget, &leave);
}

// Waits for the dialog through the passes of the event loop, since the window may let pending
// events run before it shows the dialog; a dialog that never comes is a failure.
void MainformFixture::answer_file_dialog(std::function<void(QFileDialog&)> answer, int passes_left)
{
    // The answer is moved into each new timer, so it is checked on up to 1001 passes (passes_left
    // from 1000 down to 0) before the test fails.
    QTimer::singleShot(0, [answer = std::move(answer), passes_left]() mutable {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
            answer(*dialog);
        else if (passes_left > 0)
            answer_file_dialog(std::move(answer), passes_left - 1);
        else
            ADD_FAILURE() << "no file dialog is shown";
    });
}

// selectFile takes a full path or a bare name such as "fresh", as if the user had typed it.
void MainformFixture::choose_in_dialog(QFileDialog& dialog, const std::string& path)
{
    dialog.selectFile(QString::fromStdString(path));
    static_cast<QDialog&>(dialog).accept(); // the dialog's own accept: its checks and questions
}

// The handle ends at return; only the path, with the survey schema in the file, is handed on.
std::string MainformFixture::survey_file(const char* name) const
{
    const std::string path = folder.file(name);
    auto database = db::Database::create(path);
    db::schema::create_survey_database(*database);
    return path;
}

// The inner block ends the sample fixture before start; the copy stays in the test's folder.
bool MainformFixture::start_on_sample_survey()
{
    const std::string path = folder.file("survey.mdb");
    {
        const testing_support::SurveyFixture sample;
        std::filesystem::copy_file(sample.path(), path);
    }
    start();
    form->open_database(QString::fromStdString(path));
    return form->session().database_open;
}

} // namespace testing_app
