// The Access file reader: an Access database file (Jet 3, Jet 4 or ACE) read through libmdb as
// a conversion Source. Opens the file for reading only. The one place that uses libmdb.
#pragma once

#include "convert/source.h"

#include <memory>
#include <string>

namespace convert {

// Reads the file's catalogue, tables, indexes and relations. Throws SourceError for a file
// that cannot be read: incomplete, damaged, or encrypted.
std::unique_ptr<Source> open_access_file(const std::string& path);

} // namespace convert
