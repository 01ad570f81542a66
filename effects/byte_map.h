// The colour passes' walks over a picture's pixels, on vector units where the processor
// has them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "effects/bgr_frame.h"

namespace kestrel {

using TByteTable = std::array<std::uint8_t, 256>;

// Replaces each of the `count` bytes at `bytes` by its table entry.
void MapByteSpan(std::uint8_t* bytes, std::size_t count, const TByteTable& table);

// The same for the 3 * width bytes of every row of `frame`; padding is not touched.
void MapFrameBytes(const TBgrFrame& frame, const TByteTable& table);

// The colour pass that pulls channels toward or away from the pixel's mean: with
// S[i] = ((i + 1) * saturation) >> 8 and G[n] = n div 3 - S[n div 3], each channel x of a
// pixel whose channels sum to n becomes levels[clamp(G[n] + S[x], 0, 255)]. `saturation`
// must lie within +-131072. False, with the frame untouched, where the processor has no
// vector unit for it.
bool MapColorPixels(const TBgrFrame& frame, int saturation, const TByteTable& levels);

}  // namespace kestrel
