/*
 * Reads and writes the settings file's keys, each with the default its caller needs. Most readers
 * are a single IniFile call with a default. ReadFormatName and ReadSnapshotSettings load the
 * document once and take several keys from that one copy.
 */
#include "settings/settings_keys.h"

#include "settings/locations.h"
#include "settings/profile_table.h"

namespace kestrel::settings {

std::string ReadOutputDir(const IniFile& settings) {
  return settings.ReadString(kSettingsSection, key::kOutPutDir, DefaultOutputFolder());
}

std::string ReadFormatCodeText(const IniFile& settings) {
  return settings.ReadString(kSettingsSection, key::kFormatCode, "1");
}

int ReadFormatCode(const IniFile& settings) {
  return settings.ReadInteger(kSettingsSection, key::kFormatCode, 1);
}

// A name stored by an earlier version, when it was spelled differently, reads as today's
// name of the same profile, so that the picker finds its row.
std::string ReadFormatName(const IniFile& settings, FormatNameReader reader) {
  const IniDocument doc = settings.Load();  // the name and the code from one read
  // A missing FormatName takes a default that depends on the reader, and that default then goes
  // through CurrentProfileName just like a stored name.
  const std::string name =
      doc.Find(kSettingsSection, key::kFormatName)
          .value_or(reader == FormatNameReader::kStartup ? "iPod Video MPEG-4"
                                                         : "Apple iPod Video MPEG-4 Movie (*.mp4)");
  const auto code = doc.Find(kSettingsSection, key::kFormatCode);
  // A missing or unparsable FormatCode counts as 0, which no former-name entry uses, so in that
  // case only the name decides. The returned view is copied into a string while `name` is still
  // alive.
  return std::string(CurrentProfileName(name, code ? ParseInteger(*code).value_or(0) : 0));
}

bool WriteChosenProfile(IniFile& settings, int code, std::string_view name) {
  const std::string section(kSettingsSection);
  // One WriteEntries call carries both keys, so the name and the code are stored together.
  return settings.WriteEntries({{section, std::string(key::kFormatName), std::string(name)},
                                {section, std::string(key::kFormatCode), std::to_string(code)}});
}

int ReadSkinIndex(const IniFile& settings) {
  return settings.ReadInteger(kSettingsSection, key::kSkinIndex, 0);
}

int ReadPreviewVolume(const IniFile& settings) {
  const int volume = settings.ReadInteger(kSettingsSection, key::kVolume, 0);
  // Example: a missing key reads 0 and stays 0, while 200 or -5 both become 64.
  return volume < 0 || volume > 128 ? 64 : volume;
}

std::optional<bool> ReadMute(const IniFile& settings) {
  switch (settings.ReadInteger(kSettingsSection, key::kMute, 0)) {
    case 0:
      return false;
    case 1:
      return true;
    default:
      return std::nullopt;
  }
}

int ReadPriority(const IniFile& settings) {
  return settings.ReadInteger(kSettingsSection, key::kPriority, 1);
}

bool ReadCopyWhenFits(const IniFile& settings) {
  return settings.ReadBool(kSettingsSection, key::kCopyWhenFits, false);
}

SnapshotSettings ReadSnapshotSettings(const IniFile& settings) {
  const IniDocument doc = settings.Load();  // one read for the whole group
  // A switch is on when it reads exactly 1 (the default); 2 is not "on".
  auto flag = [&](std::string_view name) {
    const auto value = doc.Find(kSettingsSection, name);
    // A missing key, or text that does not parse as an integer, counts as on.
    return !value || ParseInteger(*value).value_or(1) == 1;
  };
  SnapshotSettings snap;
  snap.folder = doc.Find(kSettingsSection, key::kSnapOutPutDir).value_or(DefaultOutputFolder());
  snap.full_size = flag(key::kSnapFullSize);
  snap.small_size = flag(key::kSnapSmallSize);
  snap.bmp = flag(key::kSnapBmp);
  snap.jpg = flag(key::kSnapJpg);
  const auto quality = doc.Find(kSettingsSection, key::kJpgCmp);
  // Not clamped here; SnapshotJpegQuality keeps the value within 1..100 when a file is written.
  snap.jpeg_quality = quality ? ParseInteger(*quality).value_or(30) : 30;
  return snap;
}

bool ReadCategoryCollapsed(const IniFile& settings, int number) {
  // The key is the category number in decimal, such as "12"; a missing key means collapsed.
  return settings.ReadBool(kCategoryStateSection, std::to_string(number), true);
}

}  // namespace kestrel::settings
