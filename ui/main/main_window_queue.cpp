// The job list kept for a restart: written a short while after each change (so a burst of
// changes is one write), offered back at the next start when the program did not end
// cleanly, and removed at a clean exit. Also the copying of one job's edits to the other
// checked jobs, which changes many rows at once.
#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QTimer>
#include <cstdio>

#include "jobs/apply_edits.h"
#include "jobs/count_texts.h"
#include "jobs/queue_state.h"
#include "ui/common/dialog_service.h"
#include "ui/format/profile_picker_box.h"
#include "ui/main/apply_edits_dialog.h"
#include "ui/main/job_list_model.h"
#include "ui/main/job_list_view.h"
#include "ui/main/main_window.h"

namespace kestrel::ui {
namespace {

// Long enough to take a burst of changes (a batch of added files, a drag of check boxes)
// in one write, short enough that a crash right after an edit keeps it.
constexpr int kQueueSaveDelayMs = 400;

}  // namespace

void MainWindow::ConnectQueueKeeping(const std::string& folder) {
  if (folder.empty()) return;
  queue_store_ = std::make_unique<jobs::TQueueStore>(folder);
  if (!queue_store_->Claim()) {
    // Another copy of the program keeps its list there, or the folder cannot be made or
    // this window works on without keeping its list, and says so at start.
    start_checks_.queue_problem = queue_store_->LastErrMsg();
    log_ << QString::fromStdString(queue_store_->LastErrMsg());
    std::fprintf(stderr, "kestrel: the job list is not kept: %s\n",
                 queue_store_->LastErrMsg().c_str());
    queue_store_.reset();
    return;
  }
  queue_timer_ = new QTimer(this);
  queue_timer_->setSingleShot(true);
  queue_timer_->setInterval(kQueueSaveDelayMs);
  connect(queue_timer_, &QTimer::timeout, this, &MainWindow::SaveQueueNow);
  for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
    connect(job_model_, signal, this, &MainWindow::ScheduleQueueSave);
  connect(job_model_, &QAbstractItemModel::modelReset, this, &MainWindow::ScheduleQueueSave);
  connect(job_model_, &QAbstractItemModel::dataChanged, this, &MainWindow::ScheduleQueueSave);
  connect(job_view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          &MainWindow::ScheduleQueueSave);
  connect(picker_, &ProfilePickerBox::ProfileChosen, this, &MainWindow::ScheduleQueueSave);
}

void MainWindow::ScheduleQueueSave() {
  // A pending write is not pushed back by further changes: a steady stream of them (a
  // run's progress) still gets the list written.
  if (queue_timer_ && !closing_ && !queue_timer_->isActive()) queue_timer_->start();
}

void MainWindow::SaveQueueNow() {
  if (!queue_store_ || closing_) return;
  if (queue_timer_) queue_timer_->stop();
  if (queue_store_->Save(jobs_, format_code_)) {
    queue_error_shown_.clear();
    return;
  }
  // Told once per kind of failure, not at every change.
  const std::string& error = queue_store_->LastErrMsg();
  log_ << QString::fromStdString(error);
  if (error == queue_error_shown_) return;
  queue_error_shown_ = error;
  ShowNotice(QStringLiteral("Warning"),
             QStringLiteral("The job list could not be kept for a restart after a crash. ") +
                 QString::fromStdString(error));
}

void MainWindow::ClearKeptQueue() {
  if (!queue_store_) return;
  if (queue_timer_) queue_timer_->stop();
  if (!queue_store_->Clear()) log_ << QString::fromStdString(queue_store_->LastErrMsg());
}

bool MainWindow::OfferQueueRestore(std::optional<bool> answer) {
  if (!queue_store_ || closing_) return false;
  jobs::TQueueFound found = queue_store_->Find();
  if (found.kind == jobs::TQueueFound::TKind::kDamaged) {
    QString text = QStringLiteral("The job list kept from the last session cannot be read: ") +
                   QString::fromStdString(found.error) + QLatin1Char('.');
    text += found.set_aside.empty()
                ? QStringLiteral("\nIt was left where it is: ") +
                      QString::fromStdString(queue_store_->FilePath())
                : QStringLiteral("\nIt was moved to ") + QString::fromStdString(found.set_aside);
    ShowNotice(QStringLiteral("Warning"), text);
    return false;
  }
  if (found.kind != jobs::TQueueFound::TKind::kRestorable) return false;

  std::vector<jobs::TJobRow>& rows = found.state.rows;
  const int missing = jobs::MarkMissingSources(rows);
  if (!answer) {
    const QString question =
        QString::fromStdString(jobs::RestoreQuestion(rows.size(), static_cast<size_t>(missing)));
    answer = AskYesNo(this, QStringLiteral("Restore"), question);
  }
  if (!*answer) {
    ClearKeptQueue();
    return false;
  }
  // Files still being probed are added after the restored rows.
  const int count = static_cast<int>(rows.size());
  job_model_->Restore(std::move(rows), found.state.selected);
  SyncSelection();
  UpdateButtons();
  SetStatus(QString::fromStdString(
      jobs::RestoredLine(static_cast<size_t>(count), static_cast<size_t>(missing))));
  return true;
}

void MainWindow::ApplyEditsToChecked() {
  const int from = jobs_.Selected();
  if (closing_ || run_->Running() ||
      !jobs::CommandEnabled(jobs::TJobCommand::kApplyEdits, jobs::TCommandPlace::kListMenu,
                            CommandContext(jobs::TJobCommand::kApplyEdits)))
    return;
  int targets = 0;
  for (const int row : jobs_.CheckedRows()) targets += row != from ? 1 : 0;
  ApplyEditsDialog dialog(QFileInfo(QString::fromStdString(jobs_.Row(from).Caption)).fileName(),
                          targets, this);
  if (dialog.exec() != QDialog::Accepted || dialog.Groups() == 0) return;

  QApplication::setOverrideCursor(Qt::WaitCursor);
  const jobs::TApplyReport report = jobs::ApplyEdits(jobs_, from, dialog.Groups());
  QApplication::restoreOverrideCursor();
  for (const int row : report.changed) job_model_->RowChanged(row);
  const QString copied = QString::fromStdString(
      jobs::EditsCopiedLine(report.changed.size(), static_cast<size_t>(targets)));
  SetStatus(copied);
  if (report.notes.empty()) return;
  QString text = copied + QLatin1Char('\n');
  for (const std::string& note : report.notes)
    text += QLatin1Char('\n') + QString::fromStdString(note);
  ShowMessage(this, QStringLiteral("Apply Edits"), text, MessageIcon::kInformation);
}

}  // namespace kestrel::ui
