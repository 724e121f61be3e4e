// Small builders shared by the screens of the main panel: a named push button with its
// status-bar hint, a read-only box, and a screen's caption. They only build widgets; no screen logic here.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>

namespace app {

// A button whose hint (the status tip) the main window puts into the status text while the
// pointer is over it.
QPushButton* make_button(QWidget* parent, const QString& object_name, const QString& caption, const QString& hint = {});
// A button of a dialog: Enter in the dialog's boxes does not press it.
QPushButton* dialog_button(QWidget* parent, const char* object_name, const char* caption);
// A box that shows a value the user does not type (a name, a position in degrees and minutes).
QLineEdit* read_only_box(QWidget* parent, const char* object_name);
// The bold caption at the top of a screen.
QLabel* make_caption(QWidget* parent, const QString& object_name, const QString& text);

} // namespace app
