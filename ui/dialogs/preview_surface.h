// What an editing dialog's player draws into: it hands every picture on to the widget
// that shows it, keeps the last one for whoever asks (tests read it), and lets the dialog
// put a picture painted again in place of the one on show, which the player also shows
// again when it redraws a paused picture.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "player/video_surface.h"

namespace kestrel::ui {

class PreviewSurface : public VideoSurface {
 public:
  explicit PreviewSurface(VideoSurface& shown) : shown_(shown) {}

  void AreaSize(int& width, int& height) const override { shown_.AreaSize(width, height); }
  void Present(const SurfaceFrame& frame) override;

  // Shows `picture` instead of the picture presented at `pts_us` while that one is on
  // show; false (nothing shown) when another picture is on show.
  bool Replace(std::int64_t pts_us, std::shared_ptr<const TBitmap> picture);

  // The picture on show (empty before the first).
  SurfaceFrame Last() const;
  std::int64_t PresentCount() const;

 private:
  VideoSurface& shown_;
  mutable std::mutex mutex_;
  SurfaceFrame last_;                           // guarded by mutex_
  std::shared_ptr<const TBitmap> replacement_;  // guarded by mutex_; for last_.PTS
  std::int64_t count_ = 0;                      // guarded by mutex_
};

}  // namespace kestrel::ui
