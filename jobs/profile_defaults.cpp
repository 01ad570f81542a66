/*
 * Derives a profile's defaults by running the format panel's Load and Default steps without
 * showing any window. ProfileDefaultEntries runs the panel over an empty settings file, so only
 * the catalogue shapes the result. WriteProfileDefaults runs it over the real file, which Default
 * writes to.
 */
#include "jobs/profile_defaults.h"

#include "jobs/format_panel.h"
#include "settings/profile_keys.h"

namespace kestrel::jobs {

bool ProfileIsTuned(const settings::IniFile& settings, int code) {
  const std::string section = settings::ProfileSection(code);
  // Any single stored para key among the choice settings marks the profile as tuned.
  for (settings::ProfileSetting setting : settings::kChoiceSettings)
    if (settings.ValueExists(section, settings::KeysOf(setting).para_key)) return true;
  return false;
}

std::vector<settings::IniFile::Entry> ProfileDefaultEntries(const settings::IniFile& catalogue,
                                                            int code) {
  settings::IniFile none("");  // the defaults do not depend on stored values
  TFormatPanel panel(none, catalogue);
  panel.Load(code);
  std::vector<TPanelMessage> messages;  // corrections the panel would show: not shown here
  return panel.DefaultEntries(messages);
}

bool WriteProfileDefaults(const settings::IniFile& catalogue, settings::IniFile& settings,
                          int code) {
  TFormatPanel panel(settings, catalogue);
  panel.Load(code);
  // Only whether the panel stored its values is reported to the caller.
  return panel.Default().stored;
}

}  // namespace kestrel::jobs
