// Form_basestation ("Base Station Definitions"): the station list, the value boxes, the
// coordinate-system list, the longitude and latitude read-outs, and the buttons. Loading,
// projecting, checks, saves, re-reductions and deletion are the editors library's; this dialog
// keeps the edit state and moves values between widgets and it.
#pragma once

#include "editors/base_stations.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace app {

class BaseStationDialog : public QDialog
{
    Q_OBJECT

public:
    // Opens on the station named `station_name` when there is one, else on the first.
    BaseStationDialog(reduction::ReductionContext& context, const QString& station_name = {},
                      QWidget* parent = nullptr);

    bool edited() const { return edited_; }
    const editors::LoadedStation& loaded() const { return loaded_; }

    // The buttons' work, also for tests and the screenshot tool.
    void save(editors::SaveKind kind);
    void cancel_edits();
    void recalculate();
    void delete_station();
    void done_clicked();

private:
    void fill_lists(const QString& station_name);
    void station_chosen();
    void show_station();
    void show_position();
    void set_edited(bool edited, bool position = false);
    editors::ShownStation shown_values() const;
    // Save with the shown values; false when nothing could be saved. The state is clean after.
    bool save_pending(editors::SaveKind kind);

    reduction::ReductionContext& context_;
    editors::LoadedStation loaded_;
    std::optional<double> longitude_, latitude_;
    bool edited_ = false;
    bool loading_ = false;
    QComboBox* stations_;
    QLineEdit* name_;
    QLineEdit* easting_;
    QLineEdit* northing_;
    QLineEdit* elevation_;
    QLineEdit* gravity_;
    QComboBox* systems_;
    QLineEdit* longitude_box_;
    QLineEdit* latitude_box_;
    QLineEdit* files_;
    QPushButton* save_current_;
    QPushButton* save_new_;
    QPushButton* cancel_;
    QPushButton* recalculate_;
};

} // namespace app
