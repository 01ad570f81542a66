// The crop dialog's preview: a fixed box in which the player's pictures are drawn at the
// largest size of their own aspect, centred (the fit rule), on a light blue ground. The
// crop rectangle (CropTracker) lies over it in the same coordinates.
#pragma once

#include <QImage>
#include <QRect>
#include <QWidget>
#include <atomic>
#include <memory>
#include <mutex>

#include "jobs/crop_geometry.h"
#include "player/video_surface.h"

namespace kestrel::ui {

class CropPreview : public QWidget, public VideoSurface {
  Q_OBJECT

 public:
  static constexpr int kWidth = jobs::kCropPreviewBox.Width;
  static constexpr int kHeight = jobs::kCropPreviewBox.Height;

  explicit CropPreview(QWidget* parent = nullptr);

  // Where pictures go once the source's size is known (the fitted rectangle); until
  // then each picture is fitted by its own size.
  void SetPictureRect(const QRect& rect);

  void AreaSize(int& width, int& height) const override;
  void Present(const SurfaceFrame& frame) override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QRect picture_rect_;  // GUI thread
  std::mutex slot_mutex_;
  std::shared_ptr<const TBitmap> slot_;  // guarded by slot_mutex_; the newest picture
  bool repaint_pending_ = false;         // guarded by slot_mutex_
  QImage converted_;                     // GUI thread
};

}  // namespace kestrel::ui
