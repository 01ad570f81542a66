// The job list of the main window: adding files (through the open-file dialog or dropped
// from a file manager, probed off the GUI thread), removing, clearing, the check boxes,
// the enabling of the commands, and the per-file dialogs and the preview of a row.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QItemSelectionModel>
#include <QMetaObject>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <optional>
#include <unordered_set>

#include "jobs/confirmations.h"
#include "jobs/count_texts.h"
#include "jobs/open_file_filter.h"
#include "jobs/status_lines.h"
#include "medialib/library_loader.h"
#include "ui/common/dialog_service.h"
#include "ui/common/local_file_name.h"
#include "ui/main/job_list_model.h"
#include "ui/main/job_list_view.h"
#include "ui/main/main_window.h"

namespace kestrel::ui {
namespace {

std::optional<RowDialog> DialogOf(jobs::TJobCommand command) {
  switch (command) {
    case jobs::TJobCommand::kCrop:
      return RowDialog::kCrop;
    case jobs::TJobCommand::kTrim:
      return RowDialog::kTrim;
    case jobs::TJobCommand::kEffects:
      return RowDialog::kEffects;
    case jobs::TJobCommand::kFileInfo:
      return RowDialog::kFileInfo;
    default:
      return std::nullopt;
  }
}

jobs::TJobCommand CommandOf(RowDialog dialog) {
  switch (dialog) {
    case RowDialog::kCrop:
      return jobs::TJobCommand::kCrop;
    case RowDialog::kTrim:
      return jobs::TJobCommand::kTrim;
    case RowDialog::kEffects:
      return jobs::TJobCommand::kEffects;
    case RowDialog::kFileInfo:
      break;
  }
  return jobs::TJobCommand::kFileInfo;
}

// The open-file dialog's entries: each description as it stands, then its patterns for
// matching (the dialog shows only the description).
QStringList OpenFileFilters() {
  QStringList filters;
  for (const jobs::TFileFilterEntry& entry : jobs::OpenFileFilter()) {
    QStringList patterns;
    for (const std::string& pattern : jobs::PatternsOf(entry))
      patterns << QString::fromStdString(pattern);
    filters << QString::fromUtf8(entry.description.data(), entry.description.size()) +
                   QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
  }
  return filters;
}

}  // namespace

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (!DroppedLocalFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  const QStringList files = DroppedLocalFiles(event->mimeData());
  if (files.isEmpty()) return;
  event->acceptProposedAction();
  AddPaths(files, true);
}

void MainWindow::MakeProbeQueue() {
  probe_queue_.reset();  // the one before waits for its running probes
  probe_queue_ = std::make_unique<jobs::TProbeQueue>(probe_, [this] {
    // A worker thread: only note it; the results are taken on the GUI thread.
    if (!probes_posted_.exchange(true))
      QMetaObject::invokeMethod(this, &MainWindow::OnProbesReady, Qt::QueuedConnection);
  });
}

void MainWindow::ConnectJobList() {
  setAcceptDrops(true);
  MakeProbeQueue();
  connect(job_view_, &JobListView::FilesDropped, this,
          [this](const QStringList& paths) { AddPaths(paths, true); });
  connect(job_view_, &JobListView::MenuRequested, this, &MainWindow::ShowListMenu);
  connect(job_view_, &JobListView::RemoveRequested, this, &MainWindow::RemoveSelected);
  connect(job_view_, &JobListView::PreviewRequested, this, &MainWindow::RequestPreview);
  connect(job_view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            if (!job_model_->Changing()) jobs_.Select(current.row());
            UpdateButtons();
          });
}

bool MainWindow::EnsureLibraries() {
  if (LibsLoaded(kEngineLibs)) return true;
  if (run_->Tasks().LoadAVLib(library_folder_)) return true;
  ShowNotice(QStringLiteral("Warning"),
             QStringLiteral("The media libraries could not be loaded, so no file can be "
                            "added.\n") +
                 QString::fromStdString(run_->Tasks().LastErrMsg()));
  return false;
}

void MainWindow::AddWithDialog() {
  if (closing_ || !EnsureLibraries()) return;
  const QStringList files =
      Dialogs().ChooseFilesToOpen(this, QStringLiteral("Open"), OpenFileFilters());
  if (!files.isEmpty()) AddPaths(files, false);
}

bool MainWindow::Adding() const {
  return probe_queue_ && probe_queue_->Outstanding() > 0;
}

void MainWindow::AddPaths(const QStringList& paths, bool expand_folders) {
  if (closing_ || paths.isEmpty() || !EnsureLibraries()) return;
  // Names are bytes from here on: a name that is not UTF-8 is added as the command line
  // converts it.
  std::vector<std::string> names;
  for (const QString& path : paths) names.push_back(LocalFileName(path));
  if (expand_folders) names = jobs::ExpandFolders(names);
  // Folders, files listed already and files waiting for their probe are skipped here.
  std::unordered_set<std::string> taken;
  for (int row = 0; row < jobs_.Count(); ++row) taken.insert(jobs_.Row(row).Caption);
  std::vector<std::string> files;
  for (const std::string& name : names) {
    std::error_code ec;
    if (std::filesystem::is_directory(name, ec) || probe_queue_->Contains(name) ||
        !taken.insert(name).second)
      continue;
    files.push_back(name);
  }
  if (files.empty()) return;
  if (!Adding()) {  // a new add begins
    first_batch_ = true;
    not_added_.clear();
    add_warnings_shown_.clear();
    add_total_ = 0;
  }
  add_total_ += static_cast<int>(files.size());
  probe_queue_->Enqueue(files);
  SetStatus(QString::fromStdString(jobs::AddingLine(add_total_)));
}

void MainWindow::OnProbesReady() {
  probes_posted_ = false;
  // Rows are appended, during a run too: the run keeps its rows and their records, and
  // the new rows wait for the next Start.
  if (closing_) return;
  TakeProbeResults();
}

void MainWindow::TakeProbeResults() {
  // A bounded batch per pass keeps every pass short; the rest follows in the next one.
  constexpr size_t kBatch = 50;
  const std::vector<jobs::TProbedFile> probed = probe_queue_->TakeReady(kBatch);
  if (probed.empty()) return;
  if (probe_queue_->HasReady()) QTimer::singleShot(0, this, &MainWindow::OnProbesReady);
  const jobs::TAddReport report = job_model_->AddProbed(probed, settings_, catalogue_);
  for (const jobs::TAddSkip& skip : report.skipped) not_added_.push_back(skip);
  for (const std::string& warning : report.warnings) {
    if (std::find(add_warnings_shown_.begin(), add_warnings_shown_.end(), warning) !=
        add_warnings_shown_.end())
      continue;
    add_warnings_shown_.push_back(warning);
    ShowNotice(QStringLiteral("Warning"), QString::fromStdString(warning));
  }
  if (report.added > 0) {
    if (first_batch_) {
      first_batch_ = false;
      SyncSelection();
    }
    UpdateButtons();
  }
  const int outstanding = probe_queue_->Outstanding();
  if (outstanding > 0) {
    SetStatus(
        QStringLiteral("Adding files: %1 of %2…").arg(add_total_ - outstanding).arg(add_total_));
  } else {
    SetStatus(QString::fromStdString(jobs::NotAddedLine(not_added_)),
              QString::fromStdString(jobs::NotAddedDetails(not_added_)));
  }
  if (report.added > 0) emit FilesAdded(report.added);
  if (outstanding == 0) emit AddingFinished();
}

// The view's current row follows the list's selected row.
void MainWindow::SyncSelection() {
  const int row = jobs_.Selected();
  if (row < 0) {
    job_view_->selectionModel()->clearCurrentIndex();
    job_view_->clearSelection();
    return;
  }
  const QModelIndex index = job_model_->index(row, 0);
  job_view_->selectionModel()->setCurrentIndex(
      index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  job_view_->scrollTo(index);
}

// During a run rows are not removed: the run's rows keep their places in the list.
bool MainWindow::RefuseRemovingWhileConverting() {
  if (!run_->Running()) return false;
  SetStatus(QString::fromUtf8(jobs::kNoRemovingWhileConverting));
  return true;
}

void MainWindow::RemoveSelected() {
  if (closing_ || RefuseRemovingWhileConverting() || !job_model_->RemoveSelected()) return;
  SyncSelection();
  UpdateButtons();
  if (jobs_.Empty()) StopPreview();
}

void MainWindow::ClearList() {
  if (closing_ || jobs_.Empty() || RefuseRemovingWhileConverting()) return;
  // Asked only when rows carry edits: a plain list comes back with Add.
  const std::string question = jobs::ClearQuestion(jobs_);
  if (!question.empty() &&
      !AskBeforeLosing(this, QStringLiteral("Clear"), QString::fromStdString(question)))
    return;
  run_->Tasks().ClearTasks();
  job_model_->Clear();
  UpdateButtons();
  // Files still being added would fill the list again: they are dropped too.
  if (Adding()) {
    MakeProbeQueue();
    SetStatus(QString());
    emit AddingFinished();
  }
  StopPreview();
}

void MainWindow::ChangeChecks(void (jobs::TJobList::*change)()) {
  (jobs_.*change)();
  job_model_->ChecksChanged();
}

jobs::TCommandContext MainWindow::CommandContext(jobs::TJobCommand command) const {
  const std::optional<RowDialog> dialog = DialogOf(command);
  const bool present = dialog && row_dialogs_[static_cast<size_t>(*dialog)];
  const bool running = run_ && run_->Running();
  const std::vector<int>& converting = running ? run_->TaskRows() : std::vector<int>();
  const bool selected_converting =
      std::find(converting.begin(), converting.end(), jobs_.Selected()) != converting.end();
  return {jobs_, running, present, selected_converting, start_checks_.StartAllowed()};
}

void MainWindow::UpdateButtons() {
  using jobs::TJobCommand;
  auto enabled = [this](TJobCommand command) {
    return !closing_ &&
           jobs::CommandEnabled(command, jobs::TCommandPlace::kButtons, CommandContext(command));
  };
  add_button_->setEnabled(enabled(TJobCommand::kAdd));
  remove_button_->setEnabled(enabled(TJobCommand::kRemove));
  clear_button_->setEnabled(enabled(TJobCommand::kClear));
  start_button_->setEnabled(enabled(TJobCommand::kStart));
  start_button_2_->setEnabled(enabled(TJobCommand::kStart));
  file_remove_->setEnabled(enabled(TJobCommand::kRemove));
  file_clear_->setEnabled(enabled(TJobCommand::kClear));
  file_start_->setEnabled(enabled(TJobCommand::kStart));
}

void MainWindow::SetRowDialog(RowDialog dialog, std::function<void(int)> open) {
  row_dialogs_[static_cast<size_t>(dialog)] = std::move(open);
}

void MainWindow::OpenRowDialog(RowDialog dialog) {
  const auto& open = row_dialogs_[static_cast<size_t>(dialog)];
  const int row = jobs_.Selected();
  if (closing_ || !open || row < 0 || row >= jobs_.Count()) return;
  const jobs::TJobCommand command = CommandOf(dialog);
  if (!jobs::CommandEnabled(command, jobs::TCommandPlace::kListMenu, CommandContext(command))) {
    SetStatus(QStringLiteral("This file is being converted: it can be edited after the run."));
    return;
  }
  // The file information window leaves the preview playing; the editing dialogs play the
  // file themselves.
  if (dialog != RowDialog::kFileInfo) StopPreview();
  open(row);
  job_model_->RowChanged(row);
}

void MainWindow::RequestPreview(int row) {
  if (start_preview_ && row >= 0 && row < jobs_.Count()) start_preview_(row);
}

void MainWindow::StopPreview() {
  if (stop_preview_) {
    stop_preview_();
  } else if (player_.IsOpen()) {
    player_.Stop(true);
  }
}

}  // namespace kestrel::ui
