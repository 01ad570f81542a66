/*
 * Paints preview pictures with a shared, read-only snapshot of the effect values and records where
 * the marks landed. SetEffects swaps the snapshot pointer under mutex_, so Render and RenderAgain
 * keep their own reference for the whole paint even while the dialog replaces it. Render first
 * copies the unpainted frame into a bounded deque guarded by originals_mutex_, then paints the
 * frame. RenderAgain repaints one of those copies. Both paint through the shared mark cache and
 * store the returned positions.
 */
#include "jobs/preview_renderer.h"

#include <cstring>

#include "medialib/media_logger.h"

namespace kestrel::jobs {

void TPreviewRenderer::SetEffects(const TItemEffects& effects) {
  // The snapshot is built before locking, so the lock covers only the pointer swap; a reader still
  // holding the old snapshot keeps it alive.
  auto snapshot = std::make_shared<const TItemEffects>(effects);
  std::lock_guard lock(mutex_);
  effects_ = std::move(snapshot);
}

std::shared_ptr<const TItemEffects> TPreviewRenderer::Effects() const {
  std::lock_guard lock(mutex_);
  return effects_;
}

void TPreviewRenderer::Remember(const TMarkPositions& at) {
  std::lock_guard lock(mutex_);
  positions_ = at;
}

void TPreviewRenderer::Render(const TBgrFrame& frame, std::int64_t pts_us) {
  const std::shared_ptr<const TItemEffects> effects = Effects();
  // The copy must be taken before painting, because painting changes the frame and RenderAgain
  // needs the untouched picture.
  KeepOriginal(frame, pts_us);
  TRenderOptions options;
  options.MarkCache = &marks_;
  // If RenderItemEffects throws, Remember is skipped, so the positions stay those of the previous
  // picture.
  Remember(RenderItemEffects(frame, *effects, form_, options));
}

TMarkPositions TPreviewRenderer::Positions() const {
  std::lock_guard lock(mutex_);
  return positions_;
}

void TPreviewRenderer::ForgetTextPosition() {
  std::lock_guard lock(mutex_);
  positions_.TextX = positions_.TextY = 0;
}

void TPreviewRenderer::ForgetImagePosition() {
  std::lock_guard lock(mutex_);
  positions_.ImageX = positions_.ImageY = 0;
}

void TPreviewRenderer::ReleaseMark() {
  marks_.Clear();
}

void TPreviewRenderer::KeepOriginals(int count) {
  std::lock_guard lock(originals_mutex_);
  // A negative count is treated as 0, and the loop drops the oldest copies, so a smaller count
  // takes effect at once.
  keep_count_ = count > 0 ? static_cast<std::size_t>(count) : 0;
  while (originals_.size() > keep_count_) originals_.pop_front();
}

void TPreviewRenderer::KeepOriginal(const TBgrFrame& frame, std::int64_t pts_us) {
  std::lock_guard lock(originals_mutex_);
  if (keep_count_ == 0 || frame.Empty()) return;
  // The oldest copy's memory is used again.
  Original slot;
  // When the deque is full, the oldest entry's buffers are moved into slot, so the resize below
  // can reuse their capacity when the size is unchanged.
  if (originals_.size() >= keep_count_) {
    slot = std::move(originals_.front());
    originals_.pop_front();
  }
  slot.pts_us = pts_us;
  slot.image.width = frame.width;
  slot.image.height = frame.height;
  slot.image.alpha.clear();
  // The copy is packed at 3 bytes per BGR pixel, with each row read through Row(y); for example,
  // width 640 gives 1920 bytes a row.
  const std::size_t row_bytes = 3 * static_cast<std::size_t>(frame.width);
  slot.image.bytes.resize(row_bytes * frame.height);
  for (int y = 0; y < frame.height; ++y)
    std::memcpy(slot.image.bytes.data() + y * row_bytes, frame.Row(y), row_bytes);
  originals_.push_back(std::move(slot));
}

std::shared_ptr<const TBgrImage> TPreviewRenderer::RenderAgain(std::int64_t pts_us) {
  auto image = std::make_shared<TBgrImage>();
  {
    std::lock_guard lock(originals_mutex_);
    // The search runs from the newest copy, so when two copies share a pts_us the latest one wins.
    auto it = originals_.rbegin();
    while (it != originals_.rend() && it->pts_us != pts_us) ++it;
    if (it == originals_.rend()) return nullptr;
    *image = it->image;
  }
  const std::shared_ptr<const TItemEffects> effects = Effects();
  TRenderOptions options;
  options.MarkCache = &marks_;
  try {
    Remember(RenderItemEffects(image->View(), *effects, form_, options));
  } catch (const TEffectsError& e) {
    // As in the player's hook: logged, and the picture is shown without this composition.
    MediaLogger().Log(nullptr, llError, std::string("Error occurs OnHook: ") + e.what());
  }
  return image;
}

}  // namespace kestrel::jobs
