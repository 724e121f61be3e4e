// The command line's Host: questions answered from flags, messages on standard error.
#include "cli/cli_host.h"

namespace cli {

CliHost::CliHost(std::FILE* out, bool quiet, bool terminal) : out_(out), quiet_(quiet), terminal_(terminal) { }

void CliHost::message(std::string_view text)
{
    // Every message is recorded, quiet or not, so held_elsewhere and the summaries see it. The
    // progress line is cleared first so the message does not land on it.
    messages_.emplace_back(text);
    end_progress_line();
    std::fprintf(out_, "%.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(out_);
}

const QuestionAnswer* CliHost::rule_for(std::string_view text) const
{
    // The first rule whose fragment occurs anywhere in the text wins. The order of answer() calls
    // therefore decides between overlapping fragments.
    for (const QuestionAnswer& rule : rules_)
        if (text.find(rule.fragment) != std::string_view::npos)
            return &rule;
    return nullptr;
}

void CliHost::refuse(std::string_view text, const QuestionAnswer* rule)
{
    // Only the first refusal is kept, so the command fails naming the first unanswered question.
    if (refused_)
        return;
    std::string reason = "The command needs an answer to the question \"" + std::string(text) + "\"";
    reason += rule ? "; give it with " + rule->flag + "." : ", which no flag of this command answers.";
    refused_ = reason;
}

std::optional<core::Answer> CliHost::answer_for(std::string_view text)
{
    const QuestionAnswer* rule = rule_for(text);
    // A rule whose flag was not given refuses just as a missing rule does, but the message names
    // that flag.
    if (rule && rule->answer)
        return rule->answer;
    refuse(text, rule);
    return std::nullopt;
}

bool CliHost::ask_yes_no(std::string_view text, std::string_view)
{
    return answer_for(text).value_or(core::Answer::no) == core::Answer::yes;
}

core::Answer CliHost::ask_yes_no_cancel(std::string_view text)
{
    return answer_for(text).value_or(core::Answer::cancel);
}

std::optional<std::string> CliHost::input_box(std::string_view prompt, std::string_view, std::string_view)
{
    // No flag rule can supply free text, so every input box refuses.
    refuse(prompt, rule_for(prompt));
    return std::nullopt;
}

std::optional<int> CliHost::choose_item(std::string_view prompt, std::string_view,
                                        const std::vector<std::string>& items, int)
{
    const QuestionAnswer* rule = rule_for(prompt);
    // A choice outside the list is refused. With three items, a choice of 3 refuses.
    if (rule && rule->choice && *rule->choice >= 0 && *rule->choice < static_cast<int>(items.size()))
        return rule->choice;
    refuse(prompt, rule);
    return std::nullopt;
}

void CliHost::set_status(std::string_view text)
{
    status_ = text;
}

void CliHost::progress(int percent)
{
    if (quiet_ || !terminal_)
        return;
    if (percent == progress_hidden) {
        end_progress_line();
        return;
    }
    // The '\r' returns to the start of the line, so each call rewrites the same line.
    std::fprintf(out_, "\r%s %3d%%", status_.empty() ? "Working" : status_.c_str(), percent);
    std::fflush(out_);
    progress_shown_ = true;
}

void CliHost::end_progress_line()
{
    if (!progress_shown_)
        return;
    // A carriage return followed by the ANSI erase-to-end-of-line sequence clears the progress
    // text before the next output.
    std::fputs("\r\033[K", out_);
    progress_shown_ = false;
}

} // namespace cli
