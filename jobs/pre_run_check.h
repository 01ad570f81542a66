// The check made before a run starts its first job: every job of the plan is looked at
// for what would make it fail or clash half-way through — a source that no longer reads,
// an output folder that cannot be written or lacks room for the estimated outputs, two
// jobs that would want the same destination name, an encoder of the profile that the
// loaded libraries lack. Nothing is created or written by the check.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "jobs/job_list.h"
#include "jobs/run_plan.h"

namespace kestrel::jobs {

enum class TRunProblemKind { kSource, kFolder, kRoom, kNameClash, kEncoder, kTrim };

struct TRunProblem {
  int row = -1;
  TRunProblemKind kind = TRunProblemKind::kSource;
  std::string text;  // one sentence for the user
};

// What the check learns of an output folder.
struct TFolderState {
  std::string problem;  // why nothing can be written there; empty when it can
  std::uint64_t free_bytes = 0;
};

// How the check looks at the system; the defaults look at the real one (the encoders
// those of the loaded libraries).
struct TPreRunProbes {
  std::function<TFolderState(const std::string& folder)> folder_state;
  std::function<bool(const std::string& encoder)> has_encoder;
  std::function<std::uint64_t(const std::string& file)> file_size;
};

TFolderState ReadFolderState(const std::string& folder);

// The size a job's output may reach: its length (the trim span, else the source's rest
// after the trim start, never more than the rest) at the profile's video and audio bit
// rates, plus a margin. Where the profile names no video bit rate, the source's own
// average rate stands in.
std::uint64_t EstimatedOutputBytes(const TPreparedJob& job, const TlvFilesRecord& record,
                                   std::uint64_t source_bytes);

// Every problem of the plan, in row order (a job may have several). The plan's skipped
// rows (sources that no longer open, unreadable marks) are problems too, and so is a trim
// span that starts or ends past the end of its source (a kept list damaged or edited by
// hand): that row alone is named, its estimate bounded by its source. Where the outputs
// of a folder do not all fit, the jobs from the first one that overflows on are named.
// For two jobs that would both be named base_(new), the later one is named.
std::vector<TRunProblem> CheckRun(const TRunPlan& plan, const TJobList& list,
                                  const TPreRunProbes& probes = {});

// What "Fix" opens for a problem: the output folder chooser for a folder that cannot be
// written or has no room, the profile picker for a missing encoder; the problem's row is
// selected in every case.
enum class TFixAction { kChooseOutputFolder, kChooseProfile, kShowRow };
TFixAction FixActionOf(TRunProblemKind kind);
// The status line after "Fix": the problem and what to do about it.
std::string FixAdvice(const TRunProblem& problem);

}  // namespace kestrel::jobs
