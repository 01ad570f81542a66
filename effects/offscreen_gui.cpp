/*
 * Holds the module's offscreen application object while alive; null means the program already had
 * one.
 */
#include "effects/offscreen_gui.h"

#include "effects/qt_module.h"

namespace kestrel {

TOffscreenGui::TOffscreenGui() : application_(QtEffectsModule().start_offscreen_gui()) {}

TOffscreenGui::~TOffscreenGui() {
  if (application_) QtEffectsModule().stop_offscreen_gui(application_);
}

}  // namespace kestrel
