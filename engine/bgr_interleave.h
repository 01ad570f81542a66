// Packs rows of planar G, B, R levels into 24-bit B, G, R pixels.
#pragma once

#include <cstdint>

namespace kestrel {

// Writes `width` pixels to `out` (3 * width bytes) from the three planes' rows.
void InterleaveBgrRow(const std::uint8_t* g, const std::uint8_t* b, const std::uint8_t* r,
                      std::uint8_t* out, int width);

}  // namespace kestrel
