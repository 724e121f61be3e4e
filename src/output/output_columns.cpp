// The SELECT of the output.
#include "output/output_columns.h"

#include "output/selection.h"

namespace output {

// Builds the column list and the SELECT together, so each entry of variable_columns is the index
// of that variable's field in the SELECT.
OutputColumns output_columns(const query::CurrentQuery& current, const OutputVariableList& list)
{
    OutputColumns columns;
    columns.kind = query_kind(current);
    const bool readings = columns.kind == query::readings_query;
    std::string fields = readings ? "[D:Readings].StationNumber, [D:Location].Easting, [D:Location].Northing, "
                                    "[D:Location].Elevation"
                                  : "[D:Location].Easting, [D:Location].Northing, [D:Location].Elevation, "
                                    "[D:Location].LocationID";
    // There are four position columns for either kind; for a locations query the fourth is
    // LocationID, the key that "Station Number" is looked up by.
    columns.position_count = 4;
    columns.location_column = readings ? -1 : 3;
    int next = columns.position_count;
    const auto& table = variable_table(columns.kind);
    // Example: a locations query with the list Longitude, Station Number, Bouguer gives
    // variable_columns 4, -1, 5, and the SELECT gains ", [D:Location].Longitude,
    // [D:Location].Bouguer".
    for (const OutputVariableEntry& entry : list.entries) {
        if (entry.index < 0 || entry.index >= static_cast<int>(table.size()))
            continue;
        const OutputVariable& variable = table[static_cast<std::size_t>(entry.index)];
        columns.variables.push_back(variable);
        if (*variable.field == '\0') {
            columns.variable_columns.push_back(-1);
            columns.needs_first_station = true;
        } else {
            columns.variable_columns.push_back(next++);
            fields += std::string(", ") + variable.field;
        }
    }
    // full_selection supplies the rest of the statement after the field list.
    columns.select = "SELECT " + fields + full_selection(current);
    return columns;
}

} // namespace output
