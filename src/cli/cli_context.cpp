// Opening and closing the survey database for a command, and turning the core's statuses into
// the command's exit.
#include "cli/cli_context.h"

#include "core/processing_error.h"
#include "core/status.h"
#include "db/engine/error.h"
#include "db/open_database.h"
#include "derived/geographic_coordinates.h"
#include "geodesy/connection.h"

#include <filesystem>
#include <system_error>

namespace cli {

namespace fs = std::filesystem;

// refuse and fail both end with exit 1, since Exit::refused equals Exit::failure. The two names
// tell the cases apart only at the call site.
void refuse(const std::string& message)
{
    throw CommandFailure(Exit::refused, message);
}

void fail(const std::string& message)
{
    throw CommandFailure(Exit::failure, message);
}

void fail_partly(const std::string& message)
{
    throw CommandFailure(Exit::partly_done, message);
}

std::string not_a_file_message(const std::string& what, const std::string& path)
{
    // The error_code overload makes a path that cannot be inspected read as not existing instead
    // of throwing.
    std::error_code error;
    if (fs::exists(path, error))
        return what + " " + path + " is not a regular file (a folder, a pipe or a device); give a file.";
    return what + " " + path + " does not exist.";
}

bool held_elsewhere(const CliHost& host)
{
    // Looks for two fixed phrases in every message shown so far, so it depends on the exact
    // wording of those messages.
    for (const std::string& message : host.messages())
        if (message.find("is locked by another program") != std::string::npos ||
            message.find("is already open in another Quoravel window") != std::string::npos)
            return true;
    return false;
}

CliContext::CliContext(CliHost& host, const CommonOptions& options) : host_(host), options_(options)
{
    // The hook captures this, so it may run only while the context lives. It opens the reference
    // tables on first use through connection().
    session_.recalc_geographic = [this] {
        return derived::recalc_geographic_after_upgrade(session_, connection(), host_);
    };
}

CliContext::~CliContext()
{
    // The database is closed before the reference tables stop. A failure to stop becomes a
    // message, since a destructor must not throw.
    close();
    if (connection_.connected()) {
        try {
            connection_.stop();
        } catch (const core::ProcessingError& error) {
            host_.message(std::string("The reference tables could not be saved: ") + error.what());
        }
    }
}

geodesy::Connection& CliContext::connection()
{
    // The tables start on the first call; a failure ends the command with exit 1.
    if (!connection_.connected()) {
        try {
            connection_.start(geodesy::user_csv_folder());
        } catch (const core::ProcessingError& error) {
            fail(std::string("The reference tables could not be opened: ") + error.what());
        }
    }
    return connection_;
}

void CliContext::open(const std::string& path, Access access)
{
    std::error_code error;
    // is_regular_file with an error code is also false when the path cannot be inspected, so such
    // a path is refused too.
    if (!fs::is_regular_file(path, error))
        refuse(not_a_file_message("The database", path));
    const std::string absolute = fs::absolute(path, error).string();
    // Registers the foreign-triggers question with no answer. If the core asks it, the command is
    // refused, naming the check command to run first.
    host_.answer({db::foreign_triggers_question,
                  "quoravel-cli check --drop-foreign-triggers " + path + ", then run this command again", std::nullopt,
                  std::nullopt});
    int result = 0;
    // Writing with a backup goes through the full open routine. Reading and --no-backup open the
    // file directly under its absolute name.
    if (access == Access::write && !options_.no_backup) {
        result = db::open_database_file(session_, host_, shell_, db::OpenMode::survey, absolute);
    } else {
        session_.database_name = absolute;
        result = db::open_gravity_database(session_, host_, shell_,
                                           access == Access::read ? db::OpenAccess::read
                                                                  : db::OpenAccess::write_without_backup);
    }
    // A refused question is reported ahead of the status, so its message is the one shown.
    if (host_.refused_question())
        refuse(*host_.refused_question());
    if (result < 0 || session_.open_status != 0 || !session_.database_open) {
        // A lock message turns the failure into exit 3 instead of 1.
        if (held_elsewhere(host_))
            throw CommandFailure(Exit::locked,
                                 "The database " + path + " is in use by another program; try again later.");
        fail("The database " + path + " could not be opened.");
    }
}

void CliContext::create(const std::string& path)
{
    std::error_code error;
    if (fs::exists(path, error))
        refuse("The file " + path + " exists already; a new database needs a new file name.");
    // The extension is compared exactly, so only a lower-case ".mdb" is accepted.
    if (fs::path(path).extension() != ".mdb")
        refuse("Database filename extension must be MDB");
    const std::string absolute = fs::absolute(path, error).string();
    if (db::create_new_database(session_, host_, shell_, absolute) != 0)
        fail("The database " + path + " could not be created.");
}

void CliContext::close()
{
    if (session_.database_open)
        db::close_gravity_database(session_);
}

void CliContext::check_status(int status, const std::string& what)
{
    // Checks run in order: refused question, stopped, partly done, then any other negative status.
    // Other statuses return. Example: -1 ends with "<what> failed." and exit 1.
    if (host_.refused_question())
        refuse(*host_.refused_question());
    if (status == core::status::stopped)
        refuse(what + " was stopped.");
    if (status == core::status::partly_done)
        fail_partly(what + " was done in part: what was committed and what failed or is stale is named above.");
    if (status < 0)
        fail(what + " failed.");
}

} // namespace cli
