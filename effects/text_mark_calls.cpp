// The text mark's functions as the rest of the program calls them: through the QtGui
// module, loaded on first use.
#include "effects/qt_module.h"
#include "effects/text_mark.h"

namespace kestrel {

void CheckTextMarkSupport() {
  std::string error;
  if (!QtEffectsModule().check_text_support(&error)) throw TEffectsError(error);
}

int FontPixelSize(int points) {
  return QtEffectsModule().font_pixel_size(points);
}

void DrawTextMark(const TBgrFrame& frame, const std::string& text, const TWaterFont& font, int x,
                  int y) {
  std::string error;
  if (!QtEffectsModule().draw_text_mark(frame, text, font, x, y, &error))
    throw TEffectsError(error);
}

TTextBox MeasureTextMark(const std::string& text, const TWaterFont& font, int x, int y) {
  return QtEffectsModule().measure_text_mark(text, font, x, y);
}

}  // namespace kestrel
