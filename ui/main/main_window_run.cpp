// Converting from the main window: Start (the run control prepares and starts the checked
// jobs), the progress of the rows and the progress window, Cancel, and closing the
// window, which stops the engine and the player without hanging, even in a run.
#include <QCloseEvent>
#include <QTimer>

#include "jobs/preferences.h"
#include "jobs/run_estimate.h"
#include "jobs/status_lines.h"
#include "ui/common/dialog_service.h"
#include "ui/format/profile_picker_box.h"
#include "ui/main/job_list_model.h"
#include "ui/main/main_window.h"
#include "ui/windows/progress_window.h"

namespace kestrel::ui {

void MainWindow::ConnectRunControl() {
  run_->SetFrameSizeCheck([this] { return CheckFrameSizeForStart(); });
  jobs::TRunEvents events;
  events.message = [this](const std::string& title, const std::string& text) {
    ShowNotice(QString::fromStdString(title), QString::fromStdString(text));
  };
  events.left_out = [this](const jobs::TLeftOutJob& job) {
    const std::string caption =
        job.row >= 0 && job.row < jobs_.Count() ? jobs_.Row(job.row).Caption : std::string();
    run_problems_.push_back(jobs::NotConvertedLine(caption, job.reason));
    SetStatus(QString::fromStdString(run_problems_.back()));
  };
  events.progress = [this](int row, const TProgressInfo& info, const jobs::TProgressTexts& texts) {
    OnProgress(row, info, texts);
  };
  events.preview = [this](const TPreviewInfo& info) { progress_->ShowPicture(info.Bitmap); };
  events.job_ended = [this](int row, const TTerminateInfo& info) { OnJobEnded(row, info); };
  events.run_ended = [this] { OnRunEnded(); };
  run_->SetEvents(std::move(events));
  connect(progress_, &ProgressWindow::CancelRequested, this, &MainWindow::CancelConversion);
  connect(progress_, &ProgressWindow::PauseRequested, this, [this] { run_->Pause(); });
  connect(progress_, &ProgressWindow::ResumeRequested, this, [this] { run_->Resume(); });
  connect(progress_, &ProgressWindow::PostActionsChanged, this,
          [this] { run_->SetPostActions(progress_->PostActions()); });
}

void MainWindow::StartConversion() {
  if (closing_ || run_->Running()) return;
  run_->SetPostActionCommands(jobs::ReadPostActionCommands(settings_));
  run_->SetThreadCount(jobs::ReadConversionsAtOnce(settings_));
  if (!jobs_.CheckedRows().empty()) StopPreview();
  run_problems_.clear();
  cancelling_ = false;
  if (!run_->Start()) return;  // the reason was shown through the run's messages
  UpdateButtons();
  progress_->BeginRun(jobs::ExpectedLengths(jobs_, run_->TaskRows()));
  progress_->show();
  SetStatus(QStringLiteral("Converting %1 files…").arg(run_->TaskRows().size()));
}

void MainWindow::OnProgress(int row, const TProgressInfo& info, const jobs::TProgressTexts& texts) {
  // A file missing at the restore that converts is there again.
  if (row >= 0 && row < jobs_.Count()) jobs_.Row(row).Missing = false;
  job_model_->RowChanged(row);
  progress_->ShowProgress(info, texts);
}

void MainWindow::OnJobEnded(int row, const TTerminateInfo& info) {
  job_model_->RowChanged(row);
  progress_->JobEnded(info);
  if (info.Finished) return;
  if (run_->Cancelled() || row < 0 || row >= jobs_.Count()) return;
  run_problems_.push_back(jobs::NotConvertedLine(jobs_.Row(row).Caption, info.ExceptionMsg));
  SetStatus(QString::fromStdString(run_problems_.back()));
}

void MainWindow::OnRunEnded() {
  progress_->CloseAtRunEnd();
  cancelling_ = false;
  UpdateButtons();
  if (run_->Cancelled()) {
    SetStatus(QStringLiteral("The conversion was cancelled."));
  } else if (run_problems_.empty()) {
    SetStatus(QStringLiteral("Every file was converted."));
  } else {
    QString details;
    for (const std::string& problem : run_problems_)
      details += QString::fromStdString(problem) + QLatin1Char('\n');
    SetStatus(QStringLiteral("%1 of the files were not converted: see the details.")
                  .arg(run_problems_.size()),
              details.trimmed());
  }
  // Files probed during the run are added now.
  QTimer::singleShot(0, this, &MainWindow::OnProbesReady);
  emit RunFinished();
}

void MainWindow::CancelConversion() {
  if (cancelling_ || !run_ || !run_->Running()) return;
  cancelling_ = true;
  run_->Cancel();  // waits for the tasks, keeping the GUI thread's events going
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (closing_) {
    event->ignore();
    return;
  }
  if (!exit_without_asking_ &&
      !AskYesNo(this, QStringLiteral("Warning"), QStringLiteral("Do you really want to exit?"))) {
    event->ignore();
    return;
  }
  // A clean exit: nothing to restore at the next start.
  ClearKeptQueue();
  closing_ = true;
  if (!picker_->SaveCategoryState())
    log_ << QString::fromStdString("lstformat: " + settings_.LastErrMsg());
  ShutDownParts();
  progress_->CloseAtRunEnd();
  event->accept();
}

// The engine's handlers go first, then its tasks are stopped (waiting for them), the
// player is stopped without waiting, and the probes still queued are dropped.
void MainWindow::ShutDownParts() {
  closing_ = true;
  run_.reset();
  player_.Stop(false);
  probe_queue_.reset();
}

}  // namespace kestrel::ui
