// The columns the output reads from the last query: the position columns, then one column per
// chosen variable (entries blanked by setup_variable_grid are left out), as one SELECT over the
// selection clause and the polygon clause. Shared by the text and the channel-database output.
#pragma once

#include "output/output_variables.h"
#include "query/query_definition.h"

#include <string>
#include <vector>

namespace output {

struct OutputColumns
{
    int kind = 0; // query::locations_query or query::readings_query
    std::string select;
    // Readings: StationNumber, Easting, Northing, Elevation. Locations: Easting, Northing,
    // Elevation, LocationID.
    int position_count = 0;
    int location_column = -1; // LocationID of a locations query
    std::vector<OutputVariable> variables; // in list order
    std::vector<int> variable_columns; // the column of each variable; -1 for "Station Number"
    bool needs_first_station = false;
};

OutputColumns output_columns(const query::CurrentQuery& current, const OutputVariableList& list);

} // namespace output
