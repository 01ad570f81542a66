/*
 * A slider over fixed positions 0 to kSteps that maps pixels to positions through the style's
 * groove and handle rectangles. A left press sets held_, which stops Follow from moving the
 * handle, and can jump the handle to the click. The release clears held_ and emits SeekRequested
 * with the slider position. SetSpan stores a span that paintEvent draws over the finished slider.
 */
#include "ui/dialogs/position_bar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

namespace kestrel::ui {

PositionBar::PositionBar(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
  setRange(0, kSteps);
  setTickPosition(QSlider::NoTicks);
  // The dialog's keys move playback; the bar itself takes no focus.
  setFocusPolicy(Qt::NoFocus);
  setMinimumHeight(28);
  setAccessibleName(QStringLiteral("Position"));
}

void PositionBar::Follow(int position) {
  if (!held_) setValue(position);
}

void PositionBar::SetSpan(int from, int to) {
  span_from_ = from;
  span_to_ = to;
  update();
}

PositionBar::Track PositionBar::HandleTrack() const {
  QStyleOptionSlider option;
  initStyleOption(&option);
  const QRect groove =
      style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
  const QRect handle =
      style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
  // The handle's centre runs from half a handle into the groove, over the groove less one handle
  // width. For example, a 200-pixel groove at x 10 with a 20-pixel handle gives start 20 and span
  // 180.
  return {groove.x() + handle.width() / 2, groove.width() - handle.width()};
}

int PositionBar::PositionAt(const QPoint& point) const {
  const Track track = HandleTrack();
  // Pixels are counted from the track start. With the track above, x 110 is 90 of 180 pixels,
  // which gives position 500 of 1000.
  return QStyle::sliderValueFromPosition(minimum(), maximum(), point.x() - track.start, track.span);
}

int PositionBar::PixelOf(int position) const {
  const Track track = HandleTrack();
  return track.start + QStyle::sliderPositionFromValue(minimum(), maximum(), position, track.span);
}

void PositionBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QSlider::mousePressEvent(event);
    return;
  }
  held_ = true;
  QStyleOptionSlider option;
  initStyleOption(&option);
  const QRect handle =
      style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
  // A click beside the handle puts it there; the press then drags it from there.
  if (!handle.contains(event->position().toPoint())) {
    setSliderPosition(PositionAt(event->position().toPoint()));
  }
  QSlider::mousePressEvent(event);
}

void PositionBar::mouseReleaseEvent(QMouseEvent* event) {
  QSlider::mouseReleaseEvent(event);
  // The base release runs first so the slider ends its own drag. A release without a held left
  // press seeks nothing.
  if (event->button() != Qt::LeftButton || !held_) return;
  held_ = false;
  emit SeekRequested(sliderPosition());
}

void PositionBar::paintEvent(QPaintEvent* event) {
  QSlider::paintEvent(event);
  if (span_from_ < 0 || span_to_ < span_from_) return;
  // The span as a band along the bottom with a tick at each end, in the selection colour.
  QPainter painter(this);
  const QColor colour = palette().color(QPalette::Highlight);
  const int left = PixelOf(span_from_);
  const int right = PixelOf(span_to_);
  const int bottom = height() - 1;
  painter.fillRect(QRect(left, bottom - 3, right - left + 1, 3), colour);
  painter.fillRect(QRect(left - 1, bottom - 9, 2, 9), colour);
  painter.fillRect(QRect(right, bottom - 9, 2, 9), colour);
}

}  // namespace kestrel::ui
