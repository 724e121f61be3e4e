// The about box's layout, top to bottom as the program has always shown it. The texts are
// made by system_info; this file only places them.
#include "app/help/about_box.h"

#include "app/parts/qt_host.h"
#include "app/parts/screen_parts.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace app {

namespace {

QLabel* make_label(QWidget* parent, const QString& object_name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(object_name);
    // Lets the user select and copy the text without making it editable.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

AboutBox::AboutBox(const QString& version_text, const QString& operating_system, const MemoryStatus& memory,
                   QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About Quoravel"));
    ok_ = make_button(this, "BTN_OK", "OK");
    ok_->setDefault(true);
    // The filter is installed on the OK button only, so the key handling below applies only while
    // OK has focus.
    ok_->installEventFilter(this);

    auto* facts = new QGridLayout;
    facts->addWidget(new QLabel(QStringLiteral("Memory:"), this), 0, 0);
    facts->addWidget(make_label(this, "Label5", qt_text(memory_free_text(memory))), 0, 1);
    facts->addWidget(new QLabel(QStringLiteral("System Resources:"), this), 1, 0);
    facts->addWidget(make_label(this, "Label7", qt_text(resources_free_text(memory))), 1, 1);
    facts->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(make_caption(this, "Label_title", "Quoravel"));
    layout->addWidget(make_label(this, "label_version", version_text));
    layout->addWidget(make_label(this, "Label3", operating_system));
    layout->addLayout(facts);
    layout->addWidget(ok_, 0, Qt::AlignRight);
    // Fixes the dialog at its layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
}

bool AboutBox::eventFilter(QObject* watched, QEvent* event)
{
    // Any key press on OK accepts the dialog, not only Enter or Space.
    if (watched == ok_ && event->type() == QEvent::KeyPress) {
        accept();
        // Returning true consumes the key, so the button does not also handle it.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace app
