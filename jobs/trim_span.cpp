#include "jobs/trim_span.h"

#include <algorithm>
#include <cmath>

#include "jobs/job_list.h"

namespace kestrel::jobs {
namespace {

// Spans within this of nothing or of the whole file are stored as "to the end".
constexpr std::int64_t kOneMillisecond = 1000;

}  // namespace

void TTrimEditor::Open(std::int64_t duration_us) {
  duration_us_ = std::max<std::int64_t>(duration_us, 0);
  start_us_ = 0;
  end_us_ = 0;
}

void TTrimEditor::Load(const TlvFilesRecord& record) {
  start_us_ = record.TrimStart >= 0 ? record.TrimStart : 0;
  // A span past any real length (a damaged kept list) ends at the latest time there is.
  end_us_ = record.TrimLength <= 0                      ? duration_us_
            : record.TrimLength > INT64_MAX - start_us_ ? INT64_MAX
                                                        : start_us_ + record.TrimLength;
}

bool TTrimEditor::SetStart(std::int64_t position_us) {
  if (position_us <= 0) return false;
  start_us_ = position_us;
  return true;
}

bool TTrimEditor::SetEnd(std::int64_t position_us) {
  if (position_us <= 0) return false;
  end_us_ = position_us;
  return true;
}

void TTrimEditor::Reset() {
  start_us_ = 0;
  end_us_ = duration_us_;
}

std::optional<TTrimResult> TTrimEditor::Result() const {
  if (duration_us_ <= 0) return std::nullopt;
  const bool valid =
      start_us_ >= 0 && end_us_ > 0 && start_us_ < end_us_ && end_us_ <= duration_us_;
  // An end before the start stands for the whole file: its start goes with it, so the
  // column and the conversion agree.
  const std::int64_t length = valid ? end_us_ - start_us_ : duration_us_;
  TTrimResult result;
  result.trim_start_us = valid && start_us_ > 0 ? start_us_ : 0;
  // A span ending within a millisecond of the file's end is kept "to the end".
  const bool to_the_end =
      length < kOneMillisecond || duration_us_ - (result.trim_start_us + length) < kOneMillisecond;
  result.trim_length_us = to_the_end ? 0 : length;
  result.column = std::to_string(length / 1000000);
  return result;
}

void StoreTrim(const TTrimResult& result, TJobRow& row) {
  row.Record.TrimStart = result.trim_start_us;
  row.Record.TrimLength = result.trim_length_us;
  if (result.column) row.TrimmedLengthText = *result.column;
}

int BarPosition(std::int64_t time_us, std::int64_t duration_us, int maximum) {
  if (duration_us <= 0 || maximum <= 0) return 0;
  const long double at = static_cast<long double>(maximum) * time_us / duration_us;
  return static_cast<int>(std::clamp<long double>(std::floor(at), 0, maximum));
}

std::int64_t BarTime(int position, int maximum, std::int64_t duration_us) {
  if (maximum <= 0 || duration_us <= 0) return 0;
  return static_cast<std::int64_t>(
      std::trunc(static_cast<double>(position) / maximum * static_cast<double>(duration_us)));
}

}  // namespace kestrel::jobs
