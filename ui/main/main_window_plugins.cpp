#include "ui/main/main_window_plugins.h"

#include <QItemSelectionModel>

#include "settings/locations.h"
#include "settings/settings_keys.h"
#include "ui/main/job_list_model.h"
#include "ui/main/job_list_view.h"
#include "ui/main/main_window.h"
#include "ui/main/preview_pane.h"
#include "ui/main/update_check.h"
#include "ui/windows/pre_run_check_window.h"

#ifndef KESTREL_UPDATE_FEED_URL
#define KESTREL_UPDATE_FEED_URL ""
#endif
#ifndef KESTREL_UPDATE_URL
#define KESTREL_UPDATE_URL ""
#endif

namespace kestrel::ui {
namespace {

constexpr std::string_view kUpdateFeedKey = "UpdateFeedUrl";
constexpr std::string_view kUpdateUrlKey = "UpdateUrl";

// The file of the list's current row; the first row becomes current when none is.
std::string CurrentFile(MainWindow& window) {
  jobs::TJobList& jobs = window.Jobs();
  if (jobs.Empty()) return {};
  if (jobs.Selected() < 0 || jobs.Selected() >= jobs.Count()) {
    window.JobView()->selectionModel()->setCurrentIndex(
        window.JobModel().index(0, 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    jobs.Select(0);
  }
  return jobs.Record(jobs.Selected()).SourceFile;
}

QUrl ConfiguredUrl(const settings::IniFile& settings, std::string_view key,
                   const std::string& fallback) {
  return QUrl(
      QString::fromStdString(settings.ReadString(settings::kSettingsSection, key, fallback)));
}

}  // namespace

PreviewPane* InstallPreviewPane(MainWindow& window, const std::string& library_folder) {
  auto* pane = new PreviewPane(
      window.Player(), window.Settings(),
      library_folder.empty() ? settings::ExecutableDir() + "LibAV" : library_folder, &window);
  pane->SetSource({[&window] { return CurrentFile(window); },
                   [&window] {
                     window.AddWithDialog();
                     return window.Adding();
                   }});
  window.SetPreviewPane(pane);
  window.SetPreviewHandlers(
      [&window, pane](int row) { pane->PlayFile(window.Jobs().Record(row).SourceFile); },
      [pane] { pane->Stop(); });
  QObject::connect(&window, &MainWindow::FilesAdded, pane, &PreviewPane::FilesAdded);
  // The selected row's first picture shows, paused at its start; a row removed while it
  // previewed lets its file go (another row shows, or none). Queued: the list has settled
  // by then. A run leaves the preview stopped.
  QObject::connect(
      window.JobView()->selectionModel(), &QItemSelectionModel::currentRowChanged, pane,
      [&window, pane] {
        if (window.Run().Running()) return;
        const jobs::TJobList& jobs = window.Jobs();
        const int row = jobs.Selected();
        pane->ShowFile(row >= 0 && row < jobs.Count() ? jobs.Record(row).SourceFile : "");
      },
      Qt::QueuedConnection);
  return pane;
}

UpdateCheck* StartUpdateCheck(MainWindow& window, int timeout_ms) {
  const settings::IniFile& settings = window.Settings();
  const std::string build_installer = KESTREL_UPDATE_URL;
  UpdateCheckSetup setup;
  setup.feed = ConfiguredUrl(settings, kUpdateFeedKey, KESTREL_UPDATE_FEED_URL);
  setup.installer =
      ConfiguredUrl(settings, kUpdateUrlKey,
                    build_installer.empty() ? window.Identity().UpdateUrl() : build_installer);
  setup.local_file = QString::fromStdString(settings::CacheDir() + "kestrelnet.xml");
  setup.own_version = window.Identity().VersionText();
  setup.app_title = QString::fromStdString(window.Identity().AppTitle());
  setup.timeout_ms = timeout_ms;
  setup.busy = [&window] { return window.Run().Running() || window.Run().RunPending(); };
  auto* check = new UpdateCheck(std::move(setup), &window);
  check->setParent(&window);
  // An offer that came during a run is made once the run has ended (or did not start),
  // after the window has handled that.
  QObject::connect(&window, &MainWindow::RunFinished, check, &UpdateCheck::AskHeldOffer,
                   Qt::QueuedConnection);
  for (auto signal : {&PreRunCheckWindow::CancelRequested, &PreRunCheckWindow::FixRequested})
    QObject::connect(window.CheckWindow(), signal, check, &UpdateCheck::AskHeldOffer,
                     Qt::QueuedConnection);
  // The installer replaces the program: the window closes, keeping its list for the next
  // start (a list that cannot be kept is asked about).
  QObject::connect(check, &UpdateCheck::UpgradeAccepted, &window,
                   [&window] { window.CloseKeepingList(MainWindow::TRunAtClose::kAsk); });
  check->Start();
  return check;
}

}  // namespace kestrel::ui
