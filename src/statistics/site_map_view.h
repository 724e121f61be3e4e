// The site map's view arithmetic: the zoom bar's value turned into the view's extent, the "fit"
// step that keeps every point of the data's spans inside the picture, panning by a tenth of the
// view, the transforms between longitude/latitude and drawing units, and the graticule lines.
// Plain numbers only: no database, no widget.
#pragma once

#include <vector>

namespace statistics {

// The zoom and pan bars run from -10 to 10; one zoom step scales the view by this factor.
inline constexpr int bar_minimum = -10;
inline constexpr int bar_maximum = 10;
inline constexpr double zoom_base = 1.585;
// The view's height in degrees at zoom 0.
inline constexpr double height_at_zoom_zero = 0.1;
// Spacing of the graticule lines, degrees.
inline constexpr double graticule_step = 0.5;

// Where the view is and how it is drawn (one per program).
struct SiteMapView
{
    double centre_longitude = 0.0;
    double centre_latitude = 0.0;
    // The data's spans as the statistics set them; every layout replaces them by the view's extents.
    double longitude_span = 0.0;
    double latitude_span = 0.0;
    // True asks the next layout to fit the spans (the zoom "not set").
    bool fit_requested = true;
    int zoom = 0; // the zoom bar's value
    // The view, set by lay_out.
    double longitude_min = 0.0, longitude_max = 0.0;
    double latitude_min = 0.0, latitude_max = 0.0;
    double pixels_per_degree = 0.0;
    int width = 0, height = 0; // drawing units
    bool drawn = false; // a layout has been made

    // The zoom step that shows both spans whole in a picture of this size: the largest step
    // (the closest view) whose extents are at least the spans, within the bar's range. A span that
    // is not above 0 asks nothing; with neither, 0.
    static int fit_zoom(double longitude_span, double latitude_span, int width, int height);
    // The view's height in degrees at a zoom bar value.
    static double latitude_extent_at(int zoom);

    // Sets the view from the centre and the zoom (after fitting it when asked): limits, scale,
    // and the spans replaced by the extents. Width and height must be above 0.
    void lay_out(int picture_width, int picture_height);
    double latitude_extent() const { return latitude_max - latitude_min; }
    double longitude_extent() const { return longitude_max - longitude_min; }

    // Panning by a bar value v: north-south moves the centre by -v/10 of the view's height (the
    // bar grows downwards), east-west by +v/10 of its width.
    void pan_north_south(int value) { centre_latitude -= value / 10.0 * latitude_span; }
    void pan_east_west(int value) { centre_longitude += value / 10.0 * longitude_span; }

    // Drawing units from longitude and latitude, and back.
    double x_of(double longitude) const { return (longitude - longitude_min) * pixels_per_degree; }
    double y_of(double latitude) const { return height - (latitude - latitude_min) * pixels_per_degree; }
    double longitude_at(double x) const { return x / pixels_per_degree + longitude_min; }
    double latitude_at(double y) const { return (height - y) / pixels_per_degree + latitude_min; }
    // Strictly inside the view's limits.
    bool shows(double longitude, double latitude) const
    {
        return longitude > longitude_min && longitude < longitude_max && latitude > latitude_min &&
            latitude < latitude_max;
    }
};

// The multiples of the graticule step from `minimum` to `maximum` (both included when they are
// multiples), in increasing order.
std::vector<double> graticule_lines(double minimum, double maximum);

} // namespace statistics
