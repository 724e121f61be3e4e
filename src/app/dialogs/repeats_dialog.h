// Form_repeats ("Repeat Readings"): the list of locations with repeated field readings, the
// chosen location's position, and the grid of its readings whose Use column switches with a
// click. The list, the texts, the write and whether anything changed are the editors library's;
// this dialog moves them between the viewer and the widgets.
#pragma once

#include "editors/repeats_viewer.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QTableWidget;

namespace app {

class RepeatsDialog : public QDialog
{
    Q_OBJECT

public:
    RepeatsDialog(db::Session& session, core::Host& host, QWidget* parent = nullptr);

    // Whether a Use flag was written while the dialog was open.
    bool changed() const { return viewer_.changed(); }
    // A click on a data cell of the grid (row 0 is the first reading), as the grid reports it.
    void click_cell(int row, int column);

private:
    void location_chosen();
    void show_location();

    editors::RepeatsViewer viewer_;
    QComboBox* locations_;
    QLineEdit* easting_;
    QLineEdit* northing_;
    QLineEdit* longitude_;
    QLineEdit* latitude_;
    QTableWidget* grid_;
};

} // namespace app
