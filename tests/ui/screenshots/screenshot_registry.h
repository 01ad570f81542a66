// The windows that scripts/screenshots pictures. Each window adds a file of its own with a
// static KESTREL_SCREENSHOT registration; the tool runs them all (or those named) and
// writes one PNG per picture. The pictures are for people to look at, not for tests.
#pragma once

#include <QDir>
#include <QString>
#include <functional>
#include <vector>

class QWidget;

namespace kestrel::shots {

struct ShotContext {
  QDir out;             // where the pictures go
  QString suffix;       // added to every name, e.g. "_200" for the 200 % run
  bool scaled = false;  // the 200 % run: one skin is enough
  QStringList written;

  // Grabs the whole window of `widget` (its popups drawn inside it included) into
  // out/<name><suffix>.png. Returns false when the picture could not be written.
  bool Save(QWidget* widget, const QString& name);
};

// Shows a window and waits until it is on the screen with its contents laid out.
void Show(QWidget& window);

using ShotFn = std::function<void(ShotContext& context)>;

struct Shot {
  QString name;
  ShotFn run;
};

std::vector<Shot>& Shots();

struct ShotRegistrar {
  ShotRegistrar(const QString& name, ShotFn run);
};

}  // namespace kestrel::shots
