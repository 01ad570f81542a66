// The outcome of a run, job by job: what the report at its end lists, the counts a desktop
// notification gives, and which rows "Retry failed" runs again.
#pragma once

#include <string>
#include <vector>

#include "jobs/job_list.h"

namespace kestrel::jobs {

// "converted", "failed", "stopped", "skipped"; empty for kNone.
std::string ResultName(TJobResult result);
// The first non-blank line of a reason, trimmed.
std::string OneLineReason(const std::string& text);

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
// A run is worth a report when some job failed or was skipped; a run that converted
// everything, or that the user cancelled without a failure, is not.
bool WorthReporting(const std::vector<TReportLine>& lines);
bool AnyFailed(const std::vector<TReportLine>& lines);

// Checks the rows of the lines that failed and unchecks every other row of the list;
// returns the rows checked.
std::vector<int> CheckOnlyFailed(TJobList& list, const std::vector<TReportLine>& lines);

}  // namespace kestrel::jobs
