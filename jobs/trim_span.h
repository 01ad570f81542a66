// The trim dialog's arithmetic without widgets: the span the user marks while playing
// the source (start, end, both in microseconds), how it shows on the position bar, and
// what Ok stores in the job record and in the row's "Trimmed Length" column.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kestrel::jobs {

struct TJobRow;
struct TlvFilesRecord;

// What Ok stores. `column` is the row's new "Trimmed Length" text, none when the row is
// left as it was.
struct TTrimResult {
  std::int64_t trim_start_us = 0;
  std::int64_t trim_length_us = 0;
  std::optional<std::string> column;
};

class TTrimEditor {
 public:
  // The source opened with this duration (microseconds; <= 0 unknown): no span yet.
  void Open(std::int64_t duration_us);
  // The record's stored span: its start (when not negative) to start + length, or to the
  // end of the file when the length is 0.
  void Load(const TlvFilesRecord& record);

  // The playing position marked as the start or the end; nothing happens (false) at
  // position 0 or before.
  bool SetStart(std::int64_t position_us);
  bool SetEnd(std::int64_t position_us);
  // A time typed into the start or end box, already checked to lie within the file; 0
  // is a time like any other here.
  void TypeStart(std::int64_t time_us) { start_us_ = time_us; }
  void TypeEnd(std::int64_t time_us) { end_us_ = time_us; }
  // Reset and Default: the whole file.
  void Reset();

  std::int64_t Start() const { return start_us_; }
  std::int64_t End() const { return end_us_; }
  std::int64_t Duration() const { return duration_us_; }
  // The length shown beside the marks; 0 while the end is not after the start.
  std::int64_t ShownLength() const { return end_us_ > start_us_ ? end_us_ - start_us_ : 0; }

  // Ok: a valid span (0 <= start < end <= duration) is kept; anything else stands for the
  // whole file. A span under a millisecond, or one that ends within a millisecond of the
  // file's end, is stored with length 0 (to the end). Nothing is stored (none) while the duration
  // is unknown: the source did not open, and a stored span must not be lost to that.
  std::optional<TTrimResult> Result() const;

 private:
  std::int64_t duration_us_ = 0;
  std::int64_t start_us_ = 0;
  std::int64_t end_us_ = 0;
};

// Ok into the record and the row's "Trimmed Length" column.
void StoreTrim(const TTrimResult& result, TJobRow& row);

// A time as a position on a bar of `maximum` steps: maximum * time div duration, held to
// 0..maximum; 0 for an unknown duration.
int BarPosition(std::int64_t time_us, std::int64_t duration_us, int maximum);
// The time a bar position stands for: trunc(position / maximum * duration).
std::int64_t BarTime(int position, int maximum, std::int64_t duration_us);

}  // namespace kestrel::jobs
