// The windows the main window opens, plugged into its menus and buttons: Preferences,
// About, the format settings dialog, the file information of a row, and the folder chooser
// of "Browse...". The dialogs are made on first use and kept with the main window.
#pragma once

namespace kestrel::ui {
class MainWindow;
}

namespace kestrel::app {

void InstallWindows(ui::MainWindow& window);

}  // namespace kestrel::app
