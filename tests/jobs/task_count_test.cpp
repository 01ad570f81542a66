/*
 * Checks AutomaticTaskCount against a table of cases. Each case builds one TPreparedJob per (video
 * codec, video left out) pair, passes a core count and a predicate for encoders that thread
 * themselves, and compares the returned task count with the expected one.
 */
#include "jobs/task_count.h"

#include <gtest/gtest.h>

namespace kestrel::jobs {
namespace {

struct TCountCase {
  const char* name;
  std::vector<std::pair<std::string, bool>> jobs;  // video encoder, video left out
  int cores;
  int expected;
};

TEST(AutomaticTaskCount, FollowsTheCoresUnlessAnEncoderTakesThemAll) {
  // Only libx264 threads itself here, and it counts only while its video is converted: with
  // DisableVideo set, the second libx264 case still gets one task per core.
  const auto threads_itself = [](const std::string& name) { return name == "libx264"; };
  const TCountCase cases[] = {
      {"single-threaded encoders, one per core",
       {{"wmv2", false}, {"wmv2", false}, {"wmv2", false}},
       2,
       2},
      {"no more than there are jobs", {{"mpeg4", false}}, 8, 1},
      {"at most the cap on a large machine",
       {{"mpeg4", false},
        {"mpeg4", false},
        {"mpeg4", false},
        {"mpeg4", false},
        {"mpeg4", false},
        {"mpeg4", false}},
       16,
       kMaxAutomaticTasks},
      {"a threaded encoder anywhere: one", {{"mpeg4", false}, {"libx264", false}}, 4, 1},
      {"a threaded encoder whose video is left out counts not",
       {{"libx264", true}, {"mp3", false}},
       2,
       2},
      {"no core count known", {{"mpeg4", false}, {"mpeg4", false}}, 0, 1},
  };
  // Three wmv2 jobs on 2 cores give 2, one job on 8 cores gives 1, six jobs on 16 cores stop at
  // kMaxAutomaticTasks, and an unknown core count of 0 gives 1.
  for (const TCountCase& c : cases) {
    std::vector<TPreparedJob> jobs(c.jobs.size());
    for (size_t i = 0; i < jobs.size(); ++i) {
      jobs[i].output.VideoCodec = c.jobs[i].first;
      jobs[i].output.DisableVideo = c.jobs[i].second;
    }
    EXPECT_EQ(AutomaticTaskCount(jobs, c.cores, threads_itself), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace kestrel::jobs
