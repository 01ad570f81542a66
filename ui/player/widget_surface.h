// A Qt widget that shows what a player presents. The play thread only swaps the newest
// frame into a one-entry slot and asks for a repaint; the GUI thread paints it, scaled
// from the player's display area to the widget. Each picture is drawn once at the size of its
// place on the widget into a 32-bit image that every paint of it draws unscaled: a video
// picture straight from the decoded picture, a bitmap (the waveform) through Qt.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QWidget>
#include <atomic>
#include <mutex>

#include "player/custom_player.h"
#include "player/video_surface.h"

namespace kestrel {

class WidgetSurface : public QWidget, public VideoSurface {
  Q_OBJECT

 public:
  explicit WidgetSurface(QWidget* parent = nullptr);

  // The player told about resizes and exposures; it must be stopped before this widget
  // goes away.
  void SetPlayer(TCustomPlayer* player) { player_ = player; }

  void AreaSize(int& width, int& height) const override;
  void Present(const SurfaceFrame& frame) override;

  std::int64_t PaintedFrames() const { return painted_; }
  // Forgets the picture shown; the whole widget shows the background until the next one.
  void Clear();
  // Around and without a picture (black unless set).
  void SetBackground(const QColor& colour);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // The frame's picture as drawn into `place`; made again only for a new picture or place.
  const QImage& Scaled(const SurfaceFrame& frame, const QRect& place);
  const QImage& ScaledBitmap(const std::shared_ptr<const TBitmap>& picture, const QRect& place);

  TCustomPlayer* player_ = nullptr;
  QColor background_ = Qt::black;  // GUI thread
  std::atomic<int> width_{0};
  std::atomic<int> height_{0};
  std::mutex slot_mutex_;
  SurfaceFrame slot_;             // guarded by slot_mutex_; the newest frame
  bool repaint_pending_ = false;  // guarded by slot_mutex_
  std::int64_t painted_ = 0;      // GUI thread
  // GUI thread: the picture last drawn, and it converted at the size of its place (for a
  // video picture the image shows the canvas's pixels); a bitmap converted at its own size
  // before scaling (memory kept for the next one).
  std::shared_ptr<const void> scaled_source_;
  QImage scaled_;
  QImage converted_;
  TPictureCanvas canvas_;
};

}  // namespace kestrel
