// A Shell for tests: records the screens, menu states, captions and recent entries in
// order, and answers file dialogs from a script (fails the test on an unscripted dialog).
#pragma once

#include "core/shell.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

class FakeShell : public core::Shell
{
public:
    std::vector<int> screens;
    std::vector<int> menu_states;
    std::vector<std::string> captions;
    std::vector<std::string> recent;
    std::vector<std::string> dialog_titles;
    std::vector<std::string> dialog_defaults; // the names offered by dialogs for a new file
    bool window_enabled = true;

    // The next file dialog returns this (nothing = cancelled).
    void answer_file(std::optional<std::string> path) { files_.push_back(std::move(path)); }

    ~FakeShell() override;

    void show_screen(int screen) override { screens.push_back(screen); }
    void set_database_menus(int state) override { menu_states.push_back(state); }
    void set_caption(std::string_view caption) override { captions.emplace_back(caption); }
    void enable_window(bool enabled) override { window_enabled = enabled; }
    std::optional<std::string> choose_database_file(std::string_view title, bool must_exist) override;
    std::optional<std::string> choose_new_database_file(std::string_view title,
                                                        const std::string& default_path) override
    {
        dialog_defaults.push_back(default_path);
        return choose_database_file(title, false);
    }
    void add_recent_database(const std::string& path) override { recent.push_back(path); }

private:
    std::deque<std::optional<std::string>> files_;
};

} // namespace testing_support
