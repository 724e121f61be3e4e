// Form_modify_meters ("Meter Definitions"): the meter serial numbers, the number of readings taken
// with the chosen meter and the grid of its configurations by date. Reading and formatting are
// the editors library's; this dialog only shows them. Nothing is written.
#pragma once

#include "core/host.h"
#include "db/engine/database.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QTableWidget;

namespace app {

class MetersDialog : public QDialog
{
    Q_OBJECT

public:
    MetersDialog(db::Database& database, core::Host& host, QWidget* parent = nullptr);

private:
    void show_meter();

    db::Database& database_;
    core::Host& host_;
    QComboBox* meters_;
    QLineEdit* readings_;
    QTableWidget* grid_;
};

} // namespace app
