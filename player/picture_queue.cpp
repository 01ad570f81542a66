// The two-entry picture queue between the video thread and the display, and the target
// display time of each queued picture against the master clock.
#include <algorithm>
#include <cmath>

#include "medialib/av.h"
#include "player/custom_player.h"
#include "player/playback_context.h"

namespace kestrel {
namespace {

// The wall-clock time at which a picture is to be shown: pictures follow one another at
// their own pace (the frame timer). The display keeps that schedule in step with the sound
// when the pictures fall due (RefreshDisplay).
double TargetTime(PlaybackContext& ctx, double pts) {
  std::lock_guard lock(ctx.ClockMutex);
  double delay = pts - ctx.FrameLastPTS;
  if (delay <= 0 || delay >= 10) {
    delay = ctx.FrameLastDelay;
  } else {
    ctx.FrameLastDelay = delay;
  }
  ctx.FrameLastPTS = pts;
  ctx.FrameTimer += delay;
  return ctx.FrameTimer;
}

bool NeedsAllocation(const PlaybackContext& ctx, const QueuedPicture& entry) {
  return !entry.Allocated || entry.Width != (ctx.OutputWidth & ~1) ||
         entry.Height != (ctx.OutputHeight & ~1);
}

// The picture as the entry shows it: a reference to the graph's picture at the entry's
// (even) size, or, when the hook paints on it, a copy of its own.
AVFrame* PictureToShow(PlaybackContext& ctx, const QueuedPicture& entry, const AVFrame& frame,
                       double pts) {
  if (!ctx.Player->HookActive()) {
    AVFrame* picture = av::av_frame_clone(&frame);
    if (picture) {
      picture->width = entry.Width;
      picture->height = entry.Height;
    }
    return picture;
  }
  AVFrame* picture = ctx.HookPictures.Get(AV_PIX_FMT_YUV420P, entry.Width, entry.Height);
  if (!picture) return nullptr;
  av::av_image_copy(picture->data, picture->linesize, const_cast<const uint8_t**>(frame.data),
                    frame.linesize, AV_PIX_FMT_YUV420P, entry.Width, entry.Height);
  ctx.Player->RunHook(ctx, picture, pts);
  return picture;
}

}  // namespace

int QueuePicture(PlaybackContext& ctx, AVFrame* frame, double pts, std::int64_t pos) {
  QueuedPicture* entry;
  {
    std::unique_lock lock(ctx.PictureMutex);
    if (ctx.PictureSize >= kPictureQueueSize && !ctx.RefreshPending) {
      std::lock_guard clock(ctx.ClockMutex);
      ctx.SkipRatio = std::max(0.95f, ctx.SkipRatio * 0.95f);
    }
    ctx.PictureCond.wait(
        lock, [&] { return ctx.PictureSize < kPictureQueueSize || ctx.VideoQ.Aborted(); });
    if (ctx.VideoQ.Aborted()) return -1;
    entry = &ctx.Pictures[ctx.PictureWrite];
    if (NeedsAllocation(ctx, *entry)) {
      entry->Allocated = false;
      ctx.Player->PushPlayEvent(PlayEventKind::Allocate, &ctx);
      ctx.PictureCond.wait(lock, [&] { return entry->Allocated || ctx.VideoQ.Aborted(); });
      if (ctx.VideoQ.Aborted()) return -1;
    }
  }
  AVFrame* picture = entry->Width > 0 && entry->Height > 0 && frame->width >= entry->Width &&
                             frame->height >= entry->Height
                         ? PictureToShow(ctx, *entry, *frame, pts)
                         : nullptr;
  if (!picture) {
    // Out of memory, or a picture smaller than the graph said: it is not shown.
    std::lock_guard stats(ctx.StatsMutex);
    ++ctx.Stats.PicturesDropped;
    return 0;
  }
  if (entry->Picture) av::av_frame_free(&entry->Picture);
  entry->Picture = picture;
  entry->SampleAspect = frame->sample_aspect_ratio;
  entry->PTS = pts;
  entry->Position = pos;
  std::lock_guard lock(ctx.PictureMutex);
  entry->TargetTime = TargetTime(ctx, pts);
  ctx.PictureWrite = (ctx.PictureWrite + 1) % kPictureQueueSize;
  ++ctx.PictureSize;
  WakeRefresh(ctx);
  return 0;
}

void AllocatePicture(PlaybackContext& ctx) {
  std::lock_guard lock(ctx.PictureMutex);
  QueuedPicture& entry = ctx.Pictures[ctx.PictureWrite];
  entry.Width = ctx.OutputWidth & ~1;
  entry.Height = ctx.OutputHeight & ~1;
  entry.Allocated = true;
  ctx.PictureCond.notify_all();
}

void FreePictures(PlaybackContext& ctx) {
  std::lock_guard lock(ctx.PictureMutex);
  for (QueuedPicture& entry : ctx.Pictures) {
    if (entry.Picture) av::av_frame_free(&entry.Picture);
    entry.Width = entry.Height = 0;
    entry.Allocated = false;
  }
}

}  // namespace kestrel
