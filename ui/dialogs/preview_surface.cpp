#include "ui/dialogs/preview_surface.h"

namespace kestrel::ui {

void PreviewSurface::Present(const SurfaceFrame& frame) {
  SurfaceFrame shown = frame;
  // The dialogs read and replace the picture on show as a bitmap.
  if (shown.Video && !shown.Picture) shown.Picture = shown.Video->Bitmap();
  {
    std::lock_guard lock(mutex_);
    if (replacement_ && frame.PTS == last_.PTS && !frame.Waveform) {
      shown.Picture = replacement_;
      shown.Video.reset();
    } else {
      replacement_.reset();
    }
    last_ = shown;
    ++count_;
  }
  shown_.Present(shown);
}

bool PreviewSurface::Replace(std::int64_t pts_us, std::shared_ptr<const TBitmap> picture) {
  SurfaceFrame shown;
  {
    std::lock_guard lock(mutex_);
    if (!last_.Picture || last_.PTS != pts_us || !picture) return false;
    replacement_ = std::move(picture);
    last_.Picture = replacement_;
    last_.Video.reset();  // the surface draws the replacement, not the decoded picture
    shown = last_;
  }
  shown_.Present(shown);
  return true;
}

SurfaceFrame PreviewSurface::Last() const {
  std::lock_guard lock(mutex_);
  return last_;
}

std::int64_t PreviewSurface::PresentCount() const {
  std::lock_guard lock(mutex_);
  return count_;
}

}  // namespace kestrel::ui
