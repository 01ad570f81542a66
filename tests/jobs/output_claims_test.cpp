// The output files of runs: names claimed by partial files, published without replacing
// anything, removed when not published, and the leftovers of killed runs.
#include "jobs/output_claims.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "jobs/folder_lock.h"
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

// Partial files of a run that was killed are removed by the next run alone in the folder,
// never while another run is there.
TEST(OutputClaims, LeftoversOfKilledRunsGoWhenNoOtherRunIsThere) {
  const std::string folder = test::FreshTestFolder();
  std::ofstream(folder + "/.hidden-but-not-ours") << "kept";
  {
    TFolderLock live;  // another run, in the folder since before the run was killed
    ASSERT_EQ(live.Acquire(folder + "/"), "");
    std::ofstream(folder + "/.kestrel-part-old_(new).avi") << "killed";
    TOutputClaims claims;
    TClaim claim;
    ASSERT_EQ(claims.Claim(Movie(folder), Movie(folder).Candidate(0), claim), "");
    EXPECT_TRUE(fs::exists(folder + "/.kestrel-part-old_(new).avi")) << "another run is there";
  }
  TOutputClaims claims;
  TClaim claim;
  ASSERT_EQ(claims.Claim(Movie(folder), Movie(folder).Candidate(0), claim), "");
  EXPECT_FALSE(fs::exists(folder + "/.kestrel-part-old_(new).avi"));
  EXPECT_TRUE(fs::exists(folder + "/.hidden-but-not-ours"));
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
