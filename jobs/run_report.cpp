/*
 * Turns a finished run's rows into report lines and texts: result names, H:MM:SS clock text,
 * reasons for stopped and short-source jobs, and a count summary. ReportLines reads each run row's
 * result from the list. ResultCounts, WorthReporting and AnyFailed work on those lines, and
 * CheckOnlyFailed uses them to re-check only the failed rows in the list.
 */
#include "jobs/run_report.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

namespace kestrel::jobs {
namespace {

// The order in which ResultCounts lists the results; kNone is never counted.
constexpr std::array<TJobResult, 4> kReportOrder = {TJobResult::kConverted, TJobResult::kFailed,
                                                    TJobResult::kStopped, TJobResult::kSkipped};

bool Has(const std::vector<TReportLine>& lines, TJobResult result) {
  return std::any_of(lines.begin(), lines.end(),
                     [result](const TReportLine& line) { return line.result == result; });
}

}  // namespace

std::string ResultName(TJobResult result) {
  switch (result) {
    case TJobResult::kConverted:
      return "converted";
    case TJobResult::kFailed:
      return "failed";
    case TJobResult::kStopped:
      return "stopped";
    case TJobResult::kSkipped:
      return "skipped";
    case TJobResult::kNone:
      break;
  }
  return {};
}

// Example: 3'723'000'000 µs is 3723 s, giving "1:02:03"; hours are not wrapped at 24.
std::string ClockText(std::int64_t us) {
  const std::int64_t seconds = us > 0 ? us / 1000000 : 0;
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02d:%02d", static_cast<long long>(seconds / 3600),
                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  return text;
}

std::string StoppedReason(std::int64_t reached_us, std::int64_t length_us) {
  std::string text = "Stopped at " + ClockText(reached_us);
  if (length_us > 0) text += " of " + ClockText(length_us);
  // The em dash is written as a universal character name.
  return text + " \u2014 kept as partial file";
}

std::string ShortSourceReason(std::int64_t reached_us, std::int64_t promised_us) {
  constexpr std::int64_t kMinMarginUs = 2'000'000;
  if (promised_us <= 0) return {};
  // The margin is 5 % of the promise, but never under 2 s. Example: with a promise of 40 s the
  // margin is 2 s, so reaching 19 s (21 s short) gives the warning and reaching 38.5 s gives none.
  const std::int64_t margin = std::max(kMinMarginUs, promised_us / 20);
  if (promised_us - std::max<std::int64_t>(reached_us, 0) <= margin) return {};
  return "The source ended at " + ClockText(reached_us) + " of " + ClockText(promised_us) +
         "; the file holds only what was read";
}

// Splits on '\n' and returns the first line holding anything besides spaces, tabs and '\r',
// trimmed of those at both ends; an all-blank text gives an empty string.
std::string OneLineReason(const std::string& text) {
  constexpr const char* kBlanks = " \t\r";
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    const size_t first = line.find_first_not_of(kBlanks);
    if (first != std::string::npos)
      return line.substr(first, line.find_last_not_of(kBlanks) + 1 - first);
    start = end + 1;
  }
  return {};
}

std::vector<TReportLine> ReportLines(const TJobList& list, const std::vector<int>& run_rows) {
  // Sorting and removing duplicates puts the lines in list order with each row once.
  std::vector<int> rows = run_rows;
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  std::vector<TReportLine> lines;
  for (int row : rows) {
    if (row < 0 || row >= list.Count()) continue;
    const TJobRow& job = list.Row(row);
    lines.push_back({row, job.Caption, job.Result, job.ResultReason});
  }
  return lines;
}

std::string ResultCounts(const std::vector<TReportLine>& lines) {
  std::string text;
  for (TJobResult result : kReportOrder) {
    const auto count = std::count_if(lines.begin(), lines.end(),
                                     [result](const TReportLine& l) { return l.result == result; });
    if (count == 0) continue;
    if (!text.empty()) text += ", ";
    text += std::to_string(count) + " " + ResultName(result);
  }
  return text;
}

bool WorthReporting(const std::vector<TReportLine>& lines) {
  // A stopped or converted job matters only when it carries a reason, such as a kept partial file
  // or a source that ended early.
  const bool said_more = std::any_of(lines.begin(), lines.end(), [](const TReportLine& line) {
    return (line.result == TJobResult::kStopped || line.result == TJobResult::kConverted) &&
           !line.reason.empty();
  });
  return said_more || Has(lines, TJobResult::kFailed) || Has(lines, TJobResult::kSkipped);
}

bool AnyFailed(const std::vector<TReportLine>& lines) {
  return Has(lines, TJobResult::kFailed);
}

std::vector<int> CheckOnlyFailed(TJobList& list, const std::vector<TReportLine>& lines) {
  std::vector<int> checked;
  // Every row of the list is rewritten, so rows outside the lines end up unchecked.
  for (int row = 0; row < list.Count(); ++row) {
    const bool failed = std::any_of(lines.begin(), lines.end(), [&](const TReportLine& line) {
      return line.row == row && line.result == TJobResult::kFailed;
    });
    list.Row(row).Checked = failed;
    if (failed) checked.push_back(row);
  }
  return checked;
}

}  // namespace kestrel::jobs
