// The shape of a video stream's stored pixels: what the container says, else what the
// codec says, else square. An unknown shape (0/1, or a broken one such as 1/0) is square
// everywhere: turning, zooming, disc aspect and the shown display aspect.
#pragma once

#include "medialib/av.h"

namespace kestrel {

// The pixel shape of `stream`'s stored pictures, always positive.
AVRational StreamPixelAspect(const AVStream* stream);

// `sar` when it is a real shape, else square.
AVRational KnownPixelAspect(AVRational sar);

// The pixel shape after a turn of `rotation` degrees: a quarter turn swaps its sides.
AVRational TurnedPixelAspect(AVRational sar, int rotation);

}  // namespace kestrel
