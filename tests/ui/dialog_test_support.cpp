/*
 * Builds job rows, types into spin boxes, waits on the preview's count of shown pictures and reads
 * 24-bit pixels for the dialog tests.
 */
#include "tests/ui/dialog_test_support.h"

#include <QSpinBox>

#include "tests/ui/support/ui_support.h"

namespace kestrel::uitest {

jobs::TJobRow RowFor(const std::string& file, int length_sec) {
  jobs::TJobRow row;
  row.Caption = file;
  row.LengthText = row.TrimmedLengthText = std::to_string(length_sec);
  row.Record.SourceFile = file;
  row.Record.LengthSec = length_sec;
  return row;
}

void TypeInto(QSpinBox* spin, const QString& text) {
  spin->setFocus();
  // Selecting first makes the typed text replace the value instead of joining it.
  spin->selectAll();
  QTest::keyClicks(spin, text);
  QTest::keyClick(spin, Qt::Key_Return);
}

bool WaitForPictures(ui::PreviewSurface& surface, int count, int timeout_ms) {
  // Counted from now: with 5 pictures shown and count 2, it waits until 7 are shown.
  const std::int64_t target = surface.PresentCount() + count;
  return WaitUntil([&] { return surface.PresentCount() >= target; }, timeout_ms);
}

Rgb PixelAt(const TBitmap& picture, int x, int y) {
  const std::uint8_t* p = picture.ScanLine(y) + 3 * x;
  // Bytes are blue, green, red, so they are read back reversed.
  return {p[2], p[1], p[0]};
}

double MeanLevel(const TBitmap& picture) {
  double sum = 0;
  for (int y = 0; y < picture.Height; ++y) {
    const std::uint8_t* row = picture.ScanLine(y);
    for (int i = 0; i < 3 * picture.Width; ++i) sum += row[i];
  }
  const double count = 3.0 * picture.Width * picture.Height;
  // An empty picture gives 0 instead of dividing by zero.
  return count > 0 ? sum / count : 0;
}

}  // namespace kestrel::uitest
