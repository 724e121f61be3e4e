// Parts of file paths: the file name, the folder, the extension and the base name, with the
// platform's separator '/'. Names are worked out from text and the current folder only; nothing
// here opens, creates or checks a file.
#pragma once

#include <string>
#include <string_view>

namespace core {

// All four routines first cut the path at its first NUL character (what follows is left over from a
// fixed-size buffer) and trim blanks. The "absolute form" is the path made absolute against the
// current folder with "." and ".." resolved as text and no trailing '/' (except the root itself).

// The file name: empty for an empty path or one ending in '/'; a path without '/' unchanged;
// otherwise the text after the last '/' of the absolute form ("/data/x/.." gives "data").
std::string file_name_part(std::string_view path);

// The folder with its trailing '/': empty for a path without '/'; a path ending in '/' unchanged,
// or in its absolute form with a trailing '/' when it contains "."; otherwise the absolute form up
// to and including its last '/' ("data/x.dat" gives the current folder followed by "/data/").
std::string folder_part(std::string_view path);

// The text after the last "." of the file name ("MDB" of "/data/survey.MDB"), or empty text.
std::string file_extension(std::string_view path);

// The file name without its last "." and what follows ("archive.tar" of "archive.tar.gz").
std::string file_base_name(std::string_view path);

} // namespace core
