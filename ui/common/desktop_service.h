// What the windows ask of the desktop: opening a folder in the file manager (through the
// configurable command, xdg-open unless the settings say otherwise) and opening a web
// address or a document with the user's default handler. A test installs its own service
// and sees what would have been opened.
#pragma once

#include <QString>
#include <QUrl>
#include <functional>

namespace kestrel::ui {

class DesktopService {
 public:
  virtual ~DesktopService() = default;
  // False when the command could not be started.
  virtual bool OpenFolder(const QString& folder) = 0;
  // The same, and `failed` is called later on the GUI thread, with what went wrong, when
  // the command could not be started or ended with a failure (no opener installed, ...).
  virtual void OpenFolderWatched(const QString& folder,
                                 std::function<void(const QString& problem)> failed) {
    if (!OpenFolder(folder) && failed)
      failed(QStringLiteral("the folder opener could not be started"));
  }
  virtual bool OpenUrl(const QUrl& url) = 0;
};

// The installed service, or the desktop's own when none is installed. The desktop's own
// service opens a folder with the shell command line made by the function set with
// SetOpenFolderCommandLine (made at each use, so a changed setting takes effect at once),
// else with xdg-open; it does not wait for the command (a watched opening hears of its end
// later).
DesktopService& Desktop();
void SetDesktopService(DesktopService* service);
void SetOpenFolderCommandLine(std::function<QString(const QString& folder)> command_line);

}  // namespace kestrel::ui
