// Version texts of the program; the numbers come from the build (the project's version).
#include "app/help/program_version.h"

#include "core/number_format.h"

namespace app {

std::string make_program_version(int major, int minor)
{
    return core::format_number(major, "0") + "." + core::format_number(minor, "00");
}

std::string program_version()
{
    return make_program_version(QUORAVEL_VERSION_MAJOR, QUORAVEL_VERSION_MINOR);
}

std::string version_label_text(const std::string& version)
{
    return "Version " + version + " November 2001";
}

} // namespace app
