/*
 * Picks a stream's pixel shape from the container's ratio when both terms are positive, else the
 * codec's, else square 1/1; a quarter turn swaps the terms.
 */
#include "medialib/pixel_aspect.h"

namespace kestrel {

AVRational KnownPixelAspect(AVRational sar) {
  return sar.num > 0 && sar.den > 0 ? sar : AVRational{1, 1};
}

AVRational StreamPixelAspect(const AVStream* stream) {
  if (stream->sample_aspect_ratio.num > 0 && stream->sample_aspect_ratio.den > 0)
    return stream->sample_aspect_ratio;
  return KnownPixelAspect(stream->codecpar->sample_aspect_ratio);
}

AVRational TurnedPixelAspect(AVRational sar, int rotation) {
  const AVRational known = KnownPixelAspect(sar);
  return rotation == 90 || rotation == 270 ? AVRational{known.den, known.num} : known;
}

}  // namespace kestrel
