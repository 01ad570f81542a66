// What the editing dialogs' window tests share: a job row on a small real clip, waiting
// for the preview's pictures, and reading their pixels.
#pragma once

#include <QTest>
#include <cstdint>
#include <memory>
#include <string>

#include "jobs/job_list.h"
#include "player/player_types.h"
#include "ui/dialogs/preview_surface.h"

class QSpinBox;

namespace kestrel::uitest {

// A row as the job list makes it for `file` (duration in whole seconds as its columns).
jobs::TJobRow RowFor(const std::string& file, int length_sec);

// A dialog on `row`, shown and exposed.
template <class Dialog>
std::unique_ptr<Dialog> ShowDialog(jobs::TJobRow& row) {
  auto dialog = std::make_unique<Dialog>(row);
  dialog->show();
  if (!QTest::qWaitForWindowExposed(dialog.get())) qWarning("dialog not exposed");
  return dialog;
}

// Types a value into a spin box as a user would and confirms it with Return.
void TypeInto(QSpinBox* spin, const QString& text);

// Runs the event loop until the surface has shown `count` more pictures than it had;
// false after the timeout.
bool WaitForPictures(ui::PreviewSurface& surface, int count, int timeout_ms = 10000);

struct Rgb {
  int r = 0, g = 0, b = 0;
};
// A pixel of a 24-bit picture (blue, green, red bytes).
Rgb PixelAt(const TBitmap& picture, int x, int y);
// The mean of all channels of the picture's pixels.
double MeanLevel(const TBitmap& picture);

}  // namespace kestrel::uitest
