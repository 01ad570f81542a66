/*
 * Builds and tears down a playback context. The constructor allocates the frames and zeroes the
 * waveform ring. Closing stops threads before freeing the queues.
 */
#include "player/playback_context.h"

#include "medialib/av.h"

namespace kestrel {

PlaybackContext::PlaybackContext(TCustomPlayer* owner)
    : Player(owner),
      AudioBuffer(kAudioBufferBytes),
      AudioFrame(av::av_frame_alloc()),
      SampleRing(new std::atomic<std::int16_t>[kSampleRingSize]),
      VideoHeld(av::av_frame_alloc()) {
  for (int i = 0; i < kSampleRingSize; ++i) SampleRing[i].store(0, std::memory_order_relaxed);
}

PlaybackContext::~PlaybackContext() {
  FreePictures(*this);
  FreeSubtitleQueue(*this);
  av::av_frame_free(&AudioFrame);
  av::av_frame_free(&VideoHeld);
  av::swr_free(&Resampler);
}

void ClosePlaybackContext(PlaybackContext& ctx) {
  ctx.AbortRequest = true;
  // The refresh thread may sleep until a picture is due; waking it lets it see AbortRequest so its
  // join returns.
  WakeRefresh(ctx);
  if (ctx.ReadThread.joinable()) ctx.ReadThread.join();
  if (ctx.RefreshThread.joinable()) ctx.RefreshThread.join();
  FreePictures(ctx);
  FreeSubtitleQueue(ctx);
}

}  // namespace kestrel
