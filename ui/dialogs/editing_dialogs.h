// Plugs the editing dialogs into the main window: its list menu and Edit menu open them
// on the selected row ("&Crop", "&Trim", "&Video Effects && Watermark").
#pragma once

#include <string>

namespace kestrel::ui {

class MainWindow;

// `library_folder` as for the dialogs' player (empty: "LibAV" beside the executable).
void InstallEditingDialogs(MainWindow& window, const std::string& library_folder = {});

}  // namespace kestrel::ui
