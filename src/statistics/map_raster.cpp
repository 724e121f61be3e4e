// The site map's picture as plain pixels: ground, graticule, points and the ring.
#include "statistics/map_raster.h"

#include <algorithm>
#include <cmath>

namespace statistics {

// Negative sizes become 0. Every pixel is reset to white, so each drawing starts from bare ground.
// The size_t cast makes the product width × height in a wide type rather than in int.
void Raster::resize(int new_width, int new_height)
{
    width = std::max(new_width, 0);
    height = std::max(new_height, 0);
    pixels.assign(static_cast<std::size_t>(width) * height, colour::white);
}

void Raster::square(double x, double y, int size, std::uint32_t colour)
{
    // Rounds the top-left corner so that the square is centred on (x, y). With x = 10.0 and size
    // 3, left = floor(9.0) = 9 and columns 9 to 11 are filled. With x = 10.2 and size 5, left =
    // floor(8.2) = 8 and columns 8 to 12 are filled.
    const int left = static_cast<int>(std::floor(x - size / 2.0 + 0.5));
    const int top = static_cast<int>(std::floor(y - size / 2.0 + 0.5));
    // Clips to the picture. For a square wholly off the picture, x1 − x0 is negative and the max
    // below fills nothing; for rows, y1 ≤ y0 skips the loop.
    const int x0 = std::max(left, 0), x1 = std::min(left + size, width);
    const int y0 = std::max(top, 0), y1 = std::min(top + size, height);
    for (int row = y0; row < y1; ++row)
        std::fill_n(pixels.begin() + static_cast<std::ptrdiff_t>(row) * width + x0, std::max(x1 - x0, 0), colour);
}

// Colours every pixel whose centre lies between radius ± line_width/2. For ring_radius 9 and
// ring_width 2, that is 8 to 10 pixels from (x, y). The bounds are inclusive and clipped to width
// − 1 and height − 1.
void Raster::circle(double x, double y, int radius, int line_width, std::uint32_t colour)
{
    const double inner = radius - line_width / 2.0, outer = radius + line_width / 2.0;
    const int x0 = std::max(static_cast<int>(std::floor(x - outer)), 0);
    const int x1 = std::min(static_cast<int>(std::ceil(x + outer)), width - 1);
    const int y0 = std::max(static_cast<int>(std::floor(y - outer)), 0);
    const int y1 = std::min(static_cast<int>(std::ceil(y + outer)), height - 1);
    for (int row = y0; row <= y1; ++row) {
        for (int column = x0; column <= x1; ++column) {
            const double distance = std::hypot(column + 0.5 - x, row + 0.5 - y);
            if (distance >= inner && distance <= outer)
                pixels[static_cast<std::size_t>(row) * width + column] = colour;
        }
    }
}

// A graticule line that rounds to a pixel outside the picture, such as x = width at the view's
// right edge, is dropped here.
void Raster::vertical_line(int x, std::uint32_t colour)
{
    if (x < 0 || x >= width)
        return;
    for (int row = 0; row < height; ++row)
        pixels[static_cast<std::size_t>(row) * width + x] = colour;
}

void Raster::horizontal_line(int y, std::uint32_t colour)
{
    if (y < 0 || y >= height)
        return;
    std::fill_n(pixels.begin() + static_cast<std::ptrdiff_t>(y) * width, width, colour);
}

// The drawing order sets the stacking. resize clears the picture, then come the graticule, the
// other files' readings, the chosen file's readings, and last the base stations with their ring,
// so blue is drawn over any reading under it. The counts take in only the points that the view
// shows.
DrawnMap draw_map_raster(const MapPoints& points, const SiteMapView& view, Raster& raster)
{
    DrawnMap drawn;
    raster.resize(view.width, view.height);
    for (double longitude : graticule_lines(view.longitude_min, view.longitude_max))
        raster.vertical_line(static_cast<int>(std::lround(view.x_of(longitude))), colour::black);
    for (double latitude : graticule_lines(view.latitude_min, view.latitude_max))
        raster.horizontal_line(static_cast<int>(std::lround(view.y_of(latitude))), colour::black);
    // The other files' locations first, so that the chosen file's stand on top.
    for (bool chosen : {false, true}) {
        for (const MapPoint& point : points.readings) {
            if (point.chosen != chosen || !view.shows(point.longitude, point.latitude))
                continue;
            raster.square(view.x_of(point.longitude), view.y_of(point.latitude), reading_point_size,
                          chosen ? colour::red : colour::black);
            ++drawn.readings_drawn;
        }
    }
    for (const auto& station : points.base_stations) {
        if (!view.shows(station.longitude, station.latitude))
            continue;
        raster.square(view.x_of(station.longitude), view.y_of(station.latitude), base_station_point_size, colour::blue);
        ++drawn.base_stations_drawn;
        // A ringed_base_station of 0 means no ring, so the > 0 test keeps a station whose id is 0
        // from being ringed.
        if (station.id == points.ringed_base_station && points.ringed_base_station > 0) {
            raster.circle(view.x_of(station.longitude), view.y_of(station.latitude), ring_radius, ring_width,
                          colour::yellow);
            drawn.ring_drawn = true;
        }
    }
    return drawn;
}

} // namespace statistics
