// Text marks draw with the font system of the process's GUI application object. A program
// without windows makes one on the offscreen platform, so no display is needed: create a
// TOffscreenGui on the main thread and keep it while conversions draw text. Where the
// program has an application object of its own, nothing is made.
#pragma once

namespace kestrel {

class TOffscreenGui {
 public:
  // Raises TEffectsError when the text and image mark module cannot be loaded.
  TOffscreenGui();
  ~TOffscreenGui();
  TOffscreenGui(const TOffscreenGui&) = delete;
  TOffscreenGui& operator=(const TOffscreenGui&) = delete;

 private:
  void* application_ = nullptr;  // made here, or null
};

}  // namespace kestrel
