// Opening the Access file, converting it and showing the summary.
#include "convert/convert.h"

#include "convert/converter.h"
#include "convert/mdb_source.h"

namespace convert {

// Keeps the host busy for the whole run and turns that off on every return path; a SourceError
// from opening, or a source without a readable table, is shown here and returns -1 before any
// target file exists, while convert_database shows its own failures and sets the status back to
// Ready itself.
int convert_access_file(const std::string& source, const std::string& target, core::Host& host)
{
    host.busy(true);
    host.set_status("Reading the Access database");
    host.pump();
    std::unique_ptr<Source> access;
    try {
        access = open_access_file(source);
    } catch (const SourceError& error) {
        host.busy(false);
        host.message(std::string("An error occurred while converting the Access database : ") + error.what());
        host.set_status("Ready");
        return -1;
    }
    if (access->tables().empty()) {
        host.busy(false);
        host.message("An error occurred while converting the Access database : " + source +
                     " holds no table that could be read (it is empty or damaged); nothing was written.");
        host.set_status("Ready");
        return -1;
    }
    ConversionSummary summary;
    const int result = convert_database(*access, target, host, summary);
    host.busy(false);
    if (result == 0)
        host.message(summary_text(source, target, summary));
    return result;
}

} // namespace convert
