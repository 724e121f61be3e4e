// The about box as shown: its caption and window, the version, system and memory texts in
// their labels, and closing with OK or with any key pressed on OK.
#include "app/help/about_box.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QtTest/QTest>

#include <functional>
#include <gtest/gtest.h>

namespace {

// The test below expects "38% Free", so the 37.5 % of this status is rounded up in the label.
const app::MemoryStatus memory {16ULL << 30, 6ULL << 30, 8ULL << 30}; // 37.5 % free, 8192 MB

// A missing label gives a "<no NAME>" text rather than a null dereference, so the EXPECT_EQ that
// follows fails and shows which name was not found.
QString label_text(const QDialog& box, const char* name)
{
    auto* label = box.findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<no %1>").arg(QString::fromLatin1(name));
}

TEST(AboutBox, ShowsTheVersionSystemAndMemory)
{
    app::AboutBox box(QStringLiteral("Version 2.07 November 2001"), QStringLiteral("Debian GNU/Linux 12 (bookworm)"),
                      memory);
    EXPECT_EQ(box.windowTitle(), "About Quoravel");
    EXPECT_EQ(label_text(box, "label_version"), "Version 2.07 November 2001");
    EXPECT_EQ(label_text(box, "Label3"), "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(label_text(box, "Label5"), "8192MB Free");
    EXPECT_EQ(label_text(box, "Label7"), "38% Free");
    // The title bar has no close button, which leaves OK (or Escape-free key handling on it) as
    // the way the box closes.
    EXPECT_FALSE(box.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    auto* ok = box.findChild<QPushButton*>(QStringLiteral("BTN_OK"));
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(ok->text(), "OK");
}

// Each row closes the box in one way. A plain letter key on OK closes the box as a click does.
TEST(AboutBox, ClosesWithOkOrAnyKeyOnOk)
{
    const struct
    {
        const char* name;
        std::function<void(QPushButton*)> act;
    } rows[] = {
        {"click", [](QPushButton* ok) { QTest::mouseClick(ok, Qt::LeftButton); }},
        {"letter key", [](QPushButton* ok) { QTest::keyClick(ok, Qt::Key_Q); }},
        {"space", [](QPushButton* ok) { QTest::keyClick(ok, Qt::Key_Space); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row builds a new box because the previous one has been closed.
        app::AboutBox box(QStringLiteral("v"), QStringLiteral("os"), memory);
        // The box is shown first, so that isVisible turning false proves the action closed it.
        box.show();
        auto* ok = box.findChild<QPushButton*>(QStringLiteral("BTN_OK"));
        ASSERT_NE(ok, nullptr);
        row.act(ok);
        EXPECT_FALSE(box.isVisible());
        EXPECT_EQ(box.result(), QDialog::Accepted);
    }
}

} // namespace
