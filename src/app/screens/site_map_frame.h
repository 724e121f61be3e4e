// Frame_locations: the site map of the statistics screen — the picture with its cached image, the
// zoom and pan bars, the pointer's position in the status bar, the file and licence boxes, the
// pick panel and the edit buttons. The view arithmetic, the points, the pick index and the
// drawing of the points belong to the statistics library; this frame only shows and wires them.
#pragma once

#include "core/host.h"
#include "db/session.h"
#include "polygons/polygon_types.h"
#include "statistics/file_statistics.h"
#include "statistics/map_points.h"
#include "statistics/site_map_view.h"

#include <QFrame>
#include <QImage>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;

namespace app {

// What the map works on, owned by the main window.
struct SiteMapContext
{
    db::Session* session = nullptr;
    const polygons::LoadedPolygons* loaded = nullptr;
    core::Host* host = nullptr;
    // The message of a button whose editor is not part of this version yet.
    std::function<void(const QString&)> not_built;
    // The file parameters and base station editors, opened on the named file or station.
    std::function<void(const QString&)> edit_file;
    std::function<void(const QString&)> edit_base_station;
    // The locations and readings editors, opened on the picked location or reading.
    std::function<void(int location_id)> edit_location;
    std::function<void(int reading_id)> edit_reading;
};

// Picture_site_map: shows the cached image and reports the pointer in drawing units.
class SiteMapPicture : public QWidget
{
    Q_OBJECT

public:
    explicit SiteMapPicture(QWidget* parent = nullptr);
    void set_image(const QImage& image);
    const QImage& image() const { return image_; }

signals:
    void pressed(QPointF point);
    void moved(QPointF point);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QImage image_;
};

class SiteMapFrame : public QFrame
{
    Q_OBJECT

public:
    // The picture's size in pixels (the proportions of 5985 by 3705).
    static constexpr int picture_width = 480;
    static constexpr int picture_height = 297;

    explicit SiteMapFrame(QWidget* parent = nullptr);
    void set_context(const SiteMapContext& context) { context_ = context; }

    // The file the map is drawn for (nothing: all files): its points are loaded here, once, and
    // every later drawing, zoom, pan and pick works on them. False after an error message.
    bool choose_file(std::optional<int> file_id, const QString& file_name);
    // The data's ranges set the view's centre and spans; the next drawing fits them.
    void set_spans(const statistics::Range& longitude, const statistics::Range& latitude);
    void draw_site_map();
    // A click at a point of the picture, in drawing units.
    void pick_on_site_map(QPointF point);
    // The pointer over the picture: its longitude and latitude in the status bar.
    void show_pointer(QPointF point);
    // Forgets the drawing and the points (the database was closed).
    void clear();

    const statistics::SiteMapView& view() const { return view_; }
    const statistics::MapPoints& points() const { return points_; }
    int highlighted_polygon() const { return highlighted_; }
    const QImage& image() const;

private:
    void build_pick_panel(QWidget* panel);
    void compose_image();
    void hide_pick();
    void zoom_changed(int value);
    void pan(QScrollBar* bar, int value, bool north_south);
    void set_bar(QScrollBar* bar, int value);
    void edit_file();
    void edit_record(int index);
    void edit_base_station();
    void reload_after_edit();

    SiteMapContext context_;
    statistics::SiteMapView view_;
    statistics::MapPoints points_;
    statistics::PickIndex index_;
    bool points_loaded_ = false;
    QImage raster_image_; // the points and graticule, before the polygons and labels
    int highlighted_ = 0;
    bool setting_bars_ = false;
    int picked_reading_ = 0;
    int picked_location_ = 0;
    QString picked_base_station_;

    SiteMapPicture* picture_;
    QScrollBar* zoom_;
    QScrollBar* pan_north_south_;
    QScrollBar* pan_east_west_;
    QLabel* panels_[5];
    QLineEdit* current_file_;
    QLabel* description_;
    QLineEdit* current_licence_;
    QPushButton* edit_base_station_;
    QFrame* select_record_;
    QLineEdit* picked_texts_[5]; // Source, Station, Meter, Operator, Reading
};

} // namespace app
