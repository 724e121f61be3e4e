// Recognising an Access (Jet or ACE) database file by the signature in its first bytes,
// before the engine touches the file. Reads only; never opens the file for writing.
#pragma once

#include <string>

namespace core {

enum class AccessFormat
{
    none, // not an Access file (a survey database of ours, or anything else)
    jet, // "Standard Jet DB": Jet 3 and Jet 4 (.mdb)
    ace, // "Standard ACE DB": Access 2007 and later (.accdb)
};

// The format named by the file's signature; none for a file that cannot be read or is too
// short to hold one.
AccessFormat access_file_format(const std::string& path);

} // namespace core
