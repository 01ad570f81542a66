// The program's start, shared by kestrel's main() and the test that starts the program as it
// is: the application object, one window per settings file, the splash, the application
// title, the main window with every window plugged in, then the event loop.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <optional>

#include "app/kestrel_main.h"

#include "app/global_object.h"
#include "app/kestrel_application.h"
#include "app/single_instance.h"
#include "app/splash_window.h"
#include "app/window_wiring.h"
#include "jobs/run_control.h"
#include "medialib/library_loader.h"
#include "medialib/main_thread.h"
#include "settings/locations.h"
#include "ui/common/desktop_service.h"
#include "ui/common/qt_main_thread.h"
#include "ui/common/quit_signals.h"
#include "ui/dialogs/editing_dialogs.h"
#include "ui/main/main_window.h"
#include "ui/main/main_window_plugins.h"
#include "ui/previewer/previewer_window.h"

namespace {

// For the start-up benchmark (bench/gui): with KESTREL_STARTUP_REPORT set to a file, the
// moment the main window first paints is written there (CLOCK_MONOTONIC nanoseconds) and
// the program ends.
class StartupReport : public QObject {
 public:
  explicit StartupReport(QString path) : path_(std::move(path)) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::Paint || done_) return false;
    done_ = true;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    QFile file(path_);
    if (file.open(QIODevice::WriteOnly))
      file.write(QByteArray::number(qint64(now.tv_sec) * 1000000000 + now.tv_nsec));
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    return false;
  }

 private:
  QString path_;
  bool done_ = false;
};

// The boxes and dialogs open when a stop signal comes are answered as their Cancel would
// be, so that nothing waits for a person who may be gone (a session that ends).
void RejectModalDialogs() {
  for (int guard = 0; guard < 16; ++guard) {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    dialog->reject();
  }
}

}  // namespace

namespace kestrel::app {

int RunKestrel(int argc, char** argv, const StartHooks& hooks) {
  kestrel::app::KestrelApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("kestrel"));
  // Files and folders named on the command line (a file manager's "Open with"). When a
  // window runs already over the same settings, it takes them and this start ends.
  const QStringList paths = app.arguments().mid(1);
  SingleInstance instance(QString::fromStdString(kestrel::settings::SettingsFilePath()));
  if (instance.HandOver(paths)) return 0;
  kestrel::QtMainThread dispatcher;
  kestrel::SetMainThreadDispatcher(&dispatcher);
  kestrel::ui::InstallPreviewer();

  kestrel::app::SplashWindow splash(
      kestrel::app::SplashPicture(QString::fromStdString(kestrel::settings::ExecutableDir())));
  splash.ShowAtOnce();
  QGuiApplication::setApplicationDisplayName(
      QString::fromUtf8(kestrel::app::kStartTitle.data(), kestrel::app::kStartTitle.size()));

  int result = 0;
  {
    kestrel::ui::MainWindowSetup setup;
    setup.state_folder = kestrel::settings::StateDir();
    kestrel::ui::MainWindow window(setup);
    kestrel::app::InstallWindows(window);
    kestrel::ui::InstallEditingDialogs(window);
    // The folder opener follows the settings file's command at each use.
    const std::string settings_file = window.Identity().SettingsFile();
    kestrel::ui::SetOpenFolderCommandLine([settings_file](const QString& folder) {
      const kestrel::settings::IniFile settings(settings_file);
      return QString::fromStdString(kestrel::jobs::OpenFolderCommandLine(
          kestrel::jobs::ReadPostActionCommands(settings), folder.toStdString()));
    });
    kestrel::ui::InstallPreviewPane(window);
    // Ctrl-C, SIGTERM and SIGHUP stop a run as Cancel does (the file being written is kept
    // as a partial file), keep the list for the next start and end the program.
    const kestrel::QuitSignals quit_signals([&window](int signal_number) {
      std::fprintf(stderr, "kestrel: stopped by signal %d\n", signal_number);
      RejectModalDialogs();
      window.CloseKeepingList(kestrel::ui::MainWindow::TRunAtClose::kStop);
      QCoreApplication::exit(128 + signal_number);
    });
    QString alone;
    if (!instance.Listen(
            [&window](const QStringList& handed) {
              if (!handed.isEmpty()) window.AddPaths(handed, true);
              window.setWindowState((window.windowState() & ~Qt::WindowMinimized) |
                                    Qt::WindowActive);
              window.raise();
              window.activateWindow();
            },
            alone))
      window.AddToLog(QStringLiteral("Files of later starts open their own window: ") + alone);
    StartupReport report(qEnvironmentVariable("KESTREL_STARTUP_REPORT"));
    if (qEnvironmentVariableIsSet("KESTREL_STARTUP_REPORT")) window.installEventFilter(&report);
    window.show();
    splash.CloseWhenShowing(&window);
    // What would otherwise go wrong later without a word: the settings file, the catalogue,
    // the current profile, a list that is not kept.
    window.ShowStartProblems();
    // The list a crashed or killed session left is offered first; files named on the command
    // line come after it. KESTREL_RESTORE_QUEUE=yes or no answers without asking (scripts,
    // tests).
    const QString restore = qEnvironmentVariable("KESTREL_RESTORE_QUEUE").toLower();
    std::optional<bool> restore_answer;
    if (restore == QLatin1String("yes") || restore == QLatin1String("no"))
      restore_answer = restore == QLatin1String("yes");
    window.OfferQueueRestore(restore_answer);
    // Files and folders named on the command line are added as if dropped on the window.
    if (!paths.isEmpty())
      QTimer::singleShot(0, &window, [&window, paths] { window.AddPaths(paths, true); });
    kestrel::ui::StartUpdateCheck(window);
    // The media libraries map while the window paints, not when the first file is added.
    const kestrel::TLibraryPreload preload(kestrel::kEngineLibs);
    if (hooks.window_shown) QTimer::singleShot(0, &window, [&] { hooks.window_shown(window); });
    result = app.exec();
  }
  // Ended by a stop signal: the status says which, whatever ended the event loop last.
  if (const int signal_number = kestrel::QuitSignals::Received()) result = 128 + signal_number;
  kestrel::SetMainThreadDispatcher(nullptr);
  return result;
}

}  // namespace kestrel::app
