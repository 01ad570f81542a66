/*
 * Runs one conversion task and reports how it ended. Start checks that there is at least one input
 * and one output, then RunTask drives a TTranscoder either inline or on worker_. A TFailureNotes
 * listener collects library error messages while the transcoder runs; any exception is turned into
 * error_text_ plus a one-sentence summary_, both read across threads under error_mutex_. Each task
 * that Start or Stop lets through ends in ReportTermination, which calls the terminate callback
 * and wakes Stop(true) waiters through done_ and done_cv_. Pause and Resume gate the worker at
 * WaitWhilePaused, and Stop and the destructor set break_ before resuming so that a paused worker
 * wakes and leaves.
 */
#include "engine/ffmpeg_core.h"

#include <unistd.h>

#include <chrono>
#include <cstring>

#include "engine/engine_log.h"
#include "engine/failure_notes.h"
#include "engine/ffmpeg_exception.h"
#include "engine/option_values.h"
#include "engine/stream_setup.h"
#include "engine/task_thread_priority.h"
#include "engine/transcode.h"
#include "medialib/free_memory.h"

namespace kestrel {

TCustomFFmpeg::TCustomFFmpeg() : files_(std::make_unique<TEngineFiles>()) {}

TCustomFFmpeg::~TCustomFFmpeg() {
  // Setting break_ before Resume matters because the predicate in WaitWhilePaused also releases on
  // break_.
  if (running_.load()) {
    break_ = true;
    Resume();
  }
  for (std::thread* thread : {&worker_, &terminate_thread_}) {
    if (!thread->joinable()) continue;
    // The destructor can run on the worker itself, for example from the terminate callback;
    // joining its own thread would throw std::system_error, so it detaches instead.
    if (thread->get_id() == std::this_thread::get_id())
      thread->detach();
    else
      thread->join();
  }
  CleanUp();
}

std::mutex& TCustomFFmpeg::PreviewLock() {
  // This is a function-local static, so there is one mutex for every engine in the process,
  // created on first use.
  static std::mutex lock;
  return lock;
}

void TCustomFFmpeg::SetPreviewFlags(int flags) {
  std::lock_guard<std::mutex> lock(PreviewLock());
  preview_flags_ = flags;
}

int TCustomFFmpeg::PreviewFlags() const {
  std::lock_guard<std::mutex> lock(PreviewLock());
  return preview_flags_;
}

std::string TCustomFFmpeg::ErrorText() const {
  std::lock_guard<std::mutex> lock(error_mutex_);
  return error_text_;
}

std::string TCustomFFmpeg::LastProgressText() const {
  std::lock_guard<std::mutex> lock(progress_text_mutex_);
  return progress_text_;
}

void TCustomFFmpeg::CleanUp() {
  files_->CloseAll();
  ReleaseFrameHooks(frame_hooks_);
}

int TCustomFFmpeg::AddFrameHook(const std::vector<std::string>& args, std::string& reason) {
  return kestrel::AddFrameHook(frame_hooks_, args, &reason);
}

void TCustomFFmpeg::CloseFiles() {
  files_->CloseAll(true);
}

void TCustomFFmpeg::Reset() {
  CleanUp();
  ResetOptions();
  finished_ = false;
  terminated_ = false;
  error_ = false;
  running_ = false;
  break_ = false;
  {
    std::lock_guard<std::mutex> lock(error_mutex_);
    error_text_.clear();
    summary_.clear();
  }
  last_error_.clear();
  MutableOptions().total_duration_us = -1;
}

bool TCustomFFmpeg::Start(bool threaded, TThreadPriority priority) {
  // It returns false only here; Reset clears terminated_, which makes the object startable again.
  if (running_.load() || terminated_.load()) return false;
  {
    std::lock_guard<std::mutex> lock(done_mutex_);
    // done_ is cleared before any path, so a Stop(true) issued meanwhile waits until
    // ReportTermination sets it again.
    done_ = false;
  }
  // Outputs are checked first, so with neither kind opened the output message is the one reported.
  const char* missing = files_->outputs.empty()  ? "At least one output file must be specified"
                        : files_->inputs.empty() ? "At least one input file must be specified"
                                                 : nullptr;
  if (missing) {
    Log(AV_LOG_QUIET, missing);
    {
      std::lock_guard<std::mutex> lock(error_mutex_);
      error_text_ = missing;
    }
    last_error_ = missing;
    error_ = true;
    // RunTask never runs on this path, so clean-up and the report happen here. The call returns
    // true because the task did end.
    CleanUp();
    ReportTermination();
    return true;
  }
  running_ = true;
  break_ = false;
  finished_ = false;
  if (!threaded) {
    RunTask();
    return true;
  }
  worker_ = std::thread([this, priority] {
    ApplyThreadPriority(priority);
    RunTask();
  });
  return true;
}

void TCustomFFmpeg::RunTask() {
  finished_ = false;
  // notes outlives the listener scope below, so no message can reach a destroyed object.
  TFailureNotes notes;
  {
    const TLibraryErrorScope listening([&notes](const TLibraryError& error) { notes.Add(error); });
    try {
      TTranscoder transcoder(*this);
      transcoder.Run();
      // Packets a muxer refused are lost even though the run went to its end.
      if (const std::string lost = notes.LostData(); !lost.empty()) {
        // The run counts as failed even if the transcoder marked it finished.
        finished_ = false;
        throw FFmpegException(lost);
      }
    } catch (const std::exception& e) {
      Log(AV_LOG_QUIET, e.what());
      std::lock_guard<std::mutex> lock(error_mutex_);
      error_text_ = e.what();
      // Only a source exception carries a kind; other errors get kNone, so the summary names the
      // part that failed.
      const auto* source = dynamic_cast<const FFmpegSourceException*>(&e);
      summary_ = notes.Summary(e.what(), source ? source->Kind() : TSourceFailure::kNone);
      error_ = true;
    }
  }
  // A throw from CleanUp is only logged, so the termination is still reported.
  try {
    CleanUp();
  } catch (const std::exception& e) {
    Log(AV_LOG_QUIET, e.what());
  }
  // A task that ended keeps its records, not its option contexts nor its buffers.
  ReleaseGenericOptions();
  ReturnFreeMemory();
  ReportTermination();
}

void TCustomFFmpeg::ReportTermination() {
  // These flags change before the callback runs, so it sees Terminated() true. done_ is set only
  // after the callback, so Stop(true) returns after it has run.
  running_ = false;
  terminated_ = true;
  if (terminate_) {
    TTerminateInfo info;
    info.Finished = finished_.load();
    info.Exception = error_.load();
    info.ExceptionMsg = ErrorText();
    if (info.Exception) {
      std::lock_guard<std::mutex> lock(error_mutex_);
      // Without a summary, for example for Start's missing-file error, the raw error text is used.
      info.Summary = summary_.empty() ? error_text_ : summary_;
    }
    terminate_(*this, info);
  }
  {
    std::lock_guard<std::mutex> lock(done_mutex_);
    done_ = true;
  }
  done_cv_.notify_all();
}

void TCustomFFmpeg::Stop(bool wait) {
  if (running_.load()) {
    break_ = true;
    Resume();
  } else if (!terminated_.load()) {
    // Never started: the end is reported from a thread of its own.
    if (terminate_thread_.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(done_mutex_);
      done_ = false;
    }
    terminate_thread_ = std::thread([this] { ReportTermination(); });
  }
  if (!wait) return;
  std::unique_lock<std::mutex> lock(done_mutex_);
  // The wait polls in 20 ms slices so wait_service_ can run. The lock is released around it so
  // that ReportTermination can take done_mutex_.
  while (!done_) {
    done_cv_.wait_for(lock, std::chrono::milliseconds(20));
    if (done_) break;
    if (wait_service_) {
      lock.unlock();
      wait_service_();
      lock.lock();
    }
  }
  lock.unlock();
  // The current thread is skipped, so Stop may be called from the worker's own callbacks.
  for (std::thread* thread : {&worker_, &terminate_thread_})
    if (thread->joinable() && thread->get_id() != std::this_thread::get_id()) thread->join();
}

void TCustomFFmpeg::JoinEndedThreads() {
  // Only a task that has reported its end is joined, so this never blocks on a running conversion.
  if (!terminated_.load()) return;
  for (std::thread* thread : {&worker_, &terminate_thread_})
    if (thread->joinable() && thread->get_id() != std::this_thread::get_id()) thread->join();
}

void TCustomFFmpeg::Pause() {
  paused_ = true;
}

void TCustomFFmpeg::Resume() {
  {
    std::lock_guard<std::mutex> lock(pause_mutex_);
    // The flag is cleared under pause_mutex_, so a waiter cannot check the predicate and then miss
    // the notify.
    paused_ = false;
  }
  pause_cv_.notify_all();
}

void TCustomFFmpeg::WaitWhilePaused() {
  // This is a lock-free fast path for the usual, unpaused case.
  if (!paused_.load()) return;
  std::unique_lock<std::mutex> lock(pause_mutex_);
  pause_cv_.wait(lock, [this] { return !paused_.load() || break_.load(); });
}

}  // namespace kestrel
