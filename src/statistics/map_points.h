// The site map's data: the points of every location with readings and of every base station,
// loaded once per file choice (zoom and pan never run SQL over the whole join again), the pick
// index that finds the nearest point within 0.01 degree (base stations first), the query of the
// readings in a view with bound, full-precision limits, the details of a picked reading, and
// the polygon under a click.
#pragma once

#include "db/engine/database.h"
#include "polygons/polygon_types.h"
#include "statistics/site_map_view.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace statistics {

// A pick finds nothing farther than this, in degrees.
inline constexpr double pick_distance = 0.01;
// The polygon test's distance for a click, in degrees.
inline constexpr double polygon_pick_distance = 0.0005;

struct MapPoint
{
    double longitude = 0.0;
    double latitude = 0.0;
    int reading_id = 0; // the chosen file's first reading at the location, else its first reading
    int location_id = 0;
    bool chosen = false; // a reading of the chosen file is at this location (drawn red)
};

// The points of one file choice: one per location with readings (positions that cannot be on
// the Earth left out), and every base station with a position.
struct MapPoints
{
    std::optional<int> file_id; // the chosen file; nothing for all files
    std::vector<MapPoint> readings;
    struct BaseStation
    {
        int id = 0;
        std::string name;
        double longitude = 0.0;
        double latitude = 0.0;
    };
    std::vector<BaseStation> base_stations;
    // The base station of the chosen file's first reading that names one (0 for none, and for all
    // files): the station ringed on the map.
    int ringed_base_station = 0;
};

// Loads the points for a file ID, or for all files. Throws db::Error.
MapPoints load_map_points(db::Database& database, std::optional<int> file_id);

// The readings strictly inside a view's limits (each reading a row, as the map's drawing query
// selects them), with the limits bound at full precision. Throws db::Error.
struct VisibleReading
{
    int reading_id = 0;
    int file_id = 0;
    double longitude = 0.0;
    double latitude = 0.0;
};
std::vector<VisibleReading> visible_readings(db::Database& database, const SiteMapView& view);

// Finds the point nearest to a click among the points of a view, in a grid of cells of
// pick_distance: only the click's cell and its eight neighbours are searched.
class PickIndex
{
public:
    PickIndex() = default;
    explicit PickIndex(const MapPoints& points);

    struct Pick
    {
        enum class Kind
        {
            none,
            base_station,
            reading
        } kind = Kind::none;
        std::size_t index = 0; // into MapPoints::base_stations or MapPoints::readings
        double distance = 0.0;
    };
    // The nearest base station nearer than pick_distance, unless a reading is nearer still
    // (strictly); only points that the view shows count. On equal distances the earlier point
    // wins.
    Pick pick(const MapPoints& points, const SiteMapView& view, double longitude, double latitude) const;

private:
    struct Entry
    {
        std::int64_t cell;
        std::uint32_t index;
        bool base_station;
    };
    std::vector<Entry> entries_; // sorted by cell, then kind (base stations first), then index
};

// What the pick panel shows of a reading.
struct PickedReading
{
    int reading_id = 0;
    int location_id = 0;
    std::string file_name; // "Source"
    std::string station; // format "0"
    std::string meter; // SerialNo of its meter when known
    std::string operator_name; // when known
    std::string reading; // Grav, format "0.000"; empty when missing
    std::string licence; // LName of its location's licence when known
};

// The details of a reading; nothing when it no longer exists. Throws db::Error.
std::optional<PickedReading> picked_reading(db::Database& database, int reading_id);

// The number (1-based) of the first loaded polygon whose extent holds the point strictly and
// whose outline holds it within polygon_pick_distance; 0 for none.
int pick_polygon(const polygons::LoadedPolygons& loaded, double longitude, double latitude);

} // namespace statistics
