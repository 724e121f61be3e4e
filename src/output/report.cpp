// The report's figures and text.
#include "output/report.h"

#include "db/engine/error.h"
#include "db/engine/query.h"
#include "output/selection.h"

#include <map>

namespace output {
namespace {

// Only readings whose station number passes this test count towards the locations and new-stations
// figures; with_condition adds it to the counted readings' clause.
const std::string field_station = "[D:Readings].StationNumber>0 AND [D:Readings].StationNumber <> 9999";

// The first column of the first row as an integer, or 0 when there is no row or that value is
// null. Any further rows are stepped through and ignored.
long long single_number(db::Database& database, const std::string& sql)
{
    db::Query query(database, sql);
    long long value = 0;
    if (query.next() && !query.is_null(0))
        value = query.integer(0);
    while (query.next()) { }
    return value;
}

// The readings of the selection, limited to the polygons when the run used them.
std::string counted_readings(const query::CurrentQuery& current)
{
    const std::string readings = reading_selection(current);
    const std::string polygons = polygon_condition(current);
    // Without polygons the readings clause is used unchanged. With polygons the PolygonMask
    // condition is joined to it by " WHERE " or " AND ".
    return polygons.empty() ? readings : with_condition(readings, polygons);
}

std::vector<LicenceRow> licence_rows(db::Database& database, const db::LookupNames& names,
                                     const query::CurrentQuery& current, const std::string& readings)
{
    // Details by licence ID. A null Details is stored as empty text, which the rows below show as
    // "NA".
    std::map<int, std::string> details;
    db::Query licences(database, "SELECT ID, Details FROM [LookUp:Licences]");
    while (licences.next())
        details[static_cast<int>(licences.integer(0))] = licences.is_null(1) ? "" : licences.value(1).as_text();

    // Reading counts keyed by licence ID. Readings with a null LicenceID go under std::nullopt, so
    // they form their own group and merge with no ID.
    std::map<std::optional<long long>, long long> counts;
    db::Query counted(database,
                      "SELECT [D:Location].LicenceID, COUNT(*)" + readings + " GROUP BY [D:Location].LicenceID");
    while (counted.next())
        counts[counted.is_null(0) ? std::nullopt : std::optional(counted.integer(0))] = counted.integer(1);

    std::vector<LicenceRow> rows;
    // The licences listed come from Q + P itself, while the counts above come from the counted
    // readings. A listed licence with no counted reading gets a count of 0.
    db::Query distinct(database, "SELECT DISTINCT [D:Location].LicenceID" + full_selection(current) + " ORDER BY 1");
    while (distinct.next()) {
        const std::optional<long long> id = distinct.is_null(0) ? std::nullopt : std::optional(distinct.integer(0));
        LicenceRow row;
        if (!id) {
            row.name = "Unspecified";
            row.project_code = "NA";
        } else {
            row.name = names.licences.name(static_cast<int>(*id));
            const auto found = details.find(static_cast<int>(*id));
            row.project_code = found == details.end() || found->second.empty() ? "NA" : found->second;
        }
        const auto count = counts.find(id);
        row.count = count == counts.end() ? 0 : count->second;
        rows.push_back(row);
    }
    return rows;
}

// Readings, locations, repeats and duplicates of the counted readings in one pass: a group of
// readings flagged with one value counts its size less one (COUNT - COUNT DISTINCT).
std::string figures_sql(const std::string& readings)
{
    // CASE without ELSE yields null and COUNT skips nulls, so only flagged readings (value above
    // -9999) enter either count. Example: RepeatOf values 5, 5, 5 and 7 give 4 - 2 = 2 repeats.
    const auto group_excess = [](const char* field) {
        const std::string flagged = std::string("[D:Readings].") + field + " > -9999";
        return "COUNT(CASE WHEN " + flagged + " THEN 1 END) - COUNT(DISTINCT CASE WHEN " + flagged +
            " THEN [D:Readings]." + field + " END)";
    };
    // generate_report reads these as columns 0 to 3: readings, locations, repeats, duplicates.
    // Locations are the distinct LocationIDs among readings that pass field_station.
    return "SELECT COUNT(*), COUNT(DISTINCT CASE WHEN " + field_station + " THEN [D:Readings].LocationID END), " +
        group_excess("RepeatOf") + ", " + group_excess("DuplicateOf") + readings;
}

} // namespace

int generate_report(db::Database& database, const db::LookupNames& names, const query::CurrentQuery& current,
                    ReportFigures& figures, core::Host& host)
{
    if (!current.has_matches())
        return -1;
    // Both ways out below call busy(false) before returning, on success and on a db::Error.
    host.busy(true);
    try {
        const std::string readings = counted_readings(current);
        ReportFigures result;
        {
            db::Query counts(database, figures_sql(readings));
            if (counts.next()) {
                result.readings = counts.integer(0);
                result.locations = counts.integer(1);
                result.repeats = counts.integer(2);
                result.duplicates = counts.integer(3);
            }
            while (counts.next()) { }
        }
        // For a locations query the readings figure becomes the row count of Q + P, so it counts
        // the selected locations. The other figures stay on the readings at those locations.
        if (query_kind(current) == query::locations_query)
            result.readings = single_number(database, "SELECT COUNT(*)" + full_selection(current));
        result.licences = licence_rows(database, names, current, readings);
        // A station is new when no reading of its number lies more than a day before its
        // earliest reading in the selection (the StationTime index serves the inner search).
        result.new_stations =
            single_number(database,
                          "SELECT COUNT(*) FROM (SELECT [D:Readings].StationNumber AS Station, "
                          "MIN([D:Readings].ReadingTime) AS RdTime" +
                              with_condition(readings, field_station) +
                              " GROUP BY [D:Readings].StationNumber) AS FirstReadings WHERE NOT EXISTS (SELECT 1 FROM "
                              "[D:Readings] AS Earlier WHERE Earlier.StationNumber = FirstReadings.Station AND "
                              "Earlier.ReadingTime < FirstReadings.RdTime - 1)");
        // The caller's figures are replaced only here, after every statement has succeeded. A
        // db::Error leaves them as they were.
        figures = std::move(result);
    } catch (const db::Error& error) {
        host.busy(false);
        host.message("An error occurred while generating the report: " + error.description());
        return -1;
    }
    host.busy(false);
    return 0;
}

std::string report_text(const std::string& database_path, const std::string& date_text,
                        const query::CurrentQuery& current, const ReportCriteria& criteria,
                        const ReportFigures& figures)
{
    const std::string end = "\r\n";
    const std::string indent = "    ";
    std::string text = "Report for database : " + database_path + " Generated on : " + date_text + end + end;
    // A "WHERE" anywhere in the selection clause brings in the criteria section.
    if (current.selectionClause.find("WHERE") != std::string::npos) {
        text += "Data Selection Criteria : " + end + end;
        const auto line = [&](const std::string& content) { text += indent + content + end; };
        // Writes a line for whichever bounds are set. Example: low "100" and high "200" with the
        // station labels give "Station numbers between 100 and 200". Only a high bound gives
        // "Station numbers <= 200", and no bounds write nothing.
        const auto range = [&](const std::optional<std::string>& low, const std::optional<std::string>& high,
                               const char* both, const char* and_text, const char* low_only, const char* high_only) {
            if (low && high)
                line(both + *low + and_text + *high);
            else if (low)
                line(low_only + *low);
            else if (high)
                line(high_only + *high);
        };
        range(criteria.start_date, criteria.end_date, "Collected between ", " and ", "Collected on or after ",
              "Collected on or defore ");
        range(criteria.min_station, criteria.max_station, "Station numbers between ", " and ",
              "Station numbers >= ", "Station numbers <= ");
        // The source line appears only for a readings query, even when its text is set.
        if (criteria.source && query_kind(current) == query::readings_query)
            line("Source : " + *criteria.source);
        const std::pair<const char*, const std::optional<std::string>*> lists[] = {
            {"Operator : ", &criteria.operator_name},
            {"Meter : ", &criteria.meter},
            {"File : ", &criteria.file},
            {"Country : ", &criteria.country},
            {"Map Sheet : ", &criteria.map},
            {"Licence : ", &criteria.licence},
            {"Coordinate System : ", &criteria.coordsys},
        };
        for (const auto& [label, value] : lists)
            if (*value)
                line(label + **value);
        // The area and geographic lines use their texts as given and end with coordsys_text with
        // no separator.
        if (criteria.limits)
            line("Area Limits : " + criteria.min_east + "E and " + criteria.max_east + "E, " + criteria.min_north +
                 "N and " + criteria.max_north + "N" + criteria.coordsys_text);
        if (criteria.geo_limits)
            line("Geographic Limits : " + criteria.min_lon + " and " + criteria.max_lon + ", " + criteria.min_lat +
                 " and " + criteria.max_lat + criteria.coordsys_text);
        text += end;
    } else {
        text += "Data Selection Criteria : None Applied" + end + end;
    }
    // Each figure line ends with two CR LF pairs, which leaves a blank line after it.
    const std::pair<const char*, long long> counts[] = {
        {"Number of Stations : ", figures.readings},         {"Number of Locations : ", figures.locations},
        {"Number of Repeats : ", figures.repeats},           {"Number of Duplicates : ", figures.duplicates},
        {"Number of new Stations : ", figures.new_stations},
    };
    for (const auto& [label, value] : counts)
        text += label + std::to_string(value) + end + end;
    // The licence heading is written only when there is at least one licence row. Each row shows
    // its name and count; the project code is not written.
    if (!figures.licences.empty()) {
        text += "Number of Readings per licence : " + end + end;
        for (const LicenceRow& row : figures.licences)
            text += indent + row.name + " : " + std::to_string(row.count) + end;
    }
    return text;
}

} // namespace output
