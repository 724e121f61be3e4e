// The What's New overlay. The notes are fixed text of this version; the frame sizes itself
// to most of the panel each time it is shown, since the panel may have grown.
#include "app/help/whats_new_frame.h"

#include "app/parts/screen_parts.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace app {

namespace {

const char* const notes = "This version of Quoravel runs on the Linux desktop.\n\n"
                          "- The main window keeps the menus, screens and status bar of earlier versions; "
                          "press F1 anywhere for the user guide.\n"
                          "- Preferences, the four most recent databases and the window size are kept in "
                          "Quoravel.prf in your configuration folder (~/.config/Quoravel).\n"
                          "- The opening picture may be a PNG, JPEG, BMP or SVG file.\n"
                          "- A survey database given on the command line (quoravel FILE.mdb) or opened from "
                          "the file manager is opened as a recent database would be.\n"
                          "- Survey databases are SQLite files that keep the .mdb extension.\n"
                          "- Every stored anomaly follows one rule whatever computed it: each reading's Bouguer is "
                          "at its own density, values a file gave are kept, and a missing input gives -99999, "
                          "never a number. Database > Check Derived Values shows that a database is consistent.\n"
                          "- Imports never borrow data: a short line's missing fields stay missing, a line without "
                          "its station or position is refused and listed, corrections are matched by each line's "
                          "position (or go to the data file you choose), and stations mirrored across the "
                          "equator or the Greenwich meridian stay two locations.";

} // namespace

WhatsNewFrame::WhatsNewFrame(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("Frame_whats_new"));
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    // The background is filled so the panel underneath does not show through the overlay.
    setAutoFillBackground(true);
    auto* text = new QPlainTextEdit(QString::fromUtf8(notes), this);
    text->setObjectName(QStringLiteral("Text_whats_new"));
    text->setReadOnly(true);
    auto* done = make_button(this, "Command_done_whats_new", "Done");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(make_caption(this, "Label_whats_new", "Updates to Quoravel"));
    layout->addWidget(text, 1);
    layout->addWidget(done, 0, Qt::AlignRight);
    // Done only hides the frame, so the same frame is shown again by the next show_over_panel.
    connect(done, &QPushButton::clicked, this, &QWidget::hide);
    // The frame starts hidden; it appears only through show_over_panel.
    hide();
}

void WhatsNewFrame::show_over_panel()
{
    // Requires a parent widget, because the size is taken from it.
    const QSize room = parentWidget()->size();
    // Takes three quarters of the panel, with a minimum of 300 by 200: an 800 by 600 panel gives
    // 600 by 450, while a panel smaller than 400 by 267 gets the minimum, which is then larger
    // than three quarters of the panel.
    setGeometry(0, 0, std::max(room.width() * 3 / 4, 300), std::max(room.height() * 3 / 4, 200));
    show();
    // Raises the frame above its sibling widgets so it covers the panel's other contents.
    raise();
}

} // namespace app
