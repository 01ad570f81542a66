// Preferences as a model: where snapshots go and which of them are written, the JPEG
// quality, the priority of the conversion threads, how many files convert at once, and
// the commands that open a folder and shut the computer down, and whether streams that
// already fit the profile are copied. The window loads them when
// it shows, edits a copy and stores it in one change on its Ok.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "settings/ini_file.h"

namespace kestrel::jobs {

inline constexpr int kMinJpegQuality = 1;
inline constexpr int kMaxJpegQuality = 100;
// The priority choices, in the order of their stored numbers.
inline constexpr std::string_view kPriorityNames[] = {"Idle", "Normal", "Lower", "Lowest"};

struct TPreferences {
  std::string snapshot_folder;
  bool full_size = true;
  bool small_size = true;
  bool bmp = true;
  bool jpg = true;
  int jpeg_quality = 30;  // kMinJpegQuality..kMaxJpegQuality
  int priority = 1;       // index into kPriorityNames; -1 when none is chosen
  int conversions_at_once = 1;
  bool copy_when_fits = false;      // streams that already fit the profile are copied
  std::string open_folder_command;  // the folder is appended, quoted for the shell
  std::string shut_down_command;

  bool operator==(const TPreferences&) const = default;
};

// The most files that may convert at once: the machine's processor threads (at least 1).
int MaxConversionsAtOnce();

// "ConversionsAtOnce" of the settings, default 1, kept within 1..MaxConversionsAtOnce().
int ReadConversionsAtOnce(const settings::IniFile& settings);

// What the window shows when it opens: the stored values, each reader's default for a
// value not stored, the quality kept within its range and a priority outside 0..3 shown
// as none chosen.
TPreferences LoadPreferences(const settings::IniFile& settings);

// What Default shows: the default folder, full-size BMP snapshots only, quality 20,
// Normal priority, one conversion at a time and the default commands.
TPreferences DefaultPreferences();

// The entries Ok stores, all in section "settings".
std::vector<settings::IniFile::Entry> PreferenceEntries(const TPreferences& preferences);

// The four snapshot switches. Each pair (sizes, formats) keeps at least one checked: a
// click that would clear the last checked one of its pair changes nothing.
enum class TSnapshotSwitch { kFullSize, kSmallSize, kBmp, kJpg };
void ClickSwitch(TPreferences& preferences, TSnapshotSwitch which);
bool SwitchOn(const TPreferences& preferences, TSnapshotSwitch which);

}  // namespace kestrel::jobs
