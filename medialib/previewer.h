// The engine's floating preview window (preview flag bit 0): a window that shows the
// pictures a conversion encodes, one after another, until the user closes it. The engine
// knows no window toolkit: a host with windows installs a maker of previewers, and without
// one the engine shows no window.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace kestrel {

class TPreviewer {
 public:
  virtual ~TPreviewer() = default;
  // Shows a 24-bit picture (bytes blue, green, red; rows `stride` bytes apart) taken at
  // `pts` microseconds, from the converting thread; `tag` is the engine's picture number,
  // kept only. False once the user has closed the window: then nothing is shown.
  virtual bool ShowFrame(const std::uint8_t* bgr, int width, int height, int stride, int tag,
                         std::int64_t pts) = 0;
};

using TPreviewerMaker = std::function<std::unique_ptr<TPreviewer>()>;

// Installs the host's maker (an empty one: no previewer); install it before conversions
// start.
void SetPreviewerMaker(TPreviewerMaker maker);
// A new previewer from the installed maker; null without one.
std::unique_ptr<TPreviewer> MakePreviewer();

}  // namespace kestrel
