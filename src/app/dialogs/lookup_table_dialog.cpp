// The lookup table dialog.
#include "app/dialogs/lookup_table_dialog.h"

#include "app/editors/recordset_model.h"
#include "app/parts/qt_host.h"
#include "app/parts/screen_parts.h"
#include "core/status.h"
#include "core/text_fields.h"
#include "db/engine/error.h"
#include "db/engine/recordset.h"
#include "db/engine/sql_translator.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace app {

// Builds the widgets, then opens the whole table as one recordset. When opening throws, model_
// stays null and Add and Delete are disabled. Every button method checks for a null model, and
// write_pending treats it as nothing to write, so Done still closes.
LookupTableDialog::LookupTableDialog(db::Database& database, core::Host& host, const editors::LookupTable& table,
                                     QWidget* parent)
    : QDialog(parent), database_(database), host_(host), table_(table), grid_(new QTableView(this))
{
    setObjectName(QStringLiteral("Form_lookup_table"));
    setWindowTitle(qt_text(editors::lookup_table_caption(table)));
    grid_->setObjectName(QStringLiteral("DBGrid_lookup"));
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    // With AnyKeyPressed, typing into a selected cell starts editing it without a double click.
    grid_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->setMinimumSize(360, 240);
    auto* source = new QLabel(qt_text(table.table), this);
    source->setObjectName(QStringLiteral("Data_lookup"));
    auto* add = dialog_button(this, "Command_add", "Add");
    auto* remove = dialog_button(this, "Command_delete", "Delete");
    auto* done = dialog_button(this, "Command_done", "Done");

    try {
        // The table name goes through bracket_name before being joined into the SQL text, so it is
        // not used bare.
        auto recordset = database_.open_recordset("SELECT * FROM " + db::bracket_name(table.table));
        model_ = new RecordsetModel(std::move(recordset), this);
        // Both column indexes are looked up by field name once. check_row, add_row and delete_row
        // use them to tell the name column from the rest and to read a row's ID.
        id_column_ = model_->column("ID");
        name_column_ = model_->column(table.name_field);
        model_->set_read_only(id_column_);
        // The model calls check_row before it writes the held edits of a row. A false return
        // refuses the write.
        model_->set_row_check([this](int row, const std::map<int, db::Value>& held) { return check_row(row, held); });
        // Both refusal paths bump refusals_. That counter is the only way write_pending learns
        // whether the model's submit went through.
        connect(model_, &RecordsetModel::refused, this, [this](const QString& text) {
            ++refusals_;
            host_.message(text.toStdString());
        });
        connect(model_, &RecordsetModel::engine_error, this, [this](const QString& text) {
            ++refusals_;
            host_.message("An error occurred while changing the " + std::string(table_.singular) + " : " +
                          text.toStdString());
        });
        grid_->setModel(model_);
        // The first row's name cell is made current, so a keystroke edits the name and not the
        // read-only ID.
        if (model_->rowCount() > 0)
            grid_->setCurrentIndex(model_->index(0, name_column_));
    } catch (const db::Error& error) {
        host_.message(std::string("An error occurred while opening the table ") + table.table + " : " +
                      error.description());
        add->setEnabled(false);
        remove->setEnabled(false);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch();
    buttons->addWidget(done);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(source);
    layout->addWidget(grid_, 1);
    layout->addLayout(buttons);
    connect(add, &QPushButton::clicked, this, &LookupTableDialog::add_row);
    connect(remove, &QPushButton::clicked, this, &LookupTableDialog::delete_row);
    connect(done, &QPushButton::clicked, this, &LookupTableDialog::done_clicked);
}

// Each held column gets its own check. The name column goes through check_lookup_name with the
// row's ID; any other column goes through check_lookup_text with its field name. The first result
// other than success stops the loop, counts a refusal and refuses the whole row.
bool LookupTableDialog::check_row(int row, const std::map<int, db::Value>& held)
{
    for (const auto& [column, value] : held) {
        const int result = column == name_column_
            ? editors::check_lookup_name(database_, host_, table_, model_->value(row, id_column_).as_int(),
                                         value.as_text())
            : editors::check_lookup_text(database_, host_, table_, model_->recordset().field_name(column),
                                         value.as_text());
        if (result != core::status::success) {
            ++refusals_;
            return false;
        }
    }
    return true;
}

// Writes what the grid holds: an open cell editor is committed by moving off the row, then the
// held edits of the row are written. False when a write was refused (the dialog stays).
bool LookupTableDialog::write_pending()
{
    if (model_ == nullptr)
        return true;
    // Any refused or engine_error signal during the submit raises refusals_, so an unchanged count
    // afterwards means every write went through.
    const int before = refusals_;
    const QModelIndex current = grid_->currentIndex();
    grid_->setCurrentIndex({});
    model_->submit();
    // The old current cell is restored only while its row still exists, checked against the row
    // count after the submit.
    if (current.isValid() && current.row() < model_->rowCount())
        grid_->setCurrentIndex(current);
    return refusals_ == before;
}

void LookupTableDialog::add_row()
{
    // Held edits are written first; a refused write stops the add before the name is asked for.
    if (model_ == nullptr || !write_pending())
        return;
    const std::string title = editors::lookup_table_caption(table_);
    const auto name = host_.input_box("Enter the name of the new " + std::string(table_.singular), title, "");
    if (!name)
        return;
    // The typed name is trimmed before it is checked. The check gets -1 as the ID because the row
    // does not exist yet.
    const std::string trimmed(core::trim_blanks(*name));
    if (editors::check_lookup_name(database_, host_, table_, -1, trimmed) != core::status::success)
        return;
    // add_row returns the new row's index, or a negative value when it was not added; only a real
    // row is made current.
    const int row = model_->add_row({{name_column_, db::Value(trimmed)}});
    if (row >= 0)
        grid_->setCurrentIndex(model_->index(row, name_column_));
}

void LookupTableDialog::delete_row()
{
    if (model_ == nullptr)
        return;
    const int row = grid_->currentIndex().row();
    if (row < 0 || row >= model_->rowCount())
        return;
    model_->revert(); // edits of the row about to go are dropped
    // The ID and name are read after the revert, so the question shows the stored name.
    const int id = model_->value(row, id_column_).as_int();
    if (editors::check_lookup_delete(database_, host_, table_, id) != core::status::success)
        return;
    const std::string name = model_->value(row, name_column_).as_text();
    if (!host_.ask_yes_no("Delete the " + std::string(table_.singular) + " " + name + "?",
                          editors::lookup_table_caption(table_)))
        return;
    // The row at the same index becomes current, or the new last row when the last one went. For
    // example, deleting row 4 of 5 leaves 4 rows, and min(4, 3) selects row 3.
    if (model_->remove_row(row) && model_->rowCount() > 0)
        grid_->setCurrentIndex(model_->index(std::min(row, model_->rowCount() - 1), name_column_));
}

void LookupTableDialog::done_clicked()
{
    if (write_pending())
        accept();
}

} // namespace app
