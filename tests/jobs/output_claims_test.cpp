// The output files of runs: names claimed by partial files, published without replacing
// anything, removed when not published, and the leftovers of killed runs.
#include "jobs/output_claims.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "jobs/folder_lock.h"
#include "jobs/part_records.h"
#include "tests/jobs/jobs_test_files.h"

namespace kestrel::jobs {
namespace {

namespace fs = std::filesystem;

std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

TDestPattern Movie(const std::string& folder) {
  return {folder + "/", "movie", ".mp4"};
}

TEST(OutputClaims, TwoRunsNeverShareANameAndPublishWithoutReplacing) {
  const std::string folder = test::FreshTestFolder();
  const TDestPattern pattern = Movie(folder);
  TOutputClaims first, second;
  TClaim a, b;
  // Both chose the same free name; the second claim moves on.
  ASSERT_EQ(first.Claim(pattern, pattern.Candidate(0), a), "");
  ASSERT_EQ(second.Claim(pattern, pattern.Candidate(0), b), "");
  EXPECT_EQ(a.destination, folder + "/movie_(new).mp4");
  EXPECT_EQ(b.destination, folder + "/movie_(new_1).mp4");
  EXPECT_EQ(a.partial, folder + "/.kestrel-part-movie_(new).mp4");
  EXPECT_EQ(fs::file_size(a.partial), 0u);

  std::ofstream(a.partial) << "converted";
  // Someone put a file under the destination meanwhile: it is kept, the result moves on.
  std::ofstream(a.destination) << "theirs";
  std::string published;
  ASSERT_EQ(first.Publish(a, published), "");
  EXPECT_EQ(published, folder + "/movie_(new_2).mp4");
  std::ifstream theirs(a.destination), ours(published);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(theirs), {}), "theirs");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(ours), {}), "converted");

  second.Discard(b);
  EXPECT_EQ(Names(folder),
            (std::set<std::string>{"movie_(new).mp4", "movie_(new_2).mp4", kFolderLockName}));
}

TEST(OutputClaims, UnsettledClaimsAndTheLockGoWithTheRun) {
  const std::string folder = test::FreshTestFolder();
  {
    TOutputClaims claims;
    TClaim claim;
    ASSERT_EQ(claims.Claim(Movie(folder), Movie(folder).Candidate(0), claim), "");
    std::ofstream(claim.partial) << "half";
  }
  EXPECT_TRUE(Names(folder).empty());
}

// A run killed with a claimed name: its partial file and its record stay behind.
void KilledRun(const TDestPattern& pattern) {
  const pid_t child = ::fork();
  if (child == 0) {
    auto* claims = new TOutputClaims;  // never freed: the process dies as if killed
    TClaim claim;
    if (!claims->Claim(pattern, pattern.Candidate(0), claim).empty()) ::_exit(1);
    std::ofstream(claim.partial) << "half";
    ::_exit(0);
  }
  int status = -1;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Runs `step` as an unprivileged user (root ignores folder permissions); its exit status.
int Unprivileged(const std::function<int()>& step) {
  if (::geteuid() != 0) return step();
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(125);
    ::_exit(step());
  }
  int status = -1;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 126;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Partial files of a run that was killed are removed by the next run alone in the folder
// (or by the last run there as it leaves), never while another run is there, and never a
// file no run recorded, whatever its name. The next run's names are chosen after that: the
// name the killed run held is free again.
TEST(OutputClaims, OnlyRecordedLeftoversOfEndedRunsGo) {
  const std::string folder = test::FreshTestFolder();
  const TDestPattern pattern = Movie(folder);
  const std::vector<std::string> theirs = {".hidden-but-not-ours", ".kestrel-part-clip.avi",
                                           ".kestrel-part-movie_(new_5).mp4"};
  for (const std::string& name : theirs) std::ofstream(folder + "/" + name) << "mine";
  const std::string left = folder + "/.kestrel-part-movie_(new).mp4";
  {
    TFolderLock live;  // another run, in the folder since before the run was killed
    ASSERT_EQ(live.Acquire(folder + "/"), "");
    KilledRun(pattern);
    ASSERT_EQ(ReadText(left), "half");
    TOutputClaims claims;
    TClaim claim;
    ASSERT_EQ(claims.Claim(pattern, pattern.Candidate(0), claim), "");
    EXPECT_EQ(claim.destination, folder + "/movie_(new_1).mp4");
    EXPECT_TRUE(fs::exists(left)) << "another run is there";
  }
  EXPECT_FALSE(fs::exists(left)) << "the last run to leave was alone";

  KilledRun(pattern);
  ASSERT_EQ(ReadText(left), "half");
  // Named before the run starts, as the run's preparation names it.
  std::string error;
  const std::string wanted = FirstFreeName(pattern, 0, {}, error);
  ASSERT_EQ(wanted, folder + "/movie_(new_1).mp4") << error;
  TOutputClaims claims;
  TClaim claim;
  ASSERT_EQ(claims.Claim(pattern, wanted, claim), "");
  EXPECT_EQ(claim.destination, folder + "/movie_(new).mp4");
  EXPECT_EQ(claim.partial, left);
  EXPECT_EQ(fs::file_size(left), 0u) << "the killed run's file is gone, the name is claimed anew";
  for (const std::string& name : theirs) EXPECT_EQ(ReadText(folder + "/" + name), "mine") << name;
}

// A whole conversion whose rename fails (the folder became read-only) is not removed as a
// partial file: it stays recorded as finished, and the next run gives it its name.
TEST(OutputClaims, FinishedFileThatCouldNotBeRenamedGetsItsNameFromTheNextRun) {
  const std::string folder = test::FreshTestFolder();
  const TDestPattern pattern = Movie(folder);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
  }
  const std::string partial = folder + "/.kestrel-part-movie_(new).mp4";
  const int run = Unprivileged([&] {
    TOutputClaims claims;
    TClaim claim;
    if (!claims.Claim(pattern, pattern.Candidate(0), claim).empty()) return 2;
    std::ofstream(claim.partial) << "converted";
    if (::chmod(folder.c_str(), 0555) != 0) return 3;
    std::string published;
    const std::string error = claims.Publish(claim, published);
    const bool said = error.find("Permission denied. The converted file is kept as " + partial +
                                 "; the next conversion into this folder gives it its name.") !=
                      std::string::npos;
    return said ? 0 : 4;
  });
  ASSERT_EQ(run, 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  EXPECT_EQ(ReadText(partial), "converted") << "the end of the run kept it";

  TOutputClaims claims;
  TClaim claim;
  ASSERT_EQ(claims.Claim(pattern, pattern.Candidate(0), claim), "");
  EXPECT_EQ(ReadText(folder + "/movie_(new).mp4"), "converted");
  EXPECT_EQ(claim.destination, folder + "/movie_(new_1).mp4");
  EXPECT_EQ(claims.TakeNotes(),
            std::vector<std::string>{"The converted file left as " + partial +
                                     " by an earlier run, which could not rename it, is now " +
                                     folder + "/movie_(new).mp4."});
  EXPECT_TRUE(claims.TakeNotes().empty());
}

// The record survives any file name and a run killed in the middle of a line; lines that
// are not records (someone else's file, damage) are skipped, never acted on.
TEST(OutputClaims, PartRecordsReadBackWhatWasWritten) {
  TPartRecord odd;
  odd.state = TPartState::kFinished;
  odd.pid = 42;
  odd.device = 2049;
  odd.inode = 1234567;
  odd.name = ".kestrel-part-a\\b\nc.mp4";
  odd.base = "a\\b\nc";
  odd.suffix = ".mp4";
  TPartRecord gone = odd;
  gone.state = TPartState::kGone;
  gone.base = gone.suffix = "";
  const std::string text = PartRecordLine(odd) + "W 1 2 3 ../../etc/passwd\n" +
                           "W 1 2 3 ..\\s..\\setc\\spasswd\n" + "W 1 2 3 ..\n" + "X 1 2 3 name\n" +
                           "W 1 2 name\n" + "W -1 2 3 bad\\escape\n" + "F 1 2 3 only-a-name\n" +
                           PartRecordLine(gone) + "W 7 8 9 torn";
  const std::vector<TPartRecord> read = ParsePartRecords(text);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].state, TPartState::kFinished);
  EXPECT_EQ(read[0].pid, 42);
  EXPECT_EQ(read[0].device, 2049u);
  EXPECT_EQ(read[0].inode, 1234567u);
  EXPECT_EQ(read[0].name, odd.name);
  EXPECT_EQ(read[0].base, odd.base);
  EXPECT_EQ(read[0].suffix, odd.suffix);
  EXPECT_EQ(read[1].state, TPartState::kGone);
  EXPECT_EQ(read[1].name, odd.name);
}

TEST(OutputClaims, FolderThatCannotBeWrittenIsAnError) {
  TOutputClaims claims;
  TClaim claim;
  const TDestPattern pattern = Movie("/proc/self");
  EXPECT_NE(claims.Claim(pattern, pattern.Candidate(0), claim)
                .find("Cannot write in the output folder /proc/self/"),
            std::string::npos);
}

}  // namespace
}  // namespace kestrel::jobs
