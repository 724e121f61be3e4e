// Running a command: the host, the context, and the exit status of its end.
#include "cli/commands.h"

#include "core/processing_error.h"
#include "db/engine/error.h"

#include <cstdio>
#include <unistd.h>

namespace cli {

void run_command(Invocation& invocation, const CommandBody& body)
{
    // Progress is shown only when standard error is a terminal.
    CliHost host(stderr, invocation.common.quiet, isatty(fileno(stderr)) != 0);
    const auto end = [&](Exit code, const std::string& message) {
        if (!message.empty())
            std::fprintf(stderr, "quoravel-cli: %s\n", message.c_str());
        invocation.exit = code;
    };
    try {
        // The context lives inside the try, so its destructor closes the database before a handler
        // prints the failure.
        CliContext context(host, invocation.common);
        body(context);
        // A routine that met an unanswered question got the refusing answer and may have returned
        // normally. The command still ends with exit 1.
        if (host.refused_question())
            return end(Exit::refused, *host.refused_question());
        std::fflush(stdout);
        // Checking ferror after the flush turns a failed write of the summaries into exit 1.
        if (std::ferror(stdout))
            return end(Exit::failure, "The output could not be written.");
        invocation.exit = Exit::success;
    } catch (const CommandFailure& failure) {
        // CommandFailure is caught ahead of std::exception, since it derives from
        // std::runtime_error.
        end(failure.code(), failure.what());
    } catch (const db::Error& error) {
        end(Exit::failure, "The database engine failed: " + error.description());
    } catch (const core::ProcessingError& error) {
        end(Exit::failure, std::string("The processing library failed: ") + error.what());
    } catch (const std::exception& error) {
        end(Exit::failure, error.what());
    }
}

std::function<void()> command_callback(Invocation& invocation, CommandBody body)
{
    // Captures invocation by reference, so it must outlive the callback.
    return [&invocation, body = std::move(body)] { run_command(invocation, body); };
}

void say(const CliContext& context, const std::string& line)
{
    if (!context.options().quiet)
        std::printf("%s\n", line.c_str());
}

std::optional<core::Answer> yes_no_answer(const std::string& value)
{
    if (value.empty())
        return std::nullopt;
    // Any non-empty value other than "yes", such as "Yes", counts as No.
    return value == "yes" ? core::Answer::yes : core::Answer::no;
}

} // namespace cli
