#include "tests/ui/screenshots/screenshot_registry.h"

#include <QPixmap>
#include <QWidget>

namespace kestrel::shots {

std::vector<Shot>& Shots() {
  static std::vector<Shot> shots;
  return shots;
}

ShotRegistrar::ShotRegistrar(const QString& name, ShotFn run) {
  Shots().push_back({name, std::move(run)});
}

bool ShotContext::Save(QWidget* widget, const QString& name) {
  QWidget* window = widget->window();
  const QString path = out.filePath(name + suffix + QStringLiteral(".png"));
  if (!window->grab().save(path)) return false;
  written << path;
  return true;
}

}  // namespace kestrel::shots
