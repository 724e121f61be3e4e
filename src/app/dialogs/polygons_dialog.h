// Form_polygons ("Polygon Definitions"): the polygon names, the corner grid, the outline chart
// (a click on a point, the closing one included, selects its corner), the corner boxes, the
// coordinate systems and the buttons. The corner operations and the checks before a polygon is
// stored are the polygons library's; this dialog keeps the selection and the enabling.
#pragma once

#include "core/host.h"
#include "db/session.h"
#include "geodesy/connection.h"
#include "polygons/polygon_types.h"

#include <QDialog>

class QChartView;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace app {

class PolygonsDialog : public QDialog
{
    Q_OBJECT

public:
    // `current` is the program's CurrentPolygon, which the dialog edits.
    PolygonsDialog(db::Session& session, geodesy::Connection& connection, core::Host& host,
                   polygons::CurrentPolygon& current, QWidget* parent = nullptr);

    // Fills the grid, the corner count and the coordinate-system selection from the polygon.
    void show_polygon_grid();
    // The selected corner row (1 to the count), 0 for none.
    int selected_row() const;
    void select_row(int row);

    // The buttons' work, also for tests and the screenshot tool.
    void choose_name(const QString& name);
    void cancel_edit();
    void save_edit();
    void delete_corner();
    void append_corner();
    void cancel_changes();
    void save_changes();

private:
    void row_clicked();
    void redraw(int row_to_select);
    void boxes_changed();
    void set_edit_buttons(bool enabled);
    void set_changed();
    void fill_names();

    db::Session& session_;
    geodesy::Connection& connection_;
    core::Host& host_;
    polygons::CurrentPolygon& polygon_;
    bool loading_ = false;
    QComboBox* names_;
    QTableWidget* grid_;
    QChartView* chart_;
    QLineEdit* easting_;
    QLineEdit* northing_;
    QComboBox* systems_;
    QLineEdit* corners_;
    QPushButton* cancel_edit_;
    QPushButton* save_edit_;
    QPushButton* delete_corner_;
    QPushButton* append_corner_;
    QPushButton* cancel_changes_;
    QPushButton* save_changes_;
};

} // namespace app
