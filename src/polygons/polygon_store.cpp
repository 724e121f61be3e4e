// The polygon store and the polygon file import.
#include "polygons/polygon_store.h"

#include "core/missing_values.h"
#include "core/number_format.h"
#include "core/processing_error.h"
#include "core/text_fields.h"
#include "db/engine/error.h"
#include "db/engine/names.h"
#include "db/engine/query.h"
#include "db/schema.h"
#include "geodesy/connection.h"
#include "geodesy/projection_definitions.h"
#include "polygons/polygon_file.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace polygons {
namespace {

// Blanks are trimmed first, so a stored cell such as " 12.5" still reads as a number.
bool read_number(std::string_view text, double& value)
{
    return core::parse_number(core::trim_blanks(text), value);
}

} // namespace

// Compares names with db::same_name in list order and returns the first match as a 1-based number,
// so 0 can mean "not found". The third polygon of the list gives 3.
int LoadedPolygons::number_of(std::string_view name) const
{
    for (size_t i = 0; i < polygons.size(); ++i) {
        if (db::same_name(polygons[i].name, name))
            return static_cast<int>(i) + 1;
    }
    return 0;
}

// Builds "1<tab>x<tab>y<CR>2<tab>x<tab>y<CR>..." with the number counted from 1. The last corner
// also ends with a carriage return, and an empty list gives an empty string.
std::string format_corner_list(const std::vector<Corner>& corners, std::string_view pattern)
{
    std::string text;
    for (size_t i = 0; i < corners.size(); ++i) {
        text += core::integer_text(static_cast<long long>(i) + 1);
        text += '\t';
        text += core::format_number(corners[i].x, pattern);
        text += '\t';
        text += core::format_number(corners[i].y, pattern);
        text += '\r';
    }
    return text;
}

// Takes exactly `count` lines, split at carriage returns. The leading number before the first tab
// is skipped and never checked. Text after the count-th line is ignored. A count of zero or less
// gives an empty list and true. A last line without a carriage return is still read, because npos
// takes the rest of the text.
bool parse_corner_list(std::string_view text, int count, std::vector<Corner>& corners)
{
    corners.clear();
    for (int j = 0; j < count; ++j) {
        // The text runs out before `count` corners have been read, so the list is shorter than
        // NumCorners.
        if (text.empty())
            return false;
        const auto end = text.find('\r');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view {} : text.substr(end + 1);
        const auto first_tab = line.find('\t');
        if (first_tab == std::string_view::npos)
            return false;
        line.remove_prefix(first_tab + 1);
        const auto second_tab = line.find('\t');
        if (second_tab == std::string_view::npos)
            return false;
        Corner corner;
        if (!read_number(line.substr(0, second_tab), corner.x) || !read_number(line.substr(second_tab + 1), corner.y))
            return false;
        corners.push_back(corner);
    }
    return true;
}

// The checks run in order, and the first problem found is returned. A name of blanks only counts
// as no name. The length is the size of the untrimmed text, compared with polygon_name_length.
std::string polygon_name_problem(std::string_view name)
{
    if (core::trim_blanks(name).empty())
        return "the polygon has no name";
    if (name.size() > static_cast<size_t>(polygon_name_length))
        return "the name is longer than 64 characters";
    if (name.find(';') != std::string_view::npos)
        return "the name holds a semicolon";
    return {};
}

// geo_corners is cleared first, so every failure leaves the polygon with none. The conversion runs
// on a copy, so the native corners are never changed. The geographic corners and the coordinate
// system are set only after every corner has converted. The projection handles are released on
// each return, and in the catch as well.
int convert_polygon_to_geographic(CurrentPolygon& polygon, geodesy::Connection& connection,
                                  db::Recordset& coordinate_systems, int id, std::string& reason)
{
    polygon.geo_corners.clear();
    geodesy::ProjectionHandles handles;
    core::MessageCatcher catcher;
    try {
        if (!connection.connected()) {
            reason = "the projection reference tables are not available";
            return -1;
        }
        if (geodesy::build_projection(connection, catcher, coordinate_systems, id, handles) != 0 || !handles.built()) {
            // The last message the catcher caught is preferred, and the text about the ID is used
            // only when there is none.
            reason =
                catcher.last.empty() ? "there is no coordinate system with the ID " + std::to_string(id) : catcher.last;
            geodesy::release_projection(handles);
            return -1;
        }
        std::vector<Corner> converted = polygon.corners;
        for (Corner& corner : converted) {
            const Corner native = corner;
            // A non-finite corner is not passed to the converter. It stays non-finite and fails
            // the check below. A corner the converter turns into a missing value fails that check
            // too.
            if (std::isfinite(corner.x) && std::isfinite(corner.y))
                handles.conversion->convert(corner.x, corner.y);
            if (!std::isfinite(corner.x) || !std::isfinite(corner.y) || !core::is_present(corner.x) ||
                !core::is_present(corner.y)) {
                reason = "the corner " + core::general_number(native.x) + ", " + core::general_number(native.y) +
                    " could not be converted to longitude and latitude";
                geodesy::release_projection(handles);
                return -1;
            }
        }
        geodesy::release_projection(handles);
        polygon.geo_corners = std::move(converted);
        polygon.coordinate_system = id;
        return 0;
    } catch (const std::exception& error) {
        geodesy::release_projection(handles);
        reason = error.what();
        return -1;
    }
}

void store_polygon(db::Database& database, const CurrentPolygon& polygon, const std::string& name,
                   int coordinate_system)
{
    const std::vector<Corner>& geo = polygon.geo_corners;
    // At least one geographic corner is required for each native corner. A polygon that was never
    // converted is refused before the database is touched.
    if (geo.empty() || geo.size() != polygon.corners.size())
        throw db::Error("The polygon " + name + " has no geographic corners");
    // The longitude and latitude box is seeded from the first corner and widened by each one. It
    // is stored as LonMin, LonMax, LatMin and LatMax.
    double lon_min = geo.front().x, lon_max = geo.front().x;
    double lat_min = geo.front().y, lat_max = geo.front().y;
    for (const Corner& corner : geo) {
        lon_min = std::min(lon_min, corner.x);
        lon_max = std::max(lon_max, corner.x);
        lat_min = std::min(lat_min, corner.y);
        lat_max = std::max(lat_max, corner.y);
    }
    // commit is the last step, so an exception from the delete or the insert leaves the scope
    // without reaching it.
    db::BulkTransaction transaction(database);
    db::Query remove(database, "DELETE FROM Polygons WHERE Name = ?1");
    remove.bind(1, db::Value(name));
    remove.execute();
    db::Query add(database,
                  "INSERT INTO Polygons (Name, CoordinateSystem, NumCorners, Corners, GeoCorners, LonMin, "
                  "LonMax, LatMin, LatMax) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    add.bind(1, db::Value(name));
    add.bind(2, db::Value(coordinate_system));
    add.bind(3, db::Value(polygon.corner_count()));
    // Native corners keep one decimal and geographic corners six, in the stored text form that
    // parse_corner_list reads back.
    add.bind(4, db::Value(format_corner_list(polygon.corners, "0.0")));
    add.bind(5, db::Value(format_corner_list(geo, "0.000000")));
    add.bind(6, db::Value(lon_min));
    add.bind(7, db::Value(lon_max));
    add.bind(8, db::Value(lat_min));
    add.bind(9, db::Value(lat_max));
    add.execute();
    transaction.commit();
}

// Both lists are parsed against the same NumCorners. The second parse runs even when the first
// fails, and either failure gives -1.
int read_polygon_row(db::Recordset& row, CurrentPolygon& polygon)
{
    const int count = row.value("NumCorners").as_int();
    polygon.coordinate_system = row.value("CoordinateSystem").as_int();
    const bool native = parse_corner_list(row.value("Corners").as_text(), count, polygon.corners);
    const bool geographic = parse_corner_list(row.value("GeoCorners").as_text(), count, polygon.geo_corners);
    return native && geographic ? 0 : -1;
}

// The list is cleared first. The query drops rows with fewer than three corners. Ordering by rowid
// fixes the numbering that number_of and polygon selections use. Unreadable rows and rows whose
// test cannot be prepared are noted and skipped one by one. An engine error clears the list again,
// so a partial list is never kept.
int load_polygons(db::Database& database, core::Host& host, LoadedPolygons& loaded, std::vector<std::string>* notes)
{
    loaded.polygons.clear();
    const auto note = [notes](const std::string& text) {
        if (notes)
            notes->push_back(text);
    };
    try {
        auto rows = database.open_recordset("SELECT * FROM Polygons WHERE NumCorners > 2 ORDER BY rowid",
                                            db::RecordsetType::snapshot);
        for (; !rows->eof(); rows->move_next()) {
            LoadedPolygon polygon;
            polygon.name = rows->value("Name").as_text();
            CurrentPolygon corners;
            if (read_polygon_row(*rows, corners) != 0) {
                note("The polygon " + polygon.name + " was left out: its corner lists cannot be read");
                continue;
            }
            polygon.coordinate_system = corners.coordinate_system;
            polygon.lon_min = rows->value("LonMin").as_double();
            polygon.lon_max = rows->value("LonMax").as_double();
            polygon.lat_min = rows->value("LatMin").as_double();
            polygon.lat_max = rows->value("LatMax").as_double();
            polygon.corners = std::move(corners.corners);
            polygon.geo_corners = std::move(corners.geo_corners);
            try {
                // Each test is built in the list's own context; polygon_number later refuses a
                // test from another context.
                polygon.test = prepare_polygon_test(loaded.geos, polygon.geo_corners);
            } catch (const PolygonError& error) {
                note("The polygon " + polygon.name + " was left out: " + error.what());
                continue;
            }
            loaded.polygons.push_back(std::move(polygon));
        }
        rows->close();
        return 0;
    } catch (const db::Error& error) {
        loaded.polygons.clear();
        host.message("An error occurred while loading the polygons: " + error.description());
        return -1;
    }
}

// Copies the coordinate system and both corner lists of the chosen polygon.
void select_current_polygon(const LoadedPolygons& loaded, int position, CurrentPolygon& polygon)
{
    if (position < 0 || position >= loaded.count())
        return;
    const LoadedPolygon& chosen = loaded.polygons[static_cast<size_t>(position)];
    polygon.coordinate_system = chosen.coordinate_system;
    polygon.corners = chosen.corners;
    polygon.geo_corners = chosen.geo_corners;
}

// The file is opened in binary mode, so CR LF endings reach the reader, which strips the CR. Only
// bad() counts as a read failure, because reaching the end of the input also sets fail. Each
// polygon is checked for its name, then for at least three corners, then for conversion, and the
// first reason found skips it. A write error ends the loop, and the polygons stored before it
// stay.
int load_polygon_file(db::Database& database, geodesy::Connection& connection, db::Recordset& coordinate_systems,
                      core::Host& host, const std::string& path, int coordinate_system, PolygonImport* result)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        host.message("The polygon file " + path + " could not be opened");
        return -1;
    }
    const std::vector<FilePolygon> polygons = read_polygon_text(file);
    if (file.bad()) {
        host.message("The polygon file " + path + " could not be read");
        return -1;
    }
    PolygonImport import;
    host.busy(true);
    int status = 0;
    for (const FilePolygon& read : polygons) {
        const std::string label = read.name.empty() ? "the polygon of line " + std::to_string(read.line) : read.name;
        std::string reason = polygon_name_problem(read.name);
        if (reason.empty() && read.corners.size() < 3)
            reason = "only " + std::to_string(read.corners.size()) + " corner" + (read.corners.size() == 1 ? "" : "s");
        CurrentPolygon polygon;
        polygon.corners = read.corners;
        if (reason.empty())
            convert_polygon_to_geographic(polygon, connection, coordinate_systems, coordinate_system, reason);
        if (!reason.empty()) {
            import.skipped.push_back(label + ": " + reason);
            continue;
        }
        try {
            store_polygon(database, polygon, read.name, coordinate_system);
            ++import.stored;
        } catch (const db::Error& error) {
            host.busy(false);
            host.message("An error occurred while storing the polygon " + read.name + ": " + error.description());
            status = -1;
            break;
        }
        // Lets the host handle its events between polygons during a long import.
        host.pump();
    }
    host.busy(false);
    if (status == 0) {
        std::string text = "Import complete\n" + std::to_string(import.stored) +
            (import.stored == 1 ? " polygon stored, " : " polygons stored, ") + std::to_string(import.skipped.size()) +
            " skipped";
        for (const std::string& skipped : import.skipped)
            text += "\n" + skipped;
        host.message(text);
    }
    if (result)
        *result = std::move(import);
    return status;
}

} // namespace polygons
