// The Shell port: what routines below the window ask of the main window itself — which
// screen shows, whether the database menus are enabled, the caption, the file dialogs and
// the recent-file list. The desktop program implements it; tests record the calls.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace core {

class Shell
{
public:
    virtual ~Shell() = default;

    // Shows screen 0..7 of the main panel; other numbers change nothing.
    virtual void show_screen(int screen) = 0;
    // 0 disables, 1 enables the database menus; other values change nothing.
    virtual void set_database_menus(int state) = 0;
    virtual void set_caption(std::string_view caption) = 0;
    // Enables or disables the main window while a database is opened or copied.
    virtual void enable_window(bool enabled) = 0;
    // A database file chosen in a file dialog with this title (filter "Database Files
    // (*.mdb)" and all files); with must_exist the file must exist, otherwise a new name
    // may be given. Nothing when the user cancelled.
    virtual std::optional<std::string> choose_database_file(std::string_view title, bool must_exist) = 0;
    // The name of a new database file, offering `default_path`, in a save dialog that confirms
    // replacing an existing file. Nothing when the user cancelled.
    virtual std::optional<std::string> choose_new_database_file(std::string_view title, const std::string& default_path)
    {
        static_cast<void>(default_path);
        return choose_database_file(title, false);
    }
    // The top of the recent-file list.
    virtual void add_recent_database(const std::string& path) = 0;
};

// For code run without a window.
class NullShell : public Shell
{
public:
    void show_screen(int) override { }
    void set_database_menus(int) override { }
    void set_caption(std::string_view) override { }
    void enable_window(bool) override { }
    std::optional<std::string> choose_database_file(std::string_view, bool) override { return std::nullopt; }
    void add_recent_database(const std::string&) override { }
};

} // namespace core
