// The playback row under an editing dialog's preview: play and pause buttons, the
// position bar and the time labels, driving the dialog's PreviewPlayer.
#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

namespace kestrel::ui {

class PositionBar;
class PreviewPlayer;

class PreviewControls : public QWidget {
  Q_OBJECT

 public:
  // How the labels show times: kClock "H:MM:SS" beside "Time:" and "Length:" captions
  // (the crop dialog); kTime "Time:    hh:mm:ss.mmm" and "Duration:    hh:mm:ss.mmm".
  enum class TimeStyle { kClock, kTime };

  PreviewControls(PreviewPlayer& player, TimeStyle style, QWidget* parent = nullptr);

  // After a failed open: nothing to play, and why.
  void DisablePlayback(const QString& reason);

  QToolButton* PlayButton() const { return play_; }
  QToolButton* PauseButton() const { return pause_; }
  PositionBar* Bar() const { return bar_; }
  QLabel* TimeLabel() const { return time_; }
  QLabel* LengthLabel() const { return length_; }
  QLabel* MessageLabel() const { return message_; }

 private:
  void FileOpened(qint64 duration_us);
  void ShowPosition(qint64 position_us);
  void ShowState(int state);
  void Seek(int bar_position);

  PreviewPlayer& player_;
  const TimeStyle style_;
  QToolButton* play_;
  QToolButton* pause_;
  PositionBar* bar_;
  QLabel* time_;
  QLabel* length_;
  QLabel* message_;
};

}  // namespace kestrel::ui
