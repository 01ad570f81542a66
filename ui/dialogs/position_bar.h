// The editing dialogs' position bar: it follows playback, seeks when the user lets go of
// it (a click jumps to the place clicked), and can mark a span (the trim dialog's start
// and end) over its groove.
#pragma once

#include <QSlider>

namespace kestrel::ui {

class PositionBar : public QSlider {
  Q_OBJECT

 public:
  // Positions run from 0 to kSteps whatever the bar's width.
  static constexpr int kSteps = 1000;

  explicit PositionBar(QWidget* parent = nullptr);

  // Playback moved: the handle follows unless the user holds it.
  void Follow(int position);
  bool Held() const { return held_; }
  // The marked span in bar positions; from > to (or negative) marks nothing.
  void SetSpan(int from, int to);
  int SpanFrom() const { return span_from_; }
  int SpanTo() const { return span_to_; }

 signals:
  // The user let go of the handle (or clicked) at this position.
  void SeekRequested(int position);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // Where the handle's centre runs: from `start` over `span` pixels.
  struct Track {
    int start;
    int span;
  };
  Track HandleTrack() const;
  int PositionAt(const QPoint& point) const;
  int PixelOf(int position) const;

  bool held_ = false;
  int span_from_ = -1;
  int span_to_ = -1;
};

}  // namespace kestrel::ui
