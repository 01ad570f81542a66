// The player component: operations, state and the threads that carry its events.
#include "player/custom_player.h"

#include <cmath>
#include <cstdlib>

#include "medialib/av.h"
#include "medialib/library_loader.h"
#include "medialib/main_thread.h"
#include "medialib/sdl.h"
#include "player/host_services.h"
#include "player/playback_context.h"
#include "player/player_log.h"

namespace kestrel {
namespace {

// The slice WaitServicing hands to ProcessPendingCalls on the main thread, so queued main-thread
// calls keep running while it waits for an event.
constexpr auto kWaitSlice = std::chrono::milliseconds(5);

// Gives the value for SDL_AUDIODRIVER; for any other driver setting it returns nullptr,
// StartAudioSubsystem leaves the variable as it is, and SDL chooses.
const char* AudioDriverName(TAudioDriver driver) {
  switch (driver) {
    case adDirectSound:
      return "pulseaudio";
    case adWaveOut:
      return "alsa";
    default:
      return nullptr;
  }
}

}  // namespace

TCustomPlayer::TCustomPlayer() = default;

// The position, state and hook handlers are emptied before Stop, so events delivered while the
// threads wind down no longer reach them.
TCustomPlayer::~TCustomPlayer() {
  {
    std::lock_guard lock(handler_mutex_);
    on_position_ = nullptr;
    on_state_ = nullptr;
    on_hook_ = nullptr;
  }
  Stop(true);
}

bool TCustomPlayer::LoadLibraries(const std::string& library_path) {
  SetLibraryPath(library_path);
  // On failure the loader's error text becomes LastErrMsg.
  if (!LoadLibs(kPlayerLibs)) {
    SetLastErrMsg(LastError());
    return false;
  }
  return true;
}

bool TCustomPlayer::LibrariesLoaded() const {
  return LibsLoaded(kPlayerLibs);
}

// Any earlier playback is torn down first. The new channel is installed before OpenPlayback, so
// events posted while opening collect in its ring. On failure the channel is dropped and audio
// stopped again. The event thread and play thread start only after context_ is published.
bool TCustomPlayer::Open(const std::string& file_name, VideoSurface* surface, bool start_paused) {
  if (!LibrariesLoaded()) {
    ReportPlayerError("libav or libsdl not loaded.", true);
    return false;
  }
  Stop(true);
  // Taken before the audio subsystem and the file are opened, so OpenTime includes their cost.
  const double open_time = NowSeconds();
  if (!StartAudioSubsystem(surface)) return false;
  // This changes the stored setting, so video stays disabled for later files too.
  if (disable_display_) disable_video_ = true;
  surface_ = surface;
  {
    std::lock_guard lock(play_events_mutex_);
    play_events_.clear();
  }
  {
    std::lock_guard lock(text_mutex_);
    last_stats_ = TPlaybackStats{};
  }
  ResetFileState();
  // Events of the new file collect in its ring until its event thread starts.
  auto channel = std::make_shared<EventChannel>();
  {
    std::lock_guard lock(channel_mutex_);
    channel_ = channel;
  }
  auto ctx = OpenPlayback(this, file_name, start_paused);
  if (!ctx) {
    {
      std::lock_guard lock(channel_mutex_);
      channel_.reset();
    }
    StopAudioSubsystem();
    ResetFileState();
    return false;
  }
  ctx->OpenTime = open_time;
  {
    std::lock_guard lock(text_mutex_);
    file_name_ = file_name;
  }
  {
    std::lock_guard lock(context_mutex_);
    context_ = ctx;
  }
  // The lambda holds the context by shared_ptr, so it stays alive until the handler has run.
  Deliver([this, ctx] { DoFileOpen(*ctx); });
  // Reset before the play thread exists, so a Stop after this point waits for that thread.
  play_thread_done_.Reset();
  channel->thread = std::thread(&TCustomPlayer::EventThreadMain, this, std::ref(*channel));
  play_thread_ = std::thread(&TCustomPlayer::PlayThreadMain, this);
  return true;
}

// The handler gets the current screen size by reference and may change it. It receives duration 0
// for image sequences and frame size -1 without video. If either dimension is still 0 afterwards,
// the surface's area size is used.
void TCustomPlayer::DoFileOpen(PlaybackContext& ctx) {
  {
    std::lock_guard lock(hook_converter_mutex_);
    hook_converter_.Reset();
  }
  TFileOpenEvent handler;
  {
    std::lock_guard lock(handler_mutex_);
    handler = on_file_open_;
  }
  int width = screen_width_;
  int height = screen_height_;
  if (handler) {
    const bool video = ctx.VideoStream >= 0;
    handler(*this, ctx.ImageSequence ? 0 : ctx.Duration.load(), video ? ctx.FrameWidth : -1,
            video ? ctx.FrameHeight : -1, width, height);
  }
  if (surface_ && (width == 0 || height == 0)) surface_->AreaSize(width, height);
  screen_width_ = width;
  screen_height_ = height;
}

// A paused file is resumed before QuitRequest is pushed. With wait_for_end false, only the request
// is posted. Otherwise it waits for the play thread, joins it, finishes the event threads and
// stops audio. It does this even with no open file, so a thread left from an earlier playback is
// still joined.
void TCustomPlayer::Stop(bool wait_for_end) {
  if (auto ctx = Context()) {
    if (ctx->Paused) {
      TogglePause(*ctx);
      ClearStep();
    }
    PushPlayEvent(PlayEventKind::QuitRequest, ctx.get());
    if (wait_for_end) WaitForPlayThread();
  }
  if (!wait_for_end) return;
  WaitServicing(play_thread_done_);
  if (play_thread_.joinable()) play_thread_.join();
  FinishEventThreads();
  StopAudioSubsystem();
}

// Polls in 100 ms slices and services main-thread calls between polls. attempt grows only when
// player_mutex_ is obtained, which means the play thread is between events. Each such time
// QuitRequest is pushed again. After 10 of these with a read in progress, or 20 in any case, the
// playback is closed from here.
void TCustomPlayer::WaitForPlayThread() {
  for (int attempt = 1;;) {
    if (play_thread_done_.WaitFor(std::chrono::milliseconds(100))) return;
    if (OnMainThread()) ServiceMainThread();
    if (!Context()) return;
    std::unique_lock lock(player_mutex_, std::chrono::milliseconds(100));
    if (!lock.owns_lock()) continue;
    ++attempt;
    auto ctx = Context();
    if (!ctx) return;
    if ((attempt > 10 && ctx->ReadInProgress) || attempt > 20) {
      ClosePlayback();
      return;
    }
    PushPlayEvent(PlayEventKind::QuitRequest, ctx.get());
  }
}

// The current channel joins the retired ones. Called from inside an event handler, it returns
// without joining, because that handler's own thread may be among them. Otherwise all retired
// threads are waited for and joined outside channel_mutex_.
void TCustomPlayer::FinishEventThreads() {
  std::vector<std::shared_ptr<EventChannel>> finishing;
  {
    std::lock_guard lock(channel_mutex_);
    if (channel_) retired_.push_back(std::move(channel_));
    channel_.reset();
    if (InEventHandler()) return;
    finishing.swap(retired_);
  }
  for (auto& channel : finishing) {
    WaitServicing(channel->done);
    channel->thread.join();
  }
}

// Off the main thread it simply blocks. On the main thread it keeps processing pending calls,
// since the threads being waited for may need it.
void TCustomPlayer::WaitServicing(ManualResetEvent& event) {
  if (!OnMainThread()) {
    while (!event.WaitFor(std::chrono::milliseconds(100))) {
    }
    return;
  }
  while (!event.IsSet()) ProcessPendingCalls(kWaitSlice);
}

// The context is swapped out under the lock, so Context() returns null from here on. Its
// statistics are kept, so Stats() still answers after the close.
void TCustomPlayer::ClosePlayback() {
  std::shared_ptr<PlaybackContext> ctx;
  {
    std::lock_guard lock(context_mutex_);
    ctx.swap(context_);
  }
  if (ctx) {
    ClosePlaybackContext(*ctx);
    KeepStats(StatsOf(*ctx));
  }
  ResetFileState();
  StopAudioSubsystem();
}

void TCustomPlayer::ResetFileState() {
  last_reported_position_ = INT64_MIN;
  current_position_ = -1;
  step_ = 0;
  seeking_ = false;
  // Set here so that a caller waiting on a seek is released when the file state is dropped.
  seek_done_.Set();
}

void TCustomPlayer::Pause() {
  auto ctx = Context();
  if (!ctx || ctx->Paused) return;
  TogglePause(*ctx);
  ClearStep();
  SetPlayState(psPause);
}

void TCustomPlayer::Resume() {
  auto ctx = Context();
  if (!ctx || !ctx->Paused) return;
  TogglePause(*ctx);
  ClearStep();
  SetPlayState(psResume);
}

// Byte seeks use the position unchanged. Time seeks are capped at a known duration and shifted by
// StartTime. For example, Duration 60000000, position 90000000 and StartTime 1000000 give a target
// of 61000000. The third RequestSeek argument is 1 for positions at or before 0.
void TCustomPlayer::Seek(std::int64_t position, std::uint8_t seek_flags, bool wait_for_seek_end) {
  auto ctx = Context();
  if (!ctx) return;
  if (seek_flags & AVSEEK_FLAG_BYTE) {
    RequestSeek(*ctx, position, 0, seek_flags);
  } else {
    // An unknown duration (-1) must not become the target.
    std::int64_t target = ctx->Duration > 0 ? std::min(position, ctx->Duration.load()) : position;
    target += ctx->StartTime;
    RequestSeek(*ctx, target, position <= 0 ? 1 : 0, seek_flags);
  }
  if (!wait_for_seek_end) return;
  WaitServicing(seek_done_);
  if (ctx->VideoStream >= 0) WaitServicing(frame_ready_);
}

void TCustomPlayer::SeekRelative(double seconds, std::uint8_t seek_flags, bool wait_for_seek_end) {
  auto ctx = Context();
  if (!ctx) return;
  if (seek_flags & AVSEEK_FLAG_BYTE) {
    // Bytes per second from the bit rate, or 180000 when the rate is unknown. For example, BitRate
    // 1600000 gives 200000, so 2.5 s moves the target 500000 bytes past VideoCurrentPos, which is
    // clamped to 0 first.
    const std::int64_t rate = ctx->BitRate > 0 ? ctx->BitRate / 8 : 180000;
    std::int64_t position;
    {
      std::lock_guard lock(ctx->ClockMutex);
      position = std::max<std::int64_t>(ctx->VideoCurrentPos, 0);
    }
    RequestSeek(*ctx, position + std::llround(seconds * rate), 0, seek_flags);
  } else {
    // Master clock plus offset, in microseconds. For example, a clock of 10.0 and seconds -3 give
    // target 7000000 and relative -3000000.
    const auto target = std::llround((MasterClockOf(*ctx) + seconds) * 1000000);
    RequestSeek(*ctx, target, std::llround(seconds * 1000000), seek_flags);
  }
  if (!wait_for_seek_end) return;
  WaitServicing(seek_done_);
  if (ctx->VideoStream >= 0) WaitServicing(frame_ready_);
}

const TBitmap& TCustomPlayer::CurrentFrame() {
  std::int64_t pts;
  return CurrentFrameWithPTS(pts);
}

// The returned reference points into snapshot_, which the next call overwrites. pts stays -1
// unless a picture has been shown. Otherwise it is microseconds from StartTime: ShownPTS 12.5 with
// StartTime 500000 gives 12000000.
const TBitmap& TCustomPlayer::CurrentFrameWithPTS(std::int64_t& pts) {
  std::lock_guard lock(snapshot_mutex_);
  pts = -1;
  auto ctx = Context();
  if (!ctx || ctx->VideoStream < 0) {
    snapshot_.Resize(0, 0);
    return snapshot_;
  }
  std::lock_guard shown_lock(ctx->ShownMutex);
  if (!ctx->Shown) {
    snapshot_.Resize(ctx->FrameWidth, ctx->FrameHeight);
    return snapshot_;
  }
  // A picture that cannot be converted gives an empty bitmap.
  const std::shared_ptr<const TBitmap> bitmap = ctx->Shown->Bitmap();
  snapshot_ = bitmap ? *bitmap : TBitmap{};
  pts = std::llround(ctx->ShownPTS * 1000000) - ctx->StartTime;
  return snapshot_;
}

void TCustomPlayer::NotifyResize(int width, int height) {
  if (auto ctx = Context()) {
    // While a file is open, the play thread applies the new size. Without a file it is only stored
    // for the next open.
    PushPlayEvent(PlayEventKind::Resize, ctx.get(), width, height);
  } else {
    screen_width_ = width;
    screen_height_ = height;
  }
}

void TCustomPlayer::NotifyExpose() {
  if (auto ctx = Context()) PushPlayEvent(PlayEventKind::Expose, ctx.get());
}

void TCustomPlayer::SetOnFileOpen(TFileOpenEvent handler) {
  std::lock_guard lock(handler_mutex_);
  on_file_open_ = std::move(handler);
}
void TCustomPlayer::SetOnPosition(TPositionEvent handler) {
  std::lock_guard lock(handler_mutex_);
  on_position_ = std::move(handler);
}
void TCustomPlayer::SetOnState(TPlayStateEvent handler) {
  std::lock_guard lock(handler_mutex_);
  on_state_ = std::move(handler);
}
void TCustomPlayer::SetOnHook(THookEvent handler) {
  std::lock_guard lock(handler_mutex_);
  on_hook_ = std::move(handler);
}

void TCustomPlayer::SetAspectRatio(float value) {
  // exchange returns the old value, so a redisplay is requested only when the ratio actually
  // changes.
  if (aspect_ratio_.exchange(value) == value) return;
  if (auto ctx = Context()) PushPlayEvent(PlayEventKind::DisplayRequest, ctx.get());
}

void TCustomPlayer::SetAudioVolume(TAudioVolume value) {
  audio_volume_ = std::clamp(value, 0, kMaxAudioVolume);
}

std::string TCustomPlayer::About() const {
  std::lock_guard lock(text_mutex_);
  return about_;
}
void TCustomPlayer::SetAbout(const std::string& value) {
  std::lock_guard lock(text_mutex_);
  about_ = value;
}
std::string TCustomPlayer::FileName() const {
  std::lock_guard lock(text_mutex_);
  return file_name_;
}
std::string TCustomPlayer::LastErrMsg() const {
  std::lock_guard lock(text_mutex_);
  return last_err_msg_;
}
void TCustomPlayer::SetLastErrMsg(const std::string& text) {
  std::lock_guard lock(text_mutex_);
  last_err_msg_ = text;
}

bool TCustomPlayer::IsOpen() const {
  return Context() != nullptr;
}

bool TCustomPlayer::SoundDeviceMissing() const {
  auto ctx = Context();
  return ctx && ctx->SoundDeviceMissing;
}

// Live figures while a file is open, else those kept when the last one closed.
TPlaybackStats TCustomPlayer::Stats() const {
  if (auto ctx = Context()) return StatsOf(*ctx);
  std::lock_guard lock(text_mutex_);
  return last_stats_;
}

void TCustomPlayer::KeepStats(const TPlaybackStats& stats) {
  std::lock_guard lock(text_mutex_);
  last_stats_ = stats;
}

std::shared_ptr<PlaybackContext> TCustomPlayer::Context() const {
  std::lock_guard lock(context_mutex_);
  return context_;
}

void TCustomPlayer::ReportPlayerError(const std::string& text, bool store) {
  PlayerLog(llError, text);
  if (store) SetLastErrMsg(text);
}

void TCustomPlayer::AttachProbe(AVFormatContext* context) {
  probe_.AttachFormatContext(context);
}

void TCustomPlayer::DetachProbe() {
  probe_.AttachFormatContext(nullptr);
}

bool TCustomPlayer::StartAudioSubsystem(VideoSurface* surface) {
  // The environment variable is set before SDL_InitSubSystem, which is when SDL reads it.
  if (const char* driver = AudioDriverName(audio_driver_)) setenv("SDL_AUDIODRIVER", driver, 1);
  // Opening audio starts SDL's events, which would otherwise take SIGINT and SIGTERM over
  // and turn them into quit events nobody reads: the host decides what they do.
  sdl::SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (sdl::SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    ReportPlayerError(FormatText("Could not initialize SDL with ScreenHandle(%u): %s",
                                 static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(surface)),
                                 sdl::SDL_GetError()),
                      true);
    return false;
  }
  // StopAudioSubsystem clears this with exchange, so its repeated calls from Stop and
  // ClosePlayback quit the subsystem at most once per start.
  audio_started_ = true;
  const char* name = sdl::SDL_GetCurrentAudioDriver();
  PlayerLog(llDebug, FormatText("using audio driver: %s\n", name ? name : ""));
  return true;
}

void TCustomPlayer::StopAudioSubsystem() {
  if (audio_started_.exchange(false)) sdl::SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace kestrel
