/*
 * Turns the player's 24-bit blue, green, red bitmaps into an opaque Format_RGB32 QImage, row by
 * row. Little-endian machines take four pixels per step from three 32-bit loads; the remaining
 * pixels, or all pixels elsewhere, are converted one at a time.
 */
#include "ui/player/bgr_image.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace kestrel {
namespace {

constexpr std::uint32_t kOpaque = 0xff000000u;
constexpr std::uint32_t kColour = 0x00ffffffu;

// memcpy allows the unaligned loads that the 12-byte steps produce.
std::uint32_t Load32(const std::uint8_t* p) {
  std::uint32_t value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

// One row: blue, green, red bytes become 0xffRRGGBB words. Four pixels are three words.
void ConvertRow(const std::uint8_t* in, std::uint32_t* out, int width) {
  int x = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // With bytes B0 G0 R0 B1 G1 R1 B2 G2 R2 B3 G3 R3, w0 is 0xB1R0G0B0 and w1 is 0xG2B2R1G1.
    // out[1] joins B1 from w0's top byte with G1 and R1 from w1's low bytes.
    for (; x + 4 <= width; x += 4, in += 12, out += 4) {
      const std::uint32_t w0 = Load32(in);
      const std::uint32_t w1 = Load32(in + 4);
      const std::uint32_t w2 = Load32(in + 8);
      out[0] = kOpaque | (w0 & kColour);
      out[1] = kOpaque | (((w0 >> 24) | (w1 << 8)) & kColour);
      out[2] = kOpaque | (((w1 >> 16) | (w2 << 16)) & kColour);
      out[3] = kOpaque | (w2 >> 8);
    }
  }
  // Finishes the last 0 to 3 pixels of a row.
  for (; x < width; ++x, in += 3, ++out) {
    *out = kOpaque | static_cast<std::uint32_t>(in[2]) << 16 |
           static_cast<std::uint32_t>(in[1]) << 8 | in[0];
  }
}

}  // namespace

void BgrToRgb32(const TBitmap& bitmap, QImage& image) {
  if (bitmap.Empty()) {
    image = QImage();
    return;
  }
  // The image is allocated again only when its size or format differs, so frames of the same size
  // reuse its memory.
  if (image.width() != bitmap.Width || image.height() != bitmap.Height ||
      image.format() != QImage::Format_RGB32) {
    image = QImage(bitmap.Width, bitmap.Height, QImage::Format_RGB32);
    if (image.isNull()) return;  // out of memory: nothing to draw
  }
  for (int y = 0; y < bitmap.Height; ++y) {
    // Each row is converted separately because the bitmap and the image have their own strides.
    ConvertRow(bitmap.ScanLine(y), reinterpret_cast<std::uint32_t*>(image.scanLine(y)),
               bitmap.Width);
  }
}

}  // namespace kestrel
