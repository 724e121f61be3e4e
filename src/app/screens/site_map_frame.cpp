// The site map frame: its controls, the cached image (the statistics library's raster with the
// polygons and graticule labels painted over it), the bars, the pointer readout and picking.
#include "app/screens/site_map_frame.h"

#include "app/parts/qt_host.h"
#include "app/parts/screen_parts.h"
#include "core/angles.h"
#include "db/engine/error.h"
#include "statistics/map_raster.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace app {

namespace {

QScrollBar* make_bar(QWidget* parent, const char* name, Qt::Orientation orientation)
{
    auto* bar = new QScrollBar(orientation, parent);
    bar->setObjectName(QString::fromLatin1(name));
    // The bar range comes from the statistics library. The pan bars rest at 0 because pan sets
    // them back to 0 after every move.
    bar->setRange(statistics::bar_minimum, statistics::bar_maximum);
    bar->setValue(0);
    bar->setPageStep(1);
    return bar;
}

// "150.5°E", "37.5°S": the graticule's labels.
QString graticule_label(double degrees, bool longitude)
{
    // Negative values give W or S, and zero gives E or N.
    const QChar letter = longitude ? (degrees < 0 ? QLatin1Char('W') : QLatin1Char('E'))
                                   : (degrees < 0 ? QLatin1Char('S') : QLatin1Char('N'));
    // Prints the absolute value with one decimal and a degree sign. For example, -37.5 as a
    // latitude gives "37.5°S".
    return QString::number(std::fabs(degrees), 'f', 1) + QChar(0x00b0) + letter;
}

} // namespace

SiteMapPicture::SiteMapPicture(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Picture_site_map"));
    // A fixed size equal to the frame's picture size keeps widget coordinates equal to image
    // pixels, which is what the view's conversions rely on.
    setFixedSize(SiteMapFrame::picture_width, SiteMapFrame::picture_height);
    // Mouse tracking makes moves without a pressed button emit `moved`, so the pointer readout
    // follows the cursor.
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
}

void SiteMapPicture::set_image(const QImage& image)
{
    image_ = image;
    // update() schedules a repaint instead of painting at once.
    update();
}

void SiteMapPicture::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // A null image, such as after clear(), paints plain white.
    if (image_.isNull())
        painter.fillRect(rect(), Qt::white);
    else
        painter.drawImage(0, 0, image_);
}

void SiteMapPicture::mousePressEvent(QMouseEvent* event)
{
    // The position is in widget coordinates, which equal image pixels because the image is drawn
    // at (0, 0).
    emit pressed(event->position());
}

void SiteMapPicture::mouseMoveEvent(QMouseEvent* event)
{
    emit moved(event->position());
}

SiteMapFrame::SiteMapFrame(QWidget* parent)
    : QFrame(parent)
    , picture_(new SiteMapPicture(this))
    , zoom_(make_bar(this, "VScroll_scale", Qt::Vertical))
    , pan_north_south_(make_bar(this, "VScroll_y_centre", Qt::Vertical))
    , pan_east_west_(make_bar(this, "HScroll_x_centre", Qt::Horizontal))
    , current_file_(read_only_box(this, "Text_current_file"))
    , description_(new QLabel(QStringLiteral("Licence"), this))
    , current_licence_(read_only_box(this, "Text_current_licence"))
    , edit_base_station_(make_button(this, "Command_edit_base_station", "Edit Base Station"))
    , select_record_(new QFrame(this))
{
    setObjectName(QStringLiteral("Frame_locations"));
    setFrameShape(QFrame::StyledPanel);
    description_->setObjectName(QStringLiteral("Label_description"));
    zoom_->setToolTip(QStringLiteral("Zoom"));

    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusBar_site_map"));
    status->setSizeGripEnabled(false);
    // Only the Longitude and Latitude panels (indices 1 and 2) are written in this file, by
    // show_pointer.
    const char* const panel_names[] = {"Map Sheet", "Longitude", "Latitude", "Easting", "Northing"};
    for (int i = 0; i < 5; ++i) {
        panels_[i] = new QLabel(status);
        panels_[i]->setObjectName(QStringLiteral("Panel_site_map_") + QString::fromLatin1(panel_names[i]));
        panels_[i]->setToolTip(QString::fromLatin1(panel_names[i]));
        panels_[i]->setMinimumWidth(110);
        panels_[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // The panel is made 4 pixels taller than one line of text, which leaves room for its
        // sunken frame.
        panels_[i]->setMinimumHeight(panels_[i]->fontMetrics().height() + 4);
        status->addWidget(panels_[i], 1);
    }

    // The east-west bar sits above the picture, the zoom bar to its left, the north-south bar to
    // its right, and the status bar spans all three columns underneath.
    auto* map = new QGridLayout;
    map->setSpacing(2);
    map->addWidget(pan_east_west_, 0, 1);
    map->addWidget(zoom_, 1, 0);
    map->addWidget(picture_, 1, 1);
    map->addWidget(pan_north_south_, 1, 2);
    map->addWidget(status, 2, 0, 1, 3);

    auto* edit_file_button = make_button(this, "Command_edit_file", "Edit This File");
    auto* file_label = new QLabel(QStringLiteral("File"), this);
    file_label->setObjectName(QStringLiteral("Label_current_file"));
    // Fills select_record_ with the reading fields and the two edit buttons.
    build_pick_panel(select_record_);

    // The boxes and buttons in a column beside the map.
    auto* side = new QVBoxLayout;
    side->addWidget(file_label);
    side->addWidget(current_file_);
    side->addWidget(edit_file_button);
    side->addWidget(description_);
    side->addWidget(current_licence_);
    side->addWidget(edit_base_station_);
    side->addWidget(select_record_);
    side->addStretch();

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(map);
    layout->addLayout(side, 1);

    connect(picture_, &SiteMapPicture::pressed, this, &SiteMapFrame::pick_on_site_map);
    connect(picture_, &SiteMapPicture::moved, this, &SiteMapFrame::show_pointer);
    connect(zoom_, &QScrollBar::valueChanged, this, &SiteMapFrame::zoom_changed);
    connect(pan_north_south_, &QScrollBar::valueChanged, this,
            [this](int value) { pan(pan_north_south_, value, true); });
    connect(pan_east_west_, &QScrollBar::valueChanged, this, [this](int value) { pan(pan_east_west_, value, false); });
    connect(edit_file_button, &QPushButton::clicked, this, &SiteMapFrame::edit_file);
    connect(edit_base_station_, &QPushButton::clicked, this, &SiteMapFrame::edit_base_station);
    // The pick panel and the base-station button stay hidden until a pick shows them.
    hide_pick();
}

void SiteMapFrame::build_pick_panel(QWidget* panel)
{
    panel->setObjectName(QStringLiteral("Frame_select_record"));
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(0, 0, 0, 0);
    const char* const captions[] = {"Source", "Station", "Meter", "Operator", "Reading"};
    // The order of picked_texts_ matches the reading fields that pick_on_site_map writes: file,
    // station, meter, operator, reading.
    const char* const names[] = {"Text_file_name", "Text_station", "Text_meter", "Text_operator", "Text_reading"};
    for (int i = 0; i < 5; ++i) {
        grid->addWidget(new QLabel(QString::fromLatin1(captions[i]), panel), i, 0);
        picked_texts_[i] = read_only_box(panel, names[i]);
        grid->addWidget(picked_texts_[i], i, 1);
    }
    const char* const buttons[] = {"Edit Location", "Edit Reading"};
    for (int i = 0; i < 2; ++i) {
        auto* button =
            make_button(panel, QStringLiteral("Command_edit_reading_%1").arg(i), QString::fromLatin1(buttons[i]));
        grid->addWidget(button, 5 + i, 0, 1, 2);
        // Button 0 edits the picked location and button 1 the picked reading (see edit_record).
        connect(button, &QPushButton::clicked, this, [this, i] { edit_record(i); });
    }
}

bool SiteMapFrame::choose_file(std::optional<int> file_id, const QString& file_name)
{
    // The flag is cleared first, so any early return or error leaves the frame marked unloaded.
    // The file name is shown even when no database is open.
    points_loaded_ = false;
    current_file_->setText(file_name);
    if (!context_.session || !context_.session->database_open)
        return false;
    try {
        points_ = statistics::load_map_points(*context_.session->database, file_id);
        // The pick index is rebuilt from the new points, because picking reads both points_ and
        // index_.
        index_ = statistics::PickIndex(points_);
        points_loaded_ = true;
        return true;
    } catch (const db::Error& error) {
        // After an error, the points and the index are emptied together so they stay consistent.
        points_ = {};
        index_ = {};
        context_.host->message("An error occurred while reading the locations of the site map : " +
                               error.description());
        return false;
    }
}

void SiteMapFrame::set_spans(const statistics::Range& longitude, const statistics::Range& latitude)
{
    // An empty range leaves that axis's span and centre unchanged, but a fit is requested in every
    // case; zoom_changed clears the request.
    if (!longitude.empty()) {
        view_.longitude_span = longitude.span();
        view_.centre_longitude = longitude.centre();
    }
    if (!latitude.empty()) {
        view_.latitude_span = latitude.span();
        view_.centre_latitude = latitude.centre();
    }
    view_.fit_requested = true;
}

void SiteMapFrame::draw_site_map()
{
    // Any earlier pick and highlight are dropped before the checks, so they are gone even when
    // nothing is drawn.
    hide_pick();
    highlighted_ = 0;
    if (!context_.session || !context_.session->database_open || !points_loaded_)
        return;
    context_.host->busy(true);
    view_.lay_out(picture_width, picture_height);
    // The zoom bar is moved through set_bar so that zoom_changed ignores the change and does not
    // start a second draw.
    set_bar(zoom_, view_.zoom);
    statistics::Raster raster;
    statistics::draw_map_raster(points_, view_, raster);
    // The QImage wraps the raster's pixel buffer, reading each pixel as 32-bit RGB. copy() makes a
    // deep copy, so the cached image outlives `raster`.
    raster_image_ =
        QImage(reinterpret_cast<const uchar*>(raster.pixels.data()), raster.width, raster.height, QImage::Format_RGB32)
            .copy();
    compose_image();
    context_.host->busy(false);
}

void SiteMapFrame::compose_image()
{
    // Painting starts from the cached raster each time, so changing the highlight redraws only the
    // overlay and not the raster.
    QImage image = raster_image_;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    if (context_.loaded) {
        for (int k = 0; k < context_.loaded->count(); ++k) {
            const auto& polygon = context_.loaded->polygons[static_cast<std::size_t>(k)];
            // The polygon's bounding box must overlap the view strictly; a polygon that only
            // touches an edge is skipped.
            const bool overlaps = polygon.lon_max > view_.longitude_min && polygon.lon_min < view_.longitude_max &&
                polygon.lat_max > view_.latitude_min && polygon.lat_min < view_.latitude_max;
            // A corner without a geographic position (the dummy) leaves the outline undrawn.
            const bool placed = std::all_of(polygon.geo_corners.begin(), polygon.geo_corners.end(),
                                            [](const auto& c) { return std::fabs(c.x) < 360 && std::fabs(c.y) < 90; });
            if (!overlaps || polygon.geo_corners.empty() || !placed)
                continue;
            QPolygonF outline;
            for (const auto& corner : polygon.geo_corners)
                outline << QPointF(view_.x_of(corner.x), view_.y_of(corner.y));
            // highlighted_ is one-based: polygon k is drawn red when k + 1 equals highlighted_,
            // and 0 leaves every outline green.
            painter.setPen(QPen(k + 1 == highlighted_ ? QColor(255, 0, 0) : QColor(0, 255, 0), 1));
            painter.drawPolygon(outline);
        }
    }
    // Labels of the graticule lines at the picture's top and left edges, on white so that
    // points under them do not hide them.
    painter.setRenderHint(QPainter::Antialiasing, false);
    QFont font = painter.font();
    font.setPointSizeF(8);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const auto label = [&](const QString& text, QPointF at) {
        // Each label gets a white box padded by 2 pixels horizontally and 1 vertically. Longitude
        // labels sit 2 pixels below the top edge, latitude labels 2 pixels in from the left edge.
        QRectF box = metrics.boundingRect(text).adjusted(-2, -1, 2, 1);
        box.moveTopLeft(at);
        painter.fillRect(box, Qt::white);
        painter.setPen(Qt::black);
        painter.drawText(box, Qt::AlignCenter, text);
    };
    for (double longitude : statistics::graticule_lines(view_.longitude_min, view_.longitude_max))
        label(graticule_label(longitude, true), QPointF(view_.x_of(longitude) + 2, 2));
    for (double latitude : statistics::graticule_lines(view_.latitude_min, view_.latitude_max))
        label(graticule_label(latitude, false), QPointF(2, view_.y_of(latitude) + 2));
    // Painting is ended before the image is handed to the picture.
    painter.end();
    picture_->set_image(image);
}

const QImage& SiteMapFrame::image() const
{
    // Returns the composed image that the picture holds, overlays included.
    return picture_->image();
}

void SiteMapFrame::show_pointer(QPointF point)
{
    // Until the map has been drawn, the view cannot convert pointer positions, so the panels are
    // left as they are.
    if (!view_.drawn)
        return;
    panels_[1]->setText(
        QString::fromStdString(core::format_angle(view_.longitude_at(point.x()), core::AngleMode::longitude)));
    panels_[2]->setText(
        QString::fromStdString(core::format_angle(view_.latitude_at(point.y()), core::AngleMode::latitude)));
}

void SiteMapFrame::hide_pick()
{
    for (QLineEdit* text : picked_texts_)
        text->clear();
    select_record_->hide();
    edit_base_station_->hide();
}

void SiteMapFrame::pick_on_site_map(QPointF point)
{
    if (!view_.drawn || !points_loaded_ || !context_.session || !context_.session->database_open)
        return;
    hide_pick();
    // Picked ids of 0 mean that nothing is picked; edit_record ignores them.
    picked_reading_ = picked_location_ = 0;
    // The image is recomposed only when a polygon was highlighted, which avoids repainting for
    // nothing.
    if (highlighted_ != 0) {
        highlighted_ = 0;
        compose_image();
    }
    current_licence_->clear();
    context_.host->busy(true);
    const double longitude = view_.longitude_at(point.x());
    const double latitude = view_.latitude_at(point.y());
    const auto pick = index_.pick(points_, view_, longitude, latitude);
    // The licence box is reused. For a base station, its caption becomes "Name" and it shows the
    // station; for a reading, it shows the reading's licence.
    if (pick.kind == statistics::PickIndex::Pick::Kind::base_station) {
        picked_base_station_ = qt_text(points_.base_stations[pick.index].name);
        description_->setText(QStringLiteral("Name"));
        current_licence_->setText(picked_base_station_);
        edit_base_station_->show();
    } else if (pick.kind == statistics::PickIndex::Pick::Kind::reading) {
        try {
            const auto reading =
                statistics::picked_reading(*context_.session->database, points_.readings[pick.index].reading_id);
            // If the library finds no reading for the id, the pick panel stays hidden.
            if (reading) {
                const std::string* texts[] = {&reading->file_name, &reading->station, &reading->meter,
                                              &reading->operator_name, &reading->reading};
                for (int i = 0; i < 5; ++i)
                    picked_texts_[i]->setText(qt_text(*texts[i]));
                current_licence_->setText(qt_text(reading->licence));
                picked_reading_ = reading->reading_id;
                picked_location_ = reading->location_id;
                description_->setText(QStringLiteral("Licence"));
                select_record_->show();
            }
        } catch (const db::Error& error) {
            context_.host->message("An error occurred while reading the picked reading : " + error.description());
        }
    }
    if (context_.loaded) {
        // pick_polygon returns a one-based position, or 0 when no polygon is hit. A hit puts the
        // polygon's name in the licence box, replacing any text written above.
        highlighted_ = statistics::pick_polygon(*context_.loaded, longitude, latitude);
        if (highlighted_ != 0) {
            compose_image();
            current_licence_->setText(
                qt_text(context_.loaded->polygons[static_cast<std::size_t>(highlighted_ - 1)].name));
        }
    }
    context_.host->busy(false);
}

void SiteMapFrame::set_bar(QScrollBar* bar, int value)
{
    // The flag makes the bars' valueChanged handlers, which run synchronously within setValue,
    // ignore this change.
    setting_bars_ = true;
    bar->setValue(value);
    setting_bars_ = false;
}

void SiteMapFrame::zoom_changed(int value)
{
    if (setting_bars_)
        return;
    view_.zoom = value;
    // A zoom chosen by the user cancels the pending fit.
    view_.fit_requested = false;
    draw_site_map();
}

void SiteMapFrame::pan(QScrollBar* bar, int value, bool north_south)
{
    // Each move is a step from the rest position. For example, moving the bar to 3 pans by 3 and
    // then snaps the bar back to 0; the snap goes through set_bar, and a value of 0 would not pan
    // anyway.
    if (setting_bars_ || value == 0)
        return;
    if (north_south)
        view_.pan_north_south(value);
    else
        view_.pan_east_west(value);
    draw_site_map();
    set_bar(bar, 0);
}

void SiteMapFrame::edit_file()
{
    const QString name = current_file_->text();
    // An empty file name, or one that contains '.', is refused with a beep.
    if (name.isEmpty() || name.contains(QLatin1Char('.'))) {
        context_.host->beep();
        return;
    }
    if (context_.edit_file) {
        context_.edit_file(name);
        reload_after_edit();
    } else {
        // Without an editor callback, the frame only reports that the action is not available.
        context_.not_built(QStringLiteral("Edit This File"));
    }
}

void SiteMapFrame::edit_record(int index)
{
    // Index 0 edits the picked location and index 1 the picked reading; an id of 0 means there is
    // nothing to edit.
    const int picked = index == 0 ? picked_location_ : picked_reading_;
    if (picked <= 0)
        return;
    const auto& edit = index == 0 ? context_.edit_location : context_.edit_reading;
    if (edit) {
        edit(picked);
        reload_after_edit();
    } else {
        context_.not_built(index == 0 ? QStringLiteral("Edit Location") : QStringLiteral("Edit Reading"));
    }
}

void SiteMapFrame::edit_base_station()
{
    if (context_.edit_base_station) {
        context_.edit_base_station(picked_base_station_);
        reload_after_edit();
    } else {
        context_.not_built(QStringLiteral("Edit Base Station"));
    }
}

// An editor may have moved, added or removed points: they are read again for the same file
// choice and drawn in the same view.
void SiteMapFrame::reload_after_edit()
{
    if (!points_loaded_)
        return;
    // The file id is copied out before choose_file replaces points_.
    const std::optional<int> file_id = points_.file_id;
    // The map is redrawn only if it had been drawn before the edit.
    if (choose_file(file_id, current_file_->text()) && view_.drawn)
        draw_site_map();
}

void SiteMapFrame::clear()
{
    points_ = {};
    index_ = {};
    points_loaded_ = false;
    // With drawn cleared, show_pointer and picking do nothing until the next draw.
    view_.drawn = false;
    highlighted_ = 0;
    picked_reading_ = picked_location_ = 0;
    raster_image_ = QImage();
    picture_->set_image(QImage());
    current_file_->clear();
    current_licence_->clear();
    hide_pick();
}

} // namespace app
