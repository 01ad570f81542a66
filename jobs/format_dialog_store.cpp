/*
 * Builds every settings write of the format dialog's Ok, or says why none can be made. A first
 * pass stops at the first enabled box with neither an index nor text. A second pass collects each
 * box's entries from the panel, keeping only error messages and marking the box that raised them.
 * Only when no box failed are the category states and the current format name and code appended
 * after the description and box entries, so a failing dialog writes nothing.
 */
#include "jobs/format_dialog_store.h"

#include "settings/profile_keys.h"
#include "settings/settings_keys.h"

namespace kestrel::jobs {
namespace {

bool HasValue(const TPanelBoxState& state) {
  return state.index >= 0 || !state.text.empty();
}

}  // namespace

TFormatDialogStore FormatDialogEntries(const TFormatPanel& panel, const std::string& name,
                                       std::vector<settings::IniFile::Entry> category_states) {
  TFormatDialogStore store;
  for (TPanelBox box : kPanelBoxes) {
    const TPanelBoxState& state = panel.Box(box);
    // Disabled boxes are skipped, so a box the profile does not use never blocks storing.
    if (state.enabled && !HasValue(state)) {
      store.incomplete = box;
      store.messages.push_back(
          {"", "Please choose a value for \"" + std::string(BoxName(box)) + "\".", true});
      return store;
    }
  }
  std::vector<settings::IniFile::Entry> entries;
  const std::string section = settings::ProfileSection(panel.Code());
  entries.push_back({section, std::string(settings::key::kDescription), name});
  for (TPanelBox box : kPanelBoxes) {
    std::vector<TPanelMessage> messages;
    std::vector<settings::IniFile::Entry> more = panel.EntriesOf(box, messages);
    // The main window stores a typed frame size with index 0; here every typed value is
    // stored with -1, so that the dialog shows the typed text when it opens again.
    if (box == TPanelBox::kVideoSize && panel.Box(box).index < 0) {
      const std::string_view index_key = settings::KeysOf(SettingOf(box)).index_key;
      for (settings::IniFile::Entry& entry : more)
        if (entry.key == index_key) entry.value = "-1";
    }
    for (TPanelMessage& message : messages) {
      if (!message.error) continue;
      store.incomplete = box;
      store.messages.push_back(std::move(message));
    }
    entries.insert(entries.end(), more.begin(), more.end());
  }
  // Reached after every box was checked, so all error messages are gathered; incomplete then names
  // the last box that failed.
  if (store.incomplete) return store;
  entries.insert(entries.end(), category_states.begin(), category_states.end());
  const std::string settings_section(settings::kSettingsSection);
  entries.push_back({settings_section, std::string(settings::key::kFormatName), name});
  entries.push_back(
      {settings_section, std::string(settings::key::kFormatCode), std::to_string(panel.Code())});
  store.entries = std::move(entries);
  return store;
}

}  // namespace kestrel::jobs
