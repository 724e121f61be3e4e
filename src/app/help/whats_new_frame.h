// Frame_whats_new, "Updates to Quoravel": an overlay at the top left of the main panel with
// notes on this version and its own "Done", which hides it.
#pragma once

#include <QFrame>

namespace app {

class WhatsNewFrame : public QFrame
{
    Q_OBJECT

public:
    explicit WhatsNewFrame(QWidget* parent);

    // Shows the frame at the parent's top left, above the screens.
    void show_over_panel();
};

} // namespace app
