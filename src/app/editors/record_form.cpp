// The shared part of the readings and locations editors: the data control, bound boxes, name
// boxes with their drop-down lists, the buttons and the note of what changed.
#include "app/editors/record_form.h"

#include "app/parts/combo_entries.h"
#include "app/parts/qt_host.h"
#include "app/parts/screen_parts.h"
#include "db/engine/error.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace app {
namespace {

// "Text_" + the field's name without its table ("[D:Readings].LocationID" gives "Text_LocationID").
QString object_name(const char* prefix, std::string_view field)
{
    // rfind takes the last dot, so "a.b.c" gives "c"; a field with no dot is used whole.
    const auto dot = field.rfind('.');
    return QString::fromLatin1(prefix) + qt_text(dot == std::string_view::npos ? field : field.substr(dot + 1));
}

} // namespace

RecordForm::RecordForm(db::Session& session, core::Host& host, editors::RecordEditorKind kind,
                       const std::string& source, QWidget* parent)
    : QDialog(parent), session_(session), host_(host), kind_(kind)
{
    // If the source cannot be opened, its message is shown and the constructor returns with
    // model_, mapper_ and navigation_ left null; opened() then reports false and the other methods
    // check for these nulls.
    try {
        model_ = std::make_unique<RecordsetModel>(session_.database->open_recordset(source));
    } catch (const db::Error& error) {
        host_.message(editors::data_error_message(error.description()));
        return;
    }
    // The mapper moves through the model's rows and the navigation bar drives the mapper.
    mapper_ = new RecordMapper(*model_, this);
    navigation_ = new NavigationBar(*mapper_, this);
    // Every change of the current row refreshes the lookup names and the subclass's unbound boxes.
    connect(mapper_, &QDataWidgetMapper::currentIndexChanged, this, &RecordForm::show_row);
    // A moved location's key is written in the same transaction as the row, so that no crash can
    // leave the location under its old key.
    model_->set_write_follow_up(*session_.database, [this](int, const std::set<int>& fields) {
        // follow_row_write gets the written field columns and records what changed in edits_.
        editors::follow_row_write(*session_.database, model_->recordset(), fields, edits_);
    });
    connect(model_.get(), &RecordsetModel::engine_error, this, &RecordForm::engine_error);
    connect(model_.get(), &RecordsetModel::refused, this,
            [this](const QString& message) { host_.message(message.toStdString()); });
}

QString RecordForm::record_caption() const
{
    // The caption is empty when the source failed to open.
    return navigation_ ? navigation_->caption() : QString();
}

QLineEdit* RecordForm::bound_box(const char* field, bool read_only)
{
    auto* box = new QLineEdit(this);
    box->setObjectName(object_name("Text_", field));
    box->setReadOnly(read_only);
    // The column is -1 both when nothing was opened and when the source lacks the field.
    const int column = model_ ? model_->column(field) : -1;
    if (column < 0) {
        box->setEnabled(false);
        return box;
    }
    // Marking the model column read-only keeps the box's value from ever being written back.
    if (read_only)
        model_->set_read_only(column);
    mapper_->addMapping(box, column);
    return box;
}

QCheckBox* RecordForm::bound_check(const char* field, const char* caption)
{
    auto* check = new QCheckBox(QString::fromLatin1(caption), this);
    check->setObjectName(object_name("Check_", field));
    const int column = model_ ? model_->column(field) : -1;
    if (column < 0)
        check->setEnabled(false);
    else
        mapper_->addMapping(check, column);
    return check;
}

QWidget* RecordForm::name_box(const char* field)
{
    // The field is found among the kind's lookup fields to get the name list that maps its IDs to
    // names.
    const auto fields = editors::lookup_fields(kind_);
    const auto found = std::find_if(fields.begin(), fields.end(), [field](const editors::LookupField& each) {
        return std::string_view(each.field) == field;
    });
    Lookup made {*found, model_ ? model_->column(field) : -1, new QLineEdit(this), new QComboBox(this)};
    made.name->setObjectName(object_name("Text_name_", field));
    made.name->setReadOnly(true);
    // Both widgets are filtered by the form: a press on the name box opens the list, and the list
    // losing focus hides it again.
    made.name->installEventFilter(this);
    made.list->setObjectName(object_name("Combo_", field));
    // The list starts hidden and is shown only in place of its name box, one list at a time.
    made.list->hide();
    made.list->installEventFilter(this);
    // The list is filled only when lookup_lists_filled reports the session's names ready;
    // otherwise it stays empty.
    if (editors::lookup_lists_filled(kind_, session_.names))
        fill_combo(made.list, editors::lookup_entries(session_.names.*(found->list)));
    if (made.column < 0)
        made.name->setEnabled(false);
    // The chosen entry's item data is the ID, which choose_lookup writes at once.
    connect(made.list, &QComboBox::activated, this, [this, field = found->field, list = made.list](int index) {
        choose_lookup(field, list->itemData(index).toInt());
    });
    auto* holder = new QWidget(this);
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(made.name);
    layout->addWidget(made.list);
    // The Lookup is kept by value; its widgets belong to the form as their parent.
    lookups_.push_back(made);
    return holder;
}

void RecordForm::add_row(QFormLayout* layout, const char* caption, QWidget* widget)
{
    layout->addRow(QString::fromLatin1(caption), widget);
}

void RecordForm::finish_layout(QLayout* fields)
{
    auto* buttons = new QHBoxLayout;
    const struct
    {
        const char* name;
        const char* caption;
        void (RecordForm::*action)();
    } actions[] = {
        {"Command_delete", "&Delete", &RecordForm::delete_record},
        {"Command_refresh", "&Refresh", &RecordForm::refresh_records},
        {"Command_update", "&Update", &RecordForm::update_record},
    };
    for (const auto& action : actions) {
        auto* button = dialog_button(this, action.name, action.caption);
        // Delete, Refresh and Update are disabled when the source failed to open.
        button->setEnabled(opened());
        connect(button, &QPushButton::clicked, this, action.action);
        buttons->addWidget(button);
    }
    buttons->addStretch();
    auto* close = dialog_button(this, "Command_close", "&Close");
    // Close only accepts the dialog; it writes nothing itself.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addStretch();
    // The navigation bar exists only when the source opened.
    if (navigation_)
        layout->addWidget(navigation_);
    layout->addLayout(buttons);
}

void RecordForm::start()
{
    if (!mapper_)
        return;
    mapper_->toFirst();
    show_row(mapper_->currentIndex());
}

// The base form has no unbound boxes, so it does nothing here.
void RecordForm::row_shown(int) { }

RecordForm::Lookup* RecordForm::lookup(const char* field)
{
    // Lookups are found by a linear search on the field name.
    for (auto& each : lookups_)
        if (std::string_view(each.field.field) == field)
            return &each;
    return nullptr;
}

void RecordForm::show_row(int row)
{
    // Moving to any row closes an open list and brings back its name box.
    hide_lists();
    // Each name box shows the name for the ID held in its column at this row.
    for (auto& each : lookups_)
        each.name->setText(
            qt_text(editors::lookup_name(session_.names.*(each.field.list), model_->value(row, each.column))));
    // Long numbers show from their start: a box scrolled to its end would hide a minus sign.
    for (QLineEdit* box : findChildren<QLineEdit*>())
        box->setCursorPosition(0);
    row_shown(row);
}

void RecordForm::hide_lists()
{
    for (auto& each : lookups_) {
        each.list->hide();
        each.name->show();
    }
}

void RecordForm::show_lookup_list(const char* field)
{
    Lookup* shown = lookup(field);
    // Nothing is shown without an open source, for an unknown or unbound field, or without a
    // current row.
    if (!mapper_ || shown == nullptr || shown->column < 0 || mapper_->currentIndex() < 0)
        return;
    hide_lists();
    const db::Value id = model_->value(mapper_->currentIndex(), shown->column);
    // A null ID selects -1, so no entry is picked.
    select_combo_id(shown->list, id.is_null() ? -1 : id.as_int());
    shown->name->hide();
    shown->list->show();
    // Focus goes to the list so that leaving it raises the FocusOut that hides it.
    shown->list->setFocus(Qt::MouseFocusReason);
}

void RecordForm::choose_lookup(const char* field, int id)
{
    Lookup* chosen = lookup(field);
    const int row = mapper_ ? mapper_->currentIndex() : -1;
    hide_lists();
    if (chosen == nullptr || chosen->column < 0 || row < 0)
        return;
    // The typed boxes are written first, so that the row's own write cannot undo them.
    if (!mapper_->submit())
        return;
    model_->write_now(row, chosen->column, db::Value(id)); // nothing is written for the row's own ID
    // Showing the row again puts the newly chosen name into the name box.
    show_row(row);
}

void RecordForm::engine_error(const QString& message)
{
    // A refused deletion shows the database's own refusal; other failures are data errors.
    host_.message(deleting_ ? message.toStdString() : editors::data_error_message(message.toStdString()));
}

bool RecordForm::eventFilter(QObject* watched, QEvent* event)
{
    for (auto& each : lookups_) {
        // The press is consumed so the read-only box does not take it; the popup opens only if
        // show_lookup_list actually showed the list.
        if (watched == each.name && event->type() == QEvent::MouseButtonPress) {
            show_lookup_list(each.field.field);
            if (each.list->isVisible())
                each.list->showPopup();
            return true;
        }
        // Focus lost because the list's own popup opened is ignored, otherwise the list would
        // vanish as it opened.
        if (watched == each.list && event->type() == QEvent::FocusOut &&
            static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
            hide_lists(); // leaving the list writes nothing
    }
    return QDialog::eventFilter(watched, event);
}

void RecordForm::delete_record()
{
    const int row = mapper_ ? mapper_->currentIndex() : -1;
    // The row must be a current row that still lies inside the model.
    if (row < 0 || row >= model_->rowCount())
        return;
    // deleting_ is set only around remove_row, so engine_error shows a refusal raised by the
    // deletion unchanged.
    deleting_ = true;
    const bool deleted = model_->remove_row(row);
    deleting_ = false;
    // After a failed deletion the boxes are reset to the model's values for the row.
    if (!deleted) {
        mapper_->revert();
        return;
    }
    (kind_ == editors::RecordEditorKind::readings ? edits_.readings : edits_.locations) = true;
    // The boxes still hold the deleted row: the move must not write them into its neighbour.
    const auto next = editors::row_after_delete(row, model_->rowCount());
    // The qualified call uses QDataWidgetMapper's own setCurrentIndex, bypassing RecordMapper's
    // version; row_after_delete picks the row from the deleted index and the new row count.
    mapper_->QDataWidgetMapper::setCurrentIndex(static_cast<int>(next));
    show_row(static_cast<int>(next));
}

void RecordForm::refresh_records()
{
    if (!model_)
        return;
    // requery reloads the source, so rows may have been added, removed or changed.
    model_->requery();
    // The boxes hold a row of the old run: showing the first row must not write them.
    mapper_->QDataWidgetMapper::setCurrentIndex(0);
    show_row(mapper_->currentIndex());
}

void RecordForm::update_record()
{
    // Nothing happens without a current row, or when submitting the boxes fails.
    if (!mapper_ || mapper_->currentIndex() < 0 || !mapper_->submit())
        return;
    // When the model reports a last modified row, the mapper moves to it through RecordMapper's
    // setCurrentIndex; otherwise the current row stays.
    const int row = model_->last_modified_row();
    if (row >= 0)
        mapper_->setCurrentIndex(row);
    // The row is shown again so lookup names and unbound boxes match what was written.
    show_row(mapper_->currentIndex());
}

} // namespace app
