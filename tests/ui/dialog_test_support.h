// What the editing dialogs' window tests share: a job row on a small real clip, waiting
// for the preview's pictures, and reading their pixels.
#pragma once

#include <cstdint>
#include <string>

#include "jobs/job_list.h"
#include "player/player_types.h"
#include "ui/dialogs/preview_surface.h"

namespace kestrel::uitest {

// A row as the job list makes it for `file` (duration in whole seconds as its columns).
jobs::TJobRow RowFor(const std::string& file, int length_sec);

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
