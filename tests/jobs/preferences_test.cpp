// Preferences as a model: what the window shows without a settings file and after
// Default, the snapshot switches' rule, and what Ok stores, read back as the program
// reads it.
#include "jobs/preferences.h"

#include <gtest/gtest.h>

#include "jobs/run_control.h"
#include "settings/locations.h"
#include "settings/settings_keys.h"
#include "tests/jobs/jobs_test_files.h"

namespace kestrel::jobs {
namespace {

TEST(Preferences, ShownWithoutSettingsAndAfterDefault) {
  const settings::IniFile none(test::FreshTestFolder() + "/missing.ini");
  const TPreferences shown = LoadPreferences(none);
  EXPECT_EQ(shown.snapshot_folder, settings::DefaultOutputFolder());
  EXPECT_TRUE(shown.full_size && shown.small_size && shown.bmp && shown.jpg);
  EXPECT_EQ(shown.jpeg_quality, 30);
  EXPECT_EQ(kPriorityNames[shown.priority], "Normal");
  EXPECT_EQ(shown.conversions_at_once, 1);
  EXPECT_EQ(shown.open_folder_command, "xdg-open");
  EXPECT_EQ(shown.shut_down_command, "systemctl poweroff");

  const TPreferences defaults = DefaultPreferences();
  EXPECT_TRUE(defaults.full_size && defaults.bmp);
  EXPECT_FALSE(defaults.small_size || defaults.jpg);
  EXPECT_EQ(defaults.jpeg_quality, 20);
  EXPECT_EQ(defaults.priority, 1);
  EXPECT_EQ(defaults.snapshot_folder, settings::DefaultOutputFolder());
}

TEST(Preferences, EachPairKeepsOneSwitchOn) {
  struct Case {
    bool full, small, bmp, jpg;
    TSnapshotSwitch click;
    bool clicked_after;
  };
  const Case cases[] = {
      {true, false, true, false, TSnapshotSwitch::kBmp, true},       // the last format stays
      {true, false, true, false, TSnapshotSwitch::kFullSize, true},  // the last size stays
      {true, false, true, false, TSnapshotSwitch::kJpg, true},       // another may be added
      {true, true, true, true, TSnapshotSwitch::kSmallSize, false},  // one of two may go
      {false, true, false, true, TSnapshotSwitch::kSmallSize, true},
  };
  for (const Case& c : cases) {
    TPreferences p;
    p.full_size = c.full;
    p.small_size = c.small;
    p.bmp = c.bmp;
    p.jpg = c.jpg;
    ClickSwitch(p, c.click);
    EXPECT_EQ(SwitchOn(p, c.click), c.clicked_after) << static_cast<int>(c.click);
    EXPECT_TRUE(p.full_size || p.small_size);
    EXPECT_TRUE(p.bmp || p.jpg);
  }
}

TEST(Preferences, OkStoresWhatTheProgramReadsBack) {
  const std::string folder = test::FreshTestFolder();
  settings::IniFile settings = test::WriteIni(folder, "settings.ini", "settings",
                                              {{"Priority", "3"},
                                               {"SnapOutPutDir", "/old"},
                                               {"jpgCmp", "500"},
                                               {"ConversionsAtOnce", "0"}});
  TPreferences shown = LoadPreferences(settings);
  EXPECT_EQ(shown.priority, 3);  // "Priority" is the key "priority"
  EXPECT_EQ(shown.jpeg_quality, 100);
  EXPECT_EQ(shown.conversions_at_once, 1);

  shown.snapshot_folder = "/new snaps";
  shown.jpg = false;
  shown.small_size = false;
  shown.jpeg_quality = 55;
  shown.priority = 0;
  shown.conversions_at_once = MaxConversionsAtOnce();
  EXPECT_FALSE(shown.copy_when_fits);
  shown.copy_when_fits = true;
  shown.open_folder_command = "nautilus";
  ASSERT_TRUE(settings.WriteEntries(PreferenceEntries(shown)));
  EXPECT_EQ(LoadPreferences(settings), shown);
  EXPECT_EQ(settings.ReadSection("settings").size(), 11u);  // "Priority" written as "priority"
  EXPECT_EQ(settings::ReadPriority(settings), 0);
  EXPECT_EQ(ReadPostActionCommands(settings).open_folder, "nautilus");
  EXPECT_EQ(ReadConversionsAtOnce(settings), MaxConversionsAtOnce());
  EXPECT_TRUE(settings::ReadCopyWhenFits(settings));

  // A priority outside the four shows none chosen, and is stored as -1.
  ASSERT_TRUE(settings.WriteString("settings", "priority", "7"));
  shown = LoadPreferences(settings);
  EXPECT_EQ(shown.priority, -1);
  ASSERT_TRUE(settings.WriteEntries(PreferenceEntries(shown)));
  EXPECT_EQ(settings.ReadString("settings", "PRIORITY", ""), "-1");
  // An empty folder stores the default one.
  shown.snapshot_folder.clear();
  ASSERT_TRUE(settings.WriteEntries(PreferenceEntries(shown)));
  EXPECT_EQ(LoadPreferences(settings).snapshot_folder, settings::DefaultOutputFolder());
}

}  // namespace
}  // namespace kestrel::jobs
