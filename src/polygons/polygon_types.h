// The polygons the program holds in memory: the one being imported, edited or drawn
// (CurrentPolygon) and every stored polygon of the open database with its prepared test
// (LoadedPolygons, whose 1-based positions are the polygon numbers of the query screen).
#pragma once

#include "polygons/polygon_test.h"

#include <memory>
#include <string>
#include <vector>

namespace polygons {

struct Corner
{
    double x = 0.0;
    double y = 0.0;
    friend bool operator==(const Corner&, const Corner&) = default;
};

// Scratch storage shared by the import, the editor and the chart previews.
struct CurrentPolygon
{
    int coordinate_system = 0;
    std::vector<Corner> corners; // native (easting, northing), in drawing order
    std::vector<Corner> geo_corners; // (longitude, latitude)
    int corner_count() const { return static_cast<int>(corners.size()); }
};

struct LoadedPolygon
{
    std::string name;
    int coordinate_system = 0;
    double lon_min = 0.0;
    double lon_max = 0.0;
    double lat_min = 0.0;
    double lat_max = 0.0;
    std::vector<Corner> corners;
    std::vector<Corner> geo_corners;
    std::shared_ptr<const PolygonTest> test; // prepared once, when the polygons are loaded
    int corner_count() const { return static_cast<int>(corners.size()); }
};

struct LoadedPolygons
{
    std::vector<LoadedPolygon> polygons; // position k - 1 holds polygon number k
    std::shared_ptr<GeosContext> geos = GeosContext::create();
    // The buffer bands of the selections run on these polygons.
    std::shared_ptr<BufferCache> buffers = std::make_shared<BufferCache>();
    int count() const { return static_cast<int>(polygons.size()); }
    // Polygon number (1-based) of a name, or 0 when no loaded polygon has it (names compare
    // without regard to ASCII case, as the database does).
    int number_of(std::string_view name) const;
};

} // namespace polygons
