// The opening screen. Until a picture is chosen it shows the program's own artwork; the
// picture is scaled to the space it has, keeping its proportions.
#include "app/screens/open_screen.h"

#include "app/parts/screen_parts.h"

#include <QImageReader>
#include <QLabel>
#include <QVBoxLayout>

namespace app {

namespace {

const QString default_picture = QStringLiteral(":/data/quoravel.svg");

} // namespace

OpenScreen::OpenScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Frame_open"));
    picture_ = new QLabel(this);
    picture_->setObjectName(QStringLiteral("Picture_open"));
    picture_->setAlignment(Qt::AlignCenter);
    picture_->setMinimumSize(64, 64);
    picture_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);

    QLabel* title = make_caption(this, QStringLiteral("Label_title"), QStringLiteral("Quoravel"));
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 2);
    title->setFont(font);
    title->setAlignment(Qt::AlignCenter);
    version_ = new QLabel(this);
    version_->setObjectName(QStringLiteral("Label_version"));
    version_->setAlignment(Qt::AlignCenter);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(picture_, 1);
    layout->addWidget(title);
    layout->addWidget(version_);
    load_picture(default_picture);
}

bool OpenScreen::load_picture(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        return false;
    image_ = std::move(image);
    show_scaled_picture();
    return true;
}

void OpenScreen::set_version_text(const QString& text)
{
    version_->setText(text);
}

QString OpenScreen::version_text() const
{
    return version_->text();
}

void OpenScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    show_scaled_picture();
}

void OpenScreen::show_scaled_picture()
{
    if (image_.isNull() || picture_->width() < 1 || picture_->height() < 1)
        return;
    const QSize room = picture_->size() * picture_->devicePixelRatioF();
    QPixmap pixmap = QPixmap::fromImage(image_.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(picture_->devicePixelRatioF());
    picture_->setPixmap(pixmap);
}

} // namespace app
