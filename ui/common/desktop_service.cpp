/*
 * Opens folders and web addresses for the windows, either through a service installed with
 * SetDesktopService or through the built-in RealDesktop, which Desktop() returns when none is
 * installed. The built-in service opens a folder with xdg-open, or with `/bin/sh -c` running the
 * line made by the function set through SetOpenFolderCommandLine. That function sits in one shared
 * static and is called at each opening, so a new one applies to the next opening. A watched
 * opening runs the command as a QProcess and reports a start failure, a crash or a nonzero exit
 * through the caller's callback.
 */
#include "ui/common/desktop_service.h"

#include <QDesktopServices>
#include <QProcess>

namespace kestrel::ui {
namespace {

// A function-local static returned by reference, so the setter and both openers share one function
// object; an empty function means xdg-open is used.
std::function<QString(const QString&)>& OpenFolderCommandLine() {
  static std::function<QString(const QString&)> command_line;
  return command_line;
}

// The shell's status for a command it could not find.
constexpr int kCommandNotFound = 127;

class RealDesktop : public DesktopService {
 public:
  // Detached and not waited for: false only when the command could not be started, never for a
  // failure after it started. The folder reaches the shell only through the text the function
  // makes from it.
  bool OpenFolder(const QString& folder) override {
    if (!OpenFolderCommandLine())
      return QProcess::startDetached(QStringLiteral("xdg-open"), {folder});
    return QProcess::startDetached(QStringLiteral("/bin/sh"),
                                   {QStringLiteral("-c"), OpenFolderCommandLine()(folder)});
  }

  // The opener runs as a child whose end is heard: most openers hand the folder to the
  // file manager and end at once, with a failure status when they could not.
  void OpenFolderWatched(const QString& folder,
                         std::function<void(const QString& problem)> failed) override {
    // No parent: each of the two handlers below frees it with deleteLater, whichever one ends it.
    auto* process = new QProcess;
    // Kept for the messages: the whole shell line when a function is set, else just "xdg-open".
    QString command;
    if (OpenFolderCommandLine()) {
      command = OpenFolderCommandLine()(folder);
      process->setProgram(QStringLiteral("/bin/sh"));
      process->setArguments({QStringLiteral("-c"), command});
    } else {
      command = QStringLiteral("xdg-open");
      process->setProgram(command);
      process->setArguments({folder});
    }
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // Wraps `failed` so an empty callback is skipped instead of called.
    auto report = [failed](const QString& problem) {
      if (failed) failed(problem);
    };
    // With the process as context, the connection ends when the process is deleted. Only
    // FailedToStart is handled here, because Qt emits no finished() for a process that never
    // started, so this is its only cleanup; crashes arrive through finished().
    QObject::connect(
        process, &QProcess::errorOccurred, process,
        [process, report, command](QProcess::ProcessError error) {
          if (error != QProcess::FailedToStart) return;
          report(QStringLiteral("\"%1\" could not be started (is it installed?)").arg(command));
          process->deleteLater();
        });
    QObject::connect(
        process, &QProcess::finished, process,
        [process, report, command](int code, QProcess::ExitStatus status) {
          // Deletion is deferred to the event loop, so the rest of this lambda still runs.
          process->deleteLater();
          if (status == QProcess::CrashExit) {
            report(QStringLiteral("\"%1\" stopped with a crash").arg(command));
          } else if (code == kCommandNotFound) {
            report(QStringLiteral("\"%1\" could not be run (the command is not installed)")
                       .arg(command));
          } else if (code != 0) {
            report(QStringLiteral("\"%1\" ended with exit status %2").arg(command).arg(code));
          }
        });
    // Asynchronous: the method returns at once and every outcome arrives later through the signals
    // on the GUI thread.
    process->start();
  }
  bool OpenUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

DesktopService* installed = nullptr;

}  // namespace

// The built-in service is made on first use and lives to program exit; an installed service
// replaces it without being owned.
DesktopService& Desktop() {
  static RealDesktop desktop;
  return installed ? *installed : desktop;
}

void SetDesktopService(DesktopService* service) {
  installed = service;
}

void SetOpenFolderCommandLine(std::function<QString(const QString& folder)> command_line) {
  OpenFolderCommandLine() = std::move(command_line);
}

}  // namespace kestrel::ui
