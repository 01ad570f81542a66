// The run side of the task component: scheduling, stop, pause and event delivery.
#include <exception>

extern "C" {
#include <libavutil/log.h>
}

#include "engine/engine_log.h"
#include "engine/ffmpeg_tasks.h"
#include "engine/option_values.h"
#include "medialib/main_thread.h"

namespace kestrel {
namespace {

// The component whose event handler this thread is running, if any. A task's worker waits
// for such a handler (it runs on the worker itself, or the worker waits for the main
// thread to run it), so a Stop asked from inside it cannot wait for that worker.
thread_local const TCustomFFmpegTasks* delivering = nullptr;

class TDeliveryScope {
 public:
  explicit TDeliveryScope(const TCustomFFmpegTasks* tasks) : outer_(delivering) {
    delivering = tasks;
  }
  ~TDeliveryScope() { delivering = outer_; }
  TDeliveryScope(const TDeliveryScope&) = delete;
  TDeliveryScope& operator=(const TDeliveryScope&) = delete;

 private:
  const TCustomFFmpegTasks* outer_;
};

}  // namespace

void TCustomFFmpegTasks::StartTask(int thread_count) {
  CheckNotWorking("StartTask");
  // Without tasks there is no run, and so no end-of-run notification: the component
  // stays idle instead of staying busy until ClearTasks.
  if (tasks_.empty()) return;
  {
    std::lock_guard<std::recursive_mutex> lock(terminate_lock_);
    finished_count_ = 0;
    next_index_ = 0;
    remaining_ = TaskCount();
    all_done_ = false;
    threaded_ = thread_count > 0;
    run_active_ = true;
    reported_.assign(tasks_.size(), false);
    ended_unjoined_.clear();
    if (!threaded_) inline_thread_ = std::this_thread::get_id();
  }
  working_ = true;
  if (thread_count > 0) {
    while (thread_count > 0 && StartNext()) --thread_count;
    return;
  }
  while (StartNext()) {
  }
  std::lock_guard<std::recursive_mutex> lock(terminate_lock_);
  inline_thread_ = std::thread::id();
}

// Takes the next task and starts it; false when none is left to start. A threaded start
// happens under the terminate lock, so a Stop that has set remaining to 0 never sees a
// task half started; a task run in the caller's thread runs outside it.
bool TCustomFFmpegTasks::StartNext() {
  TFFmpeg* task = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(terminate_lock_);
    if (remaining_ <= 0) return false;
    --remaining_;
    task = tasks_[next_index_++].get();
    task->SetProgressInterval(static_cast<int64_t>(progress_interval_ms_.load()) * 1000);
    if (task->parked) {
      if (std::string error = Reopen(*task); !error.empty()) {
        ReportRefusedStart(*task, error);
        return true;
      }
    }
    if (threaded_) {
      if (!task->Start(true, thread_priority_.load())) ReportRefusedStart(*task);
      return true;
    }
  }
  if (!task->Start(false)) ReportRefusedStart(*task);
  return true;
}

// A task the engine refuses to start still ends, or the run would never end.
void TCustomFFmpegTasks::ReportRefusedStart(TFFmpeg& task, const std::string& reason) {
  TTerminateInfo info;
  info.Exception = true;
  info.ExceptionMsg = !reason.empty()             ? reason
                      : task.LastErrMsg().empty() ? "The task cannot be started."
                                                  : task.LastErrMsg();
  info.Summary = info.ExceptionMsg;
  TaskTerminated(task, info);
}

void TCustomFFmpegTasks::TaskTerminated(TCustomFFmpeg& sender, const TTerminateInfo& info) {
  std::lock_guard<std::recursive_mutex> lock(terminate_lock_);
  // Tasks freed outside a run report their end too; there is nobody to tell.
  if (!run_active_) return;
  const int index = IndexOf(sender);
  if (index < 0 || reported_[index]) {
    EngineLog(this, AV_LOG_WARNING,
              FormatText("Task %d reported its termination more than once.", index));
    return;
  }
  reported_[index] = true;
  JoinReportedTasks();
  ended_unjoined_.push_back(tasks_[index].get());
  TTerminateInfo task_info = info;
  task_info.TaskIndex = index;
  Notify(task_info, false);
  ++finished_count_;
  if (remaining_ < 1 && finished_count_ >= TaskCount()) {
    Notify(TTerminateInfo{-1, true, false, "", ""}, true);
    all_done_ = true;
    run_active_ = false;
  } else if (threaded_) {
    StartNext();
  }
}

// The tasks that reported their end before this one have left this lock for good: each
// only sets its done flag before its thread ends, so joining them waits for nothing.
void TCustomFFmpegTasks::JoinReportedTasks() {
  for (TFFmpeg* task : ended_unjoined_) task->JoinEndedThreads();
  ended_unjoined_.clear();
}

void TCustomFFmpegTasks::Notify(const TTerminateInfo& info, bool end_of_run) {
  TTerminateEvent handler;
  {
    std::lock_guard<std::mutex> lock(handlers_mutex_);
    handler = on_terminate_;
  }
  if (!handler) return;
  if (threaded_) {
    notifier_.Dispatch([this, handler, info] { handler(*this, info); }, end_of_run);
    return;
  }
  try {
    handler(*this, info);
  } catch (const std::exception& e) {
    EngineLog(this, AV_LOG_ERROR, std::string("Error occurs OnTerminate: ") + e.what());
  }
}

void TCustomFFmpegTasks::Stop(bool wait) {
  if (!working_) return;
  bool inline_caller = false;
  {
    std::lock_guard<std::recursive_mutex> lock(terminate_lock_);
    remaining_ = 0;
    inline_caller = inline_thread_ == std::this_thread::get_id();
  }
  // A handler of a run without threads cannot wait for the run it is part of, nor can any
  // event handler wait for the task that waits for it: their stop takes effect without
  // waiting, and the tasks end (and report) once the handler has returned.
  const bool really_wait = wait && !inline_caller && delivering != this;
  for (auto& task : tasks_) task->Stop(really_wait);
}

void TCustomFFmpegTasks::Pause() {
  if (!working_ || !threaded_) return;
  for (auto& task : tasks_)
    if (task->Running() && !task->Paused()) task->Pause();
}

void TCustomFFmpegTasks::Resume() {
  if (!working_) return;
  for (auto& task : tasks_)
    if (task->Paused()) task->Resume();
}

// ---- Event delivery (worker threads) ----

void TCustomFFmpegTasks::DeliverHook(TCustomFFmpeg& sender, THookInfo& info) {
  TCustomHookEvent handler;
  {
    std::lock_guard<std::mutex> lock(handlers_mutex_);
    handler = on_custom_hook_;
  }
  if (!handler) return;
  std::lock_guard<std::mutex> lock(hook_lock_);
  hook_info_ = info;
  hook_info_.TaskIndex = IndexOf(sender);
  {
    TDeliveryScope scope(this);
    handler(*this, &hook_info_);
  }
  info.Update = hook_info_.Update;
  info.StopHook = hook_info_.StopHook;
}

void TCustomFFmpegTasks::DeliverPreview(TCustomFFmpeg& sender, const TPreviewInfo& info) {
  TPreviewBitmapEvent handler;
  {
    std::lock_guard<std::mutex> lock(handlers_mutex_);
    handler = on_preview_bitmap_;
  }
  if (!handler) return;
  std::lock_guard<std::mutex> lock(preview_lock_);
  preview_info_ = info;
  preview_info_.TaskIndex = IndexOf(sender);
  auto deliver = [&] {
    TDeliveryScope scope(this);
    handler(*this, preview_info_);
  };
  if (trigger_in_main_thread_)
    CallInMainThread(deliver);
  else
    deliver();
}

void TCustomFFmpegTasks::DeliverProgress(TCustomFFmpeg& sender, const TProgressInfo& info) {
  TProgressEvent handler;
  {
    std::lock_guard<std::mutex> lock(handlers_mutex_);
    handler = on_progress_;
  }
  if (!handler) return;
  std::lock_guard<std::mutex> lock(progress_lock_);
  progress_info_ = info;
  progress_info_.TaskIndex = IndexOf(sender);
  auto deliver = [&] {
    TDeliveryScope scope(this);
    handler(*this, &progress_info_);
  };
  if (trigger_in_main_thread_)
    CallInMainThread(deliver);
  else
    deliver();
}

}  // namespace kestrel
