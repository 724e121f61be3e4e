// Form_coordsystem ("Define Coordinate System"): a record navigator over [LookUp:CoordSys], the
// name box, the datum, local datum transform and projection lists from the reference tables, the
// projection type and the parameter boxes P1..P8 shown per method, and the buttons. The checks
// and writes are the editors library's; this dialog keeps the flags and the current record.
#pragma once

#include "editors/coordinate_systems.h"
#include "geodesy/connection.h"
#include "reduction/reduction.h"

#include <QDialog>

#include <array>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace app {

class CoordSystemDialog : public QDialog
{
    Q_OBJECT

public:
    CoordSystemDialog(db::Session& session, geodesy::Connection& connection, core::Host& host,
                      QWidget* parent = nullptr);

    // The navigator: false when leaving the record was refused (invalid changes).
    bool move_to(int position);
    int position() const { return position_; }
    int record_count() const { return static_cast<int>(ids_.size()); }
    bool changed() const { return changed_; }

    // The buttons' work, also for tests and the screenshot tool.
    bool save_edit();
    void undo_edit();
    void add_record();
    void delete_record();
    void close_dialog();

    // A choice in the lists, as the user makes it.
    void choose_datum(const QString& datum);
    void choose_projection(const QString& name);
    void choose_projection_type(const QString& method);

private:
    void reload_ids();
    void show_record();
    void show_parameters(const QString& method);
    void set_changed(bool changed);
    editors::CoordSystem shown_values() const;
    std::array<bool, editors::parameter_count> visible_parameters() const;
    editors::ParameterTexts parameter_labels() const;
    void fill_local_transforms(const QString& datum);

    db::Session& session_;
    geodesy::Connection& connection_;
    core::Host& host_;
    std::vector<int> ids_;
    int position_ = -1; // -1: a new record
    editors::CoordSystem loaded_;
    bool loading_ = false;
    bool changed_ = false;
    bool projection_edited_ = false;
    QLabel* record_;
    QLineEdit* system_name_;
    QLineEdit* datum_box_;
    QLineEdit* local_box_;
    QLineEdit* projection_box_;
    QComboBox* datums_;
    QComboBox* locals_;
    QComboBox* projections_;
    QComboBox* types_;
    QLineEdit* type_box_;
    std::array<QLabel*, editors::parameter_count> labels_ {};
    std::array<QLineEdit*, editors::parameter_count> parameters_ {};
    QPushButton* save_;
    QPushButton* undo_;
};

} // namespace app
