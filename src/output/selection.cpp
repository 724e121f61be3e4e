// Clause texts of the last query.
#include "output/selection.h"

#include "db/engine/query.h"

namespace output {
namespace {

const std::string locations_from = " FROM [D:Location] ";
const std::string readings_from = " FROM [D:Readings] ";
const std::string readings_join_from =
    " FROM [D:Readings] INNER JOIN [D:Location] ON [D:Readings].LocationID = [D:Location].LocationID ";

} // namespace

int query_kind(const query::CurrentQuery& current)
{
    // A starts-with test: the clause must begin with " FROM [D:Readings] ", spaces included. Any
    // other start counts as a locations query.
    return current.selectionClause.rfind(readings_from, 0) == 0 ? query::readings_query : query::locations_query;
}

std::string with_condition(const std::string& clause, const std::string& condition)
{
    // The test looks for " WHERE " with a space on each side, so a word merely containing WHERE
    // does not count.
    return clause + (clause.find(" WHERE ") == std::string::npos ? " WHERE " : " AND ") + condition;
}

std::string full_selection(const query::CurrentQuery& current)
{
    return current.selectionClause + current.polygonClause;
}

std::string reading_selection(const query::CurrentQuery& current)
{
    const std::string& clause = current.selectionClause;
    if (query_kind(current) == query::readings_query || clause.rfind(locations_from, 0) != 0)
        return clause;
    // Example: " FROM [D:Location] WHERE X" becomes the join text followed by "WHERE X". A clause
    // that starts with neither FROM text is returned unchanged.
    return readings_join_from + clause.substr(locations_from.size());
}

std::string polygon_condition(const query::CurrentQuery& current)
{
    return current.polygonClause.empty() ? std::string()
                                         : std::string("[D:Location].LocationID IN (SELECT * FROM PolygonMask)");
}

std::unordered_map<int, int> first_station_by_location(db::Database& database)
{
    std::unordered_map<int, int> stations;
    // Rows come in ReadingID order and try_emplace keeps the first entry per location, so later
    // readings never overwrite it. Rows with a null location or station are skipped.
    db::Query readings(database, "SELECT LocationID, StationNumber FROM [D:Readings] ORDER BY ReadingID");
    while (readings.next()) {
        if (!readings.is_null(0) && !readings.is_null(1))
            stations.try_emplace(static_cast<int>(readings.integer(0)), static_cast<int>(readings.integer(1)));
    }
    return stations;
}

} // namespace output
