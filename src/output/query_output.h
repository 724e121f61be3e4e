// Writing the rows of the last query to a file: the comma-separated text output and the
// choice between it and a channel database by the file's extension. The file appears under
// its name only when it is complete: rows go to a temporary file beside it, renamed at the
// end, so a failure leaves no half-written file. Widgets are never touched here.
#pragma once

#include "core/host.h"
#include "db/engine/database.h"
#include "output/output_variables.h"
#include "query/query_definition.h"

#include <functional>
#include <string>

namespace output {

struct OutputResult
{
    int status = 0; // 0 success (also for an empty selection), -1 failure shown, -2 the user said No
    long long rows = 0;
};

// Called with the number of rows written so far, every few hundred rows and at the end.
using RowCounter = std::function<void(long long rows)>;

// True for a name whose extension is "gdb" in any letter case.
bool is_channel_database_name(const std::string& path);

// Writes the selection (Q + P of `current`) with the list's variables to `path`: a channel
// database when its extension is "gdb" in any case, else the text file. Does nothing while
// the query has no matches; an empty selection writes nothing and says nothing. Refuses, before
// any file, a list of which no variable belongs to the query's table ("None of the chosen
// variables is a variable of a readings query; nothing was written", or locations) and the
// open database's own file; asks "The specified file already exists, overwrite?" before
// replacing another file. Ends with "Output completed" only when the file is complete;
// failures show "An error occurred while writing the output file: " and the reason.
OutputResult write_query_output(db::Database& database, const query::CurrentQuery& current,
                                const OutputVariableList& list, const std::string& path, core::Host& host,
                                const RowCounter& counter = {});

// The text file alone, written straight to `path` (no question, no message): the header line
// and one line per row, CR LF line ends. Throws db::Error or std::system_error.
long long write_text_output(db::Database& database, const query::CurrentQuery& current, const OutputVariableList& list,
                            const std::string& path, const RowCounter& counter, core::Host& host);

} // namespace output
