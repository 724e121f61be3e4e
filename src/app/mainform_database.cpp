// The main window's database operations: the processing library's connection from start-up
// to exit, opening, saving, creating and closing the survey database, and the "&Recalculate"
// menu with its completion messages. The work itself is done by the core routines.
#include "app/main_menus.h"
#include "app/mainform.h"
#include "app/qt_host.h"
#include "db/open_database.h"
#include "derived/bouguer.h"
#include "derived/geographic_coordinates.h"
#include "derived/repeats.h"
#include "geosoft/reduction.h"

#include <QAction>
#include <QFile>

#include <filesystem>

namespace app {

void Mainform::start_geosoft()
{
    if (connection_.connected())
        return;
    try {
        connection_.start(gx::user_csv_folder());
    } catch (const gx::Error& error) {
        // Without the reference tables the program runs on; projections then do nothing.
        host_->message("Unable to start OASIS object\n" + std::string(error.what()));
    }
}

void Mainform::stop_geosoft()
{
    try {
        connection_.stop();
    } catch (const gx::Error& error) {
        if (host_)
            host_->message(error.what());
    }
}

void Mainform::open_database(const QString& path, OpenKind kind)
{
    close_databases();
    session_.recalc_geographic = [this] {
        return derived::recalc_geographic_after_upgrade(session_, connection_, *host_);
    };
    const std::string name = QFile::encodeName(path).toStdString();
    int result = -1;
    switch (kind) {
    case OpenKind::existing:
        result = db::open_database_file(session_, *host_, *this, db::OpenMode::survey, name);
        break;
    case OpenKind::reopen:
        session_.database_name = name;
        result = db::open_gravity_database(session_, *host_, *this);
        if (session_.database_open)
            set_caption("Quoravel Database " + name);
        break;
    case OpenKind::create: {
        const auto chosen = choose_database_file("Enter File Name for the new Quoravel database", false);
        if (!chosen)
            return;
        result = db::create_new_database(session_, *host_, *this, *chosen);
        break;
    }
    }
    if (session_.database_open && session_.open_status == 0 && result >= 0)
        db::enter_database_folder(session_);
}

void Mainform::recalculate(int (*routine)(db::Session&, core::Host&), const char* done)
{
    if (!session_.database_open)
        return;
    routine(session_, *host_);
    host_->message(done);
    host_->show_status(QStringLiteral("Ready"));
}

void Mainform::connect_recalculations()
{
    connect(menus_->raw_bouguer, &QAction::triggered, this,
            [this] { recalculate(derived::recalc_raw_bouguer, derived::raw_bouguer_done); });
    connect(menus_->levelled_bouguer, &QAction::triggered, this,
            [this] { recalculate(derived::recalc_levelled_bouguer, derived::levelled_bouguer_done); });
    connect(menus_->averaged_bouguer, &QAction::triggered, this,
            [this] { recalculate(derived::recalc_averaged_bouguer, derived::averaged_bouguer_done); });
    connect(menus_->complete_bouguer, &QAction::triggered, this,
            [this] { recalculate(derived::recalc_complete_bouguer, derived::complete_bouguer_done); });
    connect(menus_->duplicates_and_repeats, &QAction::triggered, this,
            [this] { recalculate(derived::recalc_repeats_and_duplicates, derived::repeats_done); });
    connect(menus_->gravity_reductions, &QAction::triggered, this, [this] {
        if (!session_.database_open)
            return;
        // The work files go to the reductions folder beside the database; the routine ends
        // with its summary.
        geosoft::ReductionContext context {session_, connection_, *host_, {}, base_method_};
        geosoft::reduce_all_files(context);
        base_method_ = context.base_method;
    });
    connect(menus_->geographic_coordinates, &QAction::triggered, this, [this] {
        if (!session_.database_open)
            return;
        derived::recalc_geographic_coordinates(session_, connection_, *host_);
        host_->message(derived::geographic_done);
        host_->show_status(QStringLiteral("Ready"));
    });
}

} // namespace app
