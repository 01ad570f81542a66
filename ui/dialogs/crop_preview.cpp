/*
 * Passes pictures from the player, which may be on another thread, to a widget painted on the GUI
 * thread. Present stores the newest picture under a mutex and queues at most one repaint.
 * paintEvent takes that picture, converts it and draws it in the given or fitted rectangle.
 */
#include "ui/dialogs/crop_preview.h"

#include <QPainter>

#include "jobs/crop_geometry.h"
#include "ui/player/bgr_image.h"

namespace kestrel::ui {
namespace {

const QColor kGround(166, 202, 240);

}  // namespace

CropPreview::CropPreview(QWidget* parent) : QWidget(parent) {
  setFixedSize(kWidth, kHeight);
  // Opaque painting holds because paintEvent fills the whole box first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAccessibleName(QStringLiteral("Preview"));
}

void CropPreview::SetPictureRect(const QRect& rect) {
  picture_rect_ = rect;
  update();
}

void CropPreview::AreaSize(int& width, int& height) const {
  width = kWidth;
  height = kHeight;
}

void CropPreview::Present(const SurfaceFrame& frame) {
  std::lock_guard lock(slot_mutex_);
  // A waveform frame clears the slot, so only the ground colour shows.
  slot_ = frame.Waveform ? nullptr : frame.Picture;
  // While a repaint is already queued, only the slot is replaced; the queued repaint will draw the
  // newest picture.
  if (repaint_pending_) return;
  repaint_pending_ = true;
  // The update is queued because Present may run off the GUI thread.
  QMetaObject::invokeMethod(this, qOverload<>(&QWidget::update), Qt::QueuedConnection);
}

void CropPreview::paintEvent(QPaintEvent*) {
  std::shared_ptr<const TBitmap> picture;
  {
    std::lock_guard lock(slot_mutex_);
    // Only the shared pointer is copied under the lock; conversion and drawing happen outside it.
    picture = slot_;
    repaint_pending_ = false;
  }
  QPainter painter(this);
  painter.fillRect(rect(), kGround);
  if (!picture || picture->Empty()) return;
  QRect place = picture_rect_;
  if (place.isEmpty()) {
    const jobs::TIntRect fitted =
        jobs::FitRect(picture->Width, picture->Height, {0, 0, kWidth, kHeight});
    place = QRect(fitted.Left, fitted.Top, fitted.Width, fitted.Height);
  }
  BgrToRgb32(*picture, converted_);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(place, converted_);
}

}  // namespace kestrel::ui
