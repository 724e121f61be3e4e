// The Host port: everything the core says to or asks of the user goes through it.
// The desktop program implements it with widgets; tests use a scripted fake. The core
// never reaches a widget directly.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core {

enum class Answer
{
    yes,
    no,
    cancel
};

class Host
{
public:
    virtual ~Host() = default;

    // A modal box with OK.
    virtual void message(std::string_view text) = 0;
    virtual bool ask_yes_no(std::string_view text, std::string_view title) = 0;
    virtual Answer ask_yes_no_cancel(std::string_view text) = 0;
    // Text entered, or nothing when the user cancelled.
    virtual std::optional<std::string> input_box(std::string_view prompt, std::string_view title,
                                                 std::string_view default_text) = 0;
    // The index of the item chosen from a list that starts at `current`, or nothing when the
    // user cancelled.
    virtual std::optional<int> choose_item(std::string_view prompt, std::string_view title,
                                           const std::vector<std::string>& items, int current) = 0;

    // First panel of the status bar.
    virtual void set_status(std::string_view text) = 0;
    // 0..100 shows the progress bar at that value; progress_hidden hides it.
    virtual void progress(int percent) = 0;
    // The hourglass pointer while true.
    virtual void busy(bool on) = 0;
    // Lets pending window events run so that the window repaints during long work.
    virtual void pump() = 0;
    virtual void beep() = 0;

    static constexpr int progress_hidden = -1;
};

// For code run without a user: questions take their default (No, Cancel, cancelled input
// or choice).
class NullHost : public Host
{
public:
    void message(std::string_view) override { }
    bool ask_yes_no(std::string_view, std::string_view) override { return false; }
    Answer ask_yes_no_cancel(std::string_view) override { return Answer::cancel; }
    std::optional<std::string> input_box(std::string_view, std::string_view, std::string_view) override
    {
        return std::nullopt;
    }
    std::optional<int> choose_item(std::string_view, std::string_view, const std::vector<std::string>&, int) override
    {
        return std::nullopt;
    }
    void set_status(std::string_view) override { }
    void progress(int) override { }
    void busy(bool) override { }
    void pump() override { }
    void beep() override { }
};

// A silent host that keeps the messages it is given, joined by blanks: for routines that
// word the one message the user sees from what a library reported.
class MessageCatcher : public NullHost
{
public:
    void message(std::string_view text) override
    {
        if (!last.empty())
            last += " ";
        last += text;
    }
    std::string last;
};

// Shows loop progress through a host, changing the bar only when the whole percentage
// changes (a loop of a million rows must not repaint a million times).
class ProgressMeter
{
public:
    ProgressMeter(Host& host, long long total) : host_(host), total_(total > 0 ? total : 1) { }
    ~ProgressMeter() { host_.progress(Host::progress_hidden); }
    ProgressMeter(const ProgressMeter&) = delete;
    ProgressMeter& operator=(const ProgressMeter&) = delete;

    void step(long long done)
    {
        const int percent = done >= total_ ? 100 : static_cast<int>(done * 100 / total_);
        if (percent != shown_) {
            shown_ = percent;
            host_.progress(percent);
            host_.pump();
        }
    }

private:
    Host& host_;
    long long total_;
    int shown_ = -1;
};

} // namespace core
