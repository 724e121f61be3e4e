// The main window's database operations: the reference tables' connection from start-up
// to exit, opening, saving, creating and closing the survey database, and the "&Recalculate"
// menu with its completion messages. The work itself is done by the core routines; this file
// decides when the open database may be closed (only once the new file has passed the checks
// that write nothing) and that a completion message follows only a routine that succeeded.
#include "app/parts/qt_host.h"
#include "app/window/main_menus.h"
#include "app/window/mainform.h"
#include "convert/convert.h"
#include "core/access_file.h"
#include "core/file_paths.h"
#include "core/processing_error.h"
#include "core/status.h"
#include "core/text_fields.h"
#include "db/engine/database.h"
#include "db/engine/error.h"
#include "db/engine/file_lock.h"
#include "db/open_database.h"
#include "db/schema.h"
#include "derived/bouguer.h"
#include "derived/derived_check.h"
#include "derived/geographic_coordinates.h"
#include "derived/repeats.h"
#include "geodesy/connection.h"
#include "reduction/reduction.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace app {

namespace fs = std::filesystem;

namespace {

constexpr int dialog_shown = -999;
const char* const open_title = "Enter Quoravel Database File";
const char* const new_title = "Enter File Name for the new Quoravel database";

// The checks of a database file that need no writing, made before the open database is closed
// for it (the open routine makes them again, with the same texts and codes).
struct Refusal
{
    int code;
    std::string message;
};

bool has_mdb_extension(const std::string& path)
{
    std::string extension(core::trim_blanks(core::file_extension(path)));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return extension == "MDB";
}

// Another window has the file open (it holds the file's lock); this window's own database
// does not count, since it is closed before the file is opened again.
std::optional<Refusal> open_elsewhere(const db::Session& session, const std::string& name)
{
    std::error_code error;
    if (!fs::is_regular_file(name, error) || session.database_lock.holds(name))
        return std::nullopt;
    try {
        db::FileLock probe;
        if (probe.try_lock(name))
            return std::nullopt;
    } catch (const db::Error&) {
        return std::nullopt; // not writable: the open routine offers a copy
    }
    return Refusal {-14,
                    "The database " + name +
                        " is already open in another Quoravel window; it can be open in one window only."};
}

std::optional<Refusal> refusal_before_opening(const db::Session& session, const std::string& name)
{
    // An Access file keeps its own extension (.accdb): it is converted, not opened.
    if (!has_mdb_extension(name) && core::access_file_format(name) == core::AccessFormat::none)
        return Refusal {-4, "Database filename extension must be MDB"};
    std::error_code error;
    // A file that has moved may be found under its bare name in the current folder.
    const std::string bare = core::file_name_part(name);
    if (!fs::exists(name, error) && (bare.empty() || !fs::exists(fs::current_path(error) / bare, error)))
        return Refusal {-5, "The specified database file no longer exists"};
    if (fs::is_directory(name, error))
        return Refusal {-6, "The selected file is a directory, please select another file"};
    return open_elsewhere(session, name);
}

// The same for the name of a new database; an existing file that it would replace must not be
// open in another window either.
std::optional<Refusal> refusal_before_creating(const db::Session& session, const std::string& name)
{
    if (!has_mdb_extension(name))
        return Refusal {-4, "Database filename extension must be MDB"};
    std::error_code error;
    if (fs::is_directory(name, error))
        return Refusal {-6, "The selected file is a directory, please select another file"};
    const QFileInfo folder(QFileInfo(QFile::decodeName(QByteArray::fromStdString(name))).absolutePath());
    if (!folder.isDir() || !folder.isWritable())
        return Refusal {-9,
                        "The new database cannot be created: the folder " +
                            QFile::encodeName(folder.absoluteFilePath()).toStdString() + " cannot be written."};
    return open_elsewhere(session, name);
}

std::string file_name(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

} // namespace

void Mainform::start_reference_tables()
{
    if (connection_.connected())
        return;
    try {
        connection_.start(geodesy::user_csv_folder());
    } catch (const core::ProcessingError& error) {
        // Without the reference tables the program runs on; projections then do nothing.
        host_->message("Unable to start OASIS object\n" + std::string(error.what()));
    }
}

void Mainform::stop_reference_tables()
{
    try {
        connection_.stop();
    } catch (const core::ProcessingError& error) {
        if (host_)
            host_->message(error.what());
    }
}

std::optional<std::string> Mainform::ask_for_file(std::string_view title, FileQuestion question,
                                                  const std::string& offered)
{
    QFileDialog dialog(this, qt_text(title), QDir::currentPath(),
                       QStringLiteral("Database Files (*.mdb);;All files (*)"));
    dialog.setObjectName(QStringLiteral("Dialog_database_file"));
    if (!offered.empty()) {
        const QFileInfo file(QFile::decodeName(QByteArray::fromStdString(offered)));
        dialog.setDirectory(file.absolutePath());
        dialog.selectFile(file.fileName());
    }
    if (question == FileQuestion::open) {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(QStringLiteral("mdb"));
        // The copy of a read-only file asks its own question about an existing target.
        if (question == FileQuestion::copy_target)
            dialog.setOption(QFileDialog::DontConfirmOverwrite);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    QString path = dialog.selectedFiles().constFirst();
    if (question != FileQuestion::open && QFileInfo(path).suffix().isEmpty()) {
        // A desktop's own dialog may ignore the default suffix: the name gets it here, and the
        // question about replacing the file is asked here, since that dialog could not ask it.
        path += QStringLiteral(".mdb");
        if (question == FileQuestion::create && QFileInfo::exists(path) &&
            !host_->ask_yes_no(file_name(QFileInfo(path).fileName()) + " already exists.\nDo you want to replace it?",
                               file_name(dialog.windowTitle())))
            return std::nullopt;
    }
    return file_name(path);
}

std::optional<std::string> Mainform::choose_database_file(std::string_view title, bool must_exist)
{
    // The open routine disables the window while it works; a dialog of a disabled window would
    // be disabled too, so the window is enabled while the dialog is shown.
    const bool was_enabled = isEnabled();
    setEnabled(true);
    auto chosen = ask_for_file(title, must_exist ? FileQuestion::open : FileQuestion::copy_target);
    setEnabled(was_enabled);
    return chosen;
}

std::optional<std::string> Mainform::choose_new_database_file(std::string_view title, const std::string& default_path)
{
    return ask_for_file(title, FileQuestion::create, default_path);
}

void Mainform::open_database(const QString& path, OpenKind kind)
{
    release_query_results(); // an open replaces the database the results grid reads
    bool ran = false;
    switch (kind) {
    case OpenKind::existing:
        ran = open_existing_database(path);
        break;
    case OpenKind::reopen:
        ran = reopen_database();
        break;
    case OpenKind::create:
        ran = create_database();
        break;
    }
    if (ran) {
        reload_polygons();
        finish_operation(); // otherwise the screen and its status stay as they were
    }
}

void Mainform::prepare_session()
{
    session_.recalc_geographic = [this] {
        return derived::recalc_geographic_after_upgrade(session_, connection_, *host_);
    };
    session_.convert_access = convert::convert_access_file;
}

bool Mainform::open_existing_database(const QString& path)
{
    std::string name;
    if (path.trimmed().isEmpty()) {
        session_.open_status = dialog_shown;
        const auto chosen = ask_for_file(open_title, FileQuestion::open);
        if (!chosen)
            return false; // Cancel changes nothing
        name = *chosen;
    } else {
        name = file_name(path);
    }
    if (const auto refusal = refusal_before_opening(session_, name)) {
        host_->message(refusal->message);
        session_.open_status = refusal->code;
        return false;
    }
    close_databases();
    prepare_session();
    const int result = db::open_database_file(session_, *host_, *this, db::OpenMode::survey, name);
    if (session_.database_open && session_.open_status == 0 && result >= 0)
        db::enter_database_folder(session_);
    return true;
}

bool Mainform::reopen_database()
{
    const std::string name = session_.database_name;
    close_databases();
    prepare_session();
    session_.database_name = name;
    db::open_gravity_database(session_, *host_, *this);
    if (session_.database_open)
        set_caption("Quoravel Database " + name);
    return true;
}

// A new database: the name is checked before anything is written, and an existing file that
// the user agreed to replace is moved to its backup name first, so that it is never lost. The
// new file is opened as it is (there is nothing to back up or compact in it).
bool Mainform::create_database()
{
    const auto chosen = ask_for_file(new_title, FileQuestion::create);
    if (!chosen)
        return false;
    const std::string name = *chosen;
    if (const auto refusal = refusal_before_creating(session_, name)) {
        host_->message(refusal->message);
        return false;
    }
    close_databases();
    host_->busy(true);
    host_->show_status(QStringLiteral("Creating the new database"));
    host_->pump();
    std::error_code error;
    const std::string backup = db::backup_name(name);
    const bool replacing = fs::exists(name, error);
    if (replacing) {
        fs::rename(name, backup, error);
        if (error) {
            host_->message("The new database has not been created: the existing file " + name +
                           " could not be moved to " + backup + " (" + error.message() + ").");
            return true;
        }
    }
    try {
        auto database = db::Database::create(name);
        db::schema::create_survey_database(*database);
        database->close();
    } catch (const db::Error& failure) {
        fs::remove(name, error);
        std::string message = "The new database could not be created: " + failure.description();
        if (replacing) {
            fs::rename(backup, name, error); // the file the user chose goes back in place
            message += error ? "\nThe previous file is kept as " + backup + "." : "\nThe previous file is unchanged.";
        }
        host_->message(message);
        return true;
    }
    prepare_session();
    session_.database_name = name;
    if (db::open_gravity_database(session_, *host_, *this) == 0 && session_.database_open) {
        set_caption("Quoravel Database " + name);
        add_recent_database(name);
        db::enter_database_folder(session_);
    }
    return true;
}

// Whatever ran, the window is back at rest: no progress bar, the normal pointer, "Ready".
void Mainform::finish_operation()
{
    host_->progress(core::Host::progress_hidden);
    host_->busy(false);
    host_->show_status(QStringLiteral("Ready"));
}

// A recalculation's completion message follows only its success; a failure has shown its own
// message already. The status is "Ready" under the completion box.
void Mainform::recalculate(const std::function<int()>& routine, const char* done)
{
    if (!session_.database_open)
        return;
    const int result = routine();
    finish_operation();
    if (result == core::status::success)
        host_->message(done);
}

void Mainform::connect_recalculations()
{
    const auto item = [this](QAction* action, int (*routine)(db::Session&, core::Host&), const char* done) {
        connect(action, &QAction::triggered, this,
                [this, routine, done] { recalculate([this, routine] { return routine(session_, *host_); }, done); });
    };
    connect(menus_->raw_bouguer, &QAction::triggered, this, [this] {
        if (!session_.database_open)
            return;
        const int result = derived::recalc_raw_bouguer(session_, *host_);
        finish_operation();
        if (result == core::status::success)
            host_->message(derived::raw_bouguer_summary(*session_.database));
    });
    item(menus_->levelled_bouguer, derived::recalc_levelled_bouguer, derived::levelled_bouguer_done);
    item(menus_->averaged_bouguer, derived::recalc_averaged_bouguer, derived::averaged_bouguer_done);
    item(menus_->complete_bouguer, derived::recalc_complete_bouguer, derived::complete_bouguer_done);
    item(menus_->duplicates_and_repeats, derived::recalc_repeats_and_duplicates, derived::repeats_done);
    connect(menus_->geographic_coordinates, &QAction::triggered, this, [this] {
        recalculate([this] { return derived::recalc_geographic_coordinates(session_, connection_, *host_); },
                    derived::geographic_done);
    });
    // The check of every derived value, read only; its report is the message.
    connect(menus_->check_derived, &QAction::triggered, this, [this] {
        if (!session_.database_open)
            return;
        std::string report;
        try {
            report = derived::describe(derived::check_derived_values(*session_.database, connection_, *host_));
        } catch (const db::Error& error) {
            report = "An error occurred while checking the derived values: " + error.description();
        }
        finish_operation();
        host_->message(report);
    });
    connect(menus_->gravity_reductions, &QAction::triggered, this, [this] {
        if (!session_.database_open)
            return;
        // The work files go to the reductions folder beside the database; the routine's own
        // summary is its completion message, whatever happened to each file.
        reduction::ReductionContext context {session_, connection_, *host_, {}, base_method_};
        reduction::reduce_all_files(context);
        base_method_ = context.base_method;
        finish_operation();
    });
}

} // namespace app
