// The main window's field database exchange: "Upload Brackfell Data" and "Download Tables to
// Brackfell" on the main screen, the upload screen's buttons and file box, and closing the
// field database whenever the upload screen is left or another database is opened.
#include "app/help/whats_new_frame.h"
#include "app/parts/qt_host.h"
#include "app/screens/main_screen.h"
#include "app/screens/store_screen.h"
#include "app/window/main_panel.h"
#include "app/window/mainform.h"
#include "core/status.h"
#include "db/engine/error.h"
#include "db/open_database.h"
#include "derived/follow_ups.h"
#include "derived/repeats.h"
#include "field/field.h"

namespace app {

// Each store-screen button builds its own FieldContext when clicked, so the routine sees the file
// names the store screen lists at that moment. The field link is tied to the session and the
// reference connection before any signal is connected.
void Mainform::connect_field_exchange()
{
    field::connect_field_database(field_link_, session_, connection_);
    StoreScreen* store = panel_->store_screen();
    connect(panel_->main_screen(), &MainScreen::brackfell_clicked, this, &Mainform::brackfell_clicked);
    connect(store, &StoreScreen::done_clicked, this, &Mainform::leave_upload_screen);
    connect(store, &StoreScreen::file_chosen, this, [this, store](const QString& name) {
        // A chosen file is read only while the field database is open and the name is not blank;
        // otherwise the grid keeps the readings it already shows.
        if (!field_link_.is_open() || name.trimmed().isEmpty())
            return;
        try {
            store->set_readings(field::file_readings(*field_link_.database, name.toStdString()));
        } catch (const db::Error&) {
            store->set_readings({}); // a grid that cannot be filled stays empty
        }
    });
    connect(store, &StoreScreen::upload_clicked, this, &Mainform::upload_brackfell_data);
    connect(store, &StoreScreen::meters_clicked, this, [this] {
        // The meters, download and delete buttons each end with the status "Ready", whether or not
        // their routine succeeded.
        auto context = field_context();
        field::upload_meters(context);
        host_->show_status(QStringLiteral("Ready"));
    });
    connect(store, &StoreScreen::download_clicked, this, [this] {
        auto context = field_context();
        field::download_lookup_tables(context, false);
        // The file list is read again from the field database after the routine, so the screen
        // shows the database as it is now.
        fill_upload_screen();
        host_->show_status(QStringLiteral("Ready"));
    });
    connect(store, &StoreScreen::delete_clicked, this, [this] {
        auto context = field_context();
        field::delete_brackfell_data(context);
        fill_upload_screen();
        host_->show_status(QStringLiteral("Ready"));
    });
}

// Copies the store screen's current file names into the context; the routines may change the
// context's base method, and only upload_brackfell_data copies it back into base_method_.
field::FieldContext Mainform::field_context()
{
    StoreScreen* store = panel_->store_screen();
    return field::FieldContext {session_, field_link_,         connection_, *host_,      *store,
                                clock_,   store->file_names(), {},          base_method_};
}

void Mainform::close_field_database()
{
    field::close_brackfell(field_link_, session_);
}

void Mainform::brackfell_clicked(int index)
{
    panel_->whats_new()->hide();
    // Any field database still open is closed first, so each click starts from a closed link; the
    // open is made in field mode with no file name given.
    close_field_database();
    const int result = db::open_database_file(session_, *host_, *this, db::OpenMode::field, "");
    // A negative result, a non-zero open status or a field database not marked open all count as
    // failure; the link is closed again so no half-open field database is left behind.
    if (result < 0 || session_.open_status != 0 || !session_.field_database_open) {
        close_field_database();
        return;
    }
    // Index 1 downloads the lookup tables passing true, where the upload screen's download button
    // passes false, and closes the field database at once without showing the upload screen.
    if (index == 1) {
        auto context = field_context();
        field::download_lookup_tables(context, true);
        close_field_database();
        host_->show_status(QStringLiteral("Ready"));
        return;
    }
    // Any other index leads to the upload screen, screen 2, with the field database left open
    // until that screen is left.
    fill_upload_screen();
    show_screen(2);
}

void Mainform::fill_upload_screen()
{
    StoreScreen* store = panel_->store_screen();
    // The list is emptied first, so a listing that fails leaves an empty list rather than the
    // previous database's files.
    store->set_files({});
    auto context = field_context();
    try {
        store->set_files(field::fill_upload_screen(context).files);
    } catch (const db::Error& error) {
        host_->message("An error occurred while listing the files of the Brackfell database : " + error.description());
    }
    // The pointer is reset and the window brought forward whether the listing succeeded or failed.
    host_->busy(false);
    raise();
    activateWindow();
}

void Mainform::upload_brackfell_data()
{
    auto context = field_context();
    // With no files listed, nothing is validated or uploaded and the status is left as it was.
    if (context.files.empty())
        return;
    // The calls short-circuit: upload runs only after validation returns 0, and the repeats are
    // recalculated only after the upload returns 0; the stale-values message appears only when
    // that recalculation fails.
    if (field::validate_brackfell(context) == 0 && field::upload_brackfell(context) == 0 &&
        derived::recalc_repeats_and_duplicates(session_, *host_) != core::status::success)
        host_->message(derived::stale_values_message("The readings have been uploaded", {"repeats and duplicates"}));
    // The base method and the closing status are set whatever the chain's outcome.
    base_method_ = context.base_method;
    host_->progress(core::Host::progress_hidden);
    host_->show_status(QStringLiteral("Brackfell Import"));
}

void Mainform::leave_upload_screen()
{
    panel_->whats_new()->hide();
    close_field_database();
    return_to_main_screen();
}

} // namespace app
