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

// The exit status of quoravel-cli.
enum class Exit : int
{
    success = 0,
    refused = 1, // the input was refused; the message says why
    usage = 2, // the command line itself is wrong
    failure = 3, // the database engine or a file failed
};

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
    // its flag (refused), any other negative status with the messages shown (failure).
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
