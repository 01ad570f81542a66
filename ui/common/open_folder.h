// Opening a folder that a settings key names ("OutPutDir", "SnapOutPutDir") in the file
// manager. A folder that does not exist is made first; when that fails, the default folder
// is made and stored instead, with the warning. Every problem is shown in a message box,
// a failing folder opener too (once its command has ended).
#pragma once

#include <QString>
#include <string_view>

#include "settings/ini_file.h"

class QWidget;

namespace kestrel::ui {

// The folder now stored under the key (the fallback when the stored one could not be
// made); empty when no folder could be made.
QString OpenStoredFolder(QWidget* parent, settings::IniFile& settings, std::string_view key);

}  // namespace kestrel::ui
