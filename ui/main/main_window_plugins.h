// The parts of the main window that are built on their own and plugged in through its
// plug-in points: the preview pane and the update check.
#pragma once

#include <string>

namespace kestrel::ui {

class MainWindow;
class PreviewPane;
class UpdateCheck;

// Puts the preview pane beside the job list: it plays the current row, a double-click on a
// row, and a Play on an empty list once Add has brought files. `library_folder`: where the
// player's libraries come from when they are not loaded yet (empty: "LibAV" beside the
// program).
PreviewPane* InstallPreviewPane(MainWindow& window, const std::string& library_folder = {});

// Starts the update check in the background over the window. The feed's address is the
// settings key "UpdateFeedUrl", else the build's default (none: no check); the installer's
// is "UpdateUrl", else the build's default, else the identity's. The feed is kept in the
// user's cache folder. An offer that comes during a run waits for its end. Accepting the
// upgrade closes the window, keeping its list for the next start.
UpdateCheck* StartUpdateCheck(MainWindow& window, int timeout_ms = 15000);

}  // namespace kestrel::ui
