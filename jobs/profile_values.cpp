/*
 * Resolves each profile setting in three layers. The first is the stored para key in the profile's
 * section. The second is the catalogue default, captured once at construction. The third is the
 * reader's built-in default from the key table.
 */
#include "jobs/profile_values.h"

#include "jobs/profile_defaults.h"

namespace kestrel::jobs {

TProfileValues::TProfileValues(const settings::IniFile& settings,
                               const settings::IniFile& catalogue, int code)
    : settings_(settings), code_(code) {
  for (const settings::IniFile::Entry& entry : ProfileDefaultEntries(catalogue, code))
    if (entry.key.starts_with("para")) defaults_.emplace(entry.key, entry.value);
}

std::optional<std::string> TProfileValues::Chosen(settings::ProfileSetting setting) const {
  const std::string_view key = settings::KeysOf(setting).para_key;
  // A stored key wins even when its value is empty, which lets Encoder report a blank video
  // encoder.
  if (auto stored = settings_.Find(settings::ProfileSection(code_), key)) return stored;
  const auto item = defaults_.find(std::string(key));
  if (item != defaults_.end()) return item->second;
  return std::nullopt;
}

std::string TProfileValues::Para(settings::ProfileSetting setting,
                                 settings::ParaReader reader) const {
  if (auto value = Chosen(setting)) return *value;
  // The fallback table is indexed by reader, so each reader gets its own default text.
  return std::string(settings::KeysOf(setting).para_defaults[static_cast<size_t>(reader)]);
}

bool TProfileValues::FromSettings(settings::ProfileSetting setting) const {
  return settings_.ValueExists(settings::ProfileSection(code_), settings::KeysOf(setting).para_key);
}

}  // namespace kestrel::jobs
