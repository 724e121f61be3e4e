// The user guide's window. The pages and their pictures are resources of the program, so
// the guide is there wherever the program is run from.
#include "app/help/help_window.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace app {

// Qt::Window makes this a separate top-level window even though it has a parent.
HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("Help_window"));
    setWindowTitle(QStringLiteral("Quoravel Help"));
    browser_ = new QTextBrowser(this);
    browser_->setObjectName(QStringLiteral("Help_browser"));
    // Links to outside pages open in the desktop's browser instead of inside this viewer.
    browser_->setOpenExternalLinks(true);
    auto* contents = new QPushButton(QStringLiteral("&Contents"), this);
    auto* back = new QPushButton(QStringLiteral("&Back"), this);
    auto* forward = new QPushButton(QStringLiteral("&Forward"), this);
    // Both buttons start disabled; the backwardAvailable and forwardAvailable connections below
    // enable them once the browser has history.
    back->setEnabled(false);
    forward->setEnabled(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(contents);
    buttons->addWidget(back);
    buttons->addWidget(forward);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(browser_, 1);
    resize(760, 620);

    connect(contents, &QPushButton::clicked, this, &HelpWindow::show_contents);
    connect(back, &QPushButton::clicked, browser_, &QTextBrowser::backward);
    connect(forward, &QPushButton::clicked, browser_, &QTextBrowser::forward);
    connect(browser_, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward, &QPushButton::setEnabled);
}

void HelpWindow::show_contents()
{
    // The source is set on every call, so the window always returns to the contents page, even
    // when it is already open elsewhere in the guide.
    browser_->setSource(QUrl(QString::fromLatin1(help_contents_url)));
    // show, raise and activateWindow together bring an already-open window to the front and give
    // it focus.
    show();
    raise();
    activateWindow();
}

} // namespace app
