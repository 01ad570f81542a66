// kestrel: the windows of the converter. Start-up: the application object, the splash, the
// application title, the main window (identity, skin, libraries), then the event loop.
#include <QDir>

#include "app/global_object.h"
#include "app/kestrel_application.h"
#include "app/splash_window.h"
#include "jobs/run_control.h"
#include "medialib/main_thread.h"
#include "settings/locations.h"
#include "ui/common/desktop_service.h"
#include "ui/common/qt_main_thread.h"
#include "ui/main/main_window.h"
#include "ui/main/main_window_plugins.h"
#include "ui/previewer/previewer_window.h"

int main(int argc, char** argv) {
  kestrel::app::KestrelApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("kestrel"));
  kestrel::QtMainThread dispatcher;
  kestrel::SetMainThreadDispatcher(&dispatcher);
  kestrel::ui::InstallPreviewer();

  kestrel::app::SplashWindow splash(
      kestrel::app::SplashPicture(QString::fromStdString(kestrel::settings::ExecutableDir())));
  splash.show();
  app.processEvents();
  QGuiApplication::setApplicationDisplayName(
      QString::fromUtf8(kestrel::app::kStartTitle.data(), kestrel::app::kStartTitle.size()));

  int result = 0;
  {
    kestrel::ui::MainWindow window;
    // The folder opener follows the settings file's command at each use.
    const std::string settings_file = window.Identity().SettingsFile();
    kestrel::ui::SetOpenFolderCommandLine([settings_file](const QString& folder) {
      const kestrel::settings::IniFile settings(settings_file);
      return QString::fromStdString(kestrel::jobs::OpenFolderCommandLine(
          kestrel::jobs::ReadPostActionCommands(settings), folder.toStdString()));
    });
    kestrel::ui::InstallPreviewPane(window);
    window.show();
    splash.CloseWhenShowing(&window);
    kestrel::ui::StartUpdateCheck(window);
    result = app.exec();
  }
  kestrel::SetMainThreadDispatcher(nullptr);
  return result;
}
