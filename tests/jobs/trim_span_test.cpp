// The trim dialog's arithmetic: the marked span, what Ok stores and the bar positions.
#include <gtest/gtest.h>

#include "jobs/job_list.h"
#include "jobs/trim_span.h"

namespace kestrel::jobs {
namespace {

// Times are in microseconds, so one second is a million.
constexpr std::int64_t kSecond = 1000000;

struct OkCase {
  const char* name;
  std::int64_t duration;
  std::int64_t start, end;  // marked; -1 leaves the mark as loaded
  std::int64_t trim_start, trim_length;
  // The text the trimmed-length column must hold after StoreTrim, in whole seconds.
  const char* column;
};

TEST(TrimEditor, OkStoresTheSpan) {
  // The column truncates the marked span to whole seconds. Marking 10 s to 10.0005 s shows 0. An
  // end 999 µs short of 120 s shows 119, although the stored length of 0 means to the end. An end
  // past 59.9 s stores the whole file and shows 59.
  const OkCase cases[] = {
      {"untouched", 120 * kSecond, -1, -1, 0, 0, "120"},
      {"10 to 70 s of 120 s", 120 * kSecond, 10 * kSecond, 70 * kSecond, 10 * kSecond, 60 * kSecond,
       "60"},
      {"to the file's end", 120 * kSecond, 10 * kSecond, 120 * kSecond, 10 * kSecond, 0, "110"},
      {"within a millisecond of the end", 120 * kSecond, -1, 120 * kSecond - 999, 0, 0, "119"},
      {"half a millisecond", 120 * kSecond, 10 * kSecond, 10 * kSecond + 500, 10 * kSecond, 0, "0"},
      // An end before the start stands for the whole file, start included.
      {"end before start", 120 * kSecond, 70 * kSecond, 10 * kSecond, 0, 0, "120"},
      {"end past the duration", 59'900'000, 1 * kSecond, 61 * kSecond, 0, 0, "59"},
  };
  for (const OkCase& c : cases) {
    TTrimEditor editor;
    // Open comes before Load. Loading an empty record marks the whole file, from 0 to the
    // duration.
    editor.Open(c.duration);
    editor.Load(TlvFilesRecord{});
    if (c.start >= 0) editor.SetStart(c.start);
    if (c.end >= 0) editor.SetEnd(c.end);
    const std::optional<TTrimResult> result = editor.Result();
    ASSERT_TRUE(result.has_value()) << c.name;
    TJobRow row;
    // The stale text shows that StoreTrim rewrites the column in every case.
    row.TrimmedLengthText = "old";
    StoreTrim(*result, row);
    EXPECT_EQ(row.Record.TrimStart, c.trim_start) << c.name;
    EXPECT_EQ(row.Record.TrimLength, c.trim_length) << c.name;
    EXPECT_EQ(row.TrimmedLengthText, c.column) << c.name;
  }
}

TEST(TrimEditor, MarksAtTheStartOfTheFileAreIgnored) {
  TTrimEditor editor;
  editor.Open(30 * kSecond);
  editor.Load(TlvFilesRecord{});
  // A start at 0 and an end of -1 are refused with false and leave the marks as loaded.
  EXPECT_FALSE(editor.SetStart(0));
  EXPECT_FALSE(editor.SetEnd(-1));
  EXPECT_EQ(editor.Start(), 0);
  EXPECT_EQ(editor.End(), 30 * kSecond);
  EXPECT_TRUE(editor.SetEnd(20 * kSecond));
  // A start after the end is still taken; ShownLength then gives 0 rather than a negative span.
  EXPECT_TRUE(editor.SetStart(25 * kSecond));
  EXPECT_EQ(editor.ShownLength(), 0);  // not after the start: nothing to show
  editor.Reset();
  EXPECT_EQ(editor.Start(), 0);
  EXPECT_EQ(editor.End(), 30 * kSecond);
  EXPECT_EQ(editor.ShownLength(), 30 * kSecond);
}

TEST(TrimEditor, ReopeningShowsTheStoredSpan) {
  TlvFilesRecord record;
  record.TrimStart = 10 * kSecond;
  record.TrimLength = 60 * kSecond;
  TTrimEditor editor;
  editor.Open(120 * kSecond);
  // Until Load runs, End stays 0 even though the duration is known.
  EXPECT_EQ(editor.End(), 0);  // nothing before the record is loaded
  editor.Load(record);
  EXPECT_EQ(editor.Start(), 10 * kSecond);
  EXPECT_EQ(editor.End(), 70 * kSecond);
  EXPECT_EQ(editor.ShownLength(), 60 * kSecond);
  // A TrimLength of 0 means to the end of the file, so End becomes the duration, 120 s.
  record.TrimLength = 0;  // to the end
  editor.Load(record);
  EXPECT_EQ(editor.End(), 120 * kSecond);
  // Ok without a change stores the same span again.
  const std::optional<TTrimResult> result = editor.Result();
  ASSERT_TRUE(result);
  EXPECT_EQ(result->trim_start_us, 10 * kSecond);
  EXPECT_EQ(result->trim_length_us, 0);
}

TEST(TrimEditor, AnUnknownDurationStoresNothing) {
  TTrimEditor editor;
  // A duration of -1 stands for unknown; Result then gives no value, even with a TrimStart stored.
  editor.Open(-1);
  TlvFilesRecord record;
  record.TrimStart = 5 * kSecond;
  editor.Load(record);
  EXPECT_FALSE(editor.Result().has_value());
}

TEST(TrimBar, TimesAndPositions) {
  EXPECT_EQ(BarPosition(10 * kSecond, 120 * kSecond, 372), 31);  // 372 * 10 div 120
  EXPECT_EQ(BarPosition(120 * kSecond, 120 * kSecond, 372), 372);
  EXPECT_EQ(BarPosition(130 * kSecond, 120 * kSecond, 372), 372);
  // With a zero duration, BarPosition gives 0 instead of dividing by zero; BarTime with a zero bar
  // width also gives 0.
  EXPECT_EQ(BarPosition(5, 0, 372), 0);
  // BarTime maps a pixel back to a time: pixel 186 of 372 is half of 120 s, so 60 s.
  EXPECT_EQ(BarTime(186, 372, 120 * kSecond), 60 * kSecond);
  EXPECT_EQ(BarTime(1, 3, 10), 3);  // trunc(3.33)
  EXPECT_EQ(BarTime(5, 0, 10), 0);
  // Large durations do not overflow.
  EXPECT_EQ(BarPosition(40LL * 3600 * kSecond, 80LL * 3600 * kSecond, 1000), 500);
}

}  // namespace
}  // namespace kestrel::jobs
