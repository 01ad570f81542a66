/*
 * Turns the settings file into the preferences window's model and back. LoadPreferences reads each
 * stored value through the settings readers and pulls it into range, DefaultPreferences builds
 * what Default shows, and PreferenceEntries lists the key and value pairs Ok writes. ClickSwitch
 * and SwitchOn work the four snapshot switches through SwitchRef, which maps a switch to its
 * field, and PartnerOf, which pairs the two sizes and the two formats.
 */
#include "jobs/preferences.h"

#include <algorithm>
#include <thread>

#include "jobs/run_control.h"
#include "settings/locations.h"
#include "settings/settings_keys.h"

namespace kestrel::jobs {
namespace {

// Ok writes these two keys in this spelling; the file matches names without regard to
// case, so they replace "SnapOutPutDir" and "Priority" wherever those were read from.
constexpr std::string_view kSnapFolderWriteKey = "snapOutPutDir";
constexpr std::string_view kPriorityWriteKey = "priority";
// Four, counted from kPriorityNames; a stored priority must lie in 0..3 to be kept.
constexpr int kPriorityCount = static_cast<int>(std::size(kPriorityNames));

// The switch's field, writable or not as the preferences are.
template <class Preferences>
auto& SwitchRef(Preferences& preferences, TSnapshotSwitch which) {
  // With a const TPreferences this yields const bool&, with a mutable one bool&, so SwitchOn reads
  // the same field that ClickSwitch flips. kJpg breaks out to the return below, so every path
  // returns a reference.
  switch (which) {
    case TSnapshotSwitch::kFullSize:
      return preferences.full_size;
    case TSnapshotSwitch::kSmallSize:
      return preferences.small_size;
    case TSnapshotSwitch::kBmp:
      return preferences.bmp;
    case TSnapshotSwitch::kJpg:
      break;
  }
  return preferences.jpg;
}

TSnapshotSwitch PartnerOf(TSnapshotSwitch which) {
  switch (which) {
    case TSnapshotSwitch::kFullSize:
      return TSnapshotSwitch::kSmallSize;
    case TSnapshotSwitch::kSmallSize:
      return TSnapshotSwitch::kFullSize;
    case TSnapshotSwitch::kBmp:
      return TSnapshotSwitch::kJpg;
    case TSnapshotSwitch::kJpg:
      break;
  }
  // kJpg pairs with kBmp; returning after the switch gives every path a value.
  return TSnapshotSwitch::kBmp;
}

}  // namespace

int MaxConversionsAtOnce() {
  // hardware_concurrency may report 0 when the count is unknown; the max turns that into 1.
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

int ReadConversionsAtOnce(const settings::IniFile& settings) {
  const int stored =
      settings.ReadInteger(settings::kSettingsSection, settings::key::kConversionsAtOnce, 1);
  // Example: a stored 0 becomes 1, and a stored 64 on an 8-thread machine becomes 8.
  return std::clamp(stored, 1, MaxConversionsAtOnce());
}

TPreferences LoadPreferences(const settings::IniFile& settings) {
  const settings::SnapshotSettings snap = settings::ReadSnapshotSettings(settings);
  TPreferences preferences;
  preferences.snapshot_folder = snap.folder;
  preferences.full_size = snap.full_size;
  preferences.small_size = snap.small_size;
  preferences.bmp = snap.bmp;
  preferences.jpg = snap.jpg;
  // A stored quality of 0 shows as 1, and one of 150 shows as 100.
  preferences.jpeg_quality = std::clamp(snap.jpeg_quality, kMinJpegQuality, kMaxJpegQuality);
  const int priority = settings::ReadPriority(settings);
  // Any stored number outside 0..3, such as 7 or -2, shows as none chosen.
  preferences.priority = priority >= 0 && priority < kPriorityCount ? priority : -1;
  preferences.conversions_at_once = ReadConversionsAtOnce(settings);
  preferences.copy_when_fits = settings::ReadCopyWhenFits(settings);
  const TPostActionCommands commands = ReadPostActionCommands(settings);
  preferences.open_folder_command = commands.open_folder;
  preferences.shut_down_command = commands.shut_down;
  return preferences;
}

TPreferences DefaultPreferences() {
  TPreferences preferences;
  preferences.snapshot_folder = settings::DefaultOutputFolder();
  // Fields not set here keep the struct's defaults: full size and BMP on, priority 1, one
  // conversion at a time and no copying.
  preferences.small_size = false;
  preferences.jpg = false;
  preferences.jpeg_quality = 20;
  // A default-built command pair supplies the default commands.
  const TPostActionCommands commands;
  preferences.open_folder_command = commands.open_folder;
  preferences.shut_down_command = commands.shut_down;
  return preferences;
}

std::vector<settings::IniFile::Entry> PreferenceEntries(const TPreferences& preferences) {
  namespace key = settings::key;
  const std::string section(settings::kSettingsSection);
  std::vector<settings::IniFile::Entry> entries;
  auto put = [&](std::string_view name, std::string value) {
    entries.push_back({section, std::string(name), std::move(value)});
  };
  auto flag = [](bool on) { return std::string(on ? "1" : "0"); };
  // An empty folder is written as the default folder, so these entries never carry an empty
  // snapshot folder.
  put(kSnapFolderWriteKey, preferences.snapshot_folder.empty() ? settings::DefaultOutputFolder()
                                                               : preferences.snapshot_folder);
  put(key::kSnapBmp, flag(preferences.bmp));
  put(key::kSnapJpg, flag(preferences.jpg));
  put(key::kSnapFullSize, flag(preferences.full_size));
  put(key::kSnapSmallSize, flag(preferences.small_size));
  // A quality of 0 or less writes no quality entry at all.
  if (preferences.jpeg_quality > 0) put(key::kJpgCmp, std::to_string(preferences.jpeg_quality));
  // Written as it is, so none chosen is stored as -1, which LoadPreferences reads back as none
  // chosen.
  put(kPriorityWriteKey, std::to_string(preferences.priority));
  put(key::kConversionsAtOnce, std::to_string(preferences.conversions_at_once));
  put(key::kCopyWhenFits, flag(preferences.copy_when_fits));
  put(key::kOpenFolderCommand, preferences.open_folder_command);
  put(key::kShutDownCommand, preferences.shut_down_command);
  return entries;
}

bool SwitchOn(const TPreferences& preferences, TSnapshotSwitch which) {
  return SwitchRef(preferences, which);
}

void ClickSwitch(TPreferences& preferences, TSnapshotSwitch which) {
  bool& clicked = SwitchRef(preferences, which);
  // Example: with full size on and small size off, clicking full size changes nothing; clicking
  // small size turns it on, and after that full size can be turned off.
  if (clicked && !SwitchOn(preferences, PartnerOf(which))) return;
  clicked = !clicked;
}

}  // namespace kestrel::jobs
