// The Qt host against the status bar's widgets: status text, the progress bar driven by a
// loop's meter (changed only on whole percents, hidden at the end), the hourglass, and
// questions passed to the scripted user instead of modal boxes, and the list question as a
// real dialog.
#include "app/parts/qt_host.h"
#include "db/engine/database.h"
#include "support/fake_host.h"

#include <QApplication>
#include <QComboBox>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

struct HostWidgets
{
    QWidget window;
    QLabel* status = new QLabel(&window);
    QProgressBar* progress = new QProgressBar(&window);
    HostWidgets()
    {
        progress->setRange(0, 100);
        progress->hide();
        window.show();
    }
};

TEST(QtHost, LoopProgressShowsWholePercentsAndHidesAtTheEnd)
{
    HostWidgets widgets;
    testing_support::FakeHost user;
    app::QtHost host(&widgets.window, widgets.status, widgets.progress, &user);
    {
        core::ProgressMeter meter(host, 1000);
        for (int done = 0; done <= 1000; ++done) {
            meter.step(done);
            ASSERT_TRUE(widgets.progress->isVisible()) << done;
            ASSERT_EQ(widgets.progress->value(), done / 10) << done;
        }
    }
    EXPECT_FALSE(widgets.progress->isVisible());
    ASSERT_EQ(user.progress_values.size(), 102u); // 0..100, then hidden
    EXPECT_EQ(user.progress_values[37], 37);
    EXPECT_EQ(user.progress_values.back(), core::Host::progress_hidden);
}

TEST(QtHost, StatusTextGoesIntoTheFirstPanel)
{
    HostWidgets widgets;
    testing_support::FakeHost user;
    app::QtHost host(&widgets.window, widgets.status, widgets.progress, &user);
    for (const char* text : {"Reading preferences", "Ready", "", "Zürich gravity base"}) {
        SCOPED_TRACE(text);
        host.set_status(text);
        EXPECT_EQ(widgets.status->text(), QString::fromUtf8(text));
        EXPECT_EQ(host.status_text(), QString::fromUtf8(text));
    }
    EXPECT_EQ(user.statuses.size(), 4u);
}

TEST(QtHost, HourglassIsOneOverrideCursorHoweverOftenItIsAskedFor)
{
    HostWidgets widgets;
    testing_support::FakeHost user;
    app::QtHost host(&widgets.window, widgets.status, widgets.progress, &user);
    ASSERT_EQ(QApplication::overrideCursor(), nullptr);
    host.busy(true);
    host.busy(true);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    host.busy(false);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    host.busy(false);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    {
        app::QtHost left_busy(&widgets.window, widgets.status, widgets.progress, &user);
        left_busy.busy(true);
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "a host going away restores the pointer";
}

// Esc while an operation runs (the window disabled, as it is then) asks the engine to stop the
// work; Esc at other times is the window's own key, and the next operation starts unstopped.
TEST(QtHost, EscWhileBusyRequestsAStopOfTheWork)
{
    HostWidgets widgets;
    testing_support::FakeHost user;
    app::QtHost host(&widgets.window, widgets.status, widgets.progress, &user);
    const auto press_escape = [&] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&widgets.window, &press);
    };
    db::clear_stop_request();
    press_escape();
    EXPECT_FALSE(db::stop_requested()) << "not busy: Esc stops nothing";
    host.busy(true);
    widgets.window.setEnabled(false);
    press_escape();
    EXPECT_TRUE(db::stop_requested());
    widgets.window.setEnabled(true);
    host.busy(false);
    host.busy(true);
    EXPECT_FALSE(db::stop_requested()) << "the next operation begins without the old request";
    host.busy(false);
}

TEST(QtHost, ScriptedUserAnswersInsteadOfModalBoxes)
{
    HostWidgets widgets;
    testing_support::FakeHost user;
    app::QtHost host(&widgets.window, widgets.status, widgets.progress, &user);
    user.answer_yes_no(true);
    user.answer_yes_no_cancel(core::Answer::cancel);
    user.answer_input(std::string("Pilbara 2001"));
    user.answer_choice(2);
    host.message("Preference file is invalid");
    EXPECT_TRUE(host.ask_yes_no("Replace it?", "Quoravel"));
    EXPECT_EQ(host.ask_yes_no_cancel("Save?"), core::Answer::cancel);
    EXPECT_EQ(host.input_box("Name?", "Query", ""), std::optional<std::string>("Pilbara 2001"));
    EXPECT_EQ(host.choose_item("Method?", "Reduction method", {"a", "b", "c"}, 0), std::optional<int>(2));
    EXPECT_EQ(user.messages, (std::vector<std::string> {"Preference file is invalid"}));
}

// The list question as the user sees it: a dialog with a list that cannot be edited, opening
// at the current item; OK gives the index of the item chosen, Cancel nothing.
TEST(QtHost, ChoiceFromAListIsAnItemIndexOrNothing)
{
    const struct
    {
        const char* name;
        int pick; // -1: Cancel
        std::optional<int> expected;
    } cases[] = {{"second item", 1, 1}, {"third item", 2, 2}, {"cancel", -1, std::nullopt}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        HostWidgets widgets;
        app::QtHost host(&widgets.window, widgets.status, widgets.progress);
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            seen = true;
            auto* list = dialog->findChild<QComboBox*>();
            ASSERT_NE(list, nullptr);
            EXPECT_FALSE(list->isEditable());
            EXPECT_EQ(list->count(), 3);
            EXPECT_EQ(list->currentIndex(), 0);
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Reduction method"));
            if (row.pick < 0) {
                dialog->reject();
            } else {
                list->setCurrentIndex(row.pick);
                dialog->accept();
            }
        });
        const auto chosen = host.choose_item("This data has multiple base station readings", "Reduction method",
                                             {"first", "second", "third"}, 0);
        EXPECT_TRUE(seen);
        EXPECT_EQ(chosen, row.expected);
    }
}

} // namespace
