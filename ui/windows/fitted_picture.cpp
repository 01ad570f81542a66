/*
 * Draws a picture scaled to fit with its aspect ratio kept, centred on a background fill;
 * paintEvent and Rendered share Draw, so the widget and the image it returns look alike.
 */
#include "ui/windows/fitted_picture.h"

#include <QPainter>

namespace kestrel::ui {

FittedPicture::FittedPicture(const QColor& background, const QSize& size, QWidget* parent)
    : QWidget(parent), background_(background), size_(size) {
  setFixedSize(size);
  // Draw fills the whole area first, so Qt need not clear the widget.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void FittedPicture::SetPicture(QImage picture) {
  picture_ = std::move(picture);
}

void FittedPicture::Draw(QPainter& painter, const QRect& area) const {
  painter.fillRect(area, background_);
  if (picture_.isNull() || picture_.width() <= 0 || picture_.height() <= 0) return;
  const QSize fitted = picture_.size().scaled(area.size(), Qt::KeepAspectRatio);
  // Example: a 1920x1080 picture in a 400x300 area fits at 400x225, placed 37 pixels down ((300 -
  // 225) / 2, rounded down).
  const QRect target(area.left() + (area.width() - fitted.width()) / 2,
                     area.top() + (area.height() - fitted.height()) / 2, fitted.width(),
                     fitted.height());
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, picture_);
}

void FittedPicture::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  Draw(painter, rect());
}

QImage FittedPicture::Rendered() const {
  QImage image(size(), QImage::Format_RGB32);
  QPainter painter(&image);
  Draw(painter, image.rect());
  return image;
}

}  // namespace kestrel::ui
