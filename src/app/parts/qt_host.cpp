// Qt's side of the Host port. Boxes are titled with the program's name unless the core gives
// a title; the hourglass is one override cursor, set once however often busy(true) comes.
#include "app/parts/qt_host.h"

#include "db/engine/database.h"

#include <QApplication>
#include <QCursor>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>

#include <algorithm>

namespace app {

namespace {

const QString program_title = QStringLiteral("Quoravel");

} // namespace

// Esc pressed while the program is busy asks the database engine to stop the work that runs.
// The key reaches the program whenever a long operation lets window events run.
class QtHost::EscapeStops : public QObject
{
public:
    explicit EscapeStops(const bool& busy) : busy_(busy) { }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (busy_ && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            db::request_stop();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    const bool& busy_;
};

QtHost::QtHost(QWidget* window, QLabel* status, QProgressBar* progress, core::Host* scripted_user)
    : window_(window)
    , status_(status)
    , progress_(progress)
    , scripted_user_(scripted_user)
    , escape_stops_(std::make_unique<EscapeStops>(busy_))
{
    QCoreApplication::instance()->installEventFilter(escape_stops_.get());
}

QtHost::~QtHost()
{
    if (QCoreApplication::instance() != nullptr)
        QCoreApplication::instance()->removeEventFilter(escape_stops_.get());
    if (busy_)
        QApplication::restoreOverrideCursor();
}

void QtHost::message(std::string_view text)
{
    if (scripted_user_) {
        scripted_user_->message(text);
        return;
    }
    QMessageBox::information(window_, program_title, qt_text(text));
}

bool QtHost::ask_yes_no(std::string_view text, std::string_view title)
{
    if (scripted_user_)
        return scripted_user_->ask_yes_no(text, title);
    const QString caption = title.empty() ? program_title : qt_text(title);
    return QMessageBox::question(window_, caption, qt_text(text), QMessageBox::Yes | QMessageBox::No) ==
        QMessageBox::Yes;
}

core::Answer QtHost::ask_yes_no_cancel(std::string_view text)
{
    if (scripted_user_)
        return scripted_user_->ask_yes_no_cancel(text);
    const auto button = QMessageBox::question(window_, program_title, qt_text(text),
                                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (button == QMessageBox::Yes)
        return core::Answer::yes;
    return button == QMessageBox::No ? core::Answer::no : core::Answer::cancel;
}

std::optional<std::string> QtHost::input_box(std::string_view prompt, std::string_view title,
                                             std::string_view default_text)
{
    if (scripted_user_)
        return scripted_user_->input_box(prompt, title, default_text);
    bool ok = false;
    const QString caption = title.empty() ? program_title : qt_text(title);
    const QString text =
        QInputDialog::getText(window_, caption, qt_text(prompt), QLineEdit::Normal, qt_text(default_text), &ok);
    if (!ok)
        return std::nullopt;
    return text.toStdString();
}

std::optional<int> QtHost::choose_item(std::string_view prompt, std::string_view title,
                                       const std::vector<std::string>& items, int current)
{
    if (scripted_user_)
        return scripted_user_->choose_item(prompt, title, items, current);
    if (items.empty())
        return std::nullopt;
    QStringList texts;
    for (const auto& item : items)
        texts << qt_text(item);
    bool ok = false;
    const QString caption = title.empty() ? program_title : qt_text(title);
    const int first = std::clamp(current, 0, static_cast<int>(texts.size()) - 1);
    const QString chosen = QInputDialog::getItem(window_, caption, qt_text(prompt), texts, first, false, &ok);
    const auto index = texts.indexOf(chosen);
    if (!ok || index < 0)
        return std::nullopt;
    return static_cast<int>(index);
}

void QtHost::set_status(std::string_view text)
{
    status_->setText(qt_text(text));
    if (scripted_user_)
        scripted_user_->set_status(text);
}

QString QtHost::status_text() const
{
    return status_->text();
}

void QtHost::progress(int percent)
{
    if (percent == progress_hidden) {
        progress_->hide();
    } else {
        progress_->setValue(std::clamp(percent, 0, 100));
        progress_->show();
    }
    if (scripted_user_)
        scripted_user_->progress(percent);
}

void QtHost::busy(bool on)
{
    if (on && !busy_) {
        db::clear_stop_request(); // an Esc of an earlier operation does not stop this one
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    if (!on && busy_)
        QApplication::restoreOverrideCursor();
    busy_ = on;
    if (scripted_user_)
        scripted_user_->busy(on);
}

void QtHost::pump()
{
    QCoreApplication::processEvents();
    if (scripted_user_)
        scripted_user_->pump();
}

void QtHost::beep()
{
    QApplication::beep();
    if (scripted_user_)
        scripted_user_->beep();
}

} // namespace app
