// A scripted Host for tests: records every message, question, status text and progress
// value in order, answers questions from a script, and fails the test on a question the
// script did not expect or on scripted answers left unused.
#pragma once

#include "core/host.h"

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

class FakeHost : public core::Host
{
public:
    // One entry per call, in order: "message: Import complete",
    // "yes_no: Replace it? [Title] -> yes", "yes_no_cancel: Save? -> cancel",
    // "input: Name? [Title] (default) -> Fred" (or "-> cancelled"),
    // "choice: Pick one [Title] {a|b|c} (a) -> b" (or "-> cancelled"), "status: Ready",
    // "progress: 50" (or "progress: hidden"), "busy: on", "busy: off", "beep".
    // Pumps are only counted, in `pumps`. An unexpected question is answered No, Cancel or
    // cancelled, and recorded with that answer.
    std::vector<std::string> events;
    std::vector<std::string> messages;
    std::vector<std::string> statuses;
    std::vector<int> progress_values;

    // Scripted answers, consumed in order by the questions that arrive.
    void answer_yes_no(bool answer);
    void answer_yes_no_cancel(core::Answer answer);
    void answer_input(std::optional<std::string> text);
    // The index of the chosen item, or nothing for Cancel.
    void answer_choice(std::optional<int> index);

    ~FakeHost() override; // fails the current test when scripted answers were left unused

    void message(std::string_view text) override;
    bool ask_yes_no(std::string_view text, std::string_view title) override;
    core::Answer ask_yes_no_cancel(std::string_view text) override;
    std::optional<std::string> input_box(std::string_view prompt, std::string_view title,
                                         std::string_view default_text) override;
    std::optional<int> choose_item(std::string_view prompt, std::string_view title,
                                   const std::vector<std::string>& items, int current) override;
    void set_status(std::string_view text) override;
    void progress(int percent) override;
    void busy(bool on) override;
    void pump() override;
    void beep() override;

    bool is_busy = false;
    int pumps = 0;

private:
    struct ScriptedAnswer
    {
        enum class Kind
        {
            yes_no,
            yes_no_cancel,
            input,
            choice
        } kind;
        core::Answer answer = core::Answer::no;
        std::optional<std::string> text;
        std::optional<int> index;
    };
    std::deque<ScriptedAnswer> script_;
    ScriptedAnswer next_answer(ScriptedAnswer::Kind kind, std::string_view question);
    static const char* kind_name(ScriptedAnswer::Kind kind);
};

} // namespace testing_support
