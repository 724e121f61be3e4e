// The texts every consumer of the last query builds from its clauses: the query kind, a
// condition added to a clause (" WHERE " or " AND "), the selection of the readings behind a
// locations query, and the station of each location's first reading.
#pragma once

#include "db/engine/database.h"
#include "query/query_definition.h"

#include <string>
#include <unordered_map>

namespace output {

// query::readings_query when the selection is on the readings, else query::locations_query.
int query_kind(const query::CurrentQuery& current);

// The clause with a condition added: " WHERE " + condition when the clause has no " WHERE ",
// " AND " + condition otherwise.
std::string with_condition(const std::string& clause, const std::string& condition);

// The selection clause and polygon clause of the last run (Q + P).
std::string full_selection(const query::CurrentQuery& current);

// The readings of the selection: Q itself for a readings query; for a locations query the
// readings at the selected locations (the same conditions over a join to the readings). The
// polygon clause is not included.
std::string reading_selection(const query::CurrentQuery& current);

// The polygon restriction by location (M), or empty text without polygons.
std::string polygon_condition(const query::CurrentQuery& current);

// StationNumber of the first reading (lowest ReadingID) of every location that has one, in
// one pass over the readings. Throws db::Error.
std::unordered_map<int, int> first_station_by_location(db::Database& database);

} // namespace output
