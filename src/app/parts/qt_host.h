// The Host port in Qt: message boxes and questions, the status text in the first panel of
// the status bar, the progress bar, the hourglass and event pumping, and Esc while busy as a
// request to stop the work. The core talks to the user only through this; it owns no widget,
// it only drives the main window's.
#pragma once

#include "core/host.h"

#include <QString>

#include <memory>

class QLabel;
class QProgressBar;
class QWidget;

namespace app {

class QtHost : public core::Host
{
public:
    // `window` parents the modal boxes; `status` and `progress` are the status bar's widgets.
    // With `scripted_user`, messages and questions go to it instead of modal boxes, and every
    // status and progress call is copied to it: tests answer and record through it.
    QtHost(QWidget* window, QLabel* status, QProgressBar* progress, core::Host* scripted_user = nullptr);
    ~QtHost() override;
    QtHost(const QtHost&) = delete;
    QtHost& operator=(const QtHost&) = delete;

    void message(std::string_view text) override;
    bool ask_yes_no(std::string_view text, std::string_view title) override;
    core::Answer ask_yes_no_cancel(std::string_view text) override;
    std::optional<std::string> input_box(std::string_view prompt, std::string_view title,
                                         std::string_view default_text) override;
    // A non-editable list; Cancel (or an empty list) is nothing.
    std::optional<int> choose_item(std::string_view prompt, std::string_view title,
                                   const std::vector<std::string>& items, int current) override;
    void set_status(std::string_view text) override;
    void progress(int percent) override;
    void busy(bool on) override;
    void pump() override;
    void beep() override;

    void show_status(const QString& text) { set_status(std::string_view(text.toStdString())); }
    QString status_text() const;

private:
    class EscapeStops;

    QWidget* window_;
    QLabel* status_;
    QProgressBar* progress_;
    core::Host* scripted_user_;
    bool busy_ = false;
    std::unique_ptr<EscapeStops> escape_stops_;
};

// UTF-8 texts of the core as Qt texts.
inline QString qt_text(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace app
