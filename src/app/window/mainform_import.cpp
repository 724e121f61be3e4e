// The main window's part of the text import: entering the import screen with a kind, and
// "Import Data" — the screen's checks, then the import with its progress on the screen.
#include "app/dialogs/xyz_import_dialog.h"
#include "app/help/whats_new_frame.h"
#include "app/parts/qt_host.h"
#include "app/screens/import_screen.h"
#include "app/window/main_panel.h"
#include "app/window/mainform.h"
#include "core/clock.h"
#include "db/engine/error.h"
#include "import/import.h"

#include <QDir>
#include <QMenuBar>
#include <QProgressBar>

namespace app {

namespace {

// The window's host, except that progress goes to the import screen's own bar.
class ImportScreenHost : public core::Host
{
public:
    // Every question, status and busy call is passed on to the wrapped host; only progress is
    // redirected to the screen's bar.
    ImportScreenHost(core::Host& host, QProgressBar* bar) : host_(host), bar_(bar) { }

    void message(std::string_view text) override { host_.message(text); }
    bool ask_yes_no(std::string_view text, std::string_view title) override { return host_.ask_yes_no(text, title); }
    core::Answer ask_yes_no_cancel(std::string_view text) override { return host_.ask_yes_no_cancel(text); }
    std::optional<std::string> input_box(std::string_view prompt, std::string_view title,
                                         std::string_view default_text) override
    {
        return host_.input_box(prompt, title, default_text);
    }
    std::optional<int> choose_item(std::string_view prompt, std::string_view title,
                                   const std::vector<std::string>& items, int current) override
    {
        return host_.choose_item(prompt, title, items, current);
    }
    void set_status(std::string_view text) override { host_.set_status(text); }
    void progress(int percent) override
    {
        // The hidden value is tested before clamping, so it hides the bar instead of being
        // clamped; any other value is clamped to 0–100, so 150 shows 100 and -5 shows 0.
        if (percent == progress_hidden) {
            bar_->hide();
            return;
        }
        bar_->setValue(std::clamp(percent, 0, 100));
        bar_->show();
    }
    void busy(bool on) override { host_.busy(on); }
    void pump() override { host_.pump(); }
    void beep() override { host_.beep(); }

private:
    // Held by reference: the wrapper is built on the stack in run_import and must not outlive the
    // window's host.
    core::Host& host_;
    // The bar belongs to the import screen; the wrapper only sets its value and visibility.
    QProgressBar* bar_;
};

// One of the import screen's lists: the kept table it is read from and the field whose values fill
// it.
struct ListSource
{
    db::KeptTable table;
    const char* name_field;
};

// In the screen's order: sources, countries, map sheets, coordinate systems, operators.
constexpr ListSource list_sources[ImportScreen::list_count] = {
    {db::KeptTable::sources, "Source"},     {db::KeptTable::countries, "Country"},
    {db::KeptTable::maps, "MapName"},       {db::KeptTable::coord_sys, "CoordSystemName"},
    {db::KeptTable::operators, "Operator"},
};

} // namespace

void Mainform::enter_import(int kind)
{
    panel_->whats_new()->hide();
    close_field_database();
    ImportScreen::ListEntries lists;
    std::vector<db::ComboEntry> data_files;
    try {
        // The loop condition tests database_open, so with no database the lists and the data file
        // list stay empty and the screen is still entered.
        for (int i = 0; i < ImportScreen::list_count && session_.database_open; ++i)
            lists[i] = db::kept_table_entries(session_.tables[list_sources[i].table], list_sources[i].name_field);
        if (session_.database_open)
            data_files = db::kept_table_entries(session_.tables[db::KeptTable::source_files], "FileName");
    } catch (const db::Error& error) {
        // A read error shows the message and the import screen is not entered.
        host_->message("The lookup lists could not be read: " + error.description());
        return;
    }
    // The screen keeps its own folder; the process's working folder is never changed.
    panel_->import_screen()->enter(kind, QDir::currentPath(), lists, data_files);
    show_screen(3);
}

void Mainform::run_import()
{
    ImportScreen* screen = panel_->import_screen();
    import::ImportSelections selections;
    int survey_year = 0;
    // The check fills selections and survey_year from the screen's request; a non-empty string is
    // a refusal, and nothing is imported.
    const std::string refusal = import::check_import_request(screen->request(), selections, survey_year);
    if (!refusal.empty()) {
        host_->message(refusal);
        return;
    }
    // The screen's bar is hidden and reset to 0, so a new import never starts from the last one's
    // value.
    screen->progress_bar()->hide();
    screen->progress_bar()->setValue(0);

    ImportScreenHost host(*host_, screen->progress_bar());
    core::SystemClock clock;
    import::ImportContext context {session_, connection_, host, screen->log(), clock};
    // When scripted_columns_ is set it answers the column questions in place of the window's
    // dialog.
    QtXyzColumnDialog window_dialog(this, *host_);
    import::XyzColumnDialog& dialog = scripted_columns_ ? *scripted_columns_ : window_dialog;
    const import::ImportFiles files = screen->selected_files();
    // Questions and the column dialog stay usable; a second start or a screen change does not.
    panel_->setEnabled(false);
    menuBar()->setEnabled(false);
    // The two XYZ kinds share one routine and differ only in XyzKind; a kind outside the three
    // imports nothing.
    switch (static_cast<import::ImportKind>(screen->import_kind())) {
    case import::ImportKind::reduced_data:
        import::import_reduced_data(context, selections, files);
        break;
    case import::ImportKind::xyz_data:
        import::import_xyz_data(context, import::XyzKind::xyz_data, selections, survey_year, files, dialog);
        break;
    case import::ImportKind::gravity_corrections:
        import::import_xyz_data(context, import::XyzKind::gravity_corrections, selections, survey_year, files, dialog);
        break;
    }
    menuBar()->setEnabled(true);
    panel_->setEnabled(true);
    // finish_operation acts on the window's host, not on the screen's own bar, which keeps the
    // value the import last gave it.
    finish_operation();
}

} // namespace app
