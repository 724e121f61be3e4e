// The one entry point through which an Access file chosen for opening (a survey database or
// a field-logger database for the upload) becomes a database of ours: the user confirms the
// name of the converted file beside the original, the conversion runs, and the caller goes
// on with the converted file. The original is never written.
#pragma once

#include "core/host.h"
#include "core/shell.h"

#include <functional>
#include <optional>
#include <string>

namespace db {

struct Session;

// Converts the Access file `source` into the new file `target` (replacing a file of that
// name only when the conversion succeeded), showing progress and the summary; 0, or -1 after
// the error has been shown. Provided by the conversion library, which sits above this layer.
using AccessConversion = std::function<int(const std::string& source, const std::string& target, core::Host& host)>;

// Title of the dialog that asks for the converted file's name.
inline constexpr const char* converted_file_title = "Enter File Name for the converted database";

// The name offered for the converted copy: "NAME (converted).mdb" in the original's folder.
std::string converted_file_name(const std::string& access_path);

// Asks for the converted file's name and converts `access_path` into it. The path of the
// converted file, or nothing: cancelled (open_status -999) or refused or failed after a message
// (open_status -14).
std::optional<std::string> convert_access_file(Session& session, core::Host& host, core::Shell& shell,
                                               const std::string& access_path);

} // namespace db
