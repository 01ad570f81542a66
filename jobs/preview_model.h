// What the preview pane shows: its play state, which of its controls are enabled, the two
// time labels, and where a release on the position bar seeks. The pane's widgets call the
// handlers below as the player and the user act, and show the results.
#pragma once

#include <cstdint>
#include <string>

namespace kestrel::jobs {

enum class TPreviewState { kStopped, kPlaying, kPaused };

struct TPreviewControls {
  bool play = true;
  bool pause = false;
  bool stop = false;
  bool snapshot = false;
  bool position = false;  // the position bar
  bool operator==(const TPreviewControls&) const = default;
};

// The text both labels show while nothing plays.
inline constexpr const char* kPreviewIdleTime = "00:00:00";

// The duration label: whole seconds rounded half to even, as hours without padding and
// two-digit minutes and seconds ("0:05:08" for 307.5 s); 0:00:00 for a negative duration.
std::string PreviewDurationText(std::int64_t duration_us);
// The position label: "HH:MM:SS.mmm", hours not wrapped; an unknown (negative) position
// shows as 0.
std::string PreviewPositionText(std::int64_t position_us);

// Why `file` cannot be played, for the message Play shows: a folder or a file that is gone
// says so (the player's own words for them mean little); otherwise the player's reason.
std::string PlayProblemText(const std::string& file, const std::string& player_error);

class TPreviewModel {
 public:
  TPreviewState State() const { return state_; }
  const TPreviewControls& Controls() const { return controls_; }
  const std::string& PositionText() const { return position_text_; }
  const std::string& DurationText() const { return duration_text_; }
  std::int64_t Duration() const { return duration_us_; }

  // The player was asked to open a file (the controls change before it reports back).
  void Opened();
  // The others return false, changing nothing, when the state does not allow them: pause
  // only while playing, resume only while paused, stop unless stopped. The end of the file
  // stops too (the player then waits paused at the start).
  bool Paused();
  bool Resumed();
  bool Stopped();
  // The player's reports.
  void FileOpened(std::int64_t duration_us);
  void PositionChanged(std::int64_t position_us);

  // Microseconds to seek to for a release at `value` of a bar ending at `maximum`:
  // Trunc(value / maximum x duration); -1 when there is nothing to seek in.
  std::int64_t SeekTarget(int value, int maximum) const;
  // Where the bar (ending at `maximum`) stands for the last reported position while the
  // user is not moving it: the position's share of the duration, rounded down, inside the
  // bar; 0 when stopped or without a duration.
  int BarValue(int maximum) const;

 private:
  TPreviewState state_ = TPreviewState::kStopped;
  TPreviewControls controls_;
  std::string position_text_ = kPreviewIdleTime;
  std::string duration_text_ = kPreviewIdleTime;
  std::int64_t duration_us_ = -1;
  std::int64_t position_us_ = 0;
};

}  // namespace kestrel::jobs
