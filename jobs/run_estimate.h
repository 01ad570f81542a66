// The whole run's progress and the time it still needs, from the work done so far.
//
// Work is counted in media time: each job weighs its expected length (a job whose length
// is not known weighs the mean of the known ones). The estimate has two parts, both
// measured on this run:
//   - the conversion rate: media time written per second while jobs are converting,
//     taken over the stretches between two progress reports of running jobs;
//   - the cost of a job's start (opening files and encoders) and of its end (writing the
//     trailer): the time of the stretch up to a job's first report, or up to its end,
//     less the media time written in it at the measured rate, averaged over the jobs
//     that have started or ended.
// Time left = work not done / rate + start cost × jobs not yet started + end cost × jobs
// not yet ended. Every part is an average over the whole run, so the estimate settles
// early and moves little afterwards when the jobs are alike. Between reports it counts
// down; while paused it stands still.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrel::jobs {

class TJobList;

// The media time each task of a run is expected to write: its row's trimmed length, else
// the source's length less the trim start (0 when not known).
std::vector<std::int64_t> ExpectedLengths(const TJobList& list, const std::vector<int>& task_rows);

class TRunEstimate {
 public:
  using Clock = std::chrono::steady_clock;

  // A new run: one expected length per task in task order (microseconds; 0 or less when
  // not known). Nothing is estimated until the first progress of a converting job.
  void Begin(std::vector<std::int64_t> lengths_us, Clock::time_point now);
  // A progress report of task `task`: the media time written so far, and the task's
  // expected length as the engine knows it (-1 when unknown).
  void Progress(int task, std::int64_t current_us, std::int64_t total_us, Clock::time_point now);
  // A task ended, finished or not: its whole length counts as done (nothing of it is
  // left to convert).
  void TaskEnded(int task, Clock::time_point now);
  void Pause(Clock::time_point now);
  void Resume(Clock::time_point now);

  int TaskCount() const { return static_cast<int>(tasks_.size()); }
  // The share of the whole run's work done, 0..100.
  int Percent() const;
  // The time the run still needs; nullopt until enough has been measured.
  std::optional<std::chrono::milliseconds> Remaining(Clock::time_point now) const;
  // "Time left: 0:03:12", or "Time left: estimating…" while nothing is known.
  std::string RemainingText(Clock::time_point now) const;

 private:
  struct Task {
    std::int64_t length_us = 0;  // 0: not known
    std::int64_t current_us = 0;
    bool started = false;  // it has reported progress
    bool ended = false;
  };

  // What the stretch since the last event was spent on.
  enum class Stretch { kConverting, kStart, kEnd };
  struct Measured {
    double seconds = 0;
    double done_us = 0;
  };

  Clock::duration ActiveTime(Clock::time_point now) const;
  // A job whose length is not known weighs this much.
  double MeanKnownLength() const;
  double DoneUs() const;
  double TotalUs() const;
  void Measure(Clock::time_point now, Stretch stretch);
  void Reestimate(Clock::time_point now);
  // The mean time of the stretches beyond the media written in them at `rate`.
  static double MeanCost(const std::vector<Measured>& stretches, double rate);

  std::vector<Task> tasks_;
  Clock::time_point begin_{};
  Clock::duration paused_total_{};
  std::optional<Clock::time_point> paused_since_;

  // The last event: its active time and the work done then.
  Clock::duration last_active_{};
  double last_done_us_ = 0;
  Measured converting_;           // the stretches between reports of converting jobs, summed
  std::vector<Measured> starts_;  // one per job started
  std::vector<Measured> ends_;    // one per job ended

  // The estimate made at the last event, and when (active time).
  std::optional<double> remaining_seconds_;
  Clock::duration estimated_at_{};
};

}  // namespace kestrel::jobs
