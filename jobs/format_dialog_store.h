// What the format settings dialog stores on its Ok, in one change of the settings file:
// every box of the profile being edited with its description, the profile as the current
// one, and the picker's category states. Nothing is stored while a box the profile uses
// has no value.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "jobs/format_panel.h"
#include "settings/ini_file.h"

namespace kestrel::jobs {

struct TFormatDialogStore {
  std::vector<settings::IniFile::Entry> entries;  // empty unless everything can be stored
  std::optional<TPanelBox> incomplete;            // the first enabled box without a value
  std::vector<TPanelMessage> messages;            // why nothing can be stored
};

// `panel` holds the profile being edited (its Code()); `name` is its name in the picker.
TFormatDialogStore FormatDialogEntries(const TFormatPanel& panel, const std::string& name,
                                       std::vector<settings::IniFile::Entry> category_states);

}  // namespace kestrel::jobs
