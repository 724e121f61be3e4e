// Saved queries: the QueryDefinitions rows (one per name), their field encoding, the polygon
// list text ("2;North;Creek"), saving and loading, and the "Save Query" action. Names and
// polygon lists that do not fit their fields are refused with a message, never cut.
#pragma once

#include "core/host.h"
#include "db/engine/database.h"
#include "polygons/polygon_types.h"
#include "query/query_criteria.h"
#include "query/query_definition.h"

#include <string>
#include <string_view>
#include <vector>

namespace query {

inline constexpr int query_name_length = 64;
inline constexpr int polygon_list_length = 128;

// The count, then ";" and each name, trimmed: {"North", "Creek"} gives "2;North;Creek", none "0".
std::string encode_polygon_list(const std::vector<std::string>& names);
// The names of a polygon list text: none without a ";"; otherwise the first token (the count)
// is dropped and the rest split at each ";", the last piece trimmed.
std::vector<std::string> decode_polygon_list(std::string_view text);

// Writes `definition` as the row `name` (trimmed), replacing a row of that name. Refuses, with
// a message, a name over 64 characters and a polygon list text over 128. 0, or -1 after a message.
int save_query_definition(db::Database& database, const polygons::LoadedPolygons& loaded,
                          const QueryDefinition& definition, const std::string& name, core::Host& host);

// Reads the row `name` into `definition`; polygon names are turned back into the numbers of the
// loaded polygons (names that are gone are dropped). 0, or -1 after a message.
int load_query_definition(db::Database& database, const polygons::LoadedPolygons& loaded, const std::string& name,
                          QueryDefinition& definition, core::Host& host);

// "Save Query": the name must not be empty, the criteria must pass, then the row is written
// and the selection clause rebuilt. 0, or -1 after a message.
int save_query(db::Database& database, const polygons::LoadedPolygons& loaded, const std::string& name,
               const QueryForm& form, QueryDefinition& definition, CurrentQuery& current, core::Host& host);

// The names of the saved queries: in the table's order (after a save) or distinct and sorted
// (on entering the screen). Throws db::Error.
std::vector<std::string> saved_query_names(db::Database& database, bool distinct_sorted);

} // namespace query
