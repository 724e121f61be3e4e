// The site map's view arithmetic: zoom, fit, layout and graticule.
#include "statistics/site_map_view.h"

#include <algorithm>
#include <cmath>

namespace statistics {

namespace {

// The zoom step whose view height equals `extent` degrees, as a real number.
double exact_step(double extent)
{
    return -std::log10(extent / height_at_zoom_zero) / std::log10(zoom_base);
}

} // namespace

double SiteMapView::latitude_extent_at(int zoom)
{
    return std::pow(zoom_base, -zoom) * height_at_zoom_zero;
}

int SiteMapView::fit_zoom(double longitude_span, double latitude_span, int width, int height)
{
    // The height the view needs for each span: the latitudes directly, the longitudes through the
    // picture's aspect (a view `h` degrees high is `h / height * width` degrees wide).
    double needed = 0.0;
    if (latitude_span > 0)
        needed = latitude_span;
    if (longitude_span > 0 && width > 0 && height > 0)
        needed = std::max(needed, longitude_span * height / width);
    if (!(needed > 0) || !std::isfinite(needed))
        return 0;
    // The floor keeps the extent at least the span; a hair of tolerance keeps an exact fit from
    // dropping a step through rounding.
    const double step = std::floor(exact_step(needed) + 1e-9);
    if (step < bar_minimum)
        return bar_minimum;
    if (step > bar_maximum)
        return bar_maximum;
    return static_cast<int>(step);
}

void SiteMapView::lay_out(int picture_width, int picture_height)
{
    width = picture_width;
    height = picture_height;
    if (fit_requested) {
        zoom = fit_zoom(longitude_span, latitude_span, width, height);
        fit_requested = false;
    }
    const double latitude_extent = latitude_extent_at(zoom);
    latitude_min = centre_latitude - latitude_extent / 2;
    latitude_max = centre_latitude + latitude_extent / 2;
    pixels_per_degree = height / latitude_extent;
    const double longitude_extent = latitude_extent / height * width;
    longitude_min = centre_longitude - longitude_extent / 2;
    longitude_max = centre_longitude + longitude_extent / 2;
    latitude_span = latitude_extent;
    longitude_span = longitude_extent;
    drawn = true;
}

std::vector<double> graticule_lines(double minimum, double maximum)
{
    std::vector<double> lines;
    if (!(maximum >= minimum) || !std::isfinite(minimum) || !std::isfinite(maximum))
        return lines;
    for (long long k = static_cast<long long>(std::ceil(minimum / graticule_step)); k * graticule_step <= maximum; ++k)
        lines.push_back(static_cast<double>(k) * graticule_step);
    return lines;
}

} // namespace statistics
