/*
 * Wraps a TMediaPlayer for the editing dialogs, turning its callbacks into Qt signals and passing
 * every decoded picture to the renderer. Open loads the libraries on first use, then the file, and
 * keeps the player's error text on failure. Step seeks by a signed amount, then after a short
 * single-shot timer checks whether the position moved. If it did not, the step doubles and seeks
 * again, up to kStepTries seeks in all. At the end of playback the player pauses and seeks back to
 * the start.
 */
#include "ui/dialogs/preview_player.h"

#include <cmath>

#include "settings/locations.h"

namespace kestrel::ui {
namespace {

constexpr int kStepTries = 4;
constexpr int kStepCheckMs = 150;  // a seek of a local file has shown its picture by then

}  // namespace

PreviewPlayer::PreviewPlayer(jobs::TPreviewRenderer& renderer, std::string library_folder,
                             QObject* parent)
    : QObject(parent),
      renderer_(renderer),
      library_folder_(library_folder.empty() ? settings::ExecutableDir() + "LibAV"
                                             : std::move(library_folder)) {
  player_.SetOnFileOpen(
      [this](TCustomPlayer&, std::int64_t duration, int width, int height, int&, int&) {
        // The stored duration bounds stepping and feeds Duration(), which the controls use to map
        // bar positions.
        duration_us_ = duration;
        emit FileOpened(duration, width, height);
      });
  player_.SetOnPosition(
      [this](TCustomPlayer&, std::int64_t position) { emit PositionChanged(position); });
  player_.SetOnState([this](TCustomPlayer&, TPlayState state) { OnState(state); });
  player_.SetOnHook([this](TCustomPlayer&, TBitmap& bitmap, std::int64_t pts) {
    renderer_.Render(TBgrFrame{bitmap.Bits.data(), bitmap.Width, bitmap.Height, bitmap.Stride},
                     pts);
  });
  player_.SetHook(true);
  step_check_.setSingleShot(true);
  step_check_.setInterval(kStepCheckMs);
  connect(&step_check_, &QTimer::timeout, this, &PreviewPlayer::CheckStep);
}

PreviewPlayer::~PreviewPlayer() {
  // The callbacks are cleared before stopping so the player no longer calls into this object while
  // it shuts down.
  player_.SetOnPosition(nullptr);
  player_.SetOnState(nullptr);
  player_.SetOnFileOpen(nullptr);
  player_.Stop(true);
}

bool PreviewPlayer::Open(const std::string& file_name, VideoSurface* surface) {
  last_error_.clear();
  if (!player_.LibrariesLoaded() && !player_.LoadLibraries(library_folder_)) {
    last_error_ = QString::fromStdString(player_.LastErrMsg());
    return false;
  }
  if (!player_.Open(file_name, surface)) {
    last_error_ = QString::fromStdString(player_.LastErrMsg());
    return false;
  }
  return true;
}

void PreviewPlayer::Play() {
  player_.Resume();
}

void PreviewPlayer::Pause() {
  player_.Pause();
}

bool PreviewPlayer::Paused() const {
  return player_.PlayState() == psPause;
}

void PreviewPlayer::SeekTo(std::int64_t time_us) {
  player_.Seek(std::max<std::int64_t>(time_us, 0), 0, false);
}

void PreviewPlayer::Step(double seconds) {
  if (!player_.IsOpen() || seconds == 0) return;
  step_from_us_ = std::max<std::int64_t>(Position(), 0);
  step_us_ = std::llround(seconds * 1000000);
  step_tries_ = kStepTries;
  SeekStep();
}

void PreviewPlayer::SeekStep() {
  std::int64_t target = step_from_us_ + step_us_;
  // The target is clamped to a known end. For example, from 8 s with a 4 s step and a 10 s
  // duration, the seek goes to 10 s.
  if (duration_us_ > 0) target = std::min(target, duration_us_);
  player_.Seek(std::max<std::int64_t>(target, 0), step_us_ < 0 ? 1 : 0, false);  // 1: backward
  --step_tries_;
  step_check_.start();
}

void PreviewPlayer::CheckStep() {
  const std::int64_t now = Position();
  // A step counts as moved only when the position passed the start point in the step's direction;
  // landing back on the same key picture does not count.
  const bool moved = step_us_ > 0 ? now > step_from_us_ : now < step_from_us_;
  const std::int64_t target = step_from_us_ + step_us_;
  // A target at or beyond either end stops the retries, since doubling could go no further.
  const bool at_an_end = target <= 0 || (duration_us_ > 0 && target >= duration_us_);
  if (moved || at_an_end || step_tries_ <= 0) return;
  step_us_ *= 2;
  SeekStep();
}

void PreviewPlayer::Stop(bool wait) {
  step_check_.stop();
  player_.Stop(wait);
}

void PreviewPlayer::OnState(TPlayState state) {
  emit StateChanged(state);
  if (state != psEnd) return;
  // At the end the preview goes back to the start and waits there, paused. Paused first:
  // a seek made while paused shows its picture, however long the seek takes.
  player_.Pause();
  player_.Seek(0, 4, false);  // any frame
  emit Ended();
}

}  // namespace kestrel::ui
