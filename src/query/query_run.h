// Running the query of the query screen: the selection clause is built, the matches are
// counted and, with polygons, the polygon mask is built. The run leaves the current query
// either complete (clauses and count) or without a count and polygon clause, never half-way.
#pragma once

#include "core/host.h"
#include "db/engine/database.h"
#include "polygons/polygon_types.h"
#include "query/query_criteria.h"
#include "query/query_definition.h"

namespace query {

// Builds the selection from the form (its messages on failure: -1, "Matches" unchanged),
// counts the rows, and with "Use Polygons" builds PolygonMask and the polygon clause. The
// count, or -1. An engine failure shows "An error occurred while running the query: " with
// the description and leaves no count and no polygon clause, so that nothing downstream runs
// on an unclipped selection.
long long run_query(db::Database& database, const polygons::LoadedPolygons& loaded, const QueryForm& form,
                    QueryDefinition& definition, CurrentQuery& current, core::Host& host);

// The rows of a selection clause (its count, without polygons). Throws db::Error.
long long count_selection(db::Database& database, const std::string& selection_clause);

} // namespace query
