// The check before a run, on plans prepared from a list as Start prepares them, with the
// system (folder room, encoders, file sizes) replaced where a case needs it.
#include "jobs/pre_run_check.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "jobs/queue_state.h"
#include "tests/jobs/jobs_test_files.h"

namespace kestrel::jobs {
namespace {

// This is used both for free-room figures and for the fixed 1 MiB that each job's size estimate
// adds.
constexpr std::uint64_t kMiB = 1024 * 1024;

// Any name containing "gone" reports a source that cannot be read, with a message of two lines.
// The problem text must keep only its first line (checked below). Every other name reads as a
// 320x240 avi.
TSourceProbe FakeSource(const std::string& file_name) {
  if (file_name.find("gone") != std::string::npos)
    return {false, "No such file or directory\nmore detail", "", "", {}, {}};
  return {true, "", file_name, "avi", {1, 320, 240, 0}, {}};
}

// Every added file probes as 10,000,000; "trimmed to 4 s" below uses 4000000, so these are
// microseconds.
TProbeResult TenSeconds(const std::string&) {
  return {true, 10000000, ""};
}

class PreRunCheckTest : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = test::FreshTestFolder();
    // With 800 kbit/s video and 128 kbit/s audio, each job runs at 928 kbit/s, which sets the size
    // estimates used in the cases below.
    settings_ = test::WriteIni(folder_, "settings.ini", "formatInfo3",
                               {{"paraVideoEncoder", "mpeg4"},
                                {"paraAudioEncoder", "mp2"},
                                {"paraVideoSize", "320x240"},
                                {"paraVideoBitRate", "800"},
                                {"paraAudioBitRate", "128"}});
    // FormatCode 3 points at the formatInfo3 section written just above, and the output folder is
    // a subfolder of the test folder.
    settings_.WriteEntries(
        {{"settings", "OutPutDir", folder_ + "/out"}, {"settings", "FormatCode", "3"}});
    // Outputs take the mkv extension, which is why a.avi and a.mkv clash as a_(new).mkv in the
    // name clash case.
    catalogue_ = test::WriteIni(folder_, "catalogue.ini", "formatInfo3", {{"FileExt", "mkv"}});
  }

  // Rows for these names (in the test's folder), prepared as a run.
  TRunPlan Plan(const std::vector<std::string>& names) {
    std::vector<std::string> files;
    for (const std::string& name : names) files.push_back(folder_ + "/" + name);
    // Every file must be added, or the plan would hold fewer rows than the case expects.
    EXPECT_EQ(list_.Add(files, settings_, catalogue_, TenSeconds).added,
              static_cast<int>(files.size()));
    return PrepareRun(list_, {settings_, catalogue_, FakeSource, {}});
  }

  // Gives 100 GiB of free room with no folder problem, reports every encoder as present, and sizes
  // every file at 1 MiB, so no case fails unless it overrides one of these.
  static TPreRunProbes Roomy() {
    return {[](const std::string&) {
              return TFolderState{"", 100 * 1024 * kMiB};
            },
            [](const std::string&) { return true; }, [](const std::string&) { return kMiB; }};
  }

  std::string folder_;
  settings::IniFile settings_{""};
  settings::IniFile catalogue_{""};
  TJobList list_;
};

TEST_F(PreRunCheckTest, ACleanRunHasNoProblem) {
  const TRunPlan plan = Plan({"a.avi", "b.avi", "c.mkv"});
  ASSERT_EQ(plan.error, "");
  EXPECT_TRUE(CheckRun(plan, list_, Roomy()).empty());
}

// Room case: 10 s x 928,000 bit/s / 8 x 1.1 = 1,276,000 bytes, plus 1,048,576, is 2,324,576 bytes.
// Two jobs take about 4.43 MiB and fit in 5 MiB; a third would reach about 6.65 MiB, so only row 2
// is named.
TEST_F(PreRunCheckTest, EachKindOfProblemNamesItsRows) {
  // A job needs about 10 s x 928 kbit/s x 1.1 + 1 MiB, a little over 2.2 MiB.
  const struct {
    const char* name;
    std::vector<std::string> files;
    std::function<void(TPreRunProbes&)> change;
    // These are the expected rows, in the order CheckRun returns its problems. The name clash case
    // names a.mkv and a.mp4, not a.avi, which keeps its name.
    std::vector<int> rows;
    TRunProblemKind kind;
    const char* text_part;
  } cases[] = {
      {"source gone",
       {"a.avi", "gone.avi", "c.avi"},
       {},
       {1},
       TRunProblemKind::kSource,
       "The source cannot be read: No such file or directory"},
      {"same base name",
       {"a.avi", "b.avi", "a.mkv", "a.mp4"},
       {},
       {2, 3},
       TRunProblemKind::kNameClash,
       "Both this file and a.avi would be named a_(new).mkv"},
      {"missing encoder",
       {"a.avi", "b.avi"},
       [](TPreRunProbes& p) { p.has_encoder = [](const std::string& e) { return e != "mp2"; }; },
       {0, 1},
       TRunProblemKind::kEncoder,
       "encoder 'mp2'"},
      {"folder not writable",
       {"a.avi", "b.avi"},
       [](TPreRunProbes& p) {
         p.folder_state = [](const std::string&) { return TFolderState{"read-only", 0}; };
       },
       {0, 1},
       TRunProblemKind::kFolder,
       "read-only"},
      {"room for two of three",
       {"a.avi", "b.avi", "c.avi"},
       [](TPreRunProbes& p) {
         p.folder_state = [](const std::string&) { return TFolderState{"", 5 * kMiB}; };
       },
       {2},
       TRunProblemKind::kRoom,
       "Not enough room in "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture's list is shared by every pass of this loop, so it is cleared before each case
    // is planned.
    list_.Clear();
    TPreRunProbes probes = Roomy();
    if (c.change) c.change(probes);
    const std::vector<TRunProblem> problems = CheckRun(Plan(c.files), list_, probes);
    std::vector<int> rows;
    for (const TRunProblem& problem : problems) {
      rows.push_back(problem.row);
      EXPECT_EQ(problem.kind, c.kind);
      EXPECT_NE(problem.text.find(c.text_part), std::string::npos) << problem.text;
      // Every problem text must fit on one line, which is why the two-line source message is cut
      // to its first line.
      EXPECT_EQ(problem.text.find('\n'), std::string::npos) << problem.text;
    }
    EXPECT_EQ(rows, c.rows);
  }
}

// A kept job list, damaged or edited by hand, restored with an absurd trim on one row: the
// check names that row alone, for its trim; the room the others need is not blamed on it.
TEST_F(PreRunCheckTest, AbsurdTrimOfARestoredRowNamesThatRowAlone) {
  const struct {
    // The replacement may add a TrimStart line after the TrimLength line.
    const char* line;  // replaces the first row's "TrimLength=0"
    const char* text;
  } cases[] = {
      {"TrimLength=9000000000000000000",
       "The trim span (2500000000:00:00 from 0:00:00) goes past the end of the file (0:00:10)."},
      {"TrimLength=0\nTrimStart=9223372036854775807",
       "The trim span starts at 2562047788:00:54, after the end of the file (0:00:10)."},
      {"TrimLength=9223372036854775807\nTrimStart=5000000",
       "The trim span (2562047788:00:54 from 0:00:05) goes past the end of the file (0:00:10)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    list_.Clear();
    // Five ordinary rows of 10 s each. Only the first row's trim is changed below.
    Plan({"a.avi", "b.avi", "c.avi", "d.avi", "e.avi"});
    std::string text = QueueStateText(list_, 3);
    // The first match belongs to the first row, since rows are written in list order.
    const size_t at = text.find("TrimLength=0\n");
    ASSERT_NE(at, std::string::npos);
    // Only "TrimLength=0" is replaced; the newline after it stays to end the inserted text.
    text.replace(at, std::string("TrimLength=0").size(), c.line);
    TQueueParse parsed = ParseQueueState(text);
    ASSERT_TRUE(parsed.state) << parsed.error;
    list_.Restore(std::move(parsed.state->rows), 0);

    TPreRunProbes probes = Roomy();
    // 20 MiB holds the five ordinary estimates of about 2.22 MiB each, so only row 0's span could
    // lead to a room problem. Worked number: 9e18 microseconds is 9e12 s, or 2,500,000,000 hours,
    // the length shown in the first text.
    probes.folder_state = [](const std::string&) { return TFolderState{"", 20 * kMiB}; };
    const std::vector<TRunProblem> problems =
        CheckRun(PrepareRun(list_, {settings_, catalogue_, FakeSource, {}}), list_, probes);
    ASSERT_EQ(problems.size(), 1u) << problems.back().text;
    EXPECT_EQ(problems[0].row, 0);
    EXPECT_EQ(problems[0].kind, TRunProblemKind::kTrim);
    EXPECT_EQ(problems[0].text, c.text);
    // A trim problem is fixed by showing its row.
    EXPECT_EQ(FixActionOf(problems[0].kind), TFixAction::kShowRow);
  }
}

TEST_F(PreRunCheckTest, EstimateFollowsLengthAndRates) {
  TlvFilesRecord record;
  // The "source rate" case divides its 9,000,000 bytes by these 9 s to get 8 Mbit/s.
  record.LengthSec = 9;  // whole seconds of a source just under 10 s long
  const auto job = [](std::int32_t video, std::int32_t audio, bool no_video, std::int64_t trim) {
    TPreparedJob prepared;
    prepared.input.StartTime = 0;
    prepared.output.VideoBitrate = video;
    prepared.output.AudioBitrate = audio;
    prepared.output.DisableVideo = no_video;
    prepared.output.RecordingTime = trim;
    return prepared;
  };
  // This turns a rate in Mbit/s and a length in seconds into bytes, with a 10% margin and 1 MiB
  // added. For example, mb(1.0, 10) = 1,375,000 + 1,048,576 = 2,423,576.
  const auto mb = [](double megabits_per_s, double seconds) {
    return static_cast<std::uint64_t>(megabits_per_s * 1e6 / 8 * seconds * 1.1) + kMiB;
  };
  const struct {
    const char* name;
    TPreparedJob job;
    std::uint64_t source_bytes;
    std::uint64_t expected;
  } cases[] = {
      {"both rates", job(800000, 200000, false, kNoTimestamp), 0, mb(1.0, 10)},
      {"trimmed to 4 s", job(800000, 200000, false, 4000000), 0, mb(1.0, 4)},
      {"audio only", job(800000, 200000, true, kNoTimestamp), 0, mb(0.2, 10)},
      // No video rate: the source's own average (9 MB over 9 s is 8 Mbit/s) stands in.
      {"source rate", job(-1, 200000, false, kNoTimestamp), 9000000, mb(8.2, 10)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The 2-byte tolerance absorbs rounding between this test's double arithmetic and the
    // estimate's integer result.
    EXPECT_NEAR(static_cast<double>(EstimatedOutputBytes(c.job, record, c.source_bytes)),
                static_cast<double>(c.expected), 2.0);
  }
}

TEST_F(PreRunCheckTest, RealFolderState) {
  const TFolderState here = ReadFolderState(folder_);
  EXPECT_EQ(here.problem, "");
  EXPECT_GT(here.free_bytes, 0u);
  // A folder that does not exist is reported as a problem whose text contains "cannot be written
  // to", rather than as zero free room without a problem.
  EXPECT_NE(ReadFolderState(folder_ + "/missing").problem.find("cannot be written to"),
            std::string::npos);
}

}  // namespace
}  // namespace kestrel::jobs
