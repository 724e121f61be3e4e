// The query screen's criteria as plain data (QueryForm, what the screen's controls hold),
// their validation with its messages, the selection clause built from a QueryDefinition,
// the way back from a definition to the controls, and the range boxes filled from the
// database (reset_limits). Widgets are never touched here.
#pragma once

#include "core/host.h"
#include "db/engine/database.h"
#include "query/query_definition.h"

#include <optional>
#include <string>
#include <vector>

namespace polygons {
struct LoadedPolygons;
}

namespace query {

// A drop-down list with a check box: ticked or not, and the item data (lookup key) of the
// selected entry, if one is selected.
struct ListCriterion
{
    bool checked = false;
    std::optional<int> selected;
};

// One line of the included or excluded polygon list: its name and its polygon number.
struct PolygonListItem
{
    std::string name;
    int number = 0;
    friend bool operator==(const PolygonListItem&, const PolygonListItem&) = default;
};

struct QueryForm
{
    int report_on = -1; // index in "Report On" (0 Locations, 1 Readings), -1 for none
    bool start_date = false;
    std::string start_date_text;
    bool end_date = false;
    std::string end_date_text;
    bool start_station = false;
    std::string start_station_text;
    bool end_station = false;
    std::string end_station_text;
    ListCriterion source;
    ListCriterion operator_name;
    bool meter = false;
    std::optional<std::string> meter_text; // text of the selected serial number
    ListCriterion file;
    ListCriterion country;
    ListCriterion map;
    ListCriterion licence;
    ListCriterion coordsys;
    bool limits = false;
    std::string min_east, max_east, min_north, max_north;
    bool geo_limits = false;
    std::string min_lon, max_lon, min_lat, max_lat;
    bool polygons = false;
    std::string buffer_text = "50";
    std::vector<PolygonListItem> included;
    std::vector<PolygonListItem> excluded;
};

// Reads the form into `definition` in the checks' order and, when every check passes, sets
// `selection_clause`. The first failing check's message is shown and -1 returned (the flags
// already copied stay as copied); 0 on success.
int build_query_selection(const QueryForm& form, QueryDefinition& definition, std::string& selection_clause,
                          core::Host& host);

// The FROM part and the optional WHERE part of a definition, exactly as the consumers expect it.
std::string build_selection_clause(const QueryDefinition& definition);

// The form that shows a definition (for a loaded saved query): check boxes from the flags,
// dates "dd-mm-yyyy" and stations "0" when flagged, list selections when flagged, both windows
// always (easting "0.00", northing "0.0", angles as degrees, minutes and seconds), the buffer
// "0" and, with polygons, the lists named from the loaded polygons (an excluded polygon leaves
// the included list). Numbers without a loaded polygon are left out.
QueryForm form_from_definition(const QueryDefinition& definition, const polygons::LoadedPolygons& loaded);

// Fills range boxes of the form from the database: index 0/1/-1 the dates, 2/3/-2 the
// stations, 4 the easting/northing window, 5 the longitude/latitude window. 0, or -1 after
// the engine's error has been shown.
int reset_limits(db::Database& database, int index, QueryForm& form, core::Host& host);

// After the polygons were reloaded: each list item's number is looked up again by its name;
// items whose polygon is gone are dropped. Returns the dropped names.
std::vector<std::string> renumber_polygon_list(std::vector<PolygonListItem>& list,
                                               const polygons::LoadedPolygons& loaded);

} // namespace query
