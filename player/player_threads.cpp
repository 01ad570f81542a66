// The player's play thread (the display event loop), its event thread (delivery of
// position and state events), position updates and the picture hook.
#include <cmath>
#include <cstdlib>

#include "medialib/av.h"
#include "player/custom_player.h"
#include "player/host_services.h"
#include "player/playback_context.h"
#include "player/player_log.h"

namespace kestrel {

// HandlePlayEvent passes forced as true for DisplayRequest events and false for Allocate events.
void OpenDisplayArea(PlaybackContext& ctx, bool forced);

// Queues an event for the play thread and wakes one waiter in NextPlayEvent. The context pointer
// lets HandlePlayEvent ignore events that carry a context other than the current one.
void TCustomPlayer::PushPlayEvent(PlayEventKind kind, PlaybackContext* ctx, int width, int height) {
  std::lock_guard lock(play_events_mutex_);
  play_events_.push_back(PlayEvent{kind, ctx, width, height});
  play_events_cond_.notify_one();
}

// Blocks until an event is queued, then takes the oldest, so events are handled in the order they
// were pushed. The predicate guards against spurious wakeups.
PlayEvent TCustomPlayer::NextPlayEvent() {
  std::unique_lock lock(play_events_mutex_);
  play_events_cond_.wait(lock, [this] { return !play_events_.empty(); });
  PlayEvent event = play_events_.front();
  play_events_.pop_front();
  return event;
}

// False when the loop ends.
bool TCustomPlayer::HandlePlayEvent(const PlayEvent& event, PlaybackContext& ctx) {
  // Quit events are honoured whatever context they carry, so a QuitRequest pushed for an earlier
  // playback also closes the current one.
  if (event.Kind == PlayEventKind::Quit || event.Kind == PlayEventKind::QuitRequest) {
    ClosePlayback();
    return false;
  }
  if (event.Context != &ctx) return true;  // left over from an earlier file
  switch (event.Kind) {
    // The new size becomes both the player's screen size and the context's area. While paused, the
    // picture is redrawn here at once.
    case PlayEventKind::Resize:
      screen_width_ = event.Width;
      screen_height_ = event.Height;
      ctx.AreaWidth = event.Width;
      ctx.AreaHeight = event.Height;
      if (ctx.Paused) RefreshDisplay(ctx, false);
      break;
    // A paused playback repaints through RefreshDisplay, and a running one shows its picture
    // through Display.
    case PlayEventKind::Expose:
      if (ctx.Paused) {
        RefreshDisplay(ctx, false);
      } else {
        Display(ctx);
      }
      break;
    case PlayEventKind::Allocate:
      // The area is opened, not forced, before the picture is allocated for it.
      OpenDisplayArea(ctx, false);
      AllocatePicture(ctx);
      break;
    case PlayEventKind::Refresh:
      RefreshDisplay(ctx, true);
      FinishRefresh(ctx);
      break;
    case PlayEventKind::DisplayRequest:
      OpenDisplayArea(ctx, true);
      Display(ctx);
      break;
    default:
      break;
  }
  return true;
}

// Reports psPlay and sets PlayReported first, which UpdatePosition requires before it may report
// psEnd. The loop ends when the context is gone, a quit event arrives or an exception escapes.
// psStop is then reported and play_thread_done_ is set.
void TCustomPlayer::PlayThreadMain() {
  RaiseDisplayPriority("play");
  SetPlayState(psPlay);
  if (auto ctx = Context()) ctx->PlayReported = true;
  try {
    for (;;) {
      const PlayEvent event = NextPlayEvent();
      // The player lock is taken only after the wait, so NextPlayEvent never blocks while holding
      // it.
      std::lock_guard lock(player_mutex_);
      auto ctx = Context();
      if (!ctx) {
        StopAudioSubsystem();
        break;
      }
      if (!HandlePlayEvent(event, *ctx)) break;
    }
  } catch (const std::exception& e) {
    // An exception ends the loop, and playback is closed under the lock as it would be on a quit.
    PlayerLog(llFatal, std::string("PlayThread Exception: ") + e.what());
    std::lock_guard lock(player_mutex_);
    ClosePlayback();
  }
  // With no state handler, SetPlayState turns psStop into an EndThread event, so the event thread
  // still ends.
  SetPlayState(psStop);
  play_thread_done_.Set();
}

namespace {
// Set while a player event handler runs on this thread.
thread_local bool tls_in_event_handler = false;
}  // namespace

// True only while Deliver's call runs on this thread, nested deliveries included.
bool InEventHandler() {
  return tls_in_event_handler;
}

// A None event means the ring is empty, so the thread waits and takes again. Handlers are copied
// under handler_mutex_ and called without holding it. The thread ends on EndThread or right after
// delivering psStop, and then sets channel.done.
void TCustomPlayer::EventThreadMain(EventChannel& channel) {
  for (;;) {
    const TPlayerEvent event = channel.ring.Take();
    if (event.Kind == TPlayerEventKind::None) {
      channel.ring.Wait();
      continue;
    }
    if (event.Kind == TPlayerEventKind::EndThread) break;
    if (event.Kind == TPlayerEventKind::Position) {
      TPositionEvent handler;
      {
        std::lock_guard lock(handler_mutex_);
        handler = on_position_;
      }
      // Delivered through Deliver, so exceptions are logged and trigger_in_main_thread_ is
      // honoured.
      if (handler) Deliver([&] { handler(*this, event.Position); });
    } else {
      TPlayStateEvent handler;
      {
        std::lock_guard lock(handler_mutex_);
        handler = on_state_;
      }
      if (handler) Deliver([&] { handler(*this, event.State); });
      if (event.State == psStop) break;
    }
  }
  channel.done.Set();
}

// Wraps call so that tls_in_event_handler is set while it runs and any exception is logged instead
// of propagating. The wrapped call runs through CallOnMainThread when trigger_in_main_thread_ is
// set, otherwise on this thread.
void TCustomPlayer::Deliver(std::function<void()> call) {
  auto guarded = [&call] {
    // Saved and restored rather than cleared, so a nested delivery leaves the flag set for the
    // outer one.
    const bool outer = tls_in_event_handler;
    tls_in_event_handler = true;
    try {
      call();
    } catch (const std::exception& e) {
      PlayerLog(llError, std::string("Error occurs in an event handler: ") + e.what());
    } catch (...) {
      PlayerLog(llError, "Error occurs in an event handler");
    }
    tls_in_event_handler = outer;
  };
  if (trigger_in_main_thread_) {
    CallOnMainThread(guarded);
  } else {
    guarded();
  }
}

// Events are dropped while no channel exists. channel_ is read and used under channel_mutex_.
void TCustomPlayer::PostPlayerEvent(const TPlayerEvent& event) {
  std::lock_guard lock(channel_mutex_);
  if (channel_) channel_->ring.Post(event);
}

// Records the state and posts it only if a state handler is set. Without a handler, only psStop
// posts anything, as EndThread. For example, psEnd with no handler posts nothing.
void TCustomPlayer::SetPlayState(TPlayState state) {
  play_state_ = state;
  bool has_handler;
  {
    std::lock_guard lock(handler_mutex_);
    has_handler = static_cast<bool>(on_state_);
  }
  if (has_handler) {
    PostPlayerEvent(TPlayerEvent{TPlayerEventKind::State, state, 0});
  } else if (state == psStop) {
    PostPlayerEvent(TPlayerEvent{TPlayerEventKind::EndThread, state, 0});
  }
}

// Position is in microseconds from the start. It comes from the video clock when there is video,
// else from the audio clock. Image sequences and inputs with neither stream report nothing.
void TCustomPlayer::UpdatePosition(PlaybackContext& ctx) {
  if (ctx.ImageSequence) return;
  const std::int64_t start = ctx.StartTime;
  const std::int64_t duration = ctx.Duration;
  std::int64_t position;
  if (ctx.VideoStream >= 0) {
    // For example, a clock of 12.5 s with StartTime 500000 gives 12000000.
    position = std::llround(VideoClockOf(ctx) * 1000000) - start;
  } else if (ctx.AudioStream >= 0) {
    position = std::llround(AudioClockOf(ctx) * 1000000) - start;
    const std::int64_t audio_duration = ctx.AudioDuration;
    // When the audio track is shorter than the file and its end is passed, the position jumps to
    // the file's end. For example, AudioDuration 9 s, Duration 10 s and position 9.2 s give 10 s.
    if (audio_duration > 0 && audio_duration <= position && duration > position) {
      position = duration;
    }
  } else {
    return;
  }
  // Clamped at the duration. last_reported_position_ is zeroed unless it already equals the end,
  // so the end position is reported exactly once.
  if (duration > 0 && duration <= position) {
    position = duration;
    if (position != last_reported_position_) last_reported_position_ = 0;
  }
  // Past the last picture the video clock keeps running: the position stays at the end.
  current_position_ = position;
  const std::int64_t last = last_reported_position_;
  // Reported when nothing was reported yet, or when the position moved more than 10 ms since the
  // last report. For example, 1005000 after 1000000 is not reported.
  if (last == INT64_MIN || std::llabs(position - last) > 10000) {
    last_reported_position_ = position;
    bool has_handler;
    {
      std::lock_guard lock(handler_mutex_);
      has_handler = static_cast<bool>(on_position_);
    }
    // The state field is filled with psPlay, but EventThreadMain reads only Position for this
    // kind.
    if (has_handler) PostPlayerEvent(TPlayerEvent{TPlayerEventKind::Position, psPlay, position});
  }
  // Not before psPlay went out: posted after it, psEnd would be taken for a newer state of
  // the same kind and psPlay would replace it in the ring.
  if (!ctx.CaptureDevice && !ctx.EndSignalled && ctx.PlayReported && PlaybackFinished(ctx)) {
    // EndSignalled is set only with video, so audio-only playback posts psEnd again on each later
    // update while PlaybackFinished holds.
    if (ctx.VideoStream >= 0) ctx.EndSignalled = true;
    SetPlayState(psEnd);
  }
}

// True only when hook_ is set and an OnHook handler is present.
bool TCustomPlayer::HookActive() const {
  if (!hook_) return false;
  std::lock_guard lock(handler_mutex_);
  return static_cast<bool>(on_hook_);
}

// Converts the picture to a bitmap, lets the handler edit it, then converts it back into the same
// picture. The converter stays locked for the whole round trip. The time passed is pts in
// microseconds minus StartTime; for example, pts 3.2 s with StartTime 0 gives 3200000.
void TCustomPlayer::RunHook(PlaybackContext& ctx, AVFrame* picture, double pts) {
  if (!hook_) return;
  THookEvent handler;
  {
    std::lock_guard lock(handler_mutex_);
    handler = on_hook_;
  }
  if (!handler) return;
  std::lock_guard lock(hook_converter_mutex_);
  if (!hook_converter_.ToBitmap(picture)) {
    PlayerLog(llError, "Cannot initialize the toRGB conversion context");
    return;
  }
  TBitmap& bitmap = hook_converter_.Bitmap();
  // The size is taken before the handler runs, so it can be compared afterwards.
  const int width = bitmap.Width;
  const int height = bitmap.Height;
  try {
    handler(*this, bitmap, std::llround(pts * 1000000) - ctx.StartTime);
  } catch (const std::exception& e) {
    PlayerLog(llError, std::string("Error occurs OnHook: ") + e.what());
    return;
  } catch (...) {
    PlayerLog(llError, "Error occurs OnHook: unknown exception");
    return;
  }
  // A handler that resized the bitmap cannot be converted back into the picture.
  if (bitmap.Width != width || bitmap.Height != height ||
      bitmap.Bits.size() != static_cast<std::size_t>(bitmap.Stride) * height) {
    PlayerLog(llError, "Error occurs OnHook: the picture size was changed");
    hook_converter_.Reset();
    return;
  }
  if (!hook_converter_.FromBitmap(picture)) {
    PlayerLog(llError, "Cannot initialize the fromRGB conversion context");
  }
}

}  // namespace kestrel
