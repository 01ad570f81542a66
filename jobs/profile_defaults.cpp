#include "jobs/profile_defaults.h"

#include "jobs/format_panel.h"
#include "settings/profile_keys.h"

namespace kestrel::jobs {

bool ProfileIsTuned(const settings::IniFile& settings, int code) {
  const std::string section = settings::ProfileSection(code);
  for (settings::ProfileSetting setting : settings::kChoiceSettings)
    if (settings.ValueExists(section, settings::KeysOf(setting).para_key)) return true;
  return false;
}

bool WriteProfileDefaults(const settings::IniFile& catalogue, settings::IniFile& settings,
                          int code) {
  TFormatPanel panel(settings, catalogue);
  panel.Load(code);
  return panel.Default().stored;
}

}  // namespace kestrel::jobs
