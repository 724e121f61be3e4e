// The command line's Host: messages go to standard error, progress shows as one rewritten line
// on a terminal and not at all in a pipe, and every question the core asks is answered from
// the command's flags. A question without an answering flag is refused: it takes the safe
// answer (No, Cancel, nothing chosen) and the command then fails naming the flag to give.
#pragma once

#include "core/host.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace cli {

// One question a command may meet: the text it starts with or contains, the flag that
// answers it, and the answer the flag gave (nothing when the flag was not given).
struct QuestionAnswer
{
    std::string fragment;
    std::string flag;
    std::optional<core::Answer> answer;
    std::optional<int> choice; // for lists: the index of the item to choose
};

class CliHost : public core::Host
{
public:
    explicit CliHost(std::FILE* out = stderr, bool quiet = false, bool terminal = false);

    void answer(QuestionAnswer rule) { rules_.push_back(std::move(rule)); }

    void message(std::string_view text) override;
    bool ask_yes_no(std::string_view text, std::string_view title) override;
    core::Answer ask_yes_no_cancel(std::string_view text) override;
    std::optional<std::string> input_box(std::string_view prompt, std::string_view title,
                                         std::string_view default_text) override;
    std::optional<int> choose_item(std::string_view prompt, std::string_view title,
                                   const std::vector<std::string>& items, int current) override;
    void set_status(std::string_view text) override;
    void progress(int percent) override;
    void busy(bool) override { }
    void pump() override { }
    void beep() override { }

    // The first question that no flag answered, as the message the command fails with.
    const std::optional<std::string>& refused_question() const { return refused_; }
    // Every message the core showed, in order (the JSON summaries and the tests read them).
    const std::vector<std::string>& messages() const { return messages_; }

private:
    const QuestionAnswer* rule_for(std::string_view text) const;
    std::optional<core::Answer> answer_for(std::string_view text);
    void refuse(std::string_view text, const QuestionAnswer* rule);
    void end_progress_line();

    std::FILE* out_;
    bool quiet_;
    bool terminal_;
    bool progress_shown_ = false;
    std::string status_;
    std::vector<QuestionAnswer> rules_;
    std::vector<std::string> messages_;
    std::optional<std::string> refused_;
};

} // namespace cli
