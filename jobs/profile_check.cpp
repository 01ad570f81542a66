/*
 * Decides whether a profile can produce what it promises and, when it cannot, builds a message
 * naming the profile, the file and the key. TChecker reads values through TProfileValues, which
 * prefers stored values over the catalogue's defaults. Problem checks the video encoder and the
 * frame size for a video profile, then the audio encoder for every profile, and returns the first
 * problem found. When no encoder value comes from the settings file, the catalogue's list and
 * default index are followed to find which key is at fault.
 */
#include "jobs/profile_check.h"

#include "jobs/option_text.h"
#include "jobs/profile_values.h"
#include "settings/catalogue_keys.h"
#include "settings/profile_keys.h"
#include "settings/profile_table.h"

namespace kestrel::jobs {
namespace {

using settings::ProfileSetting;

class TChecker {
 public:
  TChecker(const settings::IniFile& settings, const settings::IniFile& catalogue, int code)
      : settings_(settings),
        catalogue_(catalogue),
        code_(code),
        values_(settings, catalogue, code) {}

  std::string Problem() const {
    // This is computed once and passed to Encoder, because the audio rule there depends on it.
    const bool video = PromisesVideo(catalogue_, code_);
    if (video) {
      if (std::string why = Encoder(ProfileSetting::kVideoEncoder, "video", video); !why.empty())
        return why;
      if (std::string why = FrameSize(); !why.empty()) return why;
    }
    return Encoder(ProfileSetting::kAudioEncoder, "audio", video);
  }

 private:
  std::string Label() const { return ProfileLabel(code_); }
  std::string Catalogue() const { return "the catalogue " + catalogue_.FileName(); }

  // The encoder of one kind. Video is required of a video profile; sound of every profile
  // is required unless the catalogue says "null" for it (a profile meant to be silent)
  // or, for a profile without video, the builder's own audio encoder takes its place.
  std::string Encoder(ProfileSetting setting, const std::string& kind, bool video_profile) const {
    const bool is_video = setting == ProfileSetting::kVideoEncoder;
    const auto& keys = settings::KeysOf(setting);
    const std::string list_key(keys.list_key);
    if (values_.FromSettings(setting)) {
      // A stored audio value is accepted whatever it holds; a stored video value must be non-blank
      // after trimming.
      if (!is_video || !Trim(*values_.Chosen(setting)).empty()) return {};
      return Label() + " makes no video: its " + std::string(keys.para_key) +
             " in the settings file " + settings_.FileName() + " is empty";
    }
    // Chosen also yields the catalogue default's value; the code goes on only when neither source
    // gives a value, to explain why.
    if (values_.Chosen(setting)) return {};
    const auto text = catalogue_.Find(settings::ProfileSection(code_), list_key);
    const settings::ChoiceList list = settings::ReadChoiceList(catalogue_, code_, setting);
    if (!list.applies) {
      // The comparison ignores case, so "NULL" or "Null" also counts as a deliberate silence.
      const bool said_none = text && Lower(*text) == "null";
      // Audio is excused when the catalogue says null or when the profile is not a video one;
      // video is never excused here.
      if (!is_video && (said_none || !video_profile)) return {};
      return Label() + " makes no " + kind + ": " + Catalogue() +
             (text ? " gives no " + kind + " encoder for it (key " + list_key + " is '" + *text +
                         "')"
                   : " lacks its " + kind + " encoders (key " + list_key + ")");
    }
    // This is reached with a list that applies but no chosen value: either the default index falls
    // outside the list, or the item it names produced no value.
    const int index = settings::ReadDefaultIndex(catalogue_, code_, setting);
    if (!list.HasIndex(index))
      return Label() + " has no default " + kind + " encoder: " + Catalogue() + " names item " +
             std::to_string(index) + " (key " + std::string(keys.index_key) + ") of a list of " +
             std::to_string(list.items.size()) + " (key " + list_key + ")";
    return Label() + " makes no " + kind + ": the " + kind + " encoder '" +
           list.items[static_cast<size_t>(index)] + "' of " + Catalogue() + " (key " + list_key +
           ") is not one Kestrel knows";
  }

  // The catalogue's default frame size must be a picture: the format panel would turn
  // "0x0" into a 2x2 picture nobody asked for.
  std::string FrameSize() const {
    if (values_.FromSettings(ProfileSetting::kVideoSize)) return {};
    const settings::ChoiceList list =
        settings::ReadChoiceList(catalogue_, code_, ProfileSetting::kVideoSize);
    const int index = settings::ReadDefaultIndex(catalogue_, code_, ProfileSetting::kVideoSize);
    if (!list.applies || !list.HasIndex(index)) return {};
    const std::string& item = list.items[static_cast<size_t>(index)];
    // An item containing "as source", in any case, keeps the source's size and is accepted.
    if (Lower(item).find("as source") != std::string::npos) return {};
    // rfind takes the last 'x'. For example, "1280x720" splits into "1280" and "720". With no 'x'
    // both parts are empty, so parsing fails.
    const size_t x = item.rfind('x');
    const auto width = ParseInteger(item.substr(0, x == std::string::npos ? 0 : x));
    const auto height = ParseInteger(x == std::string::npos ? "" : item.substr(x + 1));
    // Both sides must be at least 2, so "0x0" and "1x720" are rejected.
    if (width && height && *width >= 2 && *height >= 2) return {};
    return Label() + " has no usable frame size: '" + item + "' of " + Catalogue() +
           " (key VideoSize) is not a picture size";
  }

  const settings::IniFile& settings_;
  const settings::IniFile& catalogue_;
  int code_;
  TProfileValues values_;
};

}  // namespace

std::string ProfileLabel(int code) {
  const std::string_view name = settings::ProfileName(code);
  std::string label = "profile " + std::to_string(code);
  // A code with no name gives just "profile 9999".
  return name.empty() ? label : label + " (" + std::string(name) + ")";
}

bool PromisesVideo(const settings::IniFile& catalogue, int code) {
  bool listed = false;
  // A code can be listed in more than one row; any listing outside the audio code base makes it a
  // video profile.
  for (const settings::ListedProfile& profile : settings::ListedProfiles()) {
    if (profile.code != code) continue;
    listed = true;
    if (settings::PickerTable()[static_cast<size_t>(profile.table_row)].code_base !=
        settings::kAudioCodeBase)
      return true;
  }
  // Only unlisted codes fall back to the catalogue, and they promise video when a video encoder
  // list applies.
  return !listed &&
         settings::ReadChoiceList(catalogue, code, ProfileSetting::kVideoEncoder).applies;
}

std::string ProfileProblem(const settings::IniFile& settings, const settings::IniFile& catalogue,
                           int code) {
  return TChecker(settings, catalogue, code).Problem();
}

bool ProfileInCatalogue(const settings::IniFile& catalogue, int code) {
  // A negative code is rejected without looking in the catalogue.
  return code >= 0 && catalogue.SectionExists(settings::ProfileSection(code));
}

std::string CurrentProfileProblem(const settings::IniFile& settings,
                                  const settings::IniFile& catalogue, int code) {
  // This is checked first, so a code with no section gets its own message rather than problems
  // derived from empty lists.
  if (!ProfileInCatalogue(catalogue, code))
    return "the current profile, FormatCode " + std::to_string(code) + " of the settings file " +
           settings.FileName() + ", is not in the catalogue " + catalogue.FileName();
  return ProfileProblem(settings, catalogue, code);
}

}  // namespace kestrel::jobs
