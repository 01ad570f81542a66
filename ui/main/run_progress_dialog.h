// The window shown while a run converts: the bar, the texts of the job converting
// ("Current Time", "Length", "File Size", "Progress", "File") and Cancel. It is modal for
// the whole run; closing it cancels the run.
#pragma once

#include <QDialog>

#include "jobs/run_control.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace kestrel::ui {

class RunProgressDialog : public QDialog {
  Q_OBJECT

 public:
  explicit RunProgressDialog(QWidget* parent = nullptr);

  void ShowTexts(const jobs::TProgressTexts& texts);
  void ShowFinishedJob();  // the bar at 100
  void Reset();
  // Closes the window at the end of the run without asking for a cancel.
  void CloseAtRunEnd();
  QPushButton* CancelButton() const { return cancel_; }

 signals:
  void CancelRequested();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  QProgressBar* bar_;
  QLabel* current_time_;
  QLabel* length_;
  QLabel* file_size_;
  QLabel* progress_;
  QLabel* file_;
  QPushButton* cancel_;
  bool run_ended_ = false;
};

}  // namespace kestrel::ui
