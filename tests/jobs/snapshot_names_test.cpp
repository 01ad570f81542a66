// Snapshot names: each snapshot takes the first number whose whole set of names is free,
// so a new snapshot never replaces an earlier one.
#include "jobs/snapshot_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/jobs/jobs_test_files.h"

namespace kestrel::jobs {
namespace {

const std::vector<std::string> kSet = {"Snapshot_full.bmp", "Snapshot_small.jpg"};

TEST(SnapshotNames, EachSnapshotTakesTheFirstSetWithNoNameTaken) {
  const std::string folder = test::FreshTestFolder();
  const struct {
    std::vector<std::string> existing;  // made before the snapshot
    std::vector<std::string> expected;
  } cases[] = {
      {{}, {"Snapshot_full.bmp", "Snapshot_small.jpg"}},
      // The first snapshot's files are there: the second gets the next number.
      {{"Snapshot_full.bmp", "Snapshot_small.jpg"},
       {"Snapshot_full_1.bmp", "Snapshot_small_1.jpg"}},
      // One file of a set taken is enough to skip the set.
      {{"Snapshot_small_1.jpg", "Snapshot_full_2.bmp"},
       {"Snapshot_full_3.bmp", "Snapshot_small_3.jpg"}},
  };
  for (const auto& c : cases) {
    for (const std::string& name : c.existing) test::Touch(folder + "/" + name);
    std::string error;
    const std::vector<std::string> paths = FreeSnapshotPaths(folder, kSet, error);
    EXPECT_EQ(error, "");
    std::vector<std::string> expected;
    for (const std::string& name : c.expected) expected.push_back(folder + "/" + name);
    EXPECT_EQ(paths, expected);
  }
  // A name without an extension is numbered too.
  EXPECT_EQ(NumberedSnapshotNames({"shot"}, 4), std::vector<std::string>{"shot_4"});
}

TEST(SnapshotNames, AFolderThatCannotBeSearchedIsAnError) {
  const std::string file = test::FreshTestFolder() + "/plain";
  test::Touch(file);
  std::string error;
  EXPECT_TRUE(FreeSnapshotPaths(file, kSet, error).empty());
  EXPECT_EQ(error, "Cannot use the snapshot folder " + file + ": Not a directory");
}

TEST(SnapshotNames, TheSavedLineNamesTheFirstFileAndCountsTheOthers) {
  const struct {
    std::vector<std::string> paths;
    std::string text;
  } cases[] = {
      {{}, ""},
      {{"/s/a.bmp"}, "Snapshot saved: a.bmp in /s"},
      {{"/s/a.bmp", "/s/b.jpg"}, "Snapshot saved: a.bmp and 1 more file in /s"},
      {{"/s/a.bmp", "/s/b.bmp", "/s/c.jpg", "/s/d.jpg"},
       "Snapshot saved: a.bmp and 3 more files in /s"},
  };
  for (const auto& c : cases) EXPECT_EQ(SnapshotSavedText(c.paths), c.text);
}

}  // namespace
}  // namespace kestrel::jobs
