// The preview pane at the right of the main window: a small player for the current row of
// the job list with play, pause, stop and snapshot buttons, a position bar that seeks when
// the mouse button is released on it, the position and duration labels, Mute and the
// volume bar. What it shows and enables comes from jobs::TPreviewModel; snapshots are
// written by the shared snapshot writer, and a line under the controls names the file
// written with a link to its folder. The pane plays the source as decoded, without the
// job's marks or crop.
#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>
#include <string>

#include "jobs/preview_model.h"
#include "player/custom_player.h"
#include "settings/ini_file.h"

class QCheckBox;
class QLabel;
class QSlider;
class QToolButton;

namespace kestrel {
class WidgetSurface;
}

namespace kestrel::ui {

// What the pane asks of the job list.
struct PreviewSource {
  // The file of the list's current row, making the first row current when none is; empty
  // for an empty list.
  std::function<std::string()> current_file;
  // Runs Add; true when files are on their way (the pane then plays once they arrive).
  std::function<bool()> add_files;
};

class PreviewPane : public QWidget {
  Q_OBJECT

 public:
  // The player and the settings file outlive the pane; `library_folder` is where the
  // player's libraries are loaded from when they are not loaded yet.
  PreviewPane(TMediaPlayer& player, settings::IniFile& settings, std::string library_folder,
              QWidget* parent = nullptr);
  ~PreviewPane() override;

  void SetSource(PreviewSource source) { source_ = std::move(source); }

  // The buttons' commands.
  void Play();
  void Pause();
  void Stop();
  void Snapshot();
  // Plays `file` from its start (a double-click on a row).
  void PlayFile(const std::string& file);
  // Shows the first picture of `file` paused at its start (a row was selected), unless the
  // pane already has that file open; an empty name stops the preview (no row left).
  void ShowFile(const std::string& file);
  // Files were added to the list: a Play that asked for them plays the current row now.
  void FilesAdded();

  const jobs::TPreviewModel& Model() const { return model_; }
  // Texts that no message box shows (libraries that could not be loaded, settings that
  // could not be written); also printed on standard error.
  const QStringList& Log() const { return log_; }

  QToolButton* PlayButton() const { return play_; }
  QToolButton* PauseButton() const { return pause_; }
  QToolButton* StopButton() const { return stop_; }
  QToolButton* SnapshotButton() const { return snapshot_; }
  QSlider* PositionBar() const { return position_; }
  QLabel* TimeLabel() const { return time_; }
  QLabel* DurationLabel() const { return duration_; }
  QCheckBox* MuteBox() const { return mute_; }
  QSlider* VolumeBar() const { return volume_; }
  // Where the last snapshot went, with a link that opens its folder; hidden before one.
  QLabel* SnapshotLine() const { return snapshot_line_; }
  WidgetSurface* Display() const { return display_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildLayout();
  void ConnectControls();
  void ConnectPlayer();
  void ReadStartSettings();
  bool EnsureLibraries();
  void Open(const std::string& file, bool paused = false);
  void ShowModel();
  void ResetPositionBar();
  void SeekToBar();
  bool PositionBarEvent(QEvent* event);
  bool VolumeBarEvent(QEvent* event);
  void StoreSetting(std::string_view key, int value);
  void AddLog(const QString& line);
  void ShowSnapshotLine(const QStringList& written, const QString& folder);
  void OpenSnapshotFolder();
  // The player's reports (on the GUI thread).
  void OnFileOpen(std::int64_t duration_us, int& screen_width, int& screen_height);
  void OnPosition(std::int64_t position_us);
  void OnState(TPlayState state);

  TMediaPlayer& player_;
  settings::IniFile& settings_;
  const std::string library_folder_;
  PreviewSource source_;
  jobs::TPreviewModel model_;
  std::string file_;             // the file the player has open for the pane
  bool opening_ = false;         // inside the player's Open
  bool play_requested_ = false;  // Play on an empty list waits for files
  bool seeking_ = false;         // the left button is down on the position bar
  QStringList log_;

  WidgetSurface* display_ = nullptr;
  QToolButton* play_ = nullptr;
  QToolButton* pause_ = nullptr;
  QToolButton* stop_ = nullptr;
  QToolButton* snapshot_ = nullptr;
  QSlider* position_ = nullptr;
  QLabel* time_ = nullptr;
  QLabel* duration_ = nullptr;
  QCheckBox* mute_ = nullptr;
  QSlider* volume_ = nullptr;
  QLabel* snapshot_line_ = nullptr;
  QString snapshot_folder_;  // the folder of the last snapshot
};

}  // namespace kestrel::ui
