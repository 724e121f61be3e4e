// The help window: the HTML user guide built into the program, with contents, back and
// forward. It opens on F1 and on "&Search for Help"; it never changes program state.
#pragma once

#include <QWidget>

class QTextBrowser;

namespace app {

class HelpWindow : public QWidget
{
    Q_OBJECT

public:
    explicit HelpWindow(QWidget* parent = nullptr);

    // Shows the window on the guide's contents page and brings it to the front.
    void show_contents();
    QTextBrowser* browser() const { return browser_; }

private:
    QTextBrowser* browser_;
};

// Where the guide's first page lives inside the program.
inline constexpr const char* help_contents_url = "qrc:/docs/index.html";

} // namespace app
