/*
 * Turns the checked rows of the job list into tasks of the task component and follows them to the
 * end of the run. Start resets the run's state and loads the engine libraries. It then prepares a
 * plan and, when the host listens for problems, parks it in pending_ for StartSkipping. Launch
 * claims every destination, adds one task per job and records task_rows_, so task index k maps to
 * its row. Progress and ending notifications update the rows, and SettleOutput publishes, keeps or
 * discards each claimed output. OnRunEnded drops the claims, runs the post actions and clears the
 * tasks.
 */
#include "jobs/run_control.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "jobs/frame_hook.h"
#include "jobs/job_commands.h"
#include "jobs/run_report.h"
#include "jobs/shell_words.h"
#include "jobs/short_path.h"
#include "jobs/task_count.h"
#include "medialib/library_loader.h"
#include "medialib/main_thread.h"
#include "medialib/text_utils.h"
#include "settings/settings_keys.h"

namespace kestrel::jobs {
namespace {

constexpr const char* kErrorTitle = "Error";

// The search resumes after the inserted text, so a `to` that contains `from` is not replaced
// again. An empty `from` returns at once, since find("") would match at every position.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// The shell's exit status of a command line, or -1 when it could not be run.
int RunShellCommand(const std::string& command) {
  // std::system gives -1 when no shell could be started. A command ended by a signal also maps to
  // -1, so only a normal exit yields its status.
  const int status = std::system(command.c_str());
  if (status == -1) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Why a task that finished left no file to publish.
std::string NothingWrittenReason(const TClaim& claim, long long bytes) {
  // Called only when SettleOutput found no byte written. A count of zero gets the
  // no-file-of-its-own reason; a lower count leads to the folder check that tells the other two
  // causes apart.
  if (bytes == 0)
    return "Nothing was written to " + claim.destination +
           " (the output format writes no file of its own)";
  std::error_code ec;
  if (!std::filesystem::is_directory(claim.pattern.folder, ec)) {
    std::string folder = claim.pattern.folder;
    // Drops one trailing slash for the message but keeps a lone "/".
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return "The output folder " + folder +
           " disappeared during the conversion; the converted file went with it";
  }
  return "The file being written, " + claim.partial +
         ", was removed or replaced during the conversion";
}

}  // namespace

std::optional<TThreadPriority> ThreadPriorityOf(int setting) {
  switch (setting) {
    case 0:
      return TThreadPriority::tpIdle;
    case 1:
      return TThreadPriority::tpNormal;
    case 2:
      return TThreadPriority::tpLower;
    case 3:
      return TThreadPriority::tpLowest;
    default:
      return std::nullopt;
  }
}

int ProgressPercent(const TProgressInfo& info) {
  // A cap of 100 covers a source that runs past its expected length. Example: 30 s reached of 120
  // s in microseconds gives 30000000*100/120000000 = 25.
  if (info.TotalDuration <= 0 || info.CurrentDuration <= 0) return 0;
  const std::int64_t percent = info.CurrentDuration * 100 / info.TotalDuration;
  return static_cast<int>(std::min<std::int64_t>(percent, 100));
}

TProgressTexts ProgressTextsOf(const TProgressInfo& info, int task_count,
                               const std::string& caption) {
  TProgressTexts texts;
  texts.percent = ProgressPercent(info);
  // A total that is zero or negative is shown as a zero length.
  const std::int64_t length = info.TotalDuration > 0 ? info.TotalDuration : 0;
  texts.current_time = FormatClock(info.CurrentDuration / 1000000);
  texts.length = FormatClock(length / 1000000);
  // Integer division: 345678 becomes "345 KB".
  texts.file_size = std::to_string(info.CurrentSize / 1000) + " KB";
  // TaskIndex counts from zero, so the first of two tasks shows "[1/2]".
  texts.progress =
      "[" + std::to_string(info.TaskIndex + 1) + "/" + std::to_string(task_count) + "]";
  texts.file = ShortCaption(caption);
  return texts;
}

TPostActionCommands ReadPostActionCommands(const settings::IniFile& settings) {
  TPostActionCommands commands;
  auto read = [&](std::string_view key, std::string& command) {
    const std::string stored = settings.ReadString(settings::kSettingsSection, key, "");
    // An empty stored value keeps the default command, so a blank setting cannot turn an action
    // off.
    if (!stored.empty()) command = stored;
  };
  read(settings::key::kOpenFolderCommand, commands.open_folder);
  read(settings::key::kShutDownCommand, commands.shut_down);
  return commands;
}

std::string OpenFolderCommandLine(const TPostActionCommands& commands, const std::string& folder) {
  // Only the folder is quoted; the command itself is left as typed, so it may carry its own
  // arguments.
  return commands.open_folder + " " + ShellQuoted(folder);
}

std::string PostActionFailure(const std::string& command, int status) {
  if (status == 0) return {};
  const std::string head = "The action after the conversion did not work: ";
  if (status == -1) return head + "\"" + command + "\" could not be run.";
  // 127 is the shell's status for a command it could not find.
  if (status == 127)
    return head + "\"" + command + "\" could not be run (the command is not installed).";
  return head + "\"" + command + "\" ended with exit status " + std::to_string(status) + ".";
}

TRunControl::TRunControl(TJobList& list, settings::IniFile& settings,
                         const settings::IniFile& catalogue)
    : list_(list), settings_(settings), catalogue_(catalogue) {}

TRunControl::~TRunControl() {
  // Set first, so an ending notification already queued for the main thread returns without
  // touching the object.
  closing_ = true;
  // The handlers are emptied before Stop, so none of them calls back into members being torn down.
  tasks_.SetOnCustomHook({});
  tasks_.SetOnProgress({});
  tasks_.SetOnPreviewBitmap({});
  tasks_.SetOnTerminate({});
  tasks_.Stop(true);
  task_rows_.clear();
  claims_.reset();  // the tasks have ended: what was not settled goes
}

void TRunControl::Report(const std::string& title, const std::string& text) const {
  if (events_.message) events_.message(title, text);
}

void TRunControl::LeaveOut(int row, const std::string& reason, TJobResult result) {
  // The row's record is written only when it is in range, but the left-out entry and event are
  // raised for any row.
  if (row >= 0 && row < list_.Count()) {
    list_.Row(row).Result = result;
    list_.Row(row).ResultReason = OneLineReason(reason);
  }
  left_out_.push_back({row, reason, result});
  if (events_.left_out) events_.left_out(left_out_.back());
}

TRunPlan TRunControl::Prepare() {
  return PrepareFor(TFolderUse::kLookOnly);
}

TRunPlan TRunControl::PrepareFor(TFolderUse folder_use) {
  // Start passes kCreate; Prepare passes kLookOnly, so previewing a plan creates nothing on disk.
  return PrepareRun(list_, {settings_, catalogue_, load_source_, ask_frame_size_, folder_use});
}

std::string TRunControl::CopyNote(int row) const {
  const auto it = copy_notes_.find(row);
  return it == copy_notes_.end() ? std::string() : it->second;
}

// The row's progress says which streams are copied rather than encoded.
std::string TRunControl::WithCopyNote(const std::string& progress, int row) const {
  const std::string note = CopyNote(row);
  return note.empty() ? progress : progress + ", " + note;
}

std::string TRunControl::OutputFile(int row) const {
  const auto it = output_files_.find(row);
  return it == output_files_.end() ? std::string() : it->second;
}

bool TRunControl::Start() {
  if (tasks_.Working()) throw TTasksBusyError("Cannot Start while working.");
  last_err_msg_.clear();
  if (frame_size_check_ && !frame_size_check_()) {
    last_err_msg_ = "The frame size of the profile is not valid.";
    return false;
  }
  // The priority is set only when the stored number maps to one; otherwise the component keeps its
  // own.
  if (const auto priority = ThreadPriorityOf(settings::ReadPriority(settings_)))
    tasks_.SetThreadPriority(*priority);
  // Checked before the libraries are loaded, so an empty selection costs nothing.
  if (list_.CheckedRows().empty()) {
    last_err_msg_ = NothingToStartAdvice(list_);
    Report(kWarningTitle, last_err_msg_);
    return false;
  }
  task_rows_.clear();
  left_out_.clear();
  output_files_.clear();
  reached_.clear();
  sure_read_.clear();
  pending_.reset();
  // The checked rows are captured once, so rows checked later during the run are not part of it.
  run_rows_ = list_.CheckedRows();
  for (int row : run_rows_) {
    list_.Row(row).Result = TJobResult::kNone;
    list_.Row(row).ResultReason.clear();
    list_.Row(row).ProgressText.clear();  // nothing of the last run stays on its rows
  }
  copy_notes_.clear();
  tasks_.ClearTasks();
  // The libraries are loaded by the first Start only; later runs find them loaded.
  if (!LibsLoaded(kEngineLibs) && !LoadLibs(kEngineLibs)) {
    last_err_msg_ = LastError();
    Report(kErrorTitle, last_err_msg_);
    return false;
  }

  TRunPlan plan = PrepareFor(TFolderUse::kCreate);
  // Warnings are shown even when the plan also carries an error.
  for (const std::string& warning : plan.warnings) Report(kWarningTitle, warning);
  if (!plan.error.empty()) {
    last_err_msg_ = plan.error;
    Report(kErrorTitle, plan.error);
    return false;
  }
  if (events_.problems) {
    std::vector<TRunProblem> problems = CheckRun(plan, list_);
    if (!problems.empty()) {
      last_err_msg_ = "The check before the run found problems.";
      // The plan's own skipped rows are not marked yet: StartSkipping does that once the host
      // answers.
      pending_ = std::move(plan);
      events_.problems(problems);
      return false;
    }
  }
  // Rows the preparation dropped are recorded as failed before any task starts.
  for (const TSkippedJob& skipped : plan.skipped) LeaveOut(skipped.row, skipped.reason);
  return Launch(plan);
}

bool TRunControl::StartSkipping(const std::vector<TRunProblem>& skipped) {
  if (!pending_ || tasks_.Working()) return false;
  // The parked plan is taken out, so a second answer finds nothing and returns false.
  TRunPlan plan = std::move(*pending_);
  pending_.reset();
  last_err_msg_.clear();
  std::vector<int> left;
  for (const TRunProblem& problem : skipped) {
    // Only the first problem of each row is used as its reason.
    if (std::find(left.begin(), left.end(), problem.row) != left.end()) continue;
    left.push_back(problem.row);
    LeaveOut(problem.row, problem.text, TJobResult::kSkipped);
  }
  auto is_left = [&](int row) { return std::find(left.begin(), left.end(), row) != left.end(); };
  std::erase_if(plan.jobs, [&](const TPreparedJob& job) { return is_left(job.row); });
  for (const TSkippedJob& job : plan.skipped)
    if (!is_left(job.row)) LeaveOut(job.row, job.reason);
  return Launch(plan);
}

// Claims the destinations, adds the tasks and starts them.
bool TRunControl::Launch(TRunPlan& plan) {
  if (!ClaimOutputs(plan)) return false;
  // task_rows_.size() before the push is the new task's index, since a refused job adds no task.
  std::vector<int> copying_video;  // tasks
  for (TPreparedJob& job : plan.jobs) {
    // The adjuster runs before AddJob, so its changes reach the task.
    if (adjust_) adjust_(job);
    if (!AddJob(job)) continue;
    if (job.copy.video) copying_video.push_back(static_cast<int>(task_rows_.size()));
    task_rows_.push_back(job.row);
    copy_notes_[job.row] = job.copy_note;
    sure_read_[job.row] = job.sure_read_us;
  }
  if (task_rows_.empty()) {
    // Resetting the claims removes the partial files of jobs that were never added.
    claims_.reset();
    claims_by_row_.clear();
    last_err_msg_ = "None of the checked files can be converted.";
    Report(kErrorTitle, last_err_msg_);
    return false;
  }

  InstallHandlers();
  // Preview is turned off per task only after InstallHandlers has set the component-wide switch.
  for (int task : copying_video) tasks_.SetTaskPreviewBitmap(task, false);
  // The flags are reset before StartTask, since ending notifications may follow it.
  running_ = true;
  cancelled_ = false;
  last_task_finished_ = false;
  tasks_.StartTask(
      thread_count_ > 0
          ? thread_count_
          : AutomaticTaskCount(plan.jobs, static_cast<int>(std::thread::hardware_concurrency())));
  return true;
}

// Every destination is claimed before any task is added, so that no other run can take
// one of them meanwhile; the job's output is written under the partial name.
bool TRunControl::ClaimOutputs(TRunPlan& plan) {
  claims_ = std::make_unique<TOutputClaims>();
  claims_by_row_.clear();
  for (TPreparedJob& job : plan.jobs) {
    TClaim claim;
    const std::string error = claims_->Claim(job.dest_pattern, job.destination, claim);
    if (!error.empty()) {
      claims_.reset();  // removes the partial files claimed so far
      claims_by_row_.clear();
      last_err_msg_ = error;
      Report(kErrorTitle, error);
      return false;
    }
    // The task writes to the partial name. The claim is kept by row so SettleOutput and AddJob can
    // find both names later.
    job.destination = claim.destination;
    job.output.FileName = claim.partial;
    claims_by_row_[job.row] = claim;
  }
  for (const std::string& note : claims_->TakeNotes()) Report(kWarningTitle, note);
  return true;
}

// The task is added with its input and output; a job the component refuses is left out,
// so that task indexes and TaskRows stay in step.
bool TRunControl::AddJob(TPreparedJob& job) {
  const int index = tasks_.AddTask(job.input.FileName, &job.input);
  std::string reason;
  if (index < 0) {
    reason = tasks_.LastErrMsg();
  } else if (!tasks_.SetOutputFile(index, job.output.FileName, &job.output)) {
    reason = tasks_.LastErrMsg();
    // A task added without an output is removed again, keeping component indexes equal to
    // positions in task_rows_.
    tasks_.RemoveTask(index);
  }
  if (reason.empty()) return true;
  if (auto claim = claims_by_row_.find(job.row); claim != claims_by_row_.end()) {
    claims_->Discard(claim->second);
    // The component's message names the partial file; the user sees the destination instead.
    ReplaceAll(reason, claim->second.partial, claim->second.destination);
    claims_by_row_.erase(claim);
  }
  LeaveOut(job.row, reason);
  return false;
}

void TRunControl::InstallHandlers() {
  // The hook is shared and captured by value, so it lives as long as the handler that uses it.
  const auto hook = std::make_shared<TConversionHook>(TaskRowsLookup(list_, task_rows_));
  tasks_.SetOnCustomHook([hook](TCustomFFmpegTasks&, PHookInfo info) { (*hook)(*info); });
  tasks_.SetOnProgress([this](TCustomFFmpegTasks&, PProgressInfo info) { OnProgress(*info); });
  tasks_.SetPreviewBitmap(static_cast<bool>(events_.preview));
  if (events_.preview) {
    tasks_.SetOnPreviewBitmap([this](TCustomFFmpegTasks&, const TPreviewInfo& info) {
      // Pictures with no width or height are not passed on.
      if (info.Bitmap.width > 0 && info.Bitmap.height > 0) events_.preview(info);
    });
  } else {
    tasks_.SetOnPreviewBitmap({});
  }
  tasks_.SetTriggerEventInMainThread(true);
  tasks_.SetOnTerminate([this](TCustomFFmpegTasks&, const TTerminateInfo& info) {
    // The info is copied into the posted call, since that call runs after this handler returns.
    CallInMainThread([this, info] {
      if (closing_) return;
      // A negative task index is the end of the whole run, not of one task.
      if (info.TaskIndex < 0) {
        // Inside Cancel the component is still walking its tasks: clear them after.
        if (stopping_) {
          run_end_pending_ = true;
        } else {
          OnRunEnded();
        }
      } else {
        OnTaskEnded(info);
      }
    });
  });
}

int TRunControl::RowOf(int task_index) const {
  if (task_index < 0 || task_index >= static_cast<int>(task_rows_.size())) return -1;
  return task_rows_[static_cast<size_t>(task_index)];
}

void TRunControl::OnProgress(const TProgressInfo& info) {
  const int row = RowOf(info.TaskIndex);
  // A row no longer in the list is ignored.
  if (row < 0 || row >= list_.Count()) return;
  TJobRow& job = list_.Row(row);
  const TProgressTexts texts = ProgressTextsOf(info, tasks_.TaskCount(), job.Caption);
  job.ProgressText = WithCopyNote(std::to_string(texts.percent) + "%", row);
  // The last reported position is kept for the reasons written when the task ends.
  reached_[row] = {info.CurrentDuration, info.TotalDuration};
  if (events_.progress) events_.progress(row, info, texts);
}

// A finished job's file goes under its final name, a stopped job's file that holds
// something under a name that says it is partial; anything else is removed. Messages name the
// destination, not the partial file the user never sees.
void TRunControl::SettleOutput(int row, TTerminateInfo& info) {
  const auto it = claims_by_row_.find(row);
  // A row with no claim (already settled, never claimed, or claims dropped) has nothing to settle.
  if (it == claims_by_row_.end() || !claims_) return;
  // Copied before the erase, which would otherwise destroy the element it refers to.
  const TClaim claim = it->second;
  claims_by_row_.erase(it);
  ReplaceAll(info.ExceptionMsg, claim.partial, claim.destination);
  // Stopped means neither finished nor failed.
  const bool stopped = !info.Finished && !info.Exception;
  const long long bytes = TOutputClaims::WrittenBytes(claim);
  const bool written = bytes > 0;
  if (info.Finished && !written) {
    info.Finished = false;
    info.Exception = true;
    info.ExceptionMsg = NothingWrittenReason(claim, bytes);
  }
  // A finished file gets its final name; a stopped one with content gets a partial name. A failed
  // publish turns the job into a failure, and its file is discarded below.
  if ((info.Finished || stopped) && written) {
    std::string published;
    const std::string error = claims_->Publish(
        claim, published, info.Finished ? TPublishAs::kComplete : TPublishAs::kPartial);
    if (error.empty()) {
      output_files_[row] = published;
      return;
    }
    info.Finished = false;
    info.Exception = true;
    info.ExceptionMsg = error;
  }
  // Reached by failed jobs, stopped jobs that wrote nothing, and outputs whose publishing failed.
  claims_->Discard(claim);
}

void TRunControl::OnTaskEnded(const TTerminateInfo& ended) {
  // A copy, since SettleOutput may turn a finish into a failure and rewrite the message.
  TTerminateInfo info = ended;
  const int row = RowOf(info.TaskIndex);
  SettleOutput(row, info);
  if (row >= 0 && row < list_.Count()) {
    TJobRow& job = list_.Row(row);
    if (info.Finished) job.ProgressText = WithCopyNote("100%", row);
    // After a cancel, every task that did not finish counts as stopped, even one that failed.
    job.Result = info.Finished ? TJobResult::kConverted
                 : cancelled_  ? TJobResult::kStopped
                               : TJobResult::kFailed;
    job.ResultReason.clear();
    if (job.Result == TJobResult::kConverted) {
      // operator[] yields zeros for a row that never reported. An empty reason means the source
      // was read as far as the probe promised.
      job.ResultReason = ShortSourceReason(reached_[row].first, sure_read_[row]);
      if (!job.ResultReason.empty()) job.ProgressText = WithCopyNote(kEndedEarlyProgressText, row);
    }
    // A stopped job that kept no file gets no reason.
    if (job.Result == TJobResult::kStopped && !OutputFile(row).empty()) {
      const auto [reached_us, length_us] = reached_[row];
      job.ResultReason = StoppedReason(reached_us, length_us);
      job.ProgressText = kPartialProgressText;
      job.DestFileText = std::filesystem::path(OutputFile(row)).filename().string();
    }
    if (job.Result == TJobResult::kFailed) {
      // The component's summary is preferred over its raw exception message.
      job.ResultReason = OneLineReason(info.Summary.empty() ? info.ExceptionMsg : info.Summary);
      if (job.ResultReason.empty())
        job.ResultReason = "The conversion stopped before the end of the source.";
    }
  }
  // Only the task with the highest index decides the post actions. With three tasks, index 2
  // finishing sets true even if index 0 failed.
  if (info.TaskIndex + 1 == static_cast<int>(task_rows_.size()))
    last_task_finished_ = info.Finished;
  if (events_.job_ended) events_.job_ended(row, info);
}

// The post actions wait for the end of the run, so that no task is still writing when the
// computer is shut down, even when several convert at once.
void TRunControl::OnRunEnded() {
  // Unsettled outputs are removed before any post action, such as a shutdown, runs.
  claims_.reset();
  claims_by_row_.clear();
  if (!cancelled_ && last_task_finished_) RunPostActions();
  tasks_.ClearTasks();
  running_ = false;
  if (events_.run_ended) events_.run_ended();
}

void TRunControl::RunPostActions() {
  auto run = [this](const std::string& command) {
    const int status = RunShellCommand(command);
    if (events_.post_action) events_.post_action(command, status);
  };
  if (post_actions_.open_folder) {
    const std::string folder = settings::ReadOutputDir(settings_);
    // A folder setting of two characters or fewer opens nothing.
    if (folder.size() > 2) run(OpenFolderCommandLine(commands_, folder));
  }
  if (post_actions_.shut_down) run(commands_.shut_down);
}

void TRunControl::Cancel() {
  // Without a run there is nothing to stop, and cancelled_ keeps its last value.
  if (!running_) return;
  cancelled_ = true;
  stopping_ = true;
  // Waits for the tasks; a run-end notification handled during this call is only flagged, then
  // handled below once Stop has returned.
  tasks_.Stop(true);
  stopping_ = false;
  if (run_end_pending_) {
    run_end_pending_ = false;
    OnRunEnded();
  }
}

}  // namespace kestrel::jobs
