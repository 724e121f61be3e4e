// The file parameters dialog.
#include "app/dialogs/file_parameters_dialog.h"

#include "app/parts/combo_entries.h"
#include "app/parts/qt_host.h"
#include "app/parts/screen_parts.h"
#include "core/number_format.h"
#include "core/status.h"
#include "db/engine/error.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace app {
namespace {

// Object names and labels in FileList order: index i matches lists_[i] and the FileList cast in
// fill_lists.
const struct
{
    const char* object_name;
    const char* label;
} list_controls[editors::file_list_count] = {
    {"Combo_base_station", "Base Station"}, {"Combo_operator", "Operator"}, {"Combo_source", "Source"},
    {"Combo_country", "Country"},           {"Combo_map", "Map"},           {"Combo_coordsys", "Coord System"},
    {"Combo_licence", "Licence"},
};

} // namespace

FileParametersDialog::FileParametersDialog(reduction::ReductionContext& context, const QString& file_name,
                                           QWidget* parent)
    : QDialog(parent)
    , context_(context)
    , files_(new QComboBox(this))
    , readings_(read_only_box(this, "Text_num_readings"))
    , meter_(read_only_box(this, "Text_meter"))
    , date_(read_only_box(this, "Text_date"))
    , factor_(new QLineEdit(this))
    , factors_(new QComboBox(this))
    , cancel_(dialog_button(this, "Command_cancel", "Cancel Edits"))
    , save_(dialog_button(this, "Command_save", "Save Edits"))
{
    setObjectName(QStringLiteral("Form_modify_file"));
    setWindowTitle(QStringLiteral("File Processing Paramaters"));
    files_->setObjectName(QStringLiteral("Combo_file"));
    factor_->setObjectName(QStringLiteral("Text_level_factor"));
    factors_->setObjectName(QStringLiteral("Combo_factors"));
    auto* reduce = dialog_button(this, "Command_reduce", "Perform Reductions For This File");
    auto* remove = dialog_button(this, "Command_delete", "Delete All Data For This File");
    auto* done = dialog_button(this, "Command_done", "Done");

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("File"), this), 0, 0);
    grid->addWidget(files_, 0, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Readings"), this), 1, 0);
    grid->addWidget(readings_, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Meter"), this), 2, 0);
    grid->addWidget(meter_, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Date"), this), 3, 0);
    grid->addWidget(date_, 3, 1);
    for (int i = 0; i < editors::file_list_count; ++i) {
        auto* list = new QComboBox(this);
        list->setObjectName(QString::fromLatin1(list_controls[i].object_name));
        list->setMinimumWidth(220);
        lists_[static_cast<size_t>(i)] = list;
        // The first four lists go in columns 2–3, rows 1–4; the rest go in columns 0–1 from row 5.
        // For example, i = 5 gives row 1 + 1 + 4 = 6 in column 0.
        const int row = 1 + i % 4;
        const int column = i < 4 ? 2 : 0;
        grid->addWidget(new QLabel(QString::fromLatin1(list_controls[i].label), this), i < 4 ? row : row + 4, column);
        grid->addWidget(list, i < 4 ? row : row + 4, column + 1);
        // currentIndexChanged also fires on programmatic changes, so the guard keeps loading from
        // counting as an edit.
        connect(list, &QComboBox::currentIndexChanged, this, [this] {
            if (!loading_)
                set_edited(true);
        });
    }
    // The level factor sits at row 8 below the right-hand lists, and the list of factors sits
    // under it at row 9.
    grid->addWidget(new QLabel(QStringLiteral("Level Factor"), this), 8, 2);
    grid->addWidget(factor_, 8, 3);
    grid->addWidget(factors_, 9, 3);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* each : {reduce, remove})
        buttons->addWidget(each);
    buttons->addStretch();
    for (QPushButton* each : {cancel_, save_, done})
        buttons->addWidget(each);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(buttons);

    // Guarded so that filling or selecting in fill_lists does not start file_chosen.
    connect(files_, &QComboBox::currentIndexChanged, this, [this] {
        if (!loading_)
            file_chosen();
    });
    // textEdited fires only on typing, not on the setText in load_shown_file.
    connect(factor_, &QLineEdit::textEdited, this, [this] { set_edited(true); });
    connect(cancel_, &QPushButton::clicked, this, &FileParametersDialog::cancel_edits);
    connect(save_, &QPushButton::clicked, this, &FileParametersDialog::save_edits);
    connect(reduce, &QPushButton::clicked, this, &FileParametersDialog::perform_reductions);
    connect(remove, &QPushButton::clicked, this, &FileParametersDialog::delete_file_data);
    connect(done, &QPushButton::clicked, this, &FileParametersDialog::done_clicked);
    fill_lists(file_name);
}

void FileParametersDialog::fill_lists(const QString& file_name)
{
    loading_ = true;
    // A database error is reported and the lists keep whatever was filled before it.
    try {
        auto& database = *context_.session.database;
        fill_combo(files_, db::fill_combo_distinct(database, "[D:SourceFiles]", "ID", "FileName"));
        for (int i = 0; i < editors::file_list_count; ++i)
            fill_combo(lists_[static_cast<size_t>(i)],
                       editors::file_list_entries(database, static_cast<editors::FileList>(i)));
    } catch (const db::Error& error) {
        context_.host.message("An error occurred while filling the lists : " + error.description());
    }
    // An empty or unknown name falls back to the first file, or to none when the list is empty.
    const int named = file_name.isEmpty() ? -1 : files_->findText(file_name);
    files_->setCurrentIndex(named >= 0 ? named : (files_->count() > 0 ? 0 : -1));
    loading_ = false;
    // edited_ is cleared without set_edited, since load_shown_file ends by calling
    // set_edited(false).
    edited_ = false;
    load_shown_file();
}

void FileParametersDialog::file_chosen()
{
    // Pending edits are written without asking before the newly chosen file is loaded.
    if (edited_)
        save_pending(); // to the file the edits were made for, still in loaded_
    load_shown_file();
}

void FileParametersDialog::load_shown_file()
{
    loading_ = true;
    const int id = selected_combo_id(files_);
    // With no file selected or a failed load, the defaults are shown, and the file_id checks below
    // then treat the dialog as having no file.
    if (id < 0 || editors::load_file_parameters(context_.session, context_.host, id, loaded_) != 0)
        loaded_ = editors::LoadedFile {};
    readings_->setText(loaded_.file_id < 0 ? QString() : QString::number(loaded_.reading_count));
    meter_->setText(qt_text(loaded_.meter));
    date_->setText(qt_text(loaded_.date));
    for (size_t i = 0; i < lists_.size(); ++i)
        select_combo_id(lists_[i], loaded_.has_field_readings ? loaded_.ids[i] : -1);
    factor_->setText(qt_text(loaded_.level_factor_text()));
    factor_->setReadOnly(loaded_.file_id < 0);
    factors_->clear();
    for (double factor : loaded_.factors)
        factors_->addItem(qt_text(core::format_number(factor, "0.000")));
    factors_->setCurrentIndex(factors_->count() > 0 ? 0 : -1);
    // The list of factors is shown only when loaded_.various() is true; each factor is formatted
    // with the pattern "0.000".
    factors_->setVisible(loaded_.various());
    loading_ = false;
    // Called after loading_ is cleared, so the dialog ends clean with cancel and save disabled.
    set_edited(false);
}

void FileParametersDialog::set_edited(bool edited)
{
    edited_ = edited;
    cancel_->setEnabled(edited);
    save_->setEnabled(edited);
}

editors::ShownFile FileParametersDialog::shown_values() const
{
    editors::ShownFile shown;
    for (size_t i = 0; i < lists_.size(); ++i)
        shown.ids[i] = selected_combo_id(lists_[i]);
    shown.level_factor_text = factor_->text().toStdString();
    return shown;
}

void FileParametersDialog::save_pending()
{
    // With no loaded file there is nothing to write, so only the edited flag is cleared.
    if (loaded_.file_id < 0) {
        set_edited(false);
        return;
    }
    // The status of the write is not checked: the edited flag is cleared whether or not it
    // succeeded.
    editors::save_file_record(context_, loaded_, shown_values());
    set_edited(false);
}

void FileParametersDialog::save_edits()
{
    if (!edited_)
        return;
    const editors::ShownFile shown = shown_values();
    // Validity is judged before saving. The values are passed to save_pending either way, but the
    // stored values are reloaded only when check_file_values finds no problem, so invalid edits
    // stay shown.
    const bool valid = editors::check_file_values(shown).empty();
    save_pending();
    if (valid)
        load_shown_file(); // what is stored now
}

void FileParametersDialog::cancel_edits()
{
    // Reloading the shown file discards the edits.
    set_edited(false);
    load_shown_file();
}

void FileParametersDialog::perform_reductions()
{
    if (loaded_.file_id >= 0)
        editors::perform_file_reductions(context_, loaded_);
}

void FileParametersDialog::delete_file_data()
{
    if (loaded_.file_id < 0)
        return;
    // After a successful delete the lists are refilled without a name, so the first remaining file
    // is shown.
    if (editors::delete_file_data(context_, loaded_) == core::status::success)
        fill_lists({});
}

void FileParametersDialog::done_clicked()
{
    // Pending edits are saved before the dialog is accepted.
    if (edited_)
        save_pending();
    accept();
}

} // namespace app
