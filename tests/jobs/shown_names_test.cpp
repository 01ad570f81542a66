// Names whose bytes are not UTF-8, found again from the text the windows got for them.
#include "jobs/shown_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/jobs/jobs_test_files.h"

namespace kestrel::jobs {
namespace {

// Each byte that does not start or continue a UTF-8 sequence shown as U+FFFD; enough for
// the names below (single bytes 0x80 and above, none part of a sequence).
std::string Shown(const std::string& bytes) {
  std::string text;
  for (const char c : bytes)
    text += static_cast<unsigned char>(c) < 0x80 ? std::string(1, c) : "\xEF\xBF\xBD";
  return text;
}

TEST(ShownNames, TheOneFileBehindTheTextIsFoundFolderByFolder) {
  const std::string folder = test::FreshTestFolder();
  std::filesystem::create_directories(folder + "/d\xfe/e");
  for (const std::string name : {"/d\xfe/e/clip\xff.avi", "/twin\xfa.avi", "/twin\xfb.avi"})
    std::ofstream(folder + name) << "x";
  const struct {
    std::string text;
    std::string file;
  } cases[] = {
      {Shown(folder + "/d\xfe/e/clip\xff.avi"), folder + "/d\xfe/e/clip\xff.avi"},
      // Two names look the same: neither is guessed.
      {Shown(folder + "/twin\xfa.avi"), Shown(folder + "/twin\xfa.avi")},
      {Shown(folder + "/absent\xff.avi"), Shown(folder + "/absent\xff.avi")},
      {folder + "/plain.avi", folder + "/plain.avi"},
  };
  for (const auto& c : cases) EXPECT_EQ(FileBehindShownName(c.text, Shown), c.file) << c.text;
}

}  // namespace
}  // namespace kestrel::jobs
