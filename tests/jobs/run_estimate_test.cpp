// The whole run's estimate, fed with simulated runs on a clock of the test's own: alike jobs
// with a cost at each start and end, reports every half second, a pause, unknown lengths.
#include <gtest/gtest.h>

#include <cmath>

#include "jobs/run_estimate.h"

namespace kestrel::jobs {
namespace {

using Clock = TRunEstimate::Clock;
using std::chrono::milliseconds;

constexpr std::int64_t kSecond = 1000000;

// A run of `jobs` alike jobs of `length_s` seconds of media, converted at `speed` × real
// time, with `start_s` seconds before a job's first packet and `end_s` after its last, and
// a progress report every `report_s` seconds. It records every estimate of the time left
// together with the true time left.
struct SimulatedRun {
  int jobs = 3;
  double length_s = 20;
  double speed = 4;
  double start_s = 0.4;
  double end_s = 0.2;
  double report_s = 0.5;

  struct Sample {
    double elapsed_s;
    double estimate_s;  // -1 while there is none
  };
  std::vector<Sample> samples;
  double total_s = 0;

  void Run(TRunEstimate& estimate) {
    const Clock::time_point t0{};
    auto at = [&](double s) { return t0 + milliseconds(std::llround(s * 1000)); };
    estimate.Begin(std::vector<std::int64_t>(static_cast<size_t>(jobs), length_s * kSecond), at(0));
    auto sample = [&](double now) {
      const auto left = estimate.Remaining(at(now));
      samples.push_back({now, left ? left->count() / 1000.0 : -1});
    };
    double now = 0;
    const double work_s = length_s / speed;
    for (int job = 0; job < jobs; ++job) {
      const double first_packet = now + start_s;
      for (double done = report_s; done < work_s; done += report_s) {
        estimate.Progress(job, std::llround(done * speed * kSecond), length_s * kSecond,
                          at(first_packet + done));
        sample(first_packet + done);
      }
      now = first_packet + work_s;
      estimate.Progress(job, length_s * kSecond, length_s * kSecond, at(now));
      now += end_s;
      estimate.TaskEnded(job, at(now));
      sample(now);
    }
    total_s = now;
  }
};

TEST(RunEstimate, SettlesEarlyAndHoldsStillForAlikeJobs) {
  SimulatedRun run;
  TRunEstimate estimate;
  run.Run(estimate);
  ASSERT_GT(run.total_s, 0);
  double previous_end = -1;
  for (const auto& sample : run.samples) {
    if (sample.elapsed_s < 0.1 * run.total_s) continue;
    ASSERT_GE(sample.estimate_s, 0) << "no estimate at " << sample.elapsed_s << " s";
    const double predicted_end = sample.elapsed_s + sample.estimate_s;
    // Within 5 % of the real end once a tenth of the run is over...
    EXPECT_NEAR(predicted_end, run.total_s, 0.05 * run.total_s) << "at " << sample.elapsed_s;
    // ... and no jump of more than 4 % of the run from one report to the next: the one
    // step comes when the first job ends and the cost of an end is first measured (here
    // 0.6 s, 3.6 %), exact afterwards.
    if (previous_end >= 0) {
      EXPECT_NEAR(predicted_end, previous_end, 0.04 * run.total_s) << "at " << sample.elapsed_s;
    }
    previous_end = predicted_end;
  }
  EXPECT_EQ(estimate.Percent(), 100);
  EXPECT_EQ(estimate.Remaining(Clock::time_point{} + milliseconds(99999))->count(), 0);
}

TEST(RunEstimate, NothingIsEstimatedBeforeASecondOfConverting) {
  TRunEstimate estimate;
  const Clock::time_point t0{};
  estimate.Begin({10 * kSecond, 10 * kSecond}, t0);
  EXPECT_FALSE(estimate.Remaining(t0 + milliseconds(300)));
  EXPECT_EQ(estimate.RemainingText(t0), "Time left: estimating…");
  estimate.Progress(0, kSecond, 10 * kSecond, t0 + milliseconds(700));  // start-up stretch
  estimate.Progress(0, 2 * kSecond, 10 * kSecond, t0 + milliseconds(1200));
  EXPECT_FALSE(estimate.Remaining(t0 + milliseconds(1200)));
  estimate.Progress(0, 3 * kSecond, 10 * kSecond, t0 + milliseconds(1700));
  // 2 s of media per second; 17 s of media left; the start-up cost (0.7 s less the half
  // second of media written in it) for the job not started.
  const auto left = estimate.Remaining(t0 + milliseconds(1700));
  ASSERT_TRUE(left);
  EXPECT_NEAR(left->count(), 8500 + 200, 5);
  EXPECT_EQ(estimate.Percent(), 15);
  // Between reports the estimate counts down, rounded up to whole seconds in its text.
  EXPECT_EQ(estimate.Remaining(t0 + milliseconds(2700))->count(), left->count() - 1000);
  EXPECT_EQ(estimate.RemainingText(t0 + milliseconds(2700)), "Time left: 0:00:08");
}

TEST(RunEstimate, PausedTimeIsNotCounted) {
  TRunEstimate estimate;
  const Clock::time_point t0{};
  estimate.Begin({10 * kSecond}, t0);
  estimate.Progress(0, 0, 10 * kSecond, t0);
  estimate.Progress(0, kSecond, 10 * kSecond, t0 + milliseconds(1000));
  estimate.Pause(t0 + milliseconds(1000));
  const auto paused = estimate.Remaining(t0 + milliseconds(1000));
  ASSERT_TRUE(paused);
  EXPECT_EQ(estimate.Remaining(t0 + milliseconds(60000)), paused);  // it stands still
  estimate.Resume(t0 + milliseconds(60000));
  estimate.Progress(0, 2 * kSecond, 10 * kSecond, t0 + milliseconds(61000));
  // The minute of pause neither slowed the rate nor went into the jobs' costs.
  EXPECT_EQ(estimate.Remaining(t0 + milliseconds(61000))->count(), 8000);
}

TEST(RunEstimate, UnknownLengthsWeighTheMeanAndEndedJobsCountAsDone) {
  TRunEstimate estimate;
  const Clock::time_point t0{};
  estimate.Begin({0, 4 * kSecond, 0}, t0);  // the first and last lengths are not known
  EXPECT_EQ(estimate.Percent(), 0);
  estimate.Progress(0, kSecond, 8 * kSecond, t0 + milliseconds(500));  // the engine knows it
  // 8 + 4 + 6 (the mean of the known) seconds of work, 1 done.
  EXPECT_EQ(estimate.Percent(), 100 * 1 / 18);
  estimate.TaskEnded(0, t0 + milliseconds(600));  // failed early: nothing of it is left
  EXPECT_EQ(estimate.Percent(), 100 * 8 / 18);
  estimate.TaskEnded(1, t0 + milliseconds(700));
  estimate.TaskEnded(2, t0 + milliseconds(800));
  EXPECT_EQ(estimate.Percent(), 100);
}

}  // namespace
}  // namespace kestrel::jobs
