// The player of an editing dialog: plays the job's source into the dialog's surface and
// hands every picture to the dialog's preview renderer on the player's video thread.
// Its events arrive on the GUI thread as signals.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <string>

#include "jobs/preview_renderer.h"
#include "player/custom_player.h"

namespace kestrel::ui {

class PreviewPlayer : public QObject {
  Q_OBJECT

 public:
  // `library_folder` empty: "LibAV" beside the executable (else the system's libraries).
  PreviewPlayer(jobs::TPreviewRenderer& renderer, std::string library_folder,
                QObject* parent = nullptr);
  // Stops playback and waits for the player's threads, which use the renderer and the
  // surface: the player must be destroyed before them.
  ~PreviewPlayer() override;

  // Loads the libraries when needed and opens the file; FileOpened is emitted before this
  // returns. False with LastError() when the libraries or the file cannot be opened.
  bool Open(const std::string& file_name, VideoSurface* surface);
  QString LastError() const { return last_error_; }
  bool IsOpen() const { return player_.IsOpen(); }

  void Play();
  void Pause();
  bool Paused() const;
  // Seeks to a time in microseconds; a paused player shows the picture there.
  void SeekTo(std::int64_t time_us);
  // Moves the playing position by about `seconds` (negative: back). Seeks land on key
  // pictures: a step that lands where it started is taken again, twice as long, a few
  // times, so that a step always moves when the file has somewhere to go.
  void Step(double seconds);
  // Stops playing; `wait` waits until the player's threads have ended.
  void Stop(bool wait);
  // Switches the renderer off (pictures pass unpainted) or on again.
  void SetHook(bool on) { player_.SetHook(on); }

  std::int64_t Duration() const { return duration_us_; }
  std::int64_t Position() const { return player_.CurrentPosition(); }
  TMediaPlayer& Player() { return player_; }

 signals:
  // Duration in microseconds (<= 0 unknown); width and height -1 without video.
  void FileOpened(qint64 duration_us, int width, int height);
  void PositionChanged(qint64 position_us);
  void StateChanged(int state);  // a TPlayState
  // Playback reached the end: the player went back to the start and is paused there.
  void Ended();

 private:
  void OnState(TPlayState state);
  void SeekStep();
  void CheckStep();

  jobs::TPreviewRenderer& renderer_;
  std::string library_folder_;
  QString last_error_;
  std::int64_t duration_us_ = 0;
  // The step under way: where it started, how far it goes now, tries left.
  std::int64_t step_from_us_ = 0;
  std::int64_t step_us_ = 0;
  int step_tries_ = 0;
  QTimer step_check_;
  TMediaPlayer player_;  // last: stopped first
};

}  // namespace kestrel::ui
