// Recordset views: an engine recordset shown through Qt's model/view classes. RecordsetModel
// is a table model whose rows are the recordset's live rows: a row is fetched when it is shown
// (keyset positions), so counting, moving and showing stay fast on a million rows. Edits are
// held for the current row and written in one edit/update when the model is submitted; text
// that does not convert to a field's type is refused and never written. RecordMapper puts a
// QDataWidgetMapper over it in manual submit, so every move writes the shown row first and is
// refused (the row stays) when that write fails; NavigationBar is its "Record: n" bar.
#pragma once

#include "db/engine/recordset.h"

#include <QAbstractTableModel>
#include <QDataWidgetMapper>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string_view>

class QLabel;

namespace app {

class RecordsetModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit RecordsetModel(std::unique_ptr<db::Recordset> recordset, QObject* parent = nullptr);
    ~RecordsetModel() override;

    db::Recordset& recordset() { return *recordset_; }
    // The column of a field name ("Easting", "[D:Readings].LocationID"); -1 when there is none.
    int column(std::string_view field) const;
    // Columns shown but never written (the ID column of a grid, computed fields).
    void set_read_only(int column);
    // A check of a row's held edits (column to new value) before they are written: false refuses
    // them (the check has said why) and nothing is written.
    using RowCheck = std::function<bool(int row, const std::map<int, db::Value>& held)>;
    void set_row_check(RowCheck check) { row_check_ = std::move(check); }
    // Work that belongs to every row write (a moved location's key): it runs after the update, in
    // the same transaction of `database`, with the recordset on the written row; a db::Error from
    // it undoes the write, which then fails as an engine error.
    using WriteFollowUp = std::function<void(int row, const std::set<int>& fields)>;
    void set_write_follow_up(db::Database& database, WriteFollowUp follow_up);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    // Display: the value's text (yes/no fields "Yes"/"No", null empty); edit: the text, or a
    // bool for yes/no fields. A row with held edits shows them.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Holds the edit for the row when it changes the shown value; text that does not convert is
    // refused (reported through `refused`) and fails the next submit.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // Writes the held edits of the row in one edit/update. False (nothing written) after a refusal
    // or an engine error, which is reported through `engine_error`.
    bool submit() override;
    void revert() override;

    // The stored value of a cell (null outside the rows).
    db::Value value(int row, int column) const;
    // Writes one field of a row at once; false when it holds that value already (nothing is
    // written) or the write failed (reported).
    bool write_now(int row, int column, const db::Value& value);
    // Deletes a row (over a join, the row of the first table). False when the database refused
    // (reported through `engine_error`); nothing changes then.
    bool remove_row(int row);
    // Adds a row with the given fields set; its row number, or -1 when the database refused.
    int add_row(const std::map<int, db::Value>& values);
    // Runs the query again.
    void requery();
    // The row last added or edited through this model; -1 when none or no longer present.
    int last_modified_row();

signals:
    void refused(const QString& message);
    void engine_error(const QString& message);
    // A row was written; `columns` are the fields that changed.
    void row_written(int row, const QList<int>& columns);

private:
    bool position_at(int row) const;
    QVariant shown(const db::Value& value, int column, int role) const;
    db::FieldType type_of(int column) const;

    std::unique_ptr<db::Recordset> recordset_;
    std::set<int> read_only_;
    RowCheck row_check_;
    db::Database* follow_up_database_ = nullptr;
    WriteFollowUp follow_up_;
    int pending_row_ = -1;
    std::map<int, db::Value> pending_;
    bool refused_ = false;
};

// A QDataWidgetMapper in manual submit over a RecordsetModel: a move first writes the shown row
// and stays where it is when that fails; the wait cursor shows while the move runs.
class RecordMapper : public QDataWidgetMapper
{
    Q_OBJECT

public:
    explicit RecordMapper(RecordsetModel& model, QObject* parent = nullptr);
    RecordsetModel& records() { return model_; }
    void setCurrentIndex(int index) override;

private:
    RecordsetModel& model_;
};

// The data control's bar: first, previous, next and last, and the caption "Record: n".
class NavigationBar : public QWidget
{
    Q_OBJECT

public:
    NavigationBar(RecordMapper& mapper, QWidget* parent = nullptr);
    QString caption() const;

private:
    void show_position(int row);

    RecordMapper& mapper_;
    QLabel* caption_;
};

} // namespace app
