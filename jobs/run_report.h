// The outcome of a run, job by job: what the report at its end lists, the counts a desktop
// notification gives, and which rows "Retry failed" runs again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jobs/job_list.h"

namespace kestrel::jobs {

// "converted", "failed", "stopped", "skipped"; empty for kNone.
std::string ResultName(TJobResult result);
// The first non-blank line of a reason, trimmed.
std::string OneLineReason(const std::string& text);

// A time as "H:MM:SS" (whole seconds, hours not wrapped); negative times count as 0.
std::string ClockText(std::int64_t us);
// The reason of a stopped job whose file was kept: how much of the source it holds
// ("Stopped at 0:00:57 of 0:01:00 — kept as partial file"; without the length when it is
// not known).
std::string StoppedReason(std::int64_t reached_us, std::int64_t length_us);

// The warning of a job that converted to the end of its source when the source ended
// clearly before the length its probe promised (it shrank during the run): "The source
// ended at 0:00:19 of 0:00:40; ...". Empty when the job read all it should, give or take
// the looseness of durations (max(2 s, 5 %)), or when the promise is unknown (<= 0).
std::string ShortSourceReason(std::int64_t reached_us, std::int64_t promised_us);

struct TReportLine {
  int row = -1;
  std::string source;  // the row's caption
  TJobResult result = TJobResult::kNone;
  std::string reason;
};

// One line per row of the run, in list order; rows no longer in the list are left out.
std::vector<TReportLine> ReportLines(const TJobList& list, const std::vector<int>& run_rows);
// "3 converted, 1 failed": the results that occur, in the order converted, failed,
// stopped, skipped.
std::string ResultCounts(const std::vector<TReportLine>& lines);
// A run is worth a report when some job failed or was skipped, a stopped job kept a
// partial file (its reason says how much it holds), or a converted job's source ended
// early (its reason says so); a run that converted everything, or that the user
// cancelled before anything was kept, is not.
bool WorthReporting(const std::vector<TReportLine>& lines);
bool AnyFailed(const std::vector<TReportLine>& lines);

// Checks the rows of the lines that failed and unchecks every other row of the list;
// returns the rows checked.
std::vector<int> CheckOnlyFailed(TJobList& list, const std::vector<TReportLine>& lines);

}  // namespace kestrel::jobs
