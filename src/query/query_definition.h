// The criteria of a query (QueryDefinition, named as the saved-query table's fields) and the
// query the screen last built and ran (CurrentQuery: the selection clause, the polygon clause
// and the match count that the reports and the output of data rely on).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace query {

inline constexpr int locations_query = 0;
inline constexpr int readings_query = 1;
inline constexpr double default_polygon_buffer = 50.0;

struct QueryDefinition
{
    int Type = locations_query;
    int UseStartDate = 0;
    double StartDate = 0.0;
    int UseEndDate = 0;
    double EndDate = 0.0;
    int UseStartStation = 0;
    int StartStation = 0;
    int UseEndStation = 0;
    int EndStation = 0;
    int UseSource = 0;
    int SourceID = -1;
    int UseOperator = 0;
    int OperatorID = -1;
    int UseMeter = 0;
    int MeterID = -1; // the meter's serial number
    int UseFile = 0;
    int FileID = -1;
    int UseCountry = 0;
    int CountryID = -1;
    int UseMap = 0;
    int MapID = -1;
    int UseLicence = 0;
    int LicenceID = -1;
    int UseCoord = 0;
    int CoordID = -1;
    int UseLimits = 0;
    double EastMin = 0.0;
    double EastMax = 0.0;
    double NorthMin = 0.0;
    double NorthMax = 0.0;
    int UseGeoLimits = 0;
    double LonMin = 0.0;
    double LonMax = 0.0;
    double LatMin = 0.0;
    double LatMax = 0.0;
    int UsePolygons = 0;
    double PolygonBuffer = default_polygon_buffer; // metres
    std::vector<int> included = {}; // polygon numbers, 1-based positions in the loaded polygons
    std::vector<int> excluded = {};
};

struct CurrentQuery
{
    // Empty when no valid query is built: every change of a criterion empties it.
    std::string selectionClause;
    // Empty, or the clause restricting the selection to PolygonMask (built by a run).
    std::string polygonClause;
    // The "Matches" count; empty when the query has not been run since the last change or
    // the last run failed.
    std::optional<long long> matches;

    // A criterion changed: the built query and its count are no longer valid.
    void invalidate()
    {
        selectionClause.clear();
        polygonClause.clear();
        matches.reset();
    }
    // What the reports and the output of data require: a run with at least one match.
    bool has_matches() const { return matches && *matches > 0 && !selectionClause.empty(); }
    // The "Matches" box: the count in format "0", or empty.
    std::string matches_text() const { return matches ? std::to_string(*matches) : std::string(); }
};

} // namespace query
