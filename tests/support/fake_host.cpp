// The scripted Host of the tests. Fails the running test loudly: a question without a
// scripted answer of its kind, and answers still scripted when the host goes away, are
// test failures, never silent defaults.
#include "support/fake_host.h"

#include <gtest/gtest.h>
#include <utility>

namespace testing_support {

namespace {

const char* answer_name(core::Answer answer)
{
    switch (answer) {
    case core::Answer::yes:
        return "yes";
    case core::Answer::no:
        return "no";
    case core::Answer::cancel:
        return "cancel";
    }
    return "?";
}

} // namespace

const char* FakeHost::kind_name(ScriptedAnswer::Kind kind)
{
    switch (kind) {
    case ScriptedAnswer::Kind::yes_no:
        return "yes_no";
    case ScriptedAnswer::Kind::yes_no_cancel:
        return "yes_no_cancel";
    case ScriptedAnswer::Kind::input:
        return "input";
    case ScriptedAnswer::Kind::choice:
        return "choice";
    }
    return "?";
}

void FakeHost::answer_yes_no(bool answer)
{
    script_.push_back(
        {ScriptedAnswer::Kind::yes_no, answer ? core::Answer::yes : core::Answer::no, std::nullopt, std::nullopt});
}

void FakeHost::answer_yes_no_cancel(core::Answer answer)
{
    script_.push_back({ScriptedAnswer::Kind::yes_no_cancel, answer, std::nullopt, std::nullopt});
}

void FakeHost::answer_input(std::optional<std::string> text)
{
    script_.push_back({ScriptedAnswer::Kind::input, core::Answer::no, std::move(text), std::nullopt});
}

void FakeHost::answer_choice(std::optional<int> index)
{
    script_.push_back({ScriptedAnswer::Kind::choice, core::Answer::no, std::nullopt, index});
}

FakeHost::~FakeHost()
{
    for (const auto& left : script_)
        ADD_FAILURE() << "FakeHost: scripted " << kind_name(left.kind) << " answer left unused";
}

// The front of the script when it is of the asked kind; otherwise a failure and the
// user's "no" (a scripted answer of the wrong kind is dropped, the script is out of step).
FakeHost::ScriptedAnswer FakeHost::next_answer(ScriptedAnswer::Kind kind, std::string_view question)
{
    const ScriptedAnswer refusal {kind, kind == ScriptedAnswer::Kind::yes_no ? core::Answer::no : core::Answer::cancel,
                                  std::nullopt, std::nullopt};
    if (script_.empty()) {
        ADD_FAILURE() << "FakeHost: unexpected " << kind_name(kind) << " question: " << question;
        return refusal;
    }
    const ScriptedAnswer next = script_.front();
    script_.pop_front();
    if (next.kind != kind) {
        ADD_FAILURE() << "FakeHost: unexpected " << kind_name(kind) << " question: " << question
                      << " (the script holds a " << kind_name(next.kind) << " answer)";
        return refusal;
    }
    return next;
}

void FakeHost::message(std::string_view text)
{
    messages.emplace_back(text);
    events.push_back("message: " + std::string(text));
}

bool FakeHost::ask_yes_no(std::string_view text, std::string_view title)
{
    const bool yes = next_answer(ScriptedAnswer::Kind::yes_no, text).answer == core::Answer::yes;
    events.push_back("yes_no: " + std::string(text) + " [" + std::string(title) + "] -> " + (yes ? "yes" : "no"));
    return yes;
}

core::Answer FakeHost::ask_yes_no_cancel(std::string_view text)
{
    const core::Answer answer = next_answer(ScriptedAnswer::Kind::yes_no_cancel, text).answer;
    events.push_back("yes_no_cancel: " + std::string(text) + " -> " + answer_name(answer));
    return answer;
}

std::optional<std::string> FakeHost::input_box(std::string_view prompt, std::string_view title,
                                               std::string_view default_text)
{
    std::optional<std::string> text = next_answer(ScriptedAnswer::Kind::input, prompt).text;
    events.push_back("input: " + std::string(prompt) + " [" + std::string(title) + "] (" + std::string(default_text) +
                     ") -> " + (text ? *text : "cancelled"));
    return text;
}

std::optional<int> FakeHost::choose_item(std::string_view prompt, std::string_view title,
                                         const std::vector<std::string>& items, int current)
{
    std::optional<int> index = next_answer(ScriptedAnswer::Kind::choice, prompt).index;
    std::string listed;
    for (const auto& item : items)
        listed += (listed.empty() ? "" : "|") + item;
    const auto item_text = [&items](int at) {
        return at >= 0 && static_cast<size_t>(at) < items.size() ? items[static_cast<size_t>(at)] : "?";
    };
    events.push_back("choice: " + std::string(prompt) + " [" + std::string(title) + "] {" + listed + "} (" +
                     item_text(current) + ") -> " + (index ? item_text(*index) : "cancelled"));
    return index;
}

void FakeHost::set_status(std::string_view text)
{
    statuses.emplace_back(text);
    events.push_back("status: " + std::string(text));
}

void FakeHost::progress(int percent)
{
    progress_values.push_back(percent);
    events.push_back(percent == progress_hidden ? std::string("progress: hidden")
                                                : "progress: " + std::to_string(percent));
}

void FakeHost::busy(bool on)
{
    is_busy = on;
    events.push_back(on ? "busy: on" : "busy: off");
}

void FakeHost::pump()
{
    ++pumps;
}

void FakeHost::beep()
{
    events.emplace_back("beep");
}

} // namespace testing_support
