#include "jobs/run_report.h"

#include <gtest/gtest.h>

#include "tests/jobs/jobs_test_files.h"

namespace kestrel::jobs {
namespace {

TEST(RunReport, OneLineReason) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"disk full", "disk full"},
      {"\n  \n  Invalid data found \t\nsecond line", "Invalid data found"},
  };
  for (const auto& [text, line] : cases) EXPECT_EQ(OneLineReason(text), line) << text;
}

// Six rows whose last results are converted, failed, none, skipped, failed, converted.
TJobList ListWithResults() {
  const std::string folder = test::FreshTestFolder();
  settings::IniFile settings =
      test::WriteIni(folder, "settings.ini", "settings", {{"OutPutDir", folder}});
  const settings::IniFile catalogue = test::WriteIni(folder, "catalogue.ini", "formatInfo1", {});
  const TJobResult results[] = {TJobResult::kConverted, TJobResult::kFailed,
                                TJobResult::kNone,      TJobResult::kSkipped,
                                TJobResult::kFailed,    TJobResult::kConverted};
  std::vector<std::string> files;
  for (int i = 0; i < 6; ++i) files.push_back(folder + "/" + std::to_string(i) + ".avi");
  TJobList list;
  list.Add(files, settings, catalogue, [](const std::string&) {
    return TProbeResult{true, 1000000, ""};
  });
  for (int row = 0; row < list.Count(); ++row) list.Row(row).Result = results[row];
  return list;
}

TEST(RunReport, LinesCountsAndRetry) {
  TJobList list = ListWithResults();
  ASSERT_EQ(list.Count(), 6);
  // Row 2 was not part of the run; rows out of range are dropped.
  const std::vector<TReportLine> lines = ReportLines(list, {5, 0, 1, 3, 4, 9});
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].row, 0);
  EXPECT_EQ(lines[4].row, 5);
  EXPECT_EQ(ResultCounts(lines), "2 converted, 2 failed, 1 skipped");
  EXPECT_TRUE(WorthReporting(lines));
  EXPECT_TRUE(AnyFailed(lines));

  EXPECT_EQ(CheckOnlyFailed(list, lines), (std::vector<int>{1, 4}));
  EXPECT_EQ(list.CheckedRows(), (std::vector<int>{1, 4}));

  const std::vector<TReportLine> good = ReportLines(list, {0, 5});
  EXPECT_FALSE(WorthReporting(good));
  EXPECT_EQ(ResultCounts(good), "2 converted");
}

// A stopped job that kept a partial file says how much of the source it holds, and makes
// the run worth a report; a stop that kept nothing does not.
TEST(RunReport, StoppedJobsSayWhatTheyKept) {
  EXPECT_EQ(ClockText(-5), "0:00:00");
  EXPECT_EQ(ClockText(57999999), "0:00:57");
  EXPECT_EQ(ClockText(3723000000), "1:02:03");
  EXPECT_EQ(ClockText(36000000000), "10:00:00");
  EXPECT_EQ(StoppedReason(57400000, 60000000),
            "Stopped at 0:00:57 of 0:01:00 \u2014 kept as partial file");
  EXPECT_EQ(StoppedReason(5000000, 0), "Stopped at 0:00:05 \u2014 kept as partial file");

  const TReportLine nothing_kept{0, "a.avi", TJobResult::kStopped, ""};
  const TReportLine kept{1, "b.avi", TJobResult::kStopped, StoppedReason(1, 2)};
  EXPECT_FALSE(WorthReporting({nothing_kept}));
  EXPECT_TRUE(WorthReporting({nothing_kept, kept}));
}

// Only a clear shortfall warns: durations are loose by a second or two, and by a few per
// cent on long files.
TEST(RunReport, SourceThatEndedEarlyIsToldOnlyWhenClearlyShort) {
  const struct {
    std::int64_t reached_us, promised_us;
    const char* reason;
  } cases[] = {
      {19'400'000, 40'000'000,
       "The source ended at 0:00:19 of 0:00:40; the file holds only what was read"},
      {0, 40'000'000, "The source ended at 0:00:00 of 0:00:40; the file holds only what was read"},
      {38'100'000, 40'000'000, ""},        // within 2 s
      {40'500'000, 40'000'000, ""},        // longer than promised
      {3'430'000'000, 3'600'000'000, ""},  // within 5 % of an hour
      {3'000'000'000, 3'600'000'000,
       "The source ended at 0:50:00 of 1:00:00; the file holds only what was read"},
      {1'000'000, 0, ""},  // nothing was promised
      {1'000'000, -1, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ShortSourceReason(c.reached_us, c.promised_us), c.reason)
        << c.reached_us << " of " << c.promised_us;
  const TReportLine whole{0, "a.avi", TJobResult::kConverted, ""};
  const TReportLine shrunk{1, "b.avi", TJobResult::kConverted, ShortSourceReason(1, 40'000'000)};
  EXPECT_FALSE(WorthReporting({whole}));
  EXPECT_TRUE(WorthReporting({whole, shrunk}));
}

}  // namespace
}  // namespace kestrel::jobs
