// How many conversions of a run go at once when the user did not say.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "jobs/run_plan.h"

namespace kestrel::jobs {

// The most conversions the automatic choice runs at once, whatever the cores.
constexpr int kMaxAutomaticTasks = 4;

// One when a job's video encoder spreads itself over the cores (more conversions would only
// compete for them); otherwise one per core, at most kMaxAutomaticTasks and never more than
// there are jobs. `threads_itself` tells it of an encoder name (the engine's
// EncoderThreadsItself by default).
int AutomaticTaskCount(const std::vector<TPreparedJob>& jobs, int cores,
                       const std::function<bool(const std::string&)>& threads_itself = {});

}  // namespace kestrel::jobs
