// What the editing dialogs' previews paint on each picture the player hands its hook:
// the marks, colour changes and crop outline of a set of values, with the renderer the
// conversion uses. The values are a snapshot the dialog (GUI thread) replaces as a whole;
// the player's video thread takes the current one at the start of each picture and never
// reads a widget.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "effects/image_mark.h"
#include "effects/item_effects.h"

namespace kestrel::jobs {

class TPreviewRenderer {
 public:
  // The form decides the outline and where marks go (TRenderForm).
  explicit TPreviewRenderer(TRenderForm form) : form_(form) {}

  // Any thread: the values the next picture is painted with.
  void SetEffects(const TItemEffects& effects);
  std::shared_ptr<const TItemEffects> Effects() const;

  // The hook: paints `frame` (presented at `pts_us`) with the current values and
  // remembers the mark positions it used. Raises TEffectsError (the mark cannot be read)
  // with the frame unchanged; the positions are then those of the picture before.
  void Render(const TBgrFrame& frame, std::int64_t pts_us);

  // The mark positions of the last picture painted, in source pixels (0 before any).
  TMarkPositions Positions() const;
  // Clear Text and Clear Image: the remembered position of that mark back to (0, 0).
  void ForgetTextPosition();
  void ForgetImagePosition();
  // Releases the decoded mark image (Clear Image, end of playback).
  void ReleaseMark();

  // Keeps copies of the last `count` pictures as they came, before painting, so that a
  // paused preview can be painted again when the values change (0: none kept).
  void KeepOriginals(int count);
  // The kept picture presented at `pts_us` painted again with the current values (which
  // also become the remembered positions); none when that picture is not kept. A mark
  // that cannot be read leaves the copy unpainted, as the hook leaves a frame.
  std::shared_ptr<const TBgrImage> RenderAgain(std::int64_t pts_us);

 private:
  struct Original {
    std::int64_t pts_us = 0;
    TBgrImage image;
  };
  void KeepOriginal(const TBgrFrame& frame, std::int64_t pts_us);
  void Remember(const TMarkPositions& at);

  const TRenderForm form_;
  TMarkImageCache marks_;
  mutable std::mutex mutex_;
  std::shared_ptr<const TItemEffects> effects_ = std::make_shared<TItemEffects>();  // mutex_
  TMarkPositions positions_;  // guarded by mutex_

  std::mutex originals_mutex_;
  std::size_t keep_count_ = 0;      // guarded by originals_mutex_
  std::deque<Original> originals_;  // guarded by originals_mutex_, newest last
};

}  // namespace kestrel::jobs
