// The main window's part of the query results and the output of data: "Generate Report",
// "Display Table" and "Output Data" of the query screen, the results frame with its report
// and printing, and the output dialog with the program's output variable list.
#include "app/dialogs/output_dialog.h"
#include "app/parts/qt_host.h"
#include "app/screens/query_results_frame.h"
#include "app/screens/query_screen.h"
#include "app/window/main_panel.h"
#include "app/window/mainform.h"
#include "core/dates.h"
#include "output/report.h"
#include "output/selection.h"

#include <QComboBox>
#include <QDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

namespace app {

namespace {

// The text of a list of the query screen.
std::string list_text(const QueryScreen* screen, const char* name)
{
    const auto* list = screen->findChild<QComboBox*>(QString::fromLatin1(name));
    // A combo box not found under that name gives an empty text instead of failing.
    return list ? list->currentText().toStdString() : std::string();
}

} // namespace

void Mainform::connect_output()
{
    // The frame is made a child of the panel and added to its stack, so the panel owns it;
    // results_ stays null until this runs.
    results_ = new QueryResultsFrame(panel_);
    panel_->addWidget(results_);
    QueryScreen* screen = panel_->query_screen();
    const auto button = [screen](const char* name) {
        return screen->findChild<QPushButton*>(QString::fromLatin1(name));
    };
    connect(button("Command_generate_report"), &QPushButton::clicked, this, &Mainform::generate_report);
    connect(button("Command_display_table"), &QPushButton::clicked, this, &Mainform::display_table);
    connect(button("Command_output_data"), &QPushButton::clicked, this, &Mainform::output_data);
    connect(results_, &QueryResultsFrame::display_report_clicked, this, &Mainform::display_report);
    connect(results_, &QueryResultsFrame::print_report_clicked, this, &Mainform::print_report);
    // "Done" empties the results grid before returning to the query screen.
    connect(results_, &QueryResultsFrame::done_clicked, this, [this] {
        // The grid's statement would hold the tables a new run rewrites (PolygonMask).
        release_query_results();
        panel_->setCurrentWidget(panel_->query_screen());
        host_->show_status(QStringLiteral("Query Database"));
    });
}

void Mainform::release_query_results()
{
    // Does nothing while no results frame exists, so an open that comes before connect_output is
    // harmless.
    if (results_)
        results_->clear();
}

void Mainform::generate_report()
{
    // Both a query with matches and an open database are needed; otherwise the button does
    // nothing.
    if (!current_query_.has_matches() || !session_.database)
        return;
    output::ReportFigures figures;
    // The figures are computed before anything is shown; a non-zero result leaves the query screen
    // as it is.
    if (output::generate_report(*session_.database, session_.names, current_query_, figures, *host_) != 0)
        return;
    host_->busy(true);
    // The frame keeps the figures; display_report reads them back from it.
    results_->show_results(*session_.database, session_.names, current_query_, figures);
    panel_->setCurrentWidget(results_);
    host_->busy(false);
}

output::ReportCriteria Mainform::report_criteria() const
{
    const QueryScreen* screen = panel_->query_screen();
    const query::QueryForm form = screen->read_form();
    output::ReportCriteria criteria;
    // A criterion is filled only when its box is ticked: an unticked box gives no value, whatever
    // the list or field holds.
    const auto text_if = [](bool ticked, const std::string& text) {
        return ticked ? std::optional<std::string>(text) : std::nullopt;
    };
    criteria.start_date = text_if(form.start_date, form.start_date_text);
    criteria.end_date = text_if(form.end_date, form.end_date_text);
    criteria.min_station = text_if(form.start_station, form.start_station_text);
    criteria.max_station = text_if(form.end_station, form.end_station_text);
    // The texts come from the screen's combo boxes by name, not from the form, so an empty text is
    // used when a box is missing.
    criteria.source = text_if(form.source.checked, list_text(screen, "Combo_query_source"));
    criteria.operator_name = text_if(form.operator_name.checked, list_text(screen, "Combo_query_operator"));
    criteria.meter = text_if(form.meter, list_text(screen, "Combo_query_meter"));
    criteria.file = text_if(form.file.checked, list_text(screen, "Combo_query_file_name"));
    criteria.country = text_if(form.country.checked, list_text(screen, "Combo_query_country"));
    criteria.map = text_if(form.map.checked, list_text(screen, "Combo_query_map"));
    criteria.licence = text_if(form.licence.checked, list_text(screen, "Combo_query_licence"));
    criteria.coordsys = text_if(form.coordsys.checked, list_text(screen, "Combo_query_coordsys"));
    // The limits flags and values are copied as they are; it is left to the report to use the
    // values only when their flag is set.
    criteria.limits = form.limits;
    criteria.min_east = form.min_east;
    criteria.max_east = form.max_east;
    criteria.min_north = form.min_north;
    criteria.max_north = form.max_north;
    criteria.geo_limits = form.geo_limits;
    criteria.min_lon = form.min_lon;
    criteria.max_lon = form.max_lon;
    criteria.min_lat = form.min_lat;
    criteria.max_lat = form.max_lat;
    // The coordinate system's text is filled whether or not its box is ticked.
    criteria.coordsys_text = list_text(screen, "Combo_query_coordsys");
    return criteria;
}

void Mainform::display_report()
{
    // The date is today's by clock_, in the "Short Date" format; the figures are those the last
    // generate_report stored in the frame.
    const std::string text = output::report_text(session_.database_name, core::format_date(clock_.now(), "Short Date"),
                                                 current_query_, report_criteria(), results_->figures());
    // Windows line ends in the report text are turned into single newlines before it is shown.
    results_->show_report(qt_text(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

void Mainform::print_report()
{
    QPrinter printer(QPrinter::HighResolution); // the system's default printer
    QPrintDialog dialog(&printer, this);
    dialog.setObjectName(QStringLiteral("Dialog_print_report"));
    dialog.setWindowTitle(QStringLiteral("Print Report"));
    // Cancel prints nothing.
    if (dialog.exec() != QDialog::Accepted)
        return;
    results_->print_report(printer);
}

// The query's rows in the locations or readings editor, by the kind of the query.
void Mainform::display_table()
{
    if (!current_query_.has_matches() || !session_.database)
        return;
    // A readings query opens the readings editor; a query of any other kind opens the locations
    // editor.
    const auto kind = output::query_kind(current_query_) == query::readings_query
        ? editors::RecordEditorKind::readings
        : editors::RecordEditorKind::locations;
    // The editor's rows come from the query's selection and polygon clauses; false is passed as
    // always_flag_repeats, where the readings and locations buttons pass true.
    open_record_editor(kind, editors::query_source(current_query_.selectionClause, current_query_.polygonClause),
                       false);
}

void Mainform::output_data()
{
    if (!current_query_.has_matches() || !session_.database)
        return;
    // The dialog is given the program's output variable list.
    OutputDialog dialog(*session_.database, current_query_, output_variables_, *host_, this);
    dialog.exec();
    // Only the status is reset here; the pointer and progress are left to the dialog.
    host_->show_status(QStringLiteral("Ready"));
}

} // namespace app
