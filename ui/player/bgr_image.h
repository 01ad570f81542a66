// 24-bit BGR bitmaps of the player as 32-bit images, the painter's own pixel format.
#pragma once

#include <QImage>

#include "player/player_types.h"

namespace kestrel {

// Writes the bitmap into `image` as Format_RGB32 at the bitmap's size, reusing the image's
// memory when it already has that size and format; a null image for an empty bitmap.
void BgrToRgb32(const TBitmap& bitmap, QImage& image);

}  // namespace kestrel
