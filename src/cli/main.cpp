// quoravel-cli: the program's work from a terminal, on the same core routines as the window.
#include "cli/commands.h"
#include "db/engine/database.h"

#include <csignal>

namespace {

// The first Ctrl-C asks the engine to stop the work (its step is rolled back and the command
// ends with its exit status); a second one ends the program at once.
extern "C" void stop_on_interrupt(int)
{
    db::request_stop();
    std::signal(SIGINT, SIG_DFL);
}

} // namespace

int main(int argc, char** argv)
{
    CLI::App app {"Quoravel from a terminal: survey databases of land gravity readings"};
    app.name("quoravel-cli");
    app.require_subcommand(1);
    app.footer(cli::exit_status_text);
    app.set_version_flag("--version", std::string("quoravel-cli 2.7.0"));
    std::signal(SIGINT, stop_on_interrupt);
    cli::Invocation invocation;
    app.add_flag("-q,--quiet", invocation.common.quiet, "No progress line and no summary on standard output");
    app.add_flag("--no-backup", invocation.common.no_backup,
                 "Open the database for writing without first making its backup copy");
    cli::add_setup_commands(app, invocation);
    cli::add_data_commands(app, invocation);
    cli::add_selection_commands(app, invocation);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int code = app.exit(error);
        return code == 0 ? 0 : static_cast<int>(cli::Exit::usage);
    }
    return static_cast<int>(invocation.exit);
}
