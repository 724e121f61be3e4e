// The site map's data: loading the points, the visible-area query, the pick index, the picked
// reading's details and the polygon under a click.
#include "statistics/map_points.h"

#include "core/number_format.h"
#include "core/status.h"
#include "db/engine/query.h"
#include "polygons/polygon_test.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

namespace statistics {

namespace {

// Positions that can be on the Earth (the missing value and the dummy are not).
#define QUORAVEL_ON_EARTH "Longitude > -360 AND Longitude < 360 AND Latitude > -90 AND Latitude < 90"

// The points come from three cheap passes merged by LocationID rather than one grouped join
// that fetches every reading's row: the locations with a position (in key order), the first
// reading of each location (a walk of the LocationID index alone), and the chosen file's first
// reading at each of its locations (through the FileNameID index).
const char* const location_positions =
    "SELECT LocationID, Longitude, Latitude FROM [D:Location] WHERE " QUORAVEL_ON_EARTH " ORDER BY LocationID";
// The least ReadingID of every location that has readings, in ascending LocationID, so it can be
// merged with location_positions in a single forward pass over both queries.
const char* const first_reading_by_location =
    "SELECT LocationID, MIN(ReadingID) FROM [D:Readings] WHERE LocationID IS NOT NULL GROUP BY LocationID "
    "ORDER BY LocationID";
// The same pairs as first_reading_by_location, restricted to the file bound as ?1. Because they
// come in the same key order, load_map_points can overlay them on the point list without
// searching.
const char* const chosen_reading_by_location =
    "SELECT LocationID, MIN(ReadingID) FROM [D:Readings] WHERE FileNameID = ?1 AND LocationID IS NOT NULL "
    "GROUP BY LocationID ORDER BY LocationID";
// Base station names may be null and are read through text_or_empty.
const char* const base_station_points =
    "SELECT ID, BSName, Longitude, Latitude FROM [D:BaseStations] WHERE " QUORAVEL_ON_EARTH " ORDER BY ID";
// The base station of the file's earliest reading whose BaseStation is above 0. Only the first row
// is used.
const char* const first_base_station =
    "SELECT BaseStation FROM [D:Readings] WHERE FileNameID = ?1 AND BaseStation > 0 ORDER BY ReadingID LIMIT 1";
// Strict bounds on both axes. Each reading at a location inside the view gives its own row, so a
// location with several readings appears several times.
const char* const readings_in_view =
    "SELECT [D:Readings].ReadingID, [D:Readings].FileNameID, Longitude, Latitude FROM [D:Location] INNER JOIN "
    "[D:Readings] ON [D:Location].LocationID = [D:Readings].LocationID WHERE Longitude > ?1 AND Longitude < ?2 "
    "AND Latitude > ?3 AND Latitude < ?4";
// Left joins keep the reading even when its file, meter, operator, location or licence is absent;
// those columns then come back null.
const char* const reading_details =
    "SELECT [D:Readings].ReadingID, [D:Readings].LocationID, [D:SourceFiles].FileName, [D:Readings].StationNumber, "
    "[M:Valid].SerialNo, [LookUp:Operators].Operator, [D:Readings].Grav, [LookUp:Licences].LName FROM [D:Readings] "
    "LEFT JOIN [D:SourceFiles] ON [D:SourceFiles].ID = [D:Readings].FileNameID "
    "LEFT JOIN [M:Valid] ON [M:Valid].ID = [D:Readings].MeterID "
    "LEFT JOIN [LookUp:Operators] ON [LookUp:Operators].ID = [D:Readings].Operator "
    "LEFT JOIN [D:Location] ON [D:Location].LocationID = [D:Readings].LocationID "
    "LEFT JOIN [LookUp:Licences] ON [LookUp:Licences].ID = [D:Location].LicenceID "
    "WHERE [D:Readings].ReadingID = ?1";
#undef QUORAVEL_ON_EARTH

// The grid cell, pick_distance wide, that holds a position. The column goes in the high 32 bits
// and the row's low 32 bits below it. std::floor keeps negatives apart: a quotient of -0.5 gives
// -1, not 0. pick builds its keys with the same packing, so the two must stay in step.
std::int64_t cell_of(double longitude, double latitude)
{
    const auto column = static_cast<std::int64_t>(std::floor(longitude / pick_distance));
    const auto row = static_cast<std::int64_t>(std::floor(latitude / pick_distance));
    return (column << 32) ^ (row & 0xffffffffLL);
}

std::string text_or_empty(const db::Query& query, int column)
{
    return query.is_null(column) ? std::string() : query.value(column).as_text();
}

} // namespace

// The merge keeps a location only when it has both an on-Earth position and at least one reading.
// Each point starts with the location's first reading overall; a chosen file then replaces that
// with its own first reading.
MapPoints load_map_points(db::Database& database, std::optional<int> file_id)
{
    MapPoints points;
    points.file_id = file_id;
    {
        // Every location with a position and at least one reading, in key order.
        db::Query positions(database, location_positions);
        db::Query first(database, first_reading_by_location);
        // more is true while first has a current row; first only ever moves forward.
        bool more = first.next();
        while (more && positions.next()) {
            const auto location = positions.integer(0);
            while (more && first.integer(0) < location)
                more = first.next();
            // A position with no reading is skipped. A reading whose location has no listed
            // position is passed over by the inner loop.
            if (!more || first.integer(0) != location)
                continue;
            MapPoint point;
            point.location_id = static_cast<int>(location);
            point.reading_id = static_cast<int>(first.integer(1));
            point.longitude = positions.real(1);
            point.latitude = positions.real(2);
            points.readings.push_back(point);
        }
        // Both queries are stepped to their end before they go out of scope.
        while (more)
            more = first.next();
        while (positions.next()) { }
    }
    // Locations of the chosen file that have no point (no on-Earth position) are ignored.
    if (file_id) {
        // The chosen file's first reading at each of its locations; both lists are in key order.
        db::Query chosen(database, chosen_reading_by_location);
        chosen.bind(1, static_cast<std::int64_t>(*file_id));
        auto point = points.readings.begin();
        while (chosen.next()) {
            const auto location = chosen.integer(0);
            // The iterator never moves back, which relies on both lists being ascending by
            // LocationID.
            while (point != points.readings.end() && point->location_id < location)
                ++point;
            if (point != points.readings.end() && point->location_id == location) {
                point->chosen = true;
                point->reading_id = static_cast<int>(chosen.integer(1));
            }
        }
    }
    {
        db::Query query(database, base_station_points);
        while (query.next()) {
            points.base_stations.push_back(
                {static_cast<int>(query.integer(0)), text_or_empty(query, 1), query.real(2), query.real(3)});
        }
    }
    if (file_id) {
        db::Query query(database, first_base_station);
        query.bind(1, static_cast<std::int64_t>(*file_id));
        // Without a matching reading, ringed_base_station keeps its default.
        if (query.next()) {
            points.ringed_base_station = static_cast<int>(query.integer(0));
            while (query.next()) { }
        }
    }
    return points;
}

// No ordering is asked for, so rows come in whatever order the engine yields. A null FileNameID is
// given as 0.
std::vector<VisibleReading> visible_readings(db::Database& database, const SiteMapView& view)
{
    std::vector<VisibleReading> rows;
    db::Query query(database, readings_in_view);
    query.bind(1, db::Value(view.longitude_min));
    query.bind(2, db::Value(view.longitude_max));
    query.bind(3, db::Value(view.latitude_min));
    query.bind(4, db::Value(view.latitude_max));
    while (query.next()) {
        rows.push_back({static_cast<int>(query.integer(0)), query.is_null(1) ? 0 : static_cast<int>(query.integer(1)),
                        query.real(2), query.real(3)});
    }
    return rows;
}

// Entries are sorted by cell, then base stations before readings, then by list position. This lets
// lower_bound in pick find the start of each cell's run.
PickIndex::PickIndex(const MapPoints& points)
{
    entries_.reserve(points.readings.size() + points.base_stations.size());
    for (std::size_t i = 0; i < points.base_stations.size(); ++i) {
        const auto& station = points.base_stations[i];
        entries_.push_back({cell_of(station.longitude, station.latitude), static_cast<std::uint32_t>(i), true});
    }
    for (std::size_t i = 0; i < points.readings.size(); ++i) {
        const auto& point = points.readings[i];
        entries_.push_back({cell_of(point.longitude, point.latitude), static_cast<std::uint32_t>(i), false});
    }
    std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
        return std::tuple(a.cell, !a.base_station, a.index) < std::tuple(b.cell, !b.base_station, b.index);
    });
}

// Only the 3×3 block of cells around the click is searched. Cells are pick_distance wide, so any
// point closer than pick_distance lies in one of them. Non-finite coordinates give an empty Pick.
PickIndex::Pick PickIndex::pick(const MapPoints& points, const SiteMapView& view, double longitude,
                                double latitude) const
{
    // Best of each kind by (distance, position), so that the earlier point wins a tie whatever
    // cell it lies in.
    struct Best
    {
        // Starting at pick_distance means a point is taken only when it is strictly nearer than
        // pick_distance. An equal distance counts only once something has been found.
        double distance = pick_distance;
        std::size_t index = std::numeric_limits<std::size_t>::max();
        bool found() const { return index != std::numeric_limits<std::size_t>::max(); }
    } best_station, best_reading;
    if (!std::isfinite(longitude) || !std::isfinite(latitude))
        return {};
    const auto column = static_cast<std::int64_t>(std::floor(longitude / pick_distance));
    const auto row = static_cast<std::int64_t>(std::floor(latitude / pick_distance));
    for (std::int64_t dc = -1; dc <= 1; ++dc) {
        for (std::int64_t dr = -1; dr <= 1; ++dr) {
            const std::int64_t cell = ((column + dc) << 32) ^ ((row + dr) & 0xffffffffLL);
            auto it = std::lower_bound(entries_.begin(), entries_.end(), cell,
                                       [](const Entry& entry, std::int64_t key) { return entry.cell < key; });
            for (; it != entries_.end() && it->cell == cell; ++it) {
                double x = 0, y = 0;
                if (it->base_station) {
                    x = points.base_stations[it->index].longitude;
                    y = points.base_stations[it->index].latitude;
                } else {
                    x = points.readings[it->index].longitude;
                    y = points.readings[it->index].latitude;
                }
                // Points outside the current view cannot be picked, even when they are near the
                // click.
                if (!view.shows(x, y))
                    continue;
                const double distance = std::hypot(x - longitude, y - latitude);
                Best& best = it->base_station ? best_station : best_reading;
                // On equal distance the lower index wins. For example, readings 4 and 9 both 0.5
                // away give 4, whichever cell was visited first.
                if (distance < best.distance || (distance == best.distance && best.found() && it->index < best.index))
                    best = {distance, it->index};
            }
        }
    }
    // Base stations first: a reading wins only when it is strictly nearer.
    if (best_reading.found() && (!best_station.found() || best_reading.distance < best_station.distance))
        return {Pick::Kind::reading, best_reading.index, best_reading.distance};
    if (best_station.found())
        return {Pick::Kind::base_station, best_station.index, best_station.distance};
    return {};
}

// Returns nothing when no reading has that ID. The station number is formatted without decimals
// and Grav with three. The reading text stays empty when Grav is null or a no-value.
std::optional<PickedReading> picked_reading(db::Database& database, int reading_id)
{
    db::Query query(database, reading_details);
    query.bind(1, static_cast<std::int64_t>(reading_id));
    if (!query.next())
        return std::nullopt;
    PickedReading picked;
    picked.reading_id = static_cast<int>(query.integer(0));
    picked.location_id = query.is_null(1) ? 0 : static_cast<int>(query.integer(1));
    picked.file_name = text_or_empty(query, 2);
    if (!query.is_null(3))
        picked.station = core::format_number(query.real(3), "0");
    picked.meter = text_or_empty(query, 4);
    picked.operator_name = text_or_empty(query, 5);
    if (!query.is_null(6) && !core::is_no_value(query.real(6)))
        picked.reading = core::format_number(query.real(6), "0.000");
    picked.licence = text_or_empty(query, 7);
    while (query.next()) { }
    return picked;
}

// Returns the 1-based number of the first polygon, in list order, whose extent strictly contains
// the click and whose test puts the click within polygon_pick_distance. Returns 0 when none does.
// Polygons without a test are never picked.
int pick_polygon(const polygons::LoadedPolygons& loaded, double longitude, double latitude)
{
    for (std::size_t k = 0; k < loaded.polygons.size(); ++k) {
        const auto& polygon = loaded.polygons[k];
        const bool in_extent = longitude > polygon.lon_min && longitude < polygon.lon_max &&
            latitude > polygon.lat_min && latitude < polygon.lat_max;
        if (in_extent && polygon.test && polygon.test->within_distance(longitude, latitude, polygon_pick_distance))
            return static_cast<int>(k) + 1;
    }
    return 0;
}

} // namespace statistics
