// Screen 4, Frame_statistics: the database statistics — the files grid, the figures of the
// chosen file (or of all files), the range boxes, and the site map frame shown in place of the
// figures. The facts and figures come from the statistics library; this screen shows them.
#pragma once

#include "app/screens/site_map_frame.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QStackedWidget;
class QTableWidget;

namespace app {

class StatisticsScreen : public QWidget
{
    Q_OBJECT

public:
    explicit StatisticsScreen(QWidget* parent = nullptr);

    void set_context(const SiteMapContext& context);

    // "View Database Statistics": fills the files grid and shows the first file's figures. 0, or
    // -1 after "There is no data in the database" or an error message.
    int view_statistics();
    // The figures of a file by name (empty: all files), and the site map drawn for it.
    void show_file_statistics(const QString& file_name);
    // "Locations" shows the site map over the figures, "Statistics" the figures again.
    void show_site_map(bool shown);
    SiteMapFrame* site_map() const { return map_; }

signals:
    void done_clicked();

private:
    QWidget* build_figures();
    void clear_figures();
    void grid_clicked(int row);

    SiteMapContext context_;
    QTableWidget* grid_;
    QStackedWidget* pages_;
    QWidget* figures_;
    SiteMapFrame* map_;
    // Number of Readings, Locations, Repeats, Duplicates, Disabled; Minimum and Maximum Station.
    QLabel* counts_[5];
    QLabel* stations_[2];
    // Minimum and Maximum Easting, Northing, Longitude, Latitude.
    QLineEdit* ranges_[8];
};

} // namespace app
