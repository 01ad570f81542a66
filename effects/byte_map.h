// Every byte of a picture's pixels through one 256-entry table: the colour passes whose
// result for a channel depends on that channel's level alone.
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

}  // namespace kestrel
