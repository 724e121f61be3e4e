// What every command of the command line works with: the exit codes, the failure a command
// ends with, the open survey database (its session, the reference
// tables, the host), and opening it for reading or for writing.
#pragma once

#include "cli/cli_host.h"
#include "core/clock.h"
#include "core/shell.h"
#include "db/session.h"
#include "geodesy/connection.h"

#include <stdexcept>
#include <string>

namespace cli {

// The exit status of quoravel-cli, one table for every command (exit_status_text shows it).
enum class Exit : int
{
    success = 0, // done
    refused = 1, // failed or refused with nothing changed; the message says why
    failure = 1,
    usage = 2, // the command line itself is wrong
    locked = 3, // the database is held by another program (or another Quoravel window)
    partly_done = 4, // something was committed and something failed: the messages name both
};

// The table above as the help and the README give it.
inline constexpr const char* exit_status_text =
    "Exit status: 0 done; 1 failed or refused with nothing changed; 2 wrong command line; 3 the database is "
    "locked by another program; 4 partly done (something was committed, something failed: the messages say "
    "what was committed and what is stale).";

// Ends a command: thrown inside the command layer only, caught by the command runner.
class CommandFailure : public std::runtime_error
{
public:
    CommandFailure(Exit code, const std::string& message) : std::runtime_error(message), code_(code) { }
    Exit code() const { return code_; }

private:
    Exit code_;
};

[[noreturn]] void refuse(const std::string& message);
[[noreturn]] void fail(const std::string& message);
// Part of the work is committed and part failed.
[[noreturn]] void fail_partly(const std::string& message);
// "<what> <path> does not exist.", or that it is no regular file when something else is there.
std::string not_a_file_message(const std::string& what, const std::string& path);
// Whether a message the core showed says that another program holds a database file.
bool held_elsewhere(const CliHost& host);

// Options every command shares.
struct CommonOptions
{
    bool quiet = false;
    bool json = false;
    bool no_backup = false; // open for writing without the backup copy and compaction
};

enum class Access
{
    read,
    write,
};

class CliContext
{
public:
    CliContext(CliHost& host, const CommonOptions& options);
    ~CliContext();
    CliContext(const CliContext&) = delete;
    CliContext& operator=(const CliContext&) = delete;

    // Opens the survey database: for writing through the program's open routine (backup,
    // compaction, structure check), for reading as it is. Throws CommandFailure.
    void open(const std::string& path, Access access);
    // Creates a new, empty survey database and opens it. Throws CommandFailure.
    void create(const std::string& path);
    void close();

    db::Session& session() { return session_; }
    db::Database& database() { return *session_.database; }
    geodesy::Connection& connection();
    CliHost& host() { return host_; }
    const core::Clock& clock() const { return clock_; }
    const CommonOptions& options() const { return options_; }

    // A core routine's status turned into the command's end: a refused question fails with
    // its flag (refused), partly done with exit 4, any other negative status with the messages
    // shown (failure).
    void check_status(int status, const std::string& what);

private:
    CliHost& host_;
    CommonOptions options_;
    core::NullShell shell_;
    core::SystemClock clock_;
    db::Session session_;
    geodesy::Connection connection_;
};

} // namespace cli
