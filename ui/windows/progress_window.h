// "Progress": the window shown, not modal, while a run converts. It shows the running job (its
// file, current time, length, size so far, "[k/n]" and its bar), the whole run's bar with
// the time the queue still needs (jobs::TRunEstimate), and a small live picture of the
// frames being encoded, redrawn at most every 100 ms. It offers Pause and Resume, Cancel,
// a snapshot of the picture, and the two actions for the end of the run. Cancel, Escape and
// closing the window ask before the run is stopped; the window closes at the end of the run.
//
// The window only shows and asks: its owner runs the conversion, feeds it the run's
// events and acts on its requests.
#pragma once

#include <QDialog>
#include <QImage>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/task_records.h"
#include "jobs/run_control.h"
#include "jobs/run_estimate.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QToolButton;

namespace kestrel::ui {

class FittedPicture;

// Writes a snapshot: `full` is the frame as encoded, `small` the picture as the window
// shows it (background included). The writer reads the snapshot settings and reports its
// own problems to the user.
using SnapshotWriter =
    std::function<void(QWidget* parent, const QImage& full, const QImage& small)>;

// The picture a task hands over, copied into an image of its own.
QImage ImageOfFrame(const TFramePicture& picture);

class ProgressWindow : public QDialog {
  Q_OBJECT

 public:
  explicit ProgressWindow(QWidget* parent = nullptr);

  // Without a writer the snapshot button is hidden.
  void SetSnapshotWriter(SnapshotWriter writer);

  // A run begins: one expected length per task, in task order (microseconds, 0 when not
  // known). The texts are emptied, the picture cleared, Pause enabled and Resume not, and
  // "Open the output folder after conversion" checked again.
  void BeginRun(std::vector<std::int64_t> lengths_us);
  void ShowProgress(const TProgressInfo& info, const jobs::TProgressTexts& texts);
  // The picture just encoded; it is copied and drawn at the next redraw.
  void ShowPicture(const TFramePicture& picture);
  void JobEnded(const TTerminateInfo& info);
  // Closes the window at the end of the run without asking for a cancel.
  void CloseAtRunEnd();

  jobs::TPostActions PostActions() const;
  // Saves a snapshot of the latest picture (nothing without one or without a writer).
  void SaveSnapshot();
  // Asks whether to stop the run (the file being written is kept as a partial file) and
  // requests the cancel on Yes; true when it did.
  bool AskToStop();

  QLabel* FileLabel() const { return file_; }
  QLabel* CurrentTimeLabel() const { return current_time_; }
  QLabel* LengthLabel() const { return length_; }
  QLabel* SizeLabel() const { return file_size_; }
  QLabel* ProgressLabel() const { return progress_; }
  QLabel* TimeLeftLabel() const { return time_left_; }
  QProgressBar* JobBar() const { return bar_; }
  QProgressBar* RunBar() const { return run_bar_; }
  FittedPicture* Picture() const { return picture_; }
  QPushButton* PauseButton() const { return pause_; }
  QPushButton* ResumeButton() const { return resume_; }
  QPushButton* CancelButton() const { return cancel_; }
  QToolButton* SnapshotButton() const { return snapshot_; }
  QCheckBox* ShutDownBox() const { return shut_down_; }
  QCheckBox* OpenFolderBox() const { return open_folder_; }
  const jobs::TRunEstimate& Estimate() const { return estimate_; }

 signals:
  void PauseRequested();
  void ResumeRequested();
  void CancelRequested();
  // One of the two end-of-run boxes changed (or was checked again at BeginRun).
  void PostActionsChanged();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void Pause();
  void Resume();
  void Tick();
  void ShowEstimate();

  QLabel* file_;
  QLabel* current_time_;
  QLabel* length_;
  QLabel* file_size_;
  QLabel* progress_;
  QLabel* time_left_;
  QProgressBar* bar_;
  QProgressBar* run_bar_;
  FittedPicture* picture_;
  QPushButton* pause_;
  QPushButton* resume_;
  QPushButton* cancel_;
  QToolButton* snapshot_;
  QCheckBox* shut_down_;
  QCheckBox* open_folder_;
  QTimer* timer_;
  SnapshotWriter write_snapshot_;
  jobs::TRunEstimate estimate_;
  QImage latest_;               // the latest picture handed over
  bool picture_dirty_ = false;  // it is not drawn yet
  bool run_ended_ = true;
  bool asking_ = false;  // the stop question is open
};

}  // namespace kestrel::ui
