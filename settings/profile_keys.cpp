/*
 * Holds the key names and defaults of each per-profile setting and reads them from the section
 * "formatInfo<code>". The table is indexed by the ProfileSetting value, so its rows must stay in
 * the enum's order, each keeping one default per ParaReader.
 */
#include "settings/profile_keys.h"

namespace kestrel::settings {

namespace {

// One row per ProfileSetting, in its order. Defaults: format panel, option builder,
// format settings dialog, job list.
constexpr std::array<ProfileSettingKeys, 10> kKeys = {{
    {"VideoSize", "iVideoSize", "paraVideoSize", false, {"320x240", "null", "320x240", ""}},
    {"VideoBitRate", "iVideoBitRate", "paraVideoBitRate", false, {"768", "512", "800", ""}},
    {"FrameRate", "iFrameRate", "paraFrameRate", false, {"", "29.97", "25", ""}},
    {"VideoEncoder", "iVideoEncoder", "paraVideoEncoder", true, {"", "", "", ""}},
    {"AudioBitRate", "iAudioBitRate", "paraAudioBitRate", true, {"96", "128", "96", ""}},
    {"SampleRate", "iSampleRate", "paraSampleRate", true, {"44100", "44100", "44100", ""}},
    {"AudioEncoder", "iAudioEncoder", "paraAudioEncoder", true, {"", "", "", ""}},
    {"Channel", "iChannel", "paraChannel", true, {"", "2", "", ""}},
    // A volume never chosen leaves the sound as it is (256).
    {"Volume", "iVolume", "paraVolume", true, {"", "256", "", ""}},
    {"", "", "paraZoom", false, {"full", "", "full", "lbox"}},
}};

}  // namespace

const ProfileSettingKeys& KeysOf(ProfileSetting setting) {
  // The enum value is the row index, so a setting added to the enum needs its row here at the same
  // position.
  return kKeys[static_cast<size_t>(setting)];
}

std::string ProfileSection(int code) {
  // Example: code 12 gives section "formatInfo12".
  return "formatInfo" + std::to_string(code);
}

std::string ReadPara(const IniFile& settings, int code, ProfileSetting setting, ParaReader reader) {
  const ProfileSettingKeys& keys = KeysOf(setting);
  return settings.ReadString(ProfileSection(code), keys.para_key,
                             keys.para_defaults[static_cast<size_t>(reader)]);
}

int ReadIndex(const IniFile& settings, int code, ProfileSetting setting) {
  // A missing or non-integer index reads as 0.
  return settings.ReadInteger(ProfileSection(code), KeysOf(setting).index_key, 0);
}

}  // namespace kestrel::settings
