/*
 * Picks how many conversions run at once from the prepared jobs' video encoders and the core
 * count.
 */
#include "jobs/task_count.h"

#include <algorithm>

#include "engine/encoder_names.h"

namespace kestrel::jobs {

int AutomaticTaskCount(const std::vector<TPreparedJob>& jobs, int cores,
                       const std::function<bool(const std::string&)>& threads_itself) {
  const auto spreads = threads_itself ? threads_itself : EncoderThreadsItself;
  for (const TPreparedJob& job : jobs)
    if (!job.output.DisableVideo && spreads(job.output.VideoCodec)) return 1;
  // 8 cores and 3 jobs give min(8, 4, 3) = 3; an empty job list gives 0, raised to 1 below.
  const int count =
      std::min({std::max(cores, 1), kMaxAutomaticTasks, static_cast<int>(jobs.size())});
  return std::max(count, 1);
}

}  // namespace kestrel::jobs
