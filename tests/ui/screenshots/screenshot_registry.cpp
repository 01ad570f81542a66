#include "tests/ui/screenshots/screenshot_registry.h"

#include <QApplication>
#include <QPixmap>
#include <QScreen>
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

// A window larger than the screen's free area is shown at that area's size, as a window
// manager would (1920 x 1080 at 200 % leaves 960 x 540).
void Show(QWidget& window) {
  window.show();
  if (const QScreen* screen = window.screen()) {
    const QSize room = screen->availableGeometry().size();
    if (window.width() > room.width() || window.height() > room.height())
      window.resize(window.size().boundedTo(room));
  }
  if (!QTest::qWaitForWindowExposed(&window)) std::fprintf(stderr, "window not exposed\n");
  QApplication::processEvents();
}

}  // namespace kestrel::shots
