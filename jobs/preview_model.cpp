/*
 * Holds the preview pane's play state and turns the player's times into the pane's labels and bar
 * positions. Opened, Paused, Resumed and Stopped move the pane between stopped, playing and
 * paused, and set which controls are enabled. FileOpened and PositionChanged record the player's
 * reports, and SeekTarget and BarValue convert between those microseconds and bar steps.
 */
#include "jobs/preview_model.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "medialib/text_utils.h"

namespace kestrel::jobs {

std::string PreviewDurationText(std::int64_t duration_us) {
  // A negative duration stands for an unknown one.
  if (duration_us < 0) return FormatClock(0);
  // Half to even: 307.5 s shows as 308, 306.5 s as 306.
  const std::int64_t seconds = duration_us / 1000000;
  const std::int64_t rest = duration_us % 1000000;
  const bool up = rest > 500000 || (rest == 500000 && seconds % 2 == 1);
  return FormatClock(seconds + (up ? 1 : 0));
}

std::string PlayProblemText(const std::string& file, const std::string& player_error) {
  std::error_code ec;
  // The error_code overload does not throw; a status that cannot be read matches neither check
  // below.
  const std::filesystem::file_status status = std::filesystem::status(file, ec);
  std::string reason;
  if (status.type() == std::filesystem::file_type::not_found) {
    reason = "the file no longer exists";
  } else if (status.type() == std::filesystem::file_type::directory) {
    reason = "it is a folder, not a media file";
  } else if (!player_error.empty()) {
    reason = player_error;
  } else {
    reason = "it could not be opened";
  }
  return file + " cannot be played: " + reason + ".";
}

std::string PreviewPositionText(std::int64_t position_us) {
  return FormatDuration(position_us < 0 ? 0 : position_us);
}

void TPreviewModel::Opened() {
  state_ = TPreviewState::kPlaying;
  position_us_ = 0;
  // Play stays disabled while the file opens; the position restarts at 0 for BarValue.
  controls_ = {.play = false, .pause = true, .stop = true, .snapshot = true, .position = true};
}

bool TPreviewModel::Paused() {
  if (state_ != TPreviewState::kPlaying) return false;
  state_ = TPreviewState::kPaused;
  controls_.play = true;
  controls_.pause = false;
  controls_.stop = true;
  controls_.snapshot = true;
  return true;
}

bool TPreviewModel::Resumed() {
  if (state_ != TPreviewState::kPaused) return false;
  state_ = TPreviewState::kPlaying;
  controls_.play = false;
  controls_.pause = true;
  controls_.snapshot = true;
  return true;
}

bool TPreviewModel::Stopped() {
  if (state_ == TPreviewState::kStopped) return false;
  state_ = TPreviewState::kStopped;
  // Back to the defaults with only play enabled; duration -1 makes SeekTarget return -1 and
  // BarValue 0 until the next FileOpened.
  controls_ = TPreviewControls{};
  position_text_ = duration_text_ = kPreviewIdleTime;
  duration_us_ = -1;
  return true;
}

void TPreviewModel::FileOpened(std::int64_t duration_us) {
  duration_us_ = duration_us;
  duration_text_ = PreviewDurationText(duration_us);
}

void TPreviewModel::PositionChanged(std::int64_t position_us) {
  // A stopped pane shows no position, even when the player reports its seek to the start.
  if (state_ == TPreviewState::kStopped) return;
  position_text_ = PreviewPositionText(position_us);
  position_us_ = position_us;
}

std::int64_t TPreviewModel::SeekTarget(int value, int maximum) const {
  if (maximum <= 0 || duration_us_ <= 0 || value < 0) return -1;
  const double share = static_cast<double>(value) / maximum;
  // Example: a release at 50 of 200 over 10,000,000 µs seeks to 2,500,000.
  return static_cast<std::int64_t>(std::trunc(share * static_cast<double>(duration_us_)));
}

int TPreviewModel::BarValue(int maximum) const {
  if (state_ == TPreviewState::kStopped || maximum <= 0 || duration_us_ <= 0) return 0;
  // Example: position 3,000,000 of 10,000,000 on a bar of 200 gives 60; a position past the
  // duration is clamped to 200.
  const double share = static_cast<double>(std::max<std::int64_t>(position_us_, 0)) /
                       static_cast<double>(duration_us_);
  return static_cast<int>(
      std::clamp(std::floor(share * maximum), 0.0, static_cast<double>(maximum)));
}

}  // namespace kestrel::jobs
