// Running the checked rows of the job list: the run control turns them into tasks of the
// task component, starts them, follows their progress and endings, and carries out the
// actions chosen for the end of the run (opening the output folder, shutting down).
//
// Threads: every call is made on the host's main thread, and a main-thread dispatcher
// (medialib/main_thread.h) must be installed before Start, since the component's ending
// notifications arrive on threads of their own and are passed to the main thread. The
// events below are all raised on the main thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/ffmpeg_tasks.h"
#include "jobs/job_list.h"
#include "jobs/output_claims.h"
#include "jobs/pre_run_check.h"
#include "jobs/run_plan.h"
#include "jobs/short_path.h"  // ShortCaption
#include "settings/ini_file.h"

namespace kestrel::jobs {

inline constexpr const char* kWarningTitle = "Warning";

// "priority" of the settings: 0 idle, 1 normal, 2 lower, 3 lowest; nullopt for any other
// value (the component keeps the priority it has).
std::optional<TThreadPriority> ThreadPriorityOf(int setting);

// The running job's share of its expected length, 0..100; 0 while the length is unknown.
int ProgressPercent(const TProgressInfo& info);

// What the progress window shows for one progress report.
struct TProgressTexts {
  int percent = 0;
  std::string current_time;  // "0:00:12"
  std::string length;        // "0:01:35"
  std::string file_size;     // "345 kb"
  std::string progress;      // "[1/2]"
  std::string file;          // ShortCaption of the row
};
TProgressTexts ProgressTextsOf(const TProgressInfo& info, int task_count,
                               const std::string& caption);

// The commands of the actions after the last job. Each is run by the shell; the output
// folder is appended to the first one, quoted for the shell.
// The "Progress" column of a stopped job that kept a partial file (its reason says how
// much of the source the file holds).
inline constexpr const char* kPartialProgressText = "Partial";
// The "Progress" column of a converted job whose source ended early (its reason says
// where: run_report.h, ShortSourceReason).
inline constexpr const char* kEndedEarlyProgressText = "Ended early";

struct TPostActionCommands {
  std::string open_folder = "xdg-open";
  std::string shut_down = "systemctl poweroff";
};

// The commands stored in the settings ("OpenFolderCommand", "ShutDownCommand"), the
// defaults above for those not stored or stored empty.
TPostActionCommands ReadPostActionCommands(const settings::IniFile& settings);
// The shell command line that opens `folder`.
std::string OpenFolderCommandLine(const TPostActionCommands& commands, const std::string& folder);

// What went wrong with a post action, from its command line and the shell's exit status
// (-1: it could not be run); empty when it worked.
std::string PostActionFailure(const std::string& command, int status);

struct TPostActions {
  bool open_folder = false;  // "Open the output folder after conversion"
  bool shut_down = false;    // "Shut down computer after conversion"
};

// A job that was left out of a run (its source no longer opens, the component refused
// its input or output). Never among TaskRows.
struct TLeftOutJob {
  int row = -1;
  std::string reason;
  TJobResult result = TJobResult::kFailed;  // kSkipped when the user chose to skip it
};

struct TRunEvents {
  // A message for the user (title, text): the no-checked-row warning, output folder
  // warnings, an error that ended the preparation.
  std::function<void(const std::string& title, const std::string& text)> message;
  // A checked row that is not converted in this run.
  std::function<void(const TLeftOutJob& job)> left_out;
  // The check before the first job found problems: nothing was started. The host answers
  // with StartSkipping (the rows named are left out) or DropPendingRun. Without this
  // event no check is made.
  std::function<void(const std::vector<TRunProblem>& problems)> problems;
  // A progress report of the task converting `row`, after its "Progress" column was set.
  std::function<void(int row, const TProgressInfo& info, const TProgressTexts& texts)> progress;
  // The picture just encoded (only while the component delivers pictures).
  std::function<void(const TPreviewInfo& info)> preview;
  // One task ended (finished, stopped or failed); info.TaskIndex is its task index.
  std::function<void(int row, const TTerminateInfo& info)> job_ended;
  // A post action was run: its command line and the shell's exit status.
  std::function<void(const std::string& command, int status)> post_action;
  // The run is over; the tasks are cleared.
  std::function<void()> run_ended;
};

class TRunControl {
 public:
  // The list, settings and catalogue must outlive the run control. While a run lasts,
  // rows may be appended to the list and rows outside the run changed, but no row may be
  // removed and the run's own records must not change.
  TRunControl(TJobList& list, settings::IniFile& settings, const settings::IniFile& catalogue);
  // Stops a run going on, waiting for its tasks.
  ~TRunControl();
  TRunControl(const TRunControl&) = delete;
  TRunControl& operator=(const TRunControl&) = delete;

  void SetEvents(TRunEvents events) { events_ = std::move(events); }
  // The check of the profile's frame size made first at Start; false ends Start.
  void SetFrameSizeCheck(std::function<bool()> check) { frame_size_check_ = std::move(check); }
  void SetFrameSizeQuestion(TFrameSizeQuestion ask) { ask_frame_size_ = std::move(ask); }
  // How sources are read while preparing (default: the media probe).
  void SetSourceLoader(TSourceLoader loader) { load_source_ = std::move(loader); }
  // Called for each prepared job before its task is added (extra option lines, ...).
  void SetJobAdjuster(std::function<void(TPreparedJob&)> adjust) { adjust_ = std::move(adjust); }
  void SetPostActionCommands(TPostActionCommands commands) { commands_ = std::move(commands); }
  void SetPostActions(TPostActions actions) { post_actions_ = actions; }
  const TPostActions& PostActions() const { return post_actions_; }
  // Tasks converting at once (1 by default; values below 1 count as 1).
  void SetThreadCount(int count) { thread_count_ = count < 1 ? 1 : count; }
  // Tasks converting at once chosen at Start from the cores and the jobs' encoders
  // (task_count.h); SetThreadCount goes back to a fixed count.
  void SetAutomaticThreadCount() { thread_count_ = 0; }

  // The preparation alone: the plan Start would run, with the records' zoom mode set from
  // the profile as Start does. Nothing is started, and nothing is created on disk (the
  // output folder neither).
  TRunPlan Prepare();

  // Prepares every checked row, claims the destinations (output_claims.h) and starts the
  // tasks. False when nothing was started: no checked row (the message says what to do:
  // job_commands.h, NothingToStartAdvice), the frame size check refused,
  // an error while preparing or claiming (LastErrMsg), or no job could be added. Throws
  // TTasksBusyError while a run is going on.
  //
  // Each output is written under its partial name and renamed to its destination when its
  // task finished; when it was stopped with something written (the engine ends it
  // cleanly) it is kept under a name that says it is partial, and its row's reason says
  // how much of the source it holds. Anything else a job wrote is removed. A task that "finished"
  // without writing anything (a format that writes no file) is reported as failed.
  //
  // Every checked row's result (TJobRow::Result) and progress are cleared at Start; the
  // result is set as its job ends: converted, failed (with its one-line reason), stopped
  // by a cancel, or skipped. A converted job that read clearly less of its source than
  // the probe made at Start promised (the source shrank meanwhile) keeps its file, with a
  // reason that says where the source ended.
  // A failing job does not end the run.
  bool Start();
  // After the problems event: starts the run that was checked, without the rows named in
  // `skipped` (each is marked skipped with the first of its problems). False when no run
  // waits for an answer or nothing is left to start.
  bool StartSkipping(const std::vector<TRunProblem>& skipped);
  // After the problems event: the checked run is not started.
  void DropPendingRun() { pending_.reset(); }
  bool RunPending() const { return pending_.has_value(); }
  void Pause() { tasks_.Pause(); }
  void Resume() { tasks_.Resume(); }
  // Stops the run, waiting for its tasks: outputs end cleanly where they are, no further
  // task starts and no post action runs.
  void Cancel();

  // From Start until the end of the run.
  bool Running() const { return running_; }
  bool Cancelled() const { return cancelled_; }
  // Task k of the current run converts row TaskRows()[k].
  const std::vector<int>& TaskRows() const { return task_rows_; }
  // The rows checked at the last Start, converted or not.
  const std::vector<int>& RunRows() const { return run_rows_; }
  const std::vector<TLeftOutJob>& LeftOut() const { return left_out_; }
  // The file the row's job left: its destination when converted, the partial name when
  // stopped and kept; empty when it left none.
  std::string OutputFile(int row) const;
  // Which of the row's streams the current or last run copies ("video and audio
  // copied"); empty when it encodes them all.
  std::string CopyNote(int row) const;
  const std::string& LastErrMsg() const { return last_err_msg_; }
  TFFmpegTasks& Tasks() { return tasks_; }

 private:
  void Report(const std::string& title, const std::string& text) const;
  void LeaveOut(int row, const std::string& reason, TJobResult result = TJobResult::kFailed);
  bool Launch(TRunPlan& plan);
  TRunPlan PrepareFor(TFolderUse folder_use);
  bool ClaimOutputs(TRunPlan& plan);
  bool AddJob(TPreparedJob& job);
  void SettleOutput(int row, TTerminateInfo& info);
  void InstallHandlers();
  void OnProgress(const TProgressInfo& info);
  void OnTaskEnded(const TTerminateInfo& info);
  void OnRunEnded();
  void RunPostActions();
  int RowOf(int task_index) const;
  std::string WithCopyNote(const std::string& progress, int row) const;

  TJobList& list_;
  settings::IniFile& settings_;
  const settings::IniFile& catalogue_;
  TRunEvents events_;
  std::function<bool()> frame_size_check_;
  TFrameSizeQuestion ask_frame_size_;
  TSourceLoader load_source_;
  std::function<void(TPreparedJob&)> adjust_;
  TPostActionCommands commands_;
  TPostActions post_actions_;
  int thread_count_ = 1;             // 0: automatic
  std::optional<TRunPlan> pending_;  // checked, waiting for the host's answer

  // Main thread only.
  std::vector<int> task_rows_;
  std::vector<int> run_rows_;
  std::vector<TLeftOutJob> left_out_;
  std::string last_err_msg_;
  bool running_ = false;
  bool cancelled_ = false;
  bool last_task_finished_ = false;
  bool stopping_ = false;                    // inside the component's Stop
  bool run_end_pending_ = false;             // the end of the run arrived while stopping
  bool closing_ = false;                     // the destructor runs: events are no longer handled
  std::map<int, TClaim> claims_by_row_;      // outputs not settled yet
  std::map<int, std::string> output_files_;  // by row: the file each job left
  std::map<int, std::string> copy_notes_;    // by row
  // By row: the source time its job last reported and the length it expects (us).
  std::map<int, std::pair<std::int64_t, std::int64_t>> reached_;
  std::map<int, std::int64_t> sure_read_;  // by row: TPreparedJob::sure_read_us
  std::unique_ptr<TOutputClaims> claims_;  // during a run; removes unsettled outputs

  TFFmpegTasks tasks_;  // last: freed first, while everything its handlers use is there
};

}  // namespace kestrel::jobs
