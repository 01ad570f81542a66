/*
 * Gives each jobs test its own emptied folder under the temporary directory and writes settings
 * and catalogue ini files into it, including a ready-made profile 7 pair. Failed writes are
 * reported as non-fatal test failures, so the test goes on with whatever was written.
 */
#include "tests/jobs/jobs_test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/fixtures.h"

namespace kestrel::test {

std::string FreshTestFolder() {
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  // Parameterised tests carry '/' in their suite and test names, so each is swapped for '_' to
  // keep the name a single folder rather than nested ones.
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  const std::filesystem::path folder = std::filesystem::path(TempDir()) / "jobs" / name;
  // Removing first empties a folder left by an earlier run of the same test.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder.string();
}

settings::IniFile WriteIni(const std::string& folder, const std::string& name,
                           const std::string& section, const KeyValues& values) {
  settings::IniFile file(folder + "/" + name);
  std::vector<settings::IniFile::Entry> entries;
  for (const auto& [key, value] : values) entries.push_back({section, key, value});
  // With no values nothing is written, and the returned file's path may not exist yet.
  if (!entries.empty()) {
    EXPECT_TRUE(file.WriteEntries(entries)) << file.LastErrMsg();
  }
  return file;
}

SmallAviProfile WriteSmallAviProfile(const std::string& folder) {
  settings::IniFile settings = WriteIni(folder, "settings.ini", "formatInfo7",
                                        {{"paraVideoEncoder", "mpeg4"},
                                         {"paraVideoSize", "64x48"},
                                         {"paraVideoBitRate", "200"},
                                         {"paraFrameRate", "as source"},
                                         {"paraAudioEncoder", "mp2"},
                                         {"paraSampleRate", "44100"},
                                         {"paraAudioBitRate", "64"},
                                         {"paraChannel", "2"},
                                         {"paraVolume", "256"},
                                         {"paraZoom", "full"}});
  EXPECT_TRUE(settings.WriteEntries(
      {{"settings", "OutPutDir", folder + "/out"}, {"settings", "FormatCode", "7"}}));
  return {settings, WriteIni(folder, "catalogue.ini", "formatInfo7",
                             {{"FileExt", "avi"}, {"Format", "avi"}})};
}

void Touch(const std::string& path) {
  // A temporary stream creates the file, or truncates an existing one to empty.
  std::ofstream(path, std::ios::binary).flush();
  EXPECT_TRUE(std::filesystem::exists(path)) << path;
}

}  // namespace kestrel::test
