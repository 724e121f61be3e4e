// The program's version texts: `program_version` ("2.08") built from the major and minor
// version, and the version label of the opening screen and the about box.
#pragma once

#include <string>

namespace app {

// Major, a point and the minor version with two digits: 2 and 7 give "2.07".
std::string make_program_version(int major, int minor);
// This build's version, from the project's version number.
std::string program_version();
// "Version " + program_version + " November 2001".
std::string version_label_text(const std::string& version);

} // namespace app
