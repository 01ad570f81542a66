// The values a conversion uses for a profile, key by key: what the settings file holds
// for the profile, else what the catalogue's default item stores (as the format panel's
// Default button would write it), else the reader's own default. A profile the user
// tuned in part (the format panel writes one key per box) thereby converts with the
// catalogue's choices for every box never touched.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "settings/ini_file.h"
#include "settings/profile_keys.h"

namespace kestrel::jobs {

class TProfileValues {
 public:
  TProfileValues(const settings::IniFile& settings, const settings::IniFile& catalogue, int code);

  // The settings file's "para" value, else the catalogue default's; nullopt for neither.
  std::optional<std::string> Chosen(settings::ProfileSetting setting) const;
  // Chosen, else the reader's default.
  std::string Para(settings::ProfileSetting setting, settings::ParaReader reader) const;
  // Where Chosen comes from, for messages: the settings file's key or the catalogue's.
  bool FromSettings(settings::ProfileSetting setting) const;

  int Code() const { return code_; }

 private:
  const settings::IniFile& settings_;
  int code_;
  std::map<std::string, std::string> defaults_;  // "para" key -> catalogue default value
};

}  // namespace kestrel::jobs
