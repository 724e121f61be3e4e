// The rows of the last query as a channel database: one line "GravData", a "Station"
// channel for readings queries, the position channels and one channel per chosen variable,
// with the types, widths, decimals, formats and units of the output's channel table.
#pragma once

#include "core/host.h"
#include "db/engine/database.h"
#include "output/output_variables.h"
#include "query/query_definition.h"

#include <string>

namespace output {

// A variable's channel name: the trimmed display name with every blank turned into "_".
std::string channel_name(const std::string& display_name);

// Deletes a file of that name and creates the database with its line and channels. 0, or -1
// after "An error occurred while creating the channel database: " and the reason.
int create_output_gdb(const std::string& path, int query_kind, const OutputVariableList& list, core::Host& host);

// Writes every row of the selection into the channels made by create_output_gdb: the number of
// rows, or -1 after "An error occurred while writing the channel database: " and the reason.
// A null field, a missing marker (-99999, or -1e32 and below) and a location without readings
// ("Station Number") give the channel's missing value.
long long write_output_gdb(db::Database& database, const query::CurrentQuery& current, const OutputVariableList& list,
                           const std::string& path, core::Host& host);

} // namespace output
