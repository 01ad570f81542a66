/*
 * Checks where the settings, catalogue, output, cache and state folders are placed, depending on
 * HOME, the XDG variables, the executable's folder and whether a catalogue is installed, plus the
 * output and typed folder checks. HomeFolder points HOME at a fresh folder and sets or clears
 * XDG_CONFIG_HOME, and its destructor restores both, so each test starts from a known environment.
 * Read-only cases change modes with chmod, run inside test::RunUnprivileged and restore the modes
 * afterwards. The output folder test runs each stored value through both output keys and checks
 * the chosen folder, the warning and what is written back.
 */
#include "settings/locations.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "settings/output_folder.h"
#include "settings/settings_keys.h"
#include "tests/settings/temp_files.h"

namespace kestrel::settings {
namespace {

using test::FreshDir;
using test::ReadText;
using test::WriteText;

// Points HOME and XDG_CONFIG_HOME somewhere of the test's own for its lifetime.
class HomeFolder {
 public:
  // When xdg is null, XDG_CONFIG_HOME is cleared, so the default below HOME applies unless a case
  // sets it.
  explicit HomeFolder(const std::string& name, const char* xdg = nullptr) {
    home_ = FreshDir(name);
    Keep("HOME", home_.c_str());
    Keep("XDG_CONFIG_HOME", xdg);
  }
  // Each variable returns to its earlier value, or is unset if it was unset before.
  ~HomeFolder() {
    for (auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  const std::string& path() const { return home_; }

 private:
  // The old value is recorded before it is overwritten, so the destructor can put it back.
  void Keep(const std::string& name, const char* value) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value) {
      ::setenv(name.c_str(), value, 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
  std::string home_;
  // Variable names with their earlier values; nullopt marks a variable that was unset.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(Locations, SettingsFileBesideAWritableExecutableFolder) {
  HomeFolder home("home-writable");
  const std::string exe = FreshDir("exe-writable");
  // A writable executable folder holds the settings file directly.
  EXPECT_EQ(SettingsFileFor(exe), exe + "/kestrelxboxvideoconverter.ini");
}

// Unset or relative XDG_CONFIG_HOME falls back to ~/.config/kestrel/. The empty text stands for an
// absolute path, home/xdg.
TEST(Locations, SettingsFileInTheConfigFolderOtherwise) {
  const struct {
    const char* xdg;
    const char* expected_below_home;  // nullptr: below XDG_CONFIG_HOME
  } cases[] = {
      {nullptr, "/.config/kestrel/"}, {"relative/dir", "/.config/kestrel/"}, {"", nullptr}};
  for (const auto& c : cases) {
    HomeFolder home("home-config");
    const std::string xdg = home.path() + "/xdg";
    if (c.xdg) ::setenv("XDG_CONFIG_HOME", *c.xdg ? c.xdg : xdg.c_str(), 1);
    const std::string expected_dir =
        c.expected_below_home ? home.path() + c.expected_below_home : xdg + "/kestrel/";
    // A folder that does not exist is not writable either.
    EXPECT_EQ(SettingsFileFor(home.path() + "/no/such/bin"),
              expected_dir + "kestrelxboxvideoconverter.ini");
    // SettingsFileFor also creates the chosen folder.
    EXPECT_TRUE(std::filesystem::is_directory(expected_dir)) << expected_dir;
  }
  // A read-only executable folder, seen by an ordinary user.
  HomeFolder home("home-readonly");
  const std::string exe = FreshDir("exe-readonly");
  ::chmod(exe.c_str(), 0555);
  ::chmod(home.path().c_str(), 0777);
  const std::string expected = home.path() + "/.config/kestrel/kestrelxboxvideoconverter.ini";
  EXPECT_EQ(test::RunUnprivileged([&] { return SettingsFileFor(exe) == expected ? 0 : 1; }), 0);
  ::chmod(exe.c_str(), 0755);
}

// The search order is beside the executable, then ../share/kestrel. When neither holds the file,
// the path beside the executable is returned.
TEST(Locations, CatalogueBesideTheExecutableElseInstalledData) {
  const std::string root = FreshDir("install");
  const std::string bin = root + "/bin";
  const std::string data = root + "/share/kestrel";
  std::filesystem::create_directories(bin);
  std::filesystem::create_directories(data);
  EXPECT_EQ(CatalogueFileFor(bin), bin + "/kestrelxboxformat.ini") << "none anywhere";
  WriteText(data + "/kestrelxboxformat.ini", "");
  EXPECT_EQ(CatalogueFileFor(bin), data + "/kestrelxboxformat.ini");
  WriteText(bin + "/kestrelxboxformat.ini", "");
  // A trailing slash on the folder still yields a single slash in the result.
  EXPECT_EQ(CatalogueFileFor(bin + "/"), bin + "/kestrelxboxformat.ini");
}

// A catalogue in ../share/kestrel makes the copy count as installed.
TEST(Locations, InstalledProgramKeepsSettingsInTheConfigFolderEvenWhenItsFolderIsWritable) {
  HomeFolder home("home-installed");
  const std::string root = FreshDir("installed");
  const std::string bin = root + "/bin";
  std::filesystem::create_directories(bin);
  std::filesystem::create_directories(root + "/share/kestrel");
  WriteText(root + "/share/kestrel/kestrelxboxformat.ini", "");
  EXPECT_EQ(SettingsFileFor(bin), home.path() + "/.config/kestrel/kestrelxboxvideoconverter.ini");
  // A catalogue beside the program makes it a portable copy again.
  WriteText(bin + "/kestrelxboxformat.ini", "");
  EXPECT_EQ(SettingsFileFor(bin), bin + "/kestrelxboxvideoconverter.ini");
}

TEST(Locations, CatalogueThatCannotServeIsNamedWithWhereItWasLookedFor) {
  const std::string bin = FreshDir("catalogue_problem");
  const std::string path = bin + "/kestrelxboxformat.ini";
  const std::string missing = CatalogueProblem(path, bin);
  // The text is searched rather than compared because more places follow after "and ".
  EXPECT_NE(missing.find("kestrelxboxformat.ini is missing: it was looked for in " + bin + "/, " +
                         bin + "/../share/kestrel/ and "),
            std::string::npos)
      << missing;
  // A comment and a [settings] section without any profile section make the catalogue count as
  // damaged.
  WriteText(path, "; a comment\n[settings]\nx=1\n");
  EXPECT_EQ(CatalogueProblem(path, bin),
            "The profile catalogue " + path +
                " is damaged: it describes no profile (no [formatInfo...] section)");
  // The uppercase "FORMATINFO7" counts as a profile section, so the prefix is matched regardless
  // of case.
  WriteText(path, "[FORMATINFO7]\nFileExt=avi\n");
  EXPECT_EQ(CatalogueProblem(path, bin), "");
}

TEST(Locations, DefaultOutputFolderIsInTheHomeFolder) {
  HomeFolder home("home-output");
  EXPECT_EQ(DefaultOutputFolder(), home.path() + "/videoconverter");
  ::setenv("HOME", (home.path() + "/").c_str(), 1);
  EXPECT_EQ(DefaultOutputFolder(), home.path() + "/videoconverter");
}

// A relative XDG value is ignored in favour of the folder under HOME.
TEST(Locations, CacheAndStateFoldersFollowXdgWhenAbsoluteElseHome) {
  struct Case {
    const char* variable;
    std::string (*folder)();
    const char* under_home;
  };
  for (const Case& c : {Case{"XDG_CACHE_HOME", &CacheDir, "/.cache/kestrel/"},
                        Case{"XDG_STATE_HOME", &StateDir, "/.local/state/kestrel/"}}) {
    SCOPED_TRACE(c.variable);
    HomeFolder home("home-xdg");
    // HomeFolder restores only HOME and XDG_CONFIG_HOME, so this variable is saved and restored
    // here.
    const char* old = std::getenv(c.variable);
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv(c.variable, "relative", 1);
    EXPECT_EQ(c.folder(), home.path() + c.under_home);
    ::setenv(c.variable, (home.path() + "/xdg").c_str(), 1);
    EXPECT_EQ(c.folder(), home.path() + "/xdg/kestrel/");
    if (saved) {
      ::setenv(c.variable, saved->c_str(), 1);
    } else {
      ::unsetenv(c.variable);
    }
  }
}

struct FolderCase {
  const char* name;
  const char* stored;  // "/..." below the test folder, other texts as they are; nullptr: absent
  // falls_back: the stored value is expected to be given up for home/videoconverter.
  bool falls_back;
};
void PrintTo(const FolderCase& c, std::ostream* os) {
  *os << c.name;
}

class OutputFolder : public testing::TestWithParam<FolderCase> {};

TEST_P(OutputFolder, UsesCreatesOrFallsBackAndWritesBack) {
  const FolderCase& c = GetParam();
  HomeFolder home(std::string("out-") + c.name);
  const std::string dir = home.path();
  WriteText(dir + "/a-file", "x");
  IniFile settings(dir + "/settings.ini");
  // Null becomes empty, a leading "/" places the path below the test folder, and any other text is
  // used as it is.
  const std::string stored = !c.stored ? "" : c.stored[0] == '/' ? dir + c.stored : c.stored;
  for (std::string_view key : {key::kOutPutDir, key::kSnapOutPutDir}) {
    if (c.stored) {
      ASSERT_TRUE(settings.WriteString(kSettingsSection, key, stored));
    }
    const FolderCheck check = CheckOutputFolder(settings, key);
    EXPECT_TRUE(check.ok()) << check.error;
    EXPECT_EQ(check.fell_back, c.falls_back);
    // Absent and fallback cases both end at home/videoconverter; otherwise the stored folder is
    // kept.
    const std::string expected = c.falls_back || !c.stored ? dir + "/videoconverter" : stored;
    EXPECT_EQ(check.folder, expected);
    EXPECT_TRUE(std::filesystem::is_directory(check.folder));
    // Only a fallback writes the default back. Otherwise the key exists only when the test stored
    // it, so the check never adds a key on its own.
    if (c.falls_back) {
      EXPECT_EQ(check.warning, "Cannot create output directory:" + stored +
                                   ".It will create default directory " + dir + "/videoconverter!");
      EXPECT_EQ(settings.ReadString(kSettingsSection, key, ""), dir + "/videoconverter");
    } else {
      EXPECT_EQ(check.warning, "");
      EXPECT_EQ(settings.ValueExists(kSettingsSection, key), c.stored != nullptr);
    }
  }
}

// "Existing" maps "/" to the test folder itself. BelowAFile and IsAFile cannot become folders
// because a-file is a regular file, and Empty gives no folder at all.
INSTANTIATE_TEST_SUITE_P(Cases, OutputFolder,
                         testing::Values(FolderCase{"Absent", nullptr, false},
                                         FolderCase{"Existing", "/", false},
                                         FolderCase{"CreatedWithParents", "/new/deep/out", false},
                                         FolderCase{"BelowAFile", "/a-file/out", true},
                                         FolderCase{"IsAFile", "/a-file", true},
                                         FolderCase{"Empty", "", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OutputFolderCheck, AFallbackThatFailsIsAnError) {
  HomeFolder home("out-failing");
  const std::string dir = home.path();
  WriteText(dir + "/a-file", "x");
  const std::string path = dir + "/settings.ini";
  WriteText(path, "[settings]\nOutPutDir=" + dir + "/a-file/out\n");
  IniFile settings(path);

  // The default folder is blocked by a file.
  WriteText(dir + "/videoconverter", "a file in the way");
  // With a file where the default folder should be, the fallback fails, and the error names that
  // path.
  const FolderCheck blocked = CheckOutputFolder(settings, key::kOutPutDir);
  EXPECT_FALSE(blocked.ok());
  EXPECT_TRUE(blocked.fell_back);
  EXPECT_NE(blocked.error.find(dir + "/videoconverter"), std::string::npos) << blocked.error;
  std::filesystem::remove(dir + "/videoconverter");

  // The default folder can be made but the settings file cannot be written.
  ::chmod(dir.c_str(), 0777);
  ::chmod(path.c_str(), 0444);
  const int result = test::RunUnprivileged([&] {
    const FolderCheck check = CheckOutputFolder(settings, key::kOutPutDir);
    if (check.ok() || !check.fell_back) return 1;
    return check.folder == dir + "/videoconverter" && check.error.find(path) != std::string::npos
               ? 0
               : 2;
  });
  ::chmod(dir.c_str(), 0755);
  EXPECT_EQ(result, 0);
  // The failed write leaves the stored value untouched.
  EXPECT_EQ(ReadText(path), "[settings]\nOutPutDir=" + dir + "/a-file/out\n");
}

// A typed folder is taken when it is, or can become, a folder files can be written in.
TEST(TypedFolderCheck, TakesUsableFoldersAndSaysWhyNotOtherwise) {
  HomeFolder home("typed-folder");
  const std::string dir = home.path();
  WriteText(dir + "/a-file", "x");
  // The rows cover surrounding blanks being trimmed, "." and ".." being resolved, "~" being
  // expanded to HOME, a relative path, a blank-only text, and a file in the way.
  const struct {
    std::string typed;
    std::string folder;  // empty: refused
    std::string reason;  // part of the refusal
  } cases[] = {
      {dir, dir, ""},
      {"  " + dir + "/new/deep/  ", dir + "/new/deep", ""},
      {dir + "/./x/../out", dir + "/out", ""},
      {"~/films", dir + "/films", ""},
      {"films", "", "not a full path"},
      {"   ", "", "no folder"},
      {dir + "/a-file", "", "is not a folder"},
      {dir + "/a-file/out", "", "is not a folder"},
  };
  for (const auto& c : cases) {
    const TypedFolder typed = CheckTypedFolder(c.typed);
    EXPECT_EQ(typed.folder, c.folder) << c.typed;
    if (!c.reason.empty()) {
      EXPECT_NE(typed.error.find(c.reason), std::string::npos) << typed.error;
    }
  }
  // A folder the user cannot write to is refused, whether it is there or still to be made.
  const std::string locked = dir + "/locked";
  std::filesystem::create_directory(locked);
  ::chmod(dir.c_str(), 0755);
  ::chmod(locked.c_str(), 0555);
  const int result = test::RunUnprivileged([&] {
    const TypedFolder there = CheckTypedFolder(locked);
    const TypedFolder below = CheckTypedFolder(locked + "/new");
    return !there.ok() && !below.ok() && there.error.find("cannot be written") != std::string::npos
               ? 0
               : 1;
  });
  ::chmod(locked.c_str(), 0755);
  EXPECT_EQ(result, 0);
}

}  // namespace
}  // namespace kestrel::settings
