// The site map's picture as plain pixels: the white ground, the half-degree graticule, the
// reading locations (the chosen file's red over the others' black), the base stations in blue and
// the yellow ring around the chosen file's base station. The window wraps the pixels as its image
// and adds the polygons and the labels; nothing here knows of widgets.
#pragma once

#include "statistics/map_points.h"
#include "statistics/site_map_view.h"

#include <cstdint>
#include <vector>

namespace statistics {

// 0xAARRGGBB, opaque.
namespace colour {
inline constexpr std::uint32_t white = 0xffffffffu;
inline constexpr std::uint32_t black = 0xff000000u;
inline constexpr std::uint32_t red = 0xffff0000u;
inline constexpr std::uint32_t green = 0xff00ff00u;
inline constexpr std::uint32_t blue = 0xff0000ffu;
inline constexpr std::uint32_t yellow = 0xffffff00u;
} // namespace colour

// Sizes on the picture, in pixels.
inline constexpr int reading_point_size = 3;
inline constexpr int base_station_point_size = 5;
inline constexpr int ring_radius = 9;
inline constexpr int ring_width = 2;

struct Raster
{
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels; // rows from the top, width pixels each

    void resize(int new_width, int new_height);
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    // A filled square of `size` pixels centred on (x, y), clipped to the picture.
    void square(double x, double y, int size, std::uint32_t colour);
    void circle(double x, double y, int radius, int line_width, std::uint32_t colour);
    void vertical_line(int x, std::uint32_t colour);
    void horizontal_line(int y, std::uint32_t colour);
};

// What one drawing showed, for the caller's bookkeeping.
struct DrawnMap
{
    long long readings_drawn = 0;
    long long base_stations_drawn = 0;
    bool ring_drawn = false;
};

// Draws the map of a laid-out view into the raster (sized to the view's picture).
DrawnMap draw_map_raster(const MapPoints& points, const SiteMapView& view, Raster& raster);

} // namespace statistics
