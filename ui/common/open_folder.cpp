#include "ui/common/open_folder.h"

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
  if (!Desktop().OpenFolder(folder))
    Warn(parent, QStringLiteral("The folder could not be opened: ") + folder);
  return folder;
}

}  // namespace kestrel::ui
