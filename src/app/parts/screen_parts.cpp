// Builders of the screens' buttons and captions.
#include "app/parts/screen_parts.h"

#include <QFont>

namespace app {

QPushButton* make_button(QWidget* parent, const QString& object_name, const QString& caption, const QString& hint)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(object_name);
    button->setStatusTip(hint);
    button->setMinimumHeight(30);
    return button;
}

QLabel* make_caption(QWidget* parent, const QString& object_name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(object_name);
    QFont font = label->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.3);
    label->setFont(font);
    return label;
}

QPushButton* dialog_button(QWidget* parent, const char* object_name, const char* caption)
{
    auto* button = new QPushButton(QString::fromLatin1(caption), parent);
    button->setObjectName(QString::fromLatin1(object_name));
    button->setAutoDefault(false);
    return button;
}

QLineEdit* read_only_box(QWidget* parent, const char* object_name)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(object_name));
    box->setReadOnly(true);
    return box;
}

} // namespace app
