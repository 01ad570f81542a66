// Converting from the main window: Start (the run control prepares and checks the checked
// jobs, the check window asks about problems, then the jobs start), the progress of the
// rows and the progress window, Cancel, the report and the desktop notification at the
// end (Retry failed), and closing the window, which stops the engine and the player
// without hanging, even in a run.
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QTimer>

#include "jobs/confirmations.h"
#include "jobs/count_texts.h"
#include "jobs/preferences.h"
#include "jobs/queue_state.h"
#include "jobs/run_estimate.h"
#include "jobs/run_report.h"
#include "jobs/status_lines.h"
#include "ui/common/dialog_service.h"
#include "ui/common/notification_service.h"
#include "ui/format/profile_picker_box.h"
#include "ui/main/job_list_model.h"
#include "ui/main/job_list_view.h"
#include "ui/main/main_window.h"
#include "ui/windows/pre_run_check_window.h"
#include "ui/windows/progress_window.h"
#include "ui/windows/run_report_window.h"

namespace kestrel::ui {
namespace {

// How long closing the window waits for a cancelled run's last events.
constexpr qint64 kRunEndWaitMs = 10000;

}  // namespace

void MainWindow::ConnectRunControl() {
  run_->SetFrameSizeCheck([this] { return CheckFrameSizeForStart(); });
  jobs::TRunEvents events;
  events.message = [this](const std::string& title, const std::string& text) {
    ShowNotice(QString::fromStdString(title), QString::fromStdString(text));
  };
  events.left_out = [this](const jobs::TLeftOutJob& job) {
    if (job.row < 0 || job.row >= jobs_.Count()) return;
    job_model_->RowChanged(job.row);
    SetStatus(
        QString::fromStdString(jobs::NotConvertedLine(jobs_.Row(job.row).Caption, job.reason)));
  };
  events.problems = [this](const std::vector<jobs::TRunProblem>& problems) {
    check_window_->ShowProblems(problems, jobs_);
  };
  events.progress = [this](int row, const TProgressInfo& info, const jobs::TProgressTexts& texts) {
    OnProgress(row, info, texts);
  };
  events.preview = [this](const TPreviewInfo& info) { progress_->ShowPicture(info.Bitmap); };
  events.job_ended = [this](int row, const TTerminateInfo& info) { OnJobEnded(row, info); };
  events.run_ended = [this] { OnRunEnded(); };
  events.post_action = [this](const std::string& command, int status) {
    const std::string failure = jobs::PostActionFailure(command, status);
    if (failure.empty()) return;
    // Said once the run's end is handled, not from inside it.
    QTimer::singleShot(0, this, [this, text = QString::fromStdString(failure)] {
      ShowNotice(QStringLiteral("Warning"), text);
    });
  };
  run_->SetEvents(std::move(events));
  connect(progress_, &ProgressWindow::CancelRequested, this, &MainWindow::CancelConversion);
  connect(progress_, &ProgressWindow::PauseRequested, this, [this] { run_->Pause(); });
  connect(progress_, &ProgressWindow::ResumeRequested, this, [this] { run_->Resume(); });
  connect(progress_, &ProgressWindow::PostActionsChanged, this,
          [this] { run_->SetPostActions(progress_->PostActions()); });
  ConnectRunWindows();
}

// The answers of the check before a run, and Retry of the report at its end.
void MainWindow::ConnectRunWindows() {
  connect(check_window_, &PreRunCheckWindow::SkipRequested, this, [this] {
    if (closing_) return;
    const bool started = run_->StartSkipping(check_window_->Problems());
    job_model_->ChecksChanged();
    if (started) OnRunStarted();
  });
  connect(check_window_, &PreRunCheckWindow::FixRequested, this, &MainWindow::OnProblemsFixed);
  connect(check_window_, &PreRunCheckWindow::CancelRequested, this, [this] {
    run_->DropPendingRun();
    SetStatus(QStringLiteral("The conversion was not started."));
  });
  connect(report_window_, &RunReportWindow::RetryRequested, this, &MainWindow::RetryFailed);
}

void MainWindow::StartConversion() {
  if (closing_ || run_->Running() || run_->RunPending()) return;
  if (!start_checks_.StartAllowed()) {
    CheckCurrentProfile();  // says why in the status line
    return;
  }
  run_->SetPostActionCommands(jobs::ReadPostActionCommands(settings_));
  run_->SetThreadCount(jobs::ReadConversionsAtOnce(settings_));
  if (!jobs_.CheckedRows().empty()) StopPreview();
  cancelling_ = false;
  report_window_->hide();
  const bool started = run_->Start();
  job_model_->ChecksChanged();  // the rows' results were cleared
  // When it did not start, the reason was shown through the run's messages, or the check
  // window asks what to do.
  if (started) OnRunStarted();
}

void MainWindow::OnRunStarted() {
  UpdateButtons();
  ShowStoredOutputDir();  // the run may have used the default folder instead
  progress_->BeginRun(jobs::ExpectedLengths(jobs_, run_->TaskRows()));
  // Not modal: files can be added, checked and edited meanwhile (for the next Start).
  progress_->show();
  progress_->raise();
  SetStatus(QString::fromStdString(jobs::ConvertingLine(run_->TaskRows().size())));
}

// Back to the list, on the first file that has a problem, with what it needs opened: the
// output folder chooser, or the profile picker.
void MainWindow::OnProblemsFixed() {
  run_->DropPendingRun();
  const std::vector<jobs::TRunProblem> problems = check_window_->Problems();
  if (problems.empty()) return;
  const jobs::TRunProblem& problem = problems.front();
  jobs_.Select(problem.row);
  SyncSelection();
  job_view_->setFocus();
  SetStatus(QString::fromStdString(jobs::FixAdvice(problem)));
  switch (jobs::FixActionOf(problem.kind)) {
    case jobs::TFixAction::kChooseOutputFolder:
      ChooseOutputFolder();
      break;
    case jobs::TFixAction::kChooseProfile:
      picker_->FormatBox()->setFocus();
      if (!picker_->ListVisible()) picker_->ToggleFromArrow();
      break;
    case jobs::TFixAction::kShowRow:
      break;
  }
}

void MainWindow::RetryFailed() {
  if (closing_ || run_->Running()) return;
  const std::vector<int> rows = jobs::CheckOnlyFailed(jobs_, report_window_->Lines());
  job_model_->ChecksChanged();
  if (!rows.empty()) StartConversion();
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
  if (row < 0 || row >= jobs_.Count()) return;
  const jobs::TJobRow& job = jobs_.Row(row);
  if (job.Result == jobs::TJobResult::kFailed)
    SetStatus(QString::fromStdString(jobs::NotConvertedLine(job.Caption, job.ResultReason)));
}

void MainWindow::OnRunEnded() {
  if (closing_) {  // stopped by closing the window: nobody reads a report now
    progress_->CloseAtRunEnd();
    return;
  }
  // Taken before the progress window goes: it is the program's window the user sees.
  const QWidget* active = QApplication::activeWindow();
  const bool was_active = active && (active == this || active->parentWidget() == this);
  progress_->CloseAtRunEnd();
  cancelling_ = false;
  UpdateButtons();
  ShowWrittenFiles();
  const std::vector<jobs::TReportLine> lines = jobs::ReportLines(jobs_, run_->RunRows());
  QString details;
  int not_converted = 0;
  int ended_early = 0;  // converted, with a reason: the source shrank during the run
  for (const jobs::TReportLine& line : lines) {
    if (line.result == jobs::TJobResult::kConverted && !line.reason.empty()) {
      ++ended_early;
      details += QString::fromStdString(jobs::EndedEarlyLine(line.source, line.reason)) +
                 QLatin1Char('\n');
    }
    if (line.result != jobs::TJobResult::kFailed && line.result != jobs::TJobResult::kSkipped)
      continue;
    ++not_converted;
    details += QString::fromStdString(jobs::NotConvertedLine(line.source, line.reason)) +
               QLatin1Char('\n');
  }
  if (run_->Cancelled()) {
    SetStatus(QStringLiteral("The conversion was cancelled."), details.trimmed());
  } else if (not_converted == 0 && ended_early > 0) {
    SetStatus(QString::fromStdString(jobs::EndedEarlySummary(static_cast<size_t>(ended_early))),
              details.trimmed());
  } else if (not_converted == 0) {
    SetStatus(QStringLiteral("Every file was converted."));
  } else {
    SetStatus(QString::fromStdString(jobs::NotConvertedSummary(not_converted)), details.trimmed());
  }
  if (jobs::WorthReporting(lines)) report_window_->ShowReport(lines);
  if (!was_active) NotifyRunEnd(lines);
  emit RunFinished();
}

// The user works elsewhere: the desktop tells them the run is over, with its counts.
void MainWindow::NotifyRunEnd(const std::vector<jobs::TReportLine>& lines) {
  const QString title = run_->Cancelled() ? QStringLiteral("Conversion cancelled")
                                          : QStringLiteral("Conversion finished");
  const QString body = QString::fromStdString(jobs::ResultCounts(lines));
  if (!Notifications().Notify(title, body.isEmpty() ? title : body + QLatin1Char('.')))
    log_ << QStringLiteral("No desktop notification: ") + title;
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
  // Asked only when something would be lost: a run going on, or the list (unless it is
  // kept for the next start).
  const bool running = run_ && run_->Running();
  const std::string question =
      jobs::ExitQuestion(keep_list_at_exit_ ? jobs::TJobList() : jobs_, running);
  if (!exit_without_asking_ && !question.empty() &&
      !AskBeforeLosing(this, running ? QString::fromUtf8(jobs::kStopTitle) : QStringLiteral("Exit"),
                       QString::fromStdString(question))) {
    keep_list_at_exit_ = false;
    event->ignore();
    return;
  }
  // A clean exit: nothing to restore at the next start, unless the list is kept for it.
  if (!keep_list_at_exit_) ClearKeptQueue();
  closing_ = true;
  // The run is stopped as Cancel stops it, so that the file being written is kept as a
  // partial file (freeing the run control alone would remove it). The stopped tasks'
  // endings, which settle their files, arrive as events; a run that does not end within
  // a while is left to the run control's own shutdown.
  CancelConversion();
  QElapsedTimer waited;
  waited.start();
  while (run_ && run_->Running() && waited.elapsed() < kRunEndWaitMs) {
    QTimer wake;  // bounds each wait for the next event
    wake.setSingleShot(true);
    wake.start(50);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  // The list as the stopped run left it (its rows' results) is what the next start offers.
  if (keep_list_at_exit_ && queue_store_ && !queue_store_->Save(jobs_, format_code_))
    log_ << QString::fromStdString(queue_store_->LastErrMsg());
  if (!picker_->SaveCategoryState())
    log_ << QString::fromStdString("lstformat: " + settings_.LastErrMsg());
  ShutDownParts();
  progress_->CloseAtRunEnd();
  event->accept();
}

bool MainWindow::CloseKeepingList(TRunAtClose run) {
  // A list that cannot be kept is lost at exit: that is asked about as usual, unless
  // nobody can be asked.
  keep_list_at_exit_ = queue_store_ != nullptr;
  const bool saved = exit_without_asking_;
  if (run == TRunAtClose::kStop) exit_without_asking_ = true;
  const bool closed = close();
  exit_without_asking_ = saved;
  if (!closed) keep_list_at_exit_ = false;
  return closed;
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
