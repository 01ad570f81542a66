/*
 * Moves frames from the play thread to the GUI thread and paints them. Present stores the newest
 * frame in a slot guarded by a mutex and queues at most one update. paintEvent takes that frame
 * and maps its target from the player's area to the widget. It fills the rest with the background
 * and draws the picture from Scaled, which keeps its last image while the picture and its place
 * stay the same. resizeEvent records the size that AreaSize reports and tells the player.
 */
#include "ui/player/widget_surface.h"

#include "ui/player/bgr_image.h"

#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QResizeEvent>
#include <cmath>

namespace kestrel {
namespace {

// The pixels whose centres fall inside the rectangle, as the painter fills them.
QRect PixelRect(const QRectF& rect) {
  // Rounding each edge keeps the pixels whose centres lie inside: 10.4 to 20.6 gives left 10 and
  // right 21, so a width of 11 (pixels 10 to 20).
  const int left = static_cast<int>(std::lround(rect.left()));
  const int top = static_cast<int>(std::lround(rect.top()));
  const int right = static_cast<int>(std::lround(rect.right()));
  const int bottom = static_cast<int>(std::lround(rect.bottom()));
  return QRect(left, top, right - left, bottom - top);
}

}  // namespace

WidgetSurface::WidgetSurface(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  setMinimumSize(160, 90);
}

void WidgetSurface::AreaSize(int& width, int& height) const {
  width = width_;
  height = height_;
}

void WidgetSurface::Present(const SurfaceFrame& frame) {
  {
    std::lock_guard lock(slot_mutex_);
    // A newer frame replaces one not yet painted; frames in between are never shown.
    slot_ = frame;
    // An update is already queued, and it will read this frame.
    if (repaint_pending_) return;
    repaint_pending_ = true;
  }
  // Present runs on the play thread, so the update is queued to the widget's own thread.
  QMetaObject::invokeMethod(this, qOverload<>(&QWidget::update), Qt::QueuedConnection);
}

void WidgetSurface::Clear() {
  {
    std::lock_guard lock(slot_mutex_);
    slot_ = SurfaceFrame{};
  }
  update();
}

void WidgetSurface::SetBackground(const QColor& colour) {
  background_ = colour;
  update();
}

void WidgetSurface::paintEvent(QPaintEvent*) {
  SurfaceFrame frame;
  {
    std::lock_guard lock(slot_mutex_);
    frame = slot_;
    repaint_pending_ = false;
  }
  QPainter painter(this);
  QRect place;
  // Without a picture or a known area there is no place, and the whole widget gets the background.
  if ((frame.Video || frame.Picture) && frame.AreaWidth > 0 && frame.AreaHeight > 0) {
    // For an area of 640x360 and a widget of 1280x720, sx and sy are both 2, so a target of
    // 0,0,640,360 fills the widget.
    const double sx = static_cast<double>(width()) / frame.AreaWidth;
    const double sy = static_cast<double>(height()) / frame.AreaHeight;
    place = PixelRect(QRectF(frame.Target.Left * sx, frame.Target.Top * sy, frame.Target.Width * sx,
                             frame.Target.Height * sy));
  }
  // The background around the picture only: the picture covers its place opaquely.
  for (const QRect& band : QRegion(rect()).subtracted(QRegion(place))) {
    painter.fillRect(band, background_);
  }
  if (place.isEmpty()) return;
  const QImage& image = Scaled(frame, place);
  // A picture that could not be converted shows as a black box in its place.
  if (image.isNull()) {
    painter.fillRect(place, Qt::black);
    return;
  }
  painter.drawImage(place.topLeft(), image);
  ++painted_;
}

const QImage& WidgetSurface::Scaled(const SurfaceFrame& frame, const QRect& place) {
  if (!frame.Video) return ScaledBitmap(frame.Picture, place);
  // The same picture at the same size is drawn again without converting it.
  if (frame.Video == scaled_source_ && place.size() == scaled_.size()) return scaled_;
  scaled_source_ = frame.Video;
  // The canvas draws the picture at the place's size. scaled_ wraps the canvas's pixels without
  // copying them, so it stays valid only while the canvas keeps that memory.
  if (canvas_.Draw(*frame.Video, place.width(), place.height())) {
    scaled_ = QImage(canvas_.Pixels(), canvas_.Width(), canvas_.Height(), canvas_.Stride(),
                     QImage::Format_RGB32);
  } else {
    // A null image never matches the place's size, so the next paint tries again.
    scaled_ = QImage();
  }
  return scaled_;
}

const QImage& WidgetSurface::ScaledBitmap(const std::shared_ptr<const TBitmap>& picture,
                                          const QRect& place) {
  // The pointers are compared, not the pixels: a new bitmap with the same contents is converted
  // again.
  if (picture == scaled_source_ && place.size() == scaled_.size()) return scaled_;
  scaled_source_ = picture;
  // At its own size the bitmap is converted straight into scaled_, with no scaling.
  if (QSize(picture->Width, picture->Height) == place.size()) {
    BgrToRgb32(*picture, scaled_);
    return scaled_;
  }
  BgrToRgb32(*picture, converted_);
  if (scaled_.size() != place.size() || scaled_.format() != QImage::Format_RGB32) {
    scaled_ = QImage(place.size(), QImage::Format_RGB32);
  }
  QPainter painter(&scaled_);
  // Source mode replaces the old pixels instead of blending over them.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRect(QPoint(0, 0), place.size()), converted_);
  return scaled_;
}

void WidgetSurface::resizeEvent(QResizeEvent* event) {
  // Kept in atomics because AreaSize reads them from the play thread.
  width_ = event->size().width();
  height_ = event->size().height();
  if (player_) player_->NotifyResize(width_, height_);
  QWidget::resizeEvent(event);
}

void WidgetSurface::showEvent(QShowEvent* event) {
  if (player_) player_->NotifyExpose();
  QWidget::showEvent(event);
}

}  // namespace kestrel
