// The Destination column of the main window: what Start would write for each row (the
// current profile's extension, the output folder, the next free name), and after a run the
// file it wrote. Renamed again whenever the list, the checks, the profile or the folder
// change; rows a run is converting keep the name their job writes.
#include <QTimer>
#include <set>

#include "jobs/next_destinations.h"
#include "ui/main/job_list_model.h"
#include "ui/main/main_window.h"

namespace kestrel::ui {

void MainWindow::ConnectDestinations() {
  destination_timer_ = new QTimer(this);
  destination_timer_->setSingleShot(true);
  connect(destination_timer_, &QTimer::timeout, this, [this] { RefreshDestinations(); });
  const auto schedule = [this] { ScheduleDestinationRefresh(); };
  connect(job_model_, &QAbstractItemModel::rowsInserted, this, schedule);
  connect(job_model_, &QAbstractItemModel::rowsRemoved, this, schedule);
  connect(job_model_, &QAbstractItemModel::modelReset, this, schedule);
  connect(job_model_, &QAbstractItemModel::dataChanged, this,
          [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
            if (roles.contains(Qt::CheckStateRole)) ScheduleDestinationRefresh();
          });
}

// Many changes in one pass of the event loop name the rows once; while files are being
// added (rows come in batches, already named), once every little while.
void MainWindow::ScheduleDestinationRefresh() {
  constexpr int kWhileAddingMs = 250;
  if (!destination_timer_ || closing_) return;
  if (Adding()) {
    if (!destination_timer_->isActive()) destination_timer_->start(kWhileAddingMs);
    return;
  }
  destination_timer_->start(0);
}

void MainWindow::RefreshDestinations(bool forget_written) {
  if (closing_ || !run_) return;
  std::set<int> converting;
  if (run_->Running()) converting.insert(run_->TaskRows().begin(), run_->TaskRows().end());
  if (forget_written) jobs::ForgetWrittenFiles(jobs_, converting);
  jobs::RefreshDestinations(jobs_, settings_, catalogue_, converting);
  ShowStoredOutputDir();
  job_model_->DestinationsChanged();
}

// At the end of a run each row shows the file it left (converted, or stopped and kept);
// the others are named anew, as the run's files now take their names.
void MainWindow::ShowWrittenFiles() {
  for (const int row : run_->RunRows()) {
    if (row < 0 || row >= jobs_.Count()) continue;
    const std::string written = run_->OutputFile(row);
    if (!written.empty()) jobs::ShowWrittenFile(jobs_.Row(row), written);
  }
  RefreshDestinations();
}

}  // namespace kestrel::ui
