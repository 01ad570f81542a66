/*
 * Tests how MakeDestName builds an output path from the OutPutDir setting, a source path and a new
 * extension, reading the returned path, warning, error and pattern. Parameterised cases fill the
 * output folder with files, folders, partial-file names and dangling links, then check that the
 * lowest free "_(new)" or "_(new_N)" name is chosen. The folder tests cover creating the folder,
 * falling back to a default under HOME, making a relative folder absolute, cutting long names, and
 * FirstFreeName's error for a folder that cannot be searched.
 */
#include "jobs/dest_name.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstdlib>
#include <filesystem>

#include "settings/settings_keys.h"
#include "tests/jobs/jobs_test_files.h"

namespace kestrel::jobs {
namespace {

namespace fs = std::filesystem;

struct TakenCase {
  const char* name;
  // Entries ending in "/" become folders, entries starting with "link:" become links named without
  // that prefix, and the rest become empty files.
  std::vector<std::string> existing;  // in the output folder
  std::string expected;
};

// Test listings name the case rather than dump its bytes.
void PrintTo(const TakenCase& c, std::ostream* os) {
  *os << c.name;
}

class DestNameTest : public testing::TestWithParam<TakenCase> {};

TEST_P(DestNameTest, TakesTheFirstFreeName) {
  const std::string folder = test::FreshTestFolder();
  const std::string out = folder + "/out";
  fs::create_directories(out);
  for (const std::string& name : GetParam().existing) {
    if (name.ends_with("/")) {
      fs::create_directories(out + "/" + name);
    } else if (name.starts_with("link:")) {
      // The target is never created, so the link dangles and fs::exists would not see it, yet the
      // name must still count as taken.
      fs::create_symlink(folder + "/nowhere", out + "/" + name.substr(5));
    } else {
      test::Touch(out + "/" + name);
    }
  }
  settings::IniFile settings =
      test::WriteIni(folder, "settings.ini", "settings", {{"OutPutDir", out}});
  // Only the base name is kept: "/videos/movie.avi" with ".mp4" gives "movie_(new).mp4", then
  // "_(new_1)", "_(new_2)" when those are taken.
  const TDestName dest = MakeDestName(settings, "/videos/movie.avi", ".mp4");
  ASSERT_TRUE(dest.ok()) << dest.error;
  EXPECT_EQ(dest.path, out + "/" + GetParam().expected);
  EXPECT_EQ(dest.warning, "");
  // symlink_status does not follow links, so this also fails if a dangling link sits at the chosen
  // path.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dest.path)));
}

// GapIsUsed shows the count starts from the lowest number: with _(new) and _(new_2) taken,
// _(new_1) is returned, not _(new_3).
INSTANTIATE_TEST_SUITE_P(
    Names, DestNameTest,
    testing::Values(
        TakenCase{"NothingThere", {}, "movie_(new).mp4"},
        TakenCase{"TwoTaken", {"movie_(new).mp4", "movie_(new_1).mp4"}, "movie_(new_2).mp4"},
        TakenCase{"GapIsUsed", {"movie_(new).mp4", "movie_(new_2).mp4"}, "movie_(new_1).mp4"},
        TakenCase{"OtherExtensionDoesNotCount", {"movie_(new).avi"}, "movie_(new).mp4"},
        TakenCase{"FolderCounts", {"movie_(new).mp4/"}, "movie_(new_1).mp4"},
        // Another run is writing that name.
        TakenCase{"PartialFileCounts", {".kestrel-part-movie_(new).mp4"}, "movie_(new_1).mp4"},
        TakenCase{"DanglingLinkCounts", {"link:movie_(new).mp4"}, "movie_(new_1).mp4"}),
    [](const testing::TestParamInfo<TakenCase>& info) { return std::string(info.param.name); });

TEST(DestNameFolder, FolderIsCreatedAndNotDoubleSlashed) {
  const std::string folder = test::FreshTestFolder();
  settings::IniFile settings =
      test::WriteIni(folder, "settings.ini", "settings", {{"OutPutDir", folder + "/a/b/"}});
  // The trailing slash must not give "b//clip", and only the last extension goes: "clip.tar.mkv"
  // becomes "clip.tar_(new).webm".
  const TDestName dest = MakeDestName(settings, "clip.tar.mkv", ".webm");
  ASSERT_TRUE(dest.ok()) << dest.error;
  EXPECT_EQ(dest.path, folder + "/a/b/clip.tar_(new).webm");
  EXPECT_TRUE(fs::is_directory(folder + "/a/b"));
}

// A folder that cannot be created gives the warning and the default folder, which is
// stored for the next time.
TEST(DestNameFolder, FallsBackToTheDefaultFolder) {
  const std::string folder = test::FreshTestFolder();
  test::Touch(folder + "/file");
  const char* old_home = std::getenv("HOME");
  const std::string saved = old_home ? old_home : "";
  // HOME points into the test folder, so the default folder, HOME plus "/videoconverter", is
  // created there.
  setenv("HOME", folder.c_str(), 1);
  settings::IniFile settings =
      test::WriteIni(folder, "settings.ini", "settings", {{"OutPutDir", folder + "/file/sub"}});
  const TDestName dest = MakeDestName(settings, "movie.avi", ".mp4");
  // HOME is restored before any ASSERT can return early and leave it changed for later tests.
  setenv("HOME", saved.c_str(), 1);

  ASSERT_TRUE(dest.ok()) << dest.error;
  EXPECT_EQ(dest.path, folder + "/videoconverter/movie_(new).mp4");
  EXPECT_NE(dest.warning.find(folder + "/file/sub"), std::string::npos) << dest.warning;
  EXPECT_EQ(settings.ReadString("settings", "OutPutDir", ""), folder + "/videoconverter");
}

// A relative folder is made absolute (the libraries would read "pipe:o/..." as a
// protocol); a base name too long for the file system is cut at a character boundary.
TEST(DestNameFolder, RelativeFolderBecomesAbsoluteAndLongNamesAreShortened) {
  const std::string folder = test::FreshTestFolder();
  const fs::path before = fs::current_path();
  // The relative "pipe:o" resolves against the current folder, which is put back right after the
  // call, before any ASSERT.
  fs::current_path(folder);
  settings::IniFile settings =
      test::WriteIni(folder, "settings.ini", "settings", {{"OutPutDir", "pipe:o"}});
  std::string base;
  // 83 copies of a three-byte sequence make a 249-byte base name; with "_(new).mp4" added that is
  // 259 bytes, over 255.
  for (int i = 0; i < 83; ++i) base += "\xe6\xbc\xa2";
  const TDestName dest = MakeDestName(settings, "/videos/" + base + ".avi", ".mp4");
  fs::current_path(before);
  ASSERT_TRUE(dest.ok()) << dest.error;
  EXPECT_EQ(dest.pattern.folder, folder + "/pipe:o/");
  const std::string name = fs::path(dest.path).filename().string();
  EXPECT_LE(name.size(), kMaxDestFileNameBytes);
  EXPECT_LE(PartialName(dest.path).size() - dest.pattern.folder.size(), 255u);
  const std::string kept = name.substr(0, name.size() - std::string("_(new).mp4").size());
  EXPECT_EQ(kept.size() % 3, 0u);
  EXPECT_TRUE(base.starts_with(kept));
  // Cutting at 3 bytes would split the sequence after "a", so only the one-byte "a" is kept.
  EXPECT_EQ(CutUtf8("a\xe6\xbc\xa2", 3), "a");
}

// A folder that cannot be searched tells why instead of counting names for ever.
TEST(DestNameFolder, UnsearchableFolderIsAnError) {
  const std::string folder = test::FreshTestFolder();
  fs::create_symlink("loop", folder + "/loop");  // every look inside fails
  std::string error;
  // An empty result means failure; the error holds the folder path followed by the system's
  // message.
  const std::string name = FirstFreeName({folder + "/loop/", "movie", ".mp4"}, 0, {}, error);
  EXPECT_EQ(name, "");
  EXPECT_EQ(error,
            "Cannot use the output folder " + folder + "/loop/: Too many levels of symbolic links");
}

}  // namespace
}  // namespace kestrel::jobs
