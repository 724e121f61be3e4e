// Form_lookup_table ("Lookup Table : Countries" and the like): an editable grid over one lookup
// table (countries, licences, operators or sources) whose ID column is read-only, with "Add",
// "Delete" and "Done". The checks before a row is written or deleted are the editors library's;
// the grid writes through the recordset views. The caller makes the rest of the program see the
// edits once the dialog has closed (editors::reload_lookup_table).
#pragma once

#include "core/host.h"
#include "db/engine/database.h"
#include "editors/lookup_tables.h"

#include <QDialog>

#include <map>

class QTableView;

namespace app {

class RecordsetModel;

class LookupTableDialog : public QDialog
{
    Q_OBJECT

public:
    LookupTableDialog(db::Database& database, core::Host& host, const editors::LookupTable& table,
                      QWidget* parent = nullptr);

    RecordsetModel* model() const { return model_; }
    QTableView* grid() const { return grid_; }

    // The buttons' work, also for tests and the screenshot tool.
    // "Add": asks for the new row's name and adds it; the new row becomes current.
    void add_row();
    // "Delete": the current row, after the checks and the user's yes; refused while in use.
    void delete_row();
    // "Done": writes the row being edited and closes; stays open when that write is refused.
    void done_clicked();

private:
    bool check_row(int row, const std::map<int, db::Value>& held);
    bool write_pending();

    db::Database& database_;
    core::Host& host_;
    const editors::LookupTable& table_;
    RecordsetModel* model_ = nullptr;
    QTableView* grid_;
    int id_column_ = -1;
    int name_column_ = -1;
    int refusals_ = 0; // writes refused so far, by a check or the database
};

} // namespace app
