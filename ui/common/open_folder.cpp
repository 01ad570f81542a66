/*
 * Opens the folder stored under a settings key once settings::CheckOutputFolder has checked it,
 * showing its warning and its error as warning boxes. The opening is watched, so a failure of the
 * opener shows a later warning naming the folder and the problem.
 */
#include "ui/common/open_folder.h"

#include <QPointer>
#include <QWidget>

#include "settings/output_folder.h"
#include "ui/common/desktop_service.h"
#include "ui/common/dialog_service.h"

namespace kestrel::ui {
namespace {

void Warn(QWidget* parent, const QString& text) {
  ShowMessage(parent, QStringLiteral("Warning"), text, MessageIcon::kWarning);
}

}  // namespace

QString OpenStoredFolder(QWidget* parent, settings::IniFile& settings, std::string_view key) {
  const settings::FolderCheck check = settings::CheckOutputFolder(settings, key);
  if (!check.warning.empty()) Warn(parent, QString::fromStdString(check.warning));
  if (!check.ok()) {
    Warn(parent, QString::fromStdString(check.error));
    return {};
  }
  const QString folder = QString::fromStdString(check.folder);
  // A failure is heard later; the box goes to the window if it is still there.
  Desktop().OpenFolderWatched(
      folder, [parent = QPointer<QWidget>(parent), folder](const QString& problem) {
        Warn(parent, QStringLiteral("The folder %1 could not be opened: %2.").arg(folder, problem));
      });
  return folder;
}

}  // namespace kestrel::ui
