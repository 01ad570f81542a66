#include "ui/common/desktop_service.h"

#include <QDesktopServices>
#include <QProcess>

namespace kestrel::ui {
namespace {

std::function<QString(const QString&)>& OpenFolderCommandLine() {
  static std::function<QString(const QString&)> command_line;
  return command_line;
}

class RealDesktop : public DesktopService {
 public:
  bool OpenFolder(const QString& folder) override {
    if (!OpenFolderCommandLine())
      return QProcess::startDetached(QStringLiteral("xdg-open"), {folder});
    return QProcess::startDetached(QStringLiteral("/bin/sh"),
                                   {QStringLiteral("-c"), OpenFolderCommandLine()(folder)});
  }
  bool OpenUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

DesktopService* installed = nullptr;

}  // namespace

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
