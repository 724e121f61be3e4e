// The query report: the five figures and the licence counts of the last query, taken by a few
// aggregate statements (readings, locations, repeats and duplicates in one pass), and the report
// text. For a locations query the figures that rest on readings (licence counts, locations,
// repeats, duplicates, new stations) count the readings at the selected locations. Widgets are
// never touched here.
#pragma once

#include "core/host.h"
#include "db/engine/database.h"
#include "db/lookup_names.h"
#include "query/query_definition.h"

#include <optional>
#include <string>
#include <vector>

namespace output {

struct LicenceRow
{
    std::string name; // "Unspecified" for an empty licence
    std::string project_code; // the licence's Details, or "NA"
    long long count = 0;
    friend bool operator==(const LicenceRow&, const LicenceRow&) = default;
};

struct ReportFigures
{
    long long readings = 0;
    long long locations = 0;
    long long repeats = 0;
    long long duplicates = 0;
    long long new_stations = 0;
    std::vector<LicenceRow> licences; // in licence ID order, the empty licence first
};

// Counts the figures of the last query. 0; -1 after "An error occurred while generating the
// report: " and the engine's description; nothing is counted while the query has no matches
// (-1 without a message).
int generate_report(db::Database& database, const db::LookupNames& names, const query::CurrentQuery& current,
                    ReportFigures& figures, core::Host& host);

// The texts of the query screen that the report's criteria lines show. A criterion is listed
// when its text is set (the screen sets those whose box is ticked).
struct ReportCriteria
{
    std::optional<std::string> start_date, end_date;
    std::optional<std::string> min_station, max_station;
    std::optional<std::string> source, operator_name, meter, file, country, map, licence, coordsys;
    bool limits = false;
    std::string min_east, max_east, min_north, max_north;
    bool geo_limits = false;
    std::string min_lon, max_lon, min_lat, max_lat;
    std::string coordsys_text; // the coordinate-system list's text, written after either window
};

// The report text, every line ended by CR LF. `date_text` is today's date as the report shows it.
std::string report_text(const std::string& database_path, const std::string& date_text,
                        const query::CurrentQuery& current, const ReportCriteria& criteria,
                        const ReportFigures& figures);

} // namespace output
