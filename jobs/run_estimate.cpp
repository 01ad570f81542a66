/*
 * Tracks a run's progress in media microseconds and estimates its time left from rates measured
 * during the run. Begin resets all state and stores the per-task lengths. Progress and TaskEnded
 * update one task; Measure then charges the active time and work since the previous event to a
 * converting, start or end stretch, and Reestimate recomputes the remaining seconds from those
 * stretches. Pause and Resume keep a paused total so that ActiveTime leaves paused spans out.
 * Remaining counts the stored estimate down by the active time that has passed since it was made.
 */
#include "jobs/run_estimate.h"

#include <algorithm>
#include <cmath>

#include "jobs/job_list.h"
#include "medialib/text_utils.h"

namespace kestrel::jobs {
namespace {

// The rate is trusted once jobs have been seen converting for this long.
constexpr double kMinWorkSeconds = 1.0;

// Fractional seconds of a clock duration, e.g. 1500 ms gives 1.5.
double Seconds(TRunEstimate::Clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

}  // namespace

// A row outside the list gets 0 so that the lengths stay aligned with task_rows. Example:
// LengthSec 60, TrimStart 10'000'000 and TrimLength 0 give 50'000'000; a trim start past the end
// gives 0, which counts as not known.
std::vector<std::int64_t> ExpectedLengths(const TJobList& list, const std::vector<int>& task_rows) {
  std::vector<std::int64_t> lengths;
  lengths.reserve(task_rows.size());
  for (const int row : task_rows) {
    if (row < 0 || row >= list.Count()) {
      lengths.push_back(0);
      continue;
    }
    const TlvFilesRecord& record = list.Row(row).Record;
    // Widened to 64 bits before multiplying, so the product is computed in 64 bits.
    const std::int64_t source_us = std::int64_t{record.LengthSec} * 1000000;
    lengths.push_back(record.TrimLength > 0
                          ? record.TrimLength
                          : std::max<std::int64_t>(0, source_us - record.TrimStart));
  }
  return lengths;
}

void TRunEstimate::Begin(std::vector<std::int64_t> lengths_us, Clock::time_point now) {
  *this = TRunEstimate();
  tasks_.resize(lengths_us.size());
  for (size_t i = 0; i < lengths_us.size(); ++i)
    tasks_[i].length_us = std::max<std::int64_t>(lengths_us[i], 0);
  begin_ = now;
}

// Wall time since Begin less paused spans, counting a pause still open; floored at zero.
TRunEstimate::Clock::duration TRunEstimate::ActiveTime(Clock::time_point now) const {
  Clock::duration paused = paused_total_;
  if (paused_since_) paused += now - *paused_since_;
  return std::max(Clock::duration::zero(), now - begin_ - paused);
}

// Example: lengths of 10 s, 0 and 30 s give a mean of 20 s. With no known length the mean is 0, so
// unknown tasks then weigh nothing.
double TRunEstimate::MeanKnownLength() const {
  double known = 0;
  int count = 0;
  for (const Task& task : tasks_) {
    if (task.length_us <= 0) continue;
    known += static_cast<double>(task.length_us);
    ++count;
  }
  return count > 0 ? known / count : 0;
}

// An ended task counts its whole weight. A running task counts what it has written, capped at its
// weight, so writing past the expected length cannot push the sum above TotalUs.
double TRunEstimate::DoneUs() const {
  const double mean = MeanKnownLength();
  double done = 0;
  for (const Task& task : tasks_) {
    const double weight = task.length_us > 0 ? static_cast<double>(task.length_us) : mean;
    done += task.ended ? weight : std::min(weight, static_cast<double>(task.current_us));
  }
  return done;
}

double TRunEstimate::TotalUs() const {
  const double mean = MeanKnownLength();
  double total = 0;
  for (const Task& task : tasks_)
    total += task.length_us > 0 ? static_cast<double>(task.length_us) : mean;
  return total;
}

void TRunEstimate::Progress(int task_index, std::int64_t current_us, std::int64_t total_us,
                            Clock::time_point now) {
  // Reports for unknown indices or ended tasks are ignored, so a late report cannot alter a task
  // after TaskEnded.
  if (task_index < 0 || task_index >= TaskCount()) return;
  Task& task = tasks_[static_cast<size_t>(task_index)];
  if (task.ended) return;
  const bool first = !task.started;
  task.started = true;
  // A positive length from the engine replaces the planned one, which can also shift the mean
  // weight of unknown tasks.
  if (total_us > 0) task.length_us = total_us;
  // Progress never moves backwards.
  task.current_us = std::max(task.current_us, current_us);
  // The first report closes the start stretch, which holds the time spent opening the job; later
  // reports close converting stretches.
  Measure(now, first ? Stretch::kStart : Stretch::kConverting);
  Reestimate(now);
}

void TRunEstimate::TaskEnded(int task_index, Clock::time_point now) {
  if (task_index < 0 || task_index >= TaskCount()) return;
  Task& task = tasks_[static_cast<size_t>(task_index)];
  if (task.ended) return;
  task.ended = true;
  // Measured after `ended` is set, so this stretch's done work includes the rest of the task's
  // length, which counts as done at once.
  Measure(now, Stretch::kEnd);
  Reestimate(now);
}

void TRunEstimate::Pause(Clock::time_point now) {
  // A second Pause keeps the first start time.
  if (!paused_since_) paused_since_ = now;
}

void TRunEstimate::Resume(Clock::time_point now) {
  if (!paused_since_) return;
  paused_total_ += now - *paused_since_;
  paused_since_.reset();
}

// The active seconds and work done since the previous event are filed by stretch kind. Converting
// stretches are summed into one rate sample; start and end stretches are kept one per job for
// averaging. Advancing last_* afterwards keeps any time from being counted twice.
void TRunEstimate::Measure(Clock::time_point now, Stretch stretch) {
  const Clock::duration active = ActiveTime(now);
  const double done = DoneUs();
  const Measured measured{Seconds(active - last_active_), done - last_done_us_};
  switch (stretch) {
    case Stretch::kConverting:
      converting_.seconds += measured.seconds;
      converting_.done_us += measured.done_us;
      break;
    case Stretch::kStart:
      starts_.push_back(measured);
      break;
    case Stretch::kEnd:
      ends_.push_back(measured);
      break;
  }
  last_active_ = active;
  last_done_us_ = done;
}

// Example: a 3 s start stretch that wrote 1'000'000 µs at a rate of 500'000 µs/s costs 3 − 2 = 1
// s. The cost is floored at 0, and an empty list costs 0.
double TRunEstimate::MeanCost(const std::vector<Measured>& stretches, double rate) {
  if (stretches.empty()) return 0;
  double cost = 0;
  for (const Measured& stretch : stretches)
    cost += std::max(0.0, stretch.seconds - stretch.done_us / rate);
  return cost / static_cast<double>(stretches.size());
}

void TRunEstimate::Reestimate(Clock::time_point now) {
  const double total = TotalUs();
  // No estimate is made until at least kMinWorkSeconds of converting time has been seen with work
  // done and a positive total; clearing the estimate makes Remaining return nullopt.
  if (converting_.seconds < kMinWorkSeconds || converting_.done_us <= 0 || total <= 0) {
    remaining_seconds_.reset();
    return;
  }
  const double rate = converting_.done_us / converting_.seconds;  // media µs per second
  // `waiting` counts the tasks that still have a start cost ahead; `not_ended` counts those that
  // still have an end cost ahead.
  int waiting = 0;
  int not_ended = 0;
  for (const Task& task : tasks_) {
    if (!task.started && !task.ended) ++waiting;
    if (!task.ended) ++not_ended;
  }
  // Example: 600'000'000 µs left at 2'000'000 µs/s is 300 s; add 4 s start cost × 2 waiting and 1
  // s end cost × 3 not ended, giving 311 s.
  remaining_seconds_ = std::max(0.0, total - DoneUs()) / rate + MeanCost(starts_, rate) * waiting +
                       MeanCost(ends_, rate) * not_ended;
  // This stamp lets Remaining count down between events.
  estimated_at_ = ActiveTime(now);
}

int TRunEstimate::Percent() const {
  const double total = TotalUs();
  // With no weight at all (every length unknown), the percentage falls back to the share of ended
  // tasks, e.g. 1 of 4 ended gives 25.
  if (total <= 0) {
    if (tasks_.empty()) return 0;
    const auto ended =
        std::count_if(tasks_.begin(), tasks_.end(), [](const Task& t) { return t.ended; });
    return static_cast<int>(ended * 100 / TaskCount());
  }
  return std::clamp(static_cast<int>(DoneUs() * 100 / total), 0, 100);
}

std::optional<std::chrono::milliseconds> TRunEstimate::Remaining(Clock::time_point now) const {
  if (!remaining_seconds_) return std::nullopt;
  // ActiveTime stands still during a pause, so the countdown stops too.
  const double left = std::max(0.0, *remaining_seconds_ - Seconds(ActiveTime(now) - estimated_at_));
  return std::chrono::milliseconds(std::llround(left * 1000));
}

std::string TRunEstimate::RemainingText(Clock::time_point now) const {
  const auto left = Remaining(now);
  if (!left) return "Time left: estimating…";
  // Rounded up, so that the last second shows until the run ends.
  return "Time left: " + FormatClock((left->count() + 999) / 1000);
}

}  // namespace kestrel::jobs
