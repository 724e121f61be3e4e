// Recordset views: the table model over an engine recordset, its widget mapper and its bar.
#include "app/editors/recordset_model.h"

#include "db/engine/database.h"
#include "db/engine/error.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include <optional>

namespace app {

namespace {

QString qt_text(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

// Takes sole ownership of the recordset; every other member reaches the engine through recordset_
// and assumes it is non-null.
RecordsetModel::RecordsetModel(std::unique_ptr<db::Recordset> recordset, QObject* parent)
    : QAbstractTableModel(parent), recordset_(std::move(recordset))
{ }

RecordsetModel::~RecordsetModel() = default;

// Turns a field name into its column index; when the engine throws db::Error, as it does for a
// name it does not know, the answer is -1.
int RecordsetModel::column(std::string_view field) const
{
    try {
        return recordset_->field_index(field);
    } catch (const db::Error&) {
        return -1;
    }
}

// Duplicates are harmless because the columns are kept in a set; flags() and setData() both
// consult it.
void RecordsetModel::set_read_only(int column)
{
    read_only_.insert(column);
}

int RecordsetModel::rowCount(const QModelIndex& parent) const
{
    // A closed recordset has no rows, and any valid parent gets 0 because the table is flat and
    // has no child rows.
    return parent.isValid() || !recordset_->is_open() ? 0 : static_cast<int>(recordset_->record_count());
}

int RecordsetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() || !recordset_->is_open() ? 0 : recordset_->field_count();
}

// Moves the engine's shared cursor, even from const members, and moves it only when it is not
// already on the row, so reading many cells of one row costs one positioning. False for a row
// outside 0..rowCount()-1.
bool RecordsetModel::position_at(int row) const
{
    if (row < 0 || row >= rowCount())
        return false;
    if (recordset_->absolute_position() != row)
        recordset_->set_absolute_position(row);
    return true;
}

// Bounds are checked before positioning, so an out-of-range cell gives a null value instead of an
// engine call.
db::Value RecordsetModel::value(int row, int column) const
{
    try {
        if (column >= 0 && column < columnCount() && position_at(row))
            return recordset_->value(column);
    } catch (const db::Error&) {
        // a row another writer removed shows empty until the next requery
    }
    return {};
}

db::FieldType RecordsetModel::type_of(int column) const
{
    return recordset_->field_type(column);
}

// For yes/no fields the edit role gives a bool, so a null field reads as false to an editor while
// the display role shows it as empty text. All other types show their text, and null shows as
// empty text.
QVariant RecordsetModel::shown(const db::Value& value, int column, int role) const
{
    if (type_of(column) == db::FieldType::yes_no) {
        if (role == Qt::EditRole)
            return value.as_bool();
        return value.is_null() ? QString() : value.as_bool() ? QStringLiteral("Yes") : QStringLiteral("No");
    }
    return value.is_null() ? QString() : qt_text(value.as_text());
}

QVariant RecordsetModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    // Held edits exist only for pending_row_, so only that row's cells can show typed values that
    // are not yet stored.
    if (index.row() == pending_row_) {
        const auto held = pending_.find(index.column());
        if (held != pending_.end())
            return shown(held->second, index.column(), role);
    }
    return shown(value(index.row(), index.column()), index.column(), role);
}

QVariant RecordsetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    // Vertical headers count from 1: section 0 shows 1.
    return section < columnCount() ? qt_text(recordset_->field_name(section)) : QVariant();
}

Qt::ItemFlags RecordsetModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    // A cell is editable only when the recordset is updatable and its column was never passed to
    // set_read_only.
    if (index.isValid() && recordset_->updatable() && !read_only_.contains(index.column()))
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool RecordsetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    const int column = index.column();
    // Editing a different row first submits the held row; if that write fails, the new edit is
    // rejected and the old row's edits are lost, because submit() empties pending_.
    if (pending_row_ >= 0 && index.row() != pending_row_ && !submit())
        return false;
    const bool yes_no = type_of(column) == db::FieldType::yes_no;
    const QString text = yes_no ? QString() : value.toString().trimmed();
    // The new value is compared with the stored value, not with a held one, so typing the stored
    // text back removes the column's held edit.
    const QVariant stored = shown(this->value(index.row(), column), column, Qt::EditRole);
    // A null yes/no field reads as false here, so setting it to false still counts as a change and
    // gets written.
    if (yes_no ? stored.toBool() == value.toBool() && !this->value(index.row(), column).is_null()
               : stored.toString() == text) {
        pending_.erase(column); // back to what is stored
        return true;
    }
    // This check comes after the equality test, so re-entering the unchanged value into a
    // read-only column still succeeds and writes nothing.
    if (read_only_.contains(column) || !recordset_->updatable())
        return false;
    db::Value converted;
    try {
        converted = yes_no   ? db::Value(value.toBool())
            : text.isEmpty() ? db::Value()
                             : db::Value(text.toStdString()).converted_to(type_of(column));
    } catch (const db::Error& error) {
        // Marks the refusal so that the next submit() fails and writes nothing from this row.
        refused_ = true;
        emit refused(QStringLiteral("\"%1\" is not a valid value for %2: %3")
                         .arg(text, qt_text(recordset_->field_name(column)), qt_text(error.description())));
        return false;
    }
    pending_row_ = index.row();
    pending_[column] = converted;
    return true;
}

bool RecordsetModel::submit()
{
    // The held edits are moved out and the pending state cleared first, so every exit path,
    // including a refusal or an error, leaves nothing pending.
    const int row = pending_row_;
    std::map<int, db::Value> held;
    held.swap(pending_);
    pending_row_ = -1;
    if (std::exchange(refused_, false))
        return false; // the boxes keep what was typed, to be corrected

    if (held.empty())
        return true;
    // The check sees the held map before any engine call, so refusing here leaves the database
    // untouched.
    if (row_check_ && !row_check_(row, held))
        return false;
    try {
        // A transaction is opened only when a follow-up is set, and it spans both the update and
        // the follow-up; commit() is reached only when neither throws.
        std::optional<db::BulkTransaction> transaction;
        if (follow_up_)
            transaction.emplace(*follow_up_database_);
        position_at(row);
        recordset_->edit();
        for (const auto& [column, value] : held)
            recordset_->set_value(column, value);
        recordset_->update();
        if (follow_up_) {
            std::set<int> fields;
            for (const auto& entry : held)
                fields.insert(entry.first);
            follow_up_(row, fields);
            transaction->commit();
        }
    } catch (const db::Error& error) {
        try {
            // Errors from cancel_update are swallowed so that the original error is the one
            // reported.
            recordset_->cancel_update();
        } catch (const db::Error&) { }
        emit engine_error(qt_text(error.description()));
        return false;
    }
    QList<int> columns;
    for (const auto& entry : held)
        columns.append(entry.first);
    // The whole row is announced as changed, because the engine may have altered more than the
    // edited fields.
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    emit row_written(row, columns);
    return true;
}

void RecordsetModel::set_write_follow_up(db::Database& database, WriteFollowUp follow_up)
{
    follow_up_database_ = &database;
    follow_up_ = std::move(follow_up);
}

void RecordsetModel::revert()
{
    pending_.clear();
    pending_row_ = -1;
    refused_ = false;
}

bool RecordsetModel::write_now(int row, int column, const db::Value& value)
{
    // Writes nothing when the cell already holds the value; the comparison is made before the
    // value is converted to the field's type.
    if (value == this->value(row, column))
        return false;
    // Uses the same path as setData: any other row's held edits are written first, then this
    // single field goes through submit().
    if (pending_row_ >= 0 && pending_row_ != row && !submit())
        return false;
    pending_row_ = row;
    pending_[column] = value.converted_to(type_of(column));
    return submit();
}

bool RecordsetModel::remove_row(int row)
{
    // Held edits are discarded, not written, before the delete.
    revert();
    try {
        if (!position_at(row))
            return false;
        recordset_->remove();
    } catch (const db::Error& error) {
        emit engine_error(qt_text(error.description()));
        return false;
    }
    // The engine has already let the row go; the views learn of it now.
    beginRemoveRows({}, row, row);
    endRemoveRows();
    return true;
}

int RecordsetModel::add_row(const std::map<int, db::Value>& values)
{
    revert();
    // The model is reset rather than rows inserted, because where the engine places the new row is
    // only known afterwards; endResetModel runs on the failure path too, so the begin/end calls
    // stay paired.
    beginResetModel();
    try {
        recordset_->add_new();
        for (const auto& [column, value] : values)
            recordset_->set_value(column, value.converted_to(type_of(column)));
        recordset_->update();
    } catch (const db::Error& error) {
        try {
            recordset_->cancel_update();
        } catch (const db::Error&) { }
        endResetModel();
        emit engine_error(qt_text(error.description()));
        return -1;
    }
    endResetModel();
    return last_modified_row();
}

void RecordsetModel::requery()
{
    // Held edits are discarded, since the rows they belong to may move or vanish.
    revert();
    beginResetModel();
    try {
        recordset_->requery();
    } catch (const db::Error& error) {
        endResetModel();
        emit engine_error(qt_text(error.description()));
        return;
    }
    endResetModel();
}

int RecordsetModel::last_modified_row()
{
    try {
        const db::Recordset::Bookmark mark = recordset_->last_modified();
        // A negative bookmark means no row has been added or edited.
        if (mark < 0)
            return -1;
        // Leaves the shared cursor on that row; the row number is then read from the cursor's
        // absolute position.
        recordset_->move_to_bookmark(mark);
        return static_cast<int>(recordset_->absolute_position());
    } catch (const db::Error&) {
        return -1;
    }
}

RecordMapper::RecordMapper(RecordsetModel& model, QObject* parent) : QDataWidgetMapper(parent), model_(model)
{
    // With manual submit, typed values reach the model only when submit() runs, which happens in
    // setCurrentIndex below.
    setSubmitPolicy(QDataWidgetMapper::ManualSubmit);
    setModel(&model);
}

void RecordMapper::setCurrentIndex(int index)
{
    const int current = currentIndex();
    // Staying on the same row, or starting from no valid row, moves without writing anything.
    if (index == current || current < 0 || current >= model_.rowCount()) {
        QDataWidgetMapper::setCurrentIndex(index);
        return;
    }
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // QDataWidgetMapper::submit passes each widget's value to setData and then calls the model's
    // submit(); a false result leaves the mapper on the current row. toFirst, toNext and the other
    // moves call setCurrentIndex, so they all pass through here.
    if (submit())
        QDataWidgetMapper::setCurrentIndex(index);
    QGuiApplication::restoreOverrideCursor();
}

NavigationBar::NavigationBar(RecordMapper& mapper, QWidget* parent)
    : QWidget(parent), mapper_(mapper), caption_(new QLabel(this))
{
    setObjectName(QStringLiteral("datPrimaryRS"));
    caption_->setObjectName(QStringLiteral("Label_record"));
    // Each entry pairs a button's object name and text with the mapper move its click triggers.
    const struct
    {
        const char* name;
        const char* text;
        void (QDataWidgetMapper::*move)();
    } moves[] = {
        {"Button_first", "|<", &QDataWidgetMapper::toFirst},
        {"Button_previous", "<", &QDataWidgetMapper::toPrevious},
        {"Button_next", ">", &QDataWidgetMapper::toNext},
        {"Button_last", ">|", &QDataWidgetMapper::toLast},
    };
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    for (const auto& move : moves) {
        // Inserted just before the ">" button, so the order is |<, <, caption, >, >|; the stretch
        // factor 1 lets the caption take the spare width.
        if (move.move == &QDataWidgetMapper::toNext)
            layout->addWidget(caption_, 1); // the caption sits between the backward and forward moves
        auto* button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(move.name));
        button->setText(QString::fromLatin1(move.text));
        connect(button, &QToolButton::clicked, &mapper_, move.move);
        layout->addWidget(button);
    }
    connect(&mapper_, &QDataWidgetMapper::currentIndexChanged, this, &NavigationBar::show_position);
    // Shows the position at construction, since currentIndexChanged only reports later moves.
    show_position(mapper_.currentIndex());
}

QString NavigationBar::caption() const
{
    return caption_->text();
}

void NavigationBar::show_position(int row)
{
    // Row -1 (no record) shows "Record: " with no number, and row 0 shows "Record: 1".
    caption_->setText(row < 0 ? QStringLiteral("Record: ") : QStringLiteral("Record: %1").arg(row + 1));
}

} // namespace app
