// The conversion library's entry point for the program: an Access file converted into a new
// database file of ours, with the summary shown at the end. Set as the session's conversion
// (db/convert.h) by the program; the command-line tool calls it directly.
#pragma once

#include "core/host.h"

#include <string>

namespace convert {

// Reads the Access file `source` and writes `target`; 0, or -1 after the error has been shown
// (nothing is left under the target's name, and an existing file of that name is unchanged).
int convert_access_file(const std::string& source, const std::string& target, core::Host& host);

} // namespace convert
