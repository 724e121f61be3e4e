// The commands of quoravel-cli, each group registering its subcommands with the parser. A
// command's body runs in a CliContext; run_command turns its end into the exit status.
#pragma once

#include "cli/cli_context.h"

#include <CLI/CLI.hpp>
#include <functional>
#include <string>
#include <vector>

namespace cli {

// What the parser fills before a command runs, and the command's exit status afterwards.
struct Invocation
{
    CommonOptions common;
    Exit exit = Exit::success;
};

using CommandBody = std::function<void(CliContext&)>;

// Runs a command's body with the command line's host: a CommandFailure, an engine or library
// error that escaped a routine, and a question no flag answered each end it with its message
// on standard error and its exit status.
void run_command(Invocation& invocation, const CommandBody& body);

// The parser's callback of a command: run_command with its body.
std::function<void()> command_callback(Invocation& invocation, CommandBody body);

// A summary line on standard output (nothing with --quiet).
void say(const CliContext& context, const std::string& line);

void add_setup_commands(CLI::App& app, Invocation& invocation);
void add_data_commands(CLI::App& app, Invocation& invocation);
void add_selection_commands(CLI::App& app, Invocation& invocation);

// The flag value "yes"/"no" of a question, or nothing.
std::optional<core::Answer> yes_no_answer(const std::string& value);

} // namespace cli
