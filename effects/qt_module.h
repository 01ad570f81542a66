// The renderer's parts that need QtGui (text marks, mark image decoding, the offscreen GUI
// application object of programs without windows) are built into a module of their own,
// libkestrel_effects_qt.so, loaded the first time one of them is used. A conversion
// without marks never loads Qt: its libraries would otherwise be mapped and relocated at
// every start, and their symbols searched by every library loaded after them.
//
// The table is what the module hands over. Its functions raise nothing: a failure comes
// back as false with the error text, which the caller raises as TEffectsError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "effects/bgr_frame.h"
#include "effects/image_mark.h"
#include "effects/item_effects.h"
#include "effects/text_mark.h"

namespace kestrel {

struct TQtEffectsModule {
  int version;
  bool (*check_text_support)(std::string* error);
  int (*font_pixel_size)(int points);
  bool (*draw_text_mark)(const TBgrFrame& frame, const std::string& text, const TWaterFont& font,
                         int x, int y, std::string* error);
  TTextBox (*measure_text_mark)(const std::string& text, const TWaterFont& font, int x, int y);
  bool (*decode_mark)(const std::uint8_t* bytes, std::size_t size, const std::string& path,
                      TBgrImage* image, std::string* error);
  void* (*start_offscreen_gui)();  // the application object, or null
  void (*stop_offscreen_gui)(void* application);
};

inline constexpr int kQtEffectsModuleVersion = 2;
inline constexpr const char* kQtEffectsModuleEntry = "kestrel_effects_qt_module";
inline constexpr const char* kQtEffectsModuleFile = "libkestrel_effects_qt.so";

// The loaded module's table. Raises TEffectsError ("Cannot load the text and image mark
// module ...") when it cannot be found or bound; the next call tries again.
const TQtEffectsModule& QtEffectsModule();

}  // namespace kestrel
