// AboutBox, "About Quoravel": the version text, the operating-system line and free memory.
// A fixed dialog without a close box; OK, or any key pressed on OK, closes it.
#pragma once

#include "app/help/system_info.h"

#include <QDialog>

class QPushButton;

namespace app {

class AboutBox : public QDialog
{
    Q_OBJECT

public:
    // The report is passed in so that the box shows what it is given (tests give fixed texts).
    AboutBox(const QString& version_text, const QString& operating_system, const MemoryStatus& memory,
             QWidget* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPushButton* ok_;
};

} // namespace app
