/*
 * Plugs the main window's dialogs into it as callbacks. Preferences, format settings and file info
 * are made on first use, parented to the main window, and reused. About and the folder chooser are
 * made fresh on the stack at each use.
 */
#include "app/window_wiring.h"

#include <QPointer>
#include <functional>
#include <memory>

#include "ui/main/main_window.h"
#include "ui/windows/about_box.h"
#include "ui/windows/file_info_window.h"
#include "ui/windows/folder_chooser.h"
#include "ui/windows/format_settings_dialog.h"
#include "ui/windows/preferences_dialog.h"

namespace kestrel::app {
namespace {

// A window made by `make` the first time it is asked for, then the same one.
template <class Window, class Make>
std::function<Window*()> MadeOnFirstUse(Make make) {
  // The shared pointer lets every copy of the returned function see the same window. The QPointer
  // turns null if that window is deleted, so the next call makes a new one.
  auto kept = std::make_shared<QPointer<Window>>();
  return [kept, make] {
    if (!*kept) *kept = make();
    return kept->data();
  };
}

}  // namespace

void InstallWindows(ui::MainWindow& window) {
  ui::MainWindow* main = &window;

  const auto preferences = MadeOnFirstUse<ui::PreferencesDialog>(
      [main] { return new ui::PreferencesDialog(main->Settings(), main); });
  main->SetToolWindow(ui::ToolWindow::kPreferences, [preferences] { preferences()->exec(); });

  main->SetToolWindow(ui::ToolWindow::kAbout, [main] {
    ui::AboutBox about(main->Identity(), main->WebSiteAddress(), main);
    about.exec();
  });

  const auto format_settings = MadeOnFirstUse<ui::FormatSettingsDialog>([main] {
    auto* dialog = new ui::FormatSettingsDialog(main->Settings(), main->Catalogue(), main);
    // Storing the format settings reloads the main window's current profile.
    QObject::connect(dialog, &ui::FormatSettingsDialog::Stored, main,
                     &ui::MainWindow::ReloadProfile);
    return dialog;
  });
  main->SetToolWindow(ui::ToolWindow::kFormatSettings,
                      [format_settings] { format_settings()->exec(); });

  const auto file_info =
      MadeOnFirstUse<ui::FileInfoWindow>([main] { return new ui::FileInfoWindow(main); });
  main->SetRowDialog(ui::RowDialog::kFileInfo, [main, file_info](int row) {
    // A row index outside the job list opens nothing.
    if (row < 0 || row >= main->Jobs().Count()) return;
    ui::FileInfoWindow* info = file_info();
    info->ShowFile(QString::fromStdString(main->Jobs().Row(row).Caption));
    info->exec();
  });

  main->SetOutputFolderChooser([main](const QString& current) {
    ui::FolderChooser chooser(main);
    return chooser.Choose(current);
  });
}

}  // namespace kestrel::app
