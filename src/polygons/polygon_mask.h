// The polygon mask of a query run: the working table PolygonMask (a temporary table of the
// connection, so that the file is not changed), one LocationID per query
// row accepted by the polygon selection, and the polygon clause that restricts a selection
// to it.
#pragma once

#include "core/host.h"
#include "db/engine/database.h"
#include "polygons/polygon_test.h"

#include <string>

namespace polygons {

inline constexpr const char* polygon_clause_where = " WHERE [D:Location].LocationID IN (SELECT * FROM PolygonMask)";
inline constexpr const char* polygon_clause_and = " AND [D:Location].LocationID IN (SELECT * FROM PolygonMask)";

struct PolygonMask
{
    long long count = 0; // accepted rows (readings of a readings query, not locations)
    std::string clause; // empty when no row was accepted
};

// Empties (or creates) PolygonMask and fills it, in one transaction, with the LocationID of
// every row of `selection_clause` (a FROM part and an optional WHERE part over D:Location)
// whose location the selection accepts; a location without longitude or latitude is outside.
// The host shows the share of rows tested and lets window events run; a request to stop (Esc,
// Ctrl-C) ends the run. Throws db::Error or PolygonError (also when stopped); the table is
// then left empty, and the caller must not use a polygon clause.
PolygonMask build_polygon_mask(db::Database& database, const std::string& selection_clause,
                               const PolygonSelection& selection, core::Host& host);

// The clause for a selection clause: " WHERE ..." when it has no " WHERE ", else " AND ...".
std::string polygon_clause_for(const std::string& selection_clause);

} // namespace polygons
