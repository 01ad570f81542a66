#include "tests/ui/screenshots/screenshot_registry.h"

#include <QApplication>
#include <QPixmap>
#include <QTest>
#include <QWidget>
#include <cstdio>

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

void Show(QWidget& window) {
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) std::fprintf(stderr, "window not exposed\n");
  QApplication::processEvents();
}

}  // namespace kestrel::shots
