// The main window: the job list, the profile picker and its setting boxes, the output
// folder row, Start and the menus. It owns the job list, the run control (and through it
// the conversion engine), the player that previews, and the identity object. The window
// is split by feature: main_window.cpp (creation and layout), main_window_menus.cpp,
// main_window_jobs.cpp, main_window_format.cpp, main_window_run.cpp.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/global_object.h"
#include "jobs/format_panel.h"
#include "jobs/job_commands.h"
#include "jobs/job_list.h"
#include "jobs/probe_queue.h"
#include "jobs/run_control.h"
#include "jobs/run_report.h"
#include "jobs/start_checks.h"
#include "player/custom_player.h"
#include "settings/ini_file.h"

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSplitter;
class QTimer;
class QToolButton;

namespace kestrel::jobs {
class TQueueStore;
}

namespace kestrel::ui {

class FormatBoxes;
class JobListModel;
class JobListView;
class ProfilePickerBox;
class PreRunCheckWindow;
class ProgressWindow;
class RunReportWindow;

struct MainWindowSetup {
  std::string settings_file;   // empty: the program's own (settings/locations.h)
  std::string format_file;     // empty: the program's own catalogue
  std::string library_folder;  // empty: "LibAV" beside the executable
  // How added files are probed (empty: the media probe); tests may slow it down.
  jobs::TDurationProbe probe;
  // Where the job list is kept while the program runs, for a restart after a crash
  // (settings::StateDir() for the program); empty: not kept.
  std::string state_folder;
};

// The per-file dialogs the list menu and the Edit menu open for the selected row.
enum class RowDialog { kCrop, kTrim, kEffects, kFileInfo };
// Windows the menus open that live elsewhere.
enum class ToolWindow { kPreferences, kAbout, kFormatSettings };

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit MainWindow(const MainWindowSetup& setup = {}, QWidget* parent = nullptr);
  ~MainWindow() override;

  // What other windows plug in. A per-file dialog opens on a row of the job list; its
  // menu entries are enabled (by the list's rules) once it is set.
  void SetRowDialog(RowDialog dialog, std::function<void(int row)> open);
  void SetToolWindow(ToolWindow window, std::function<void()> open);
  // The "Web Site" address (the WebSiteUrl setting, else the build's); empty when none.
  QString WebSiteAddress() const;
  // The folder chooser of "Browse...": returns the chosen folder, empty when cancelled.
  void SetOutputFolderChooser(std::function<QString(const QString& current)> choose);
  // The preview pane at the right of the list, and what starts and stops its preview.
  void SetPreviewPane(QWidget* pane);
  void SetPreviewHandlers(std::function<void(int row)> start, std::function<void()> stop);
  // The window closes without asking (tests).
  void SetExitWithoutAsking(bool value) { exit_without_asking_ = value; }
  // Closes the window keeping the job list for the next start (an accepted upgrade, a stop
  // signal): nothing is asked about the list when it is kept; a run is stopped as Cancel
  // stops it, after the question unless `run` says to stop it without one. A list that
  // cannot be kept is asked about as a user's exit asks.
  enum class TRunAtClose { kAsk, kStop };
  bool CloseKeepingList(TRunAtClose run);

  // The parts the other windows and the tests work with.
  const app::TGlobalObject& Identity() const { return identity_; }
  settings::IniFile& Settings() { return settings_; }
  const settings::IniFile& Catalogue() const { return catalogue_; }
  jobs::TJobList& Jobs() { return jobs_; }
  JobListModel& JobModel() { return *job_model_; }
  JobListView* JobView() const { return job_view_; }
  jobs::TRunControl& Run() { return *run_; }
  TMediaPlayer& Player() { return player_; }
  jobs::TFormatPanel& Panel() { return panel_; }
  FormatBoxes* Boxes() const { return boxes_; }
  ProfilePickerBox* Picker() const { return picker_; }
  QLineEdit* OutputDirBox() const { return output_dir_; }
  QToolButton* ToolButton(jobs::TJobCommand command) const;
  QToolButton* EditButton() const { return edit_button_; }
  QToolButton* ExitButton() const { return exit_button_; }
  QPushButton* DefaultButton() const { return default_button_; }
  QPushButton* BrowseButton() const { return browse_button_; }
  QPushButton* OpenButton() const { return open_button_; }
  QPushButton* SecondStartButton() const { return start_button_2_; }
  QMenu* ListMenu() const { return list_menu_; }
  QMenu* EditMenu() const { return edit_menu_; }
  QMenu* SkinMenu() const { return skin_menu_; }
  QMenu* HelpMenu() const { return help_menu_; }
  ProgressWindow* ProgressDialog() const { return progress_; }
  PreRunCheckWindow* CheckWindow() const { return check_window_; }
  RunReportWindow* ReportWindow() const { return report_window_; }
  QString StatusLine() const;
  int FormatCode() const { return format_code_; }
  const QString& FormatName() const { return format_name_; }
  // The hidden log: start-up failures that no box reports (library loading).
  const QStringList& Log() const { return log_; }
  void AddToLog(const QString& line) { log_ << line; }

  // The commands of the menus and buttons.
  void AddWithDialog();
  // Files (and, from a drop, folders) to add; probed off the GUI thread, rows appear as
  // their results arrive, in the given order.
  void AddPaths(const QStringList& paths, bool expand_folders);
  bool Adding() const;
  void RemoveSelected();
  void ClearList();
  void StartConversion();
  // Checks only the rows whose last run failed and starts them.
  void RetryFailed();
  void CancelConversion();
  void OpenOutputFolder();
  void ChooseOutputFolder();
  void ChooseSkin(int skin);
  // The selected job's edits, the groups chosen in a dialog, copied to the other checked
  // jobs; what could not be copied as it stands is reported in one message.
  void ApplyEditsToChecked();
  // At start: the job list a session that did not end cleanly left behind, offered for
  // restoring (`answer` set: not asked, as a scripted start wants it). Rows whose source
  // is gone are restored as missing. A kept list that cannot be read is reported and set
  // aside. Returns true when a list was restored.
  bool OfferQueueRestore(std::optional<bool> answer = std::nullopt);
  // At start: what is wrong with the settings file, the catalogue or the current profile,
  // and whether the job list is kept, each in a message box. Start stays disabled while
  // the current profile cannot be converted.
  void ShowStartProblems();
  const jobs::TStartChecks& StartChecks() const { return start_checks_; }
  // The kept list is written now if it changed (normally a short while after a change).
  void SaveQueueNow();
  const jobs::TQueueStore* QueueStore() const { return queue_store_.get(); }

  // The current profile was stored elsewhere (the format settings dialog): the picker and
  // the setting boxes show it.
  void ReloadProfile();

 signals:
  // Rows were added to the list (from one batch of probed files).
  void FilesAdded(int count);
  // Every queued file has been probed and added or skipped.
  void AddingFinished();
  void RunFinished();

 protected:
  void paintEvent(QPaintEvent* event) override;
  // Files and folders dropped anywhere on the window are added as on the list.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // main_window.cpp
  void BuildLayout();
  QWidget* BuildToolBar();
  QWidget* BuildFormatArea();
  void ReadStartSettings();
  void LoadLibraries();
  void SetStatus(const QString& line, const QString& details = QString());
  void ShowNotice(const QString& title, const QString& text);
  // main_window_menus.cpp
  void BuildMenus();
  void BuildListMenu();
  void BuildEditMenu();
  void BuildToolsMenu();
  void BuildHelpMenu();
  void UpdateListMenu();
  void UpdateEditMenu();
  void UpdateSkinMenu();
  void UpdateHelpMenu();
  void OpenUserGuide();
  void OpenConfiguredUrl(std::string_view key);
  void ShowAbout();
  // main_window_jobs.cpp
  void ConnectJobList();
  void MakeProbeQueue();
  bool EnsureLibraries();
  void OnProbesReady();
  void TakeProbeResults();
  void SyncSelection();
  void UpdateButtons();
  bool RefuseRemovingWhileConverting();
  jobs::TCommandContext CommandContext(jobs::TJobCommand command) const;
  void OpenRowDialog(RowDialog dialog);
  void RequestPreview(int row);
  void StopPreview();
  void ShowListMenu(const QPoint& global_position);
  void ChangeChecks(void (jobs::TJobList::*change)());
  // main_window_format.cpp
  void ConnectFormatPanel();
  void LoadProfile();
  void ProfileChosen(int code, const QString& name);
  void CheckCurrentProfile();
  void ApplyDefaults();
  void OutputDirTyped();
  bool StoreOutputDir(const QString& folder);
  void ShowStoredOutputDir();
  bool CheckFrameSizeForStart();
  // main_window_destinations.cpp
  void ConnectDestinations();
  void ScheduleDestinationRefresh();
  // `forget_written`: the profile or the folder changed, so rows a run wrote show what the
  // next Start would write too.
  void RefreshDestinations(bool forget_written = false);
  void ShowWrittenFiles();
  // main_window_queue.cpp
  void ConnectQueueKeeping(const std::string& folder);
  void ScheduleQueueSave();
  void ClearKeptQueue();
  // main_window_run.cpp
  void ConnectRunControl();
  void ConnectRunWindows();
  void OnRunStarted();
  void OnProblemsFixed();
  void NotifyRunEnd(const std::vector<jobs::TReportLine>& lines);
  void OnProgress(int row, const TProgressInfo& info, const jobs::TProgressTexts& texts);
  void OnJobEnded(int row, const TTerminateInfo& info);
  void OnRunEnded();
  void ShutDownParts();

  app::TGlobalObject identity_;
  settings::IniFile settings_;
  const settings::IniFile catalogue_;
  std::string library_folder_;
  jobs::TDurationProbe probe_;
  jobs::TJobList jobs_;
  jobs::TFormatPanel panel_;
  int format_code_ = 1;
  QString format_name_;
  QStringList log_;

  // Widgets (owned by the window).
  JobListModel* job_model_ = nullptr;
  JobListView* job_view_ = nullptr;
  QSplitter* splitter_ = nullptr;
  QPointer<QWidget> preview_pane_;
  ProfilePickerBox* picker_ = nullptr;
  FormatBoxes* boxes_ = nullptr;
  QLineEdit* output_dir_ = nullptr;
  QPushButton* default_button_ = nullptr;
  QPushButton* browse_button_ = nullptr;
  QPushButton* open_button_ = nullptr;
  QPushButton* start_button_2_ = nullptr;
  QToolButton* add_button_ = nullptr;
  QToolButton* remove_button_ = nullptr;
  QToolButton* clear_button_ = nullptr;
  QToolButton* edit_button_ = nullptr;
  QToolButton* start_button_ = nullptr;
  QToolButton* exit_button_ = nullptr;
  QToolButton* settings_button_ = nullptr;
  QLabel* status_ = nullptr;
  ProgressWindow* progress_ = nullptr;
  PreRunCheckWindow* check_window_ = nullptr;
  RunReportWindow* report_window_ = nullptr;
  QMenu* list_menu_ = nullptr;
  QMenu* edit_menu_ = nullptr;
  QMenu* skin_menu_ = nullptr;
  QMenu* help_menu_ = nullptr;
  QAction* file_remove_ = nullptr;
  QAction* file_clear_ = nullptr;
  QAction* file_start_ = nullptr;
  QAction* file_settings_ = nullptr;
  QAction* preference_ = nullptr;
  QAction* web_site_ = nullptr;
  QAction* support_ = nullptr;

  // Plugged-in windows.
  std::array<std::function<void(int)>, 4> row_dialogs_;
  std::array<std::function<void()>, 3> tool_windows_;
  std::function<QString(const QString&)> choose_output_folder_;
  std::function<void(int)> start_preview_;
  std::function<void()> stop_preview_;

  // State.
  bool exit_without_asking_ = false;
  bool keep_list_at_exit_ = false;
  jobs::TStartChecks start_checks_;
  bool closing_ = false;
  bool cancelling_ = false;
  bool painted_once_ = false;
  bool first_batch_ = true;                      // of the current add
  std::vector<jobs::TAddSkip> not_added_;        // in the current add
  std::vector<std::string> add_warnings_shown_;  // in the current add
  int add_total_ = 0;                            // files queued in the current add
  std::atomic<bool> probes_posted_{false};
  std::unique_ptr<jobs::TQueueStore> queue_store_;
  QTimer* queue_timer_ = nullptr;
  QTimer* destination_timer_ = nullptr;
  std::string queue_error_shown_;  // the last failure to keep the list that was reported

  // Last: stopped and freed first, while everything they use is still there.
  TMediaPlayer player_;
  std::unique_ptr<jobs::TRunControl> run_;
  std::unique_ptr<jobs::TProbeQueue> probe_queue_;
};

}  // namespace kestrel::ui
