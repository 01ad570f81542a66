#include "jobs/source_facts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "jobs/duration_probe.h"
#include "jobs/run_plan.h"
#include "tests/jobs/jobs_test_files.h"
#include "tests/support/fixtures.h"

namespace kestrel::jobs {
namespace {

namespace fs = std::filesystem;

std::string Small() {
  return test::MakeFixture("facts_64x48.avi",
                           "-f lavfi -i testsrc=size=64x48:rate=10:duration=1 -c:v mpeg4");
}
std::string Large() {
  return test::MakeFixture("facts_96x64.avi",
                           "-f lavfi -i testsrc=size=96x64:rate=10:duration=3 -c:v mpeg4");
}

// Rewrites `to` in place with `from`'s bytes: same inode, new size and times.
void RewriteInPlace(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  out << in.rdbuf();
}

// Puts a copy of `from` in place of `to` by renaming over it: a new inode.
void ReplaceByRename(const std::string& from, const std::string& to) {
  fs::copy_file(from, to + ".new", fs::copy_options::overwrite_existing);
  fs::rename(to + ".new", to);
}

// Whatever way the file changes after it was added, the run reads it as it is now.
TEST(SourceFactsTest, FileChangedSinceItWasProbedIsReadAgain) {
  using TChange = void (*)(const std::string&, const std::string&);
  for (const TChange change : {TChange{RewriteInPlace}, TChange{ReplaceByRename}}) {
    const std::string file = test::FreshTestFolder() + "/source.avi";
    fs::copy_file(Small(), file);
    const TProbeResult added = ProbeDurationWithAVProbe(file);
    ASSERT_TRUE(added.ok) << added.error;
    EXPECT_NEAR(added.duration_us, 1000000, 200000);
    EXPECT_EQ(LoadSourceWithAVProbe(file).video.width, 64);

    change(Large(), file);
    const TSourceProbe now = LoadSourceWithAVProbe(file);
    ASSERT_TRUE(now.ok) << now.error;
    EXPECT_EQ(now.video.width, 96);
    EXPECT_EQ(now.video.height, 64);
    EXPECT_NEAR(ProbeDurationWithAVProbe(file).duration_us, 3000000, 200000);

    fs::remove(file);
    const TSourceProbe gone = LoadSourceWithAVProbe(file);
    EXPECT_FALSE(gone.ok);
    EXPECT_NE(gone.error, "");
  }
}

// A file that could not be read is tried again, not remembered as unreadable.
// A phone's portrait video stored sideways (with a display matrix) is portrait for the
// zoom: the size read is the upright one.
TEST(SourceFactsTest, SidewaysStoredVideoGivesTheUprightSize) {
  const std::string stored = test::MakeFixture(
      "facts_96x64.mp4", "-f lavfi -i testsrc=size=96x64:rate=10:duration=1 -c:v mpeg4");
  for (const char* rotate : {"90", "270"}) {
    const std::string turned = test::MakeFixture(
        std::string("facts_rotate") + rotate + ".mp4",
        "-i " + test::ShellQuote(stored) + " -c copy -metadata:s:v:0 rotate=" + rotate);
    const TSourceProbe probe = LoadSourceWithAVProbe(turned);
    ASSERT_TRUE(probe.ok) << probe.error;
    EXPECT_EQ(probe.video.width, 64) << rotate;
    EXPECT_EQ(probe.video.height, 96) << rotate;
  }
}

// How far a whole read goes for sure: the shortest stream where streams differ, nothing
// where the length is a guess from the bit rate (a variable-rate MP3 without a header
// that says its length: the guess is 25 s for 20 s of sound).
TEST(SourceFactsTest, SureLengthIsTheShortestStreamAndNoGuess) {
  const struct {
    const char* name;
    const char* args;
    std::int64_t sure_us;  // -1: none
  } cases[] = {
      {"facts_plain.avi",
       "-f lavfi -i testsrc=size=64x48:rate=10:duration=4 -f lavfi -i sine=duration=4 "
       "-c:v mpeg4 -c:a mp2",
       4'000'000},
      {"facts_unequal.avi",
       "-f lavfi -i testsrc=size=64x48:rate=10:duration=5 -f lavfi -i sine=duration=3 "
       "-c:v mpeg4 -c:a mp2",
       3'000'000},
      {"facts_vbr_no_header.mp3",
       "-f lavfi -i sine=frequency=300:duration=10 -f lavfi -i anoisesrc=d=10:a=0.5 "
       "-filter_complex \"[0][1]concat=n=2:v=0:a=1\" -c:a libmp3lame -q:a 6 -write_xing 0",
       -1},
  };
  for (const auto& c : cases) {
    const TSourceFacts facts = ProbeSourceFacts(test::MakeFixture(c.name, c.args));
    ASSERT_TRUE(facts.ok) << c.name << ": " << facts.error;
    if (c.sure_us < 0) {
      EXPECT_EQ(facts.sure_length_us, -1) << c.name;
      EXPECT_GT(facts.duration_us, 22'000'000) << c.name << ": the guess is too long";
    } else {
      EXPECT_NEAR(facts.sure_length_us, c.sure_us, 100'000) << c.name;
    }
  }
}

TEST(SourceFactsTest, FailureIsNotKept) {
  const std::string file = test::FreshTestFolder() + "/late.avi";
  std::ofstream(file) << "not a media file";
  EXPECT_FALSE(ProbeSourceFacts(file).ok);
  RewriteInPlace(Small(), file);
  const TSourceFacts facts = ProbeSourceFacts(file);
  ASSERT_TRUE(facts.ok) << facts.error;
  EXPECT_EQ(facts.video.width, 64);
}

}  // namespace
}  // namespace kestrel::jobs
