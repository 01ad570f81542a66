/*
 * Lays a 24-bit mark over a frame in place, one row at a time. BlendImageMark clips the mark to
 * the frame and clamps alpha, then picks one of four row kernels for each visible row: mix or
 * multiply, each with or without a per-pixel opacity plane. The TBgrImage overload passes the
 * image's alpha plane only when it holds one byte per pixel.
 */
#include "effects/image_mark.h"

#include <algorithm>

namespace kestrel {
namespace {

void BlendRowAlpha(std::uint8_t* f, const std::uint8_t* m, int bytes, int alpha) {
  // keep + take is always 256, so the sum is at most 255 * 256 and stays a level after >> 8. Alpha
  // 256 copies the mark exactly and alpha 0 leaves the frame.
  const unsigned keep = 256 - alpha;
  const unsigned take = alpha;
  for (int i = 0; i < bytes; ++i)
    f[i] = static_cast<std::uint8_t>((keep * f[i] + take * m[i]) >> 8);
}

void BlendRowMultiply(std::uint8_t* f, const std::uint8_t* m, int bytes) {
  for (int i = 0; i < bytes; ++i) f[i] = static_cast<std::uint8_t>(unsigned{f[i]} * m[i] / 255);
}

// The same with an opacity per mark pixel (`a`, one byte per 3 bytes of the row).
void BlendRowAlphaCovered(std::uint8_t* f, const std::uint8_t* m, const std::uint8_t* a, int bytes,
                          int alpha) {
  for (int i = 0; i < bytes; ++i) {
    // The opacity byte scales the global alpha. For a = 255, take equals alpha, matching
    // BlendRowAlpha. For alpha 256 and a = 128, take is 256 * 128 / 255 = 128.
    const unsigned take = static_cast<unsigned>(alpha) * a[i / 3] / 255;
    f[i] = static_cast<std::uint8_t>(((256 - take) * f[i] + take * m[i]) >> 8);
  }
}

void BlendRowMultiplyCovered(std::uint8_t* f, const std::uint8_t* m, const std::uint8_t* a,
                             int bytes) {
  for (int i = 0; i < bytes; ++i) {
    const unsigned product = unsigned{f[i]} * m[i] / 255;
    // The three channel bytes of a pixel share its opacity byte.
    const unsigned cover = a[i / 3];
    // Mixes the original and the multiplied value by cover / 255: cover 255 gives exactly the
    // product and cover 0 leaves the frame byte.
    f[i] = static_cast<std::uint8_t>((f[i] * (255 - cover) + product * cover) / 255);
  }
}

}  // namespace

void BlendImageMark(const TBgrFrame& frame, const TBgrFrame& mark, int x, int y, int alpha,
                    int style, const std::uint8_t* opacity) {
  CheckFrame(frame, "BlendImageMark");
  CheckFrame(mark, "BlendImageMark mark");
  if (frame.Empty() || mark.Empty()) return;
  // The visible part of the mark, in mark coordinates; 64-bit so no edge sum overflows.
  const long long c0 = std::max(0LL, -static_cast<long long>(x));
  const long long r0 = std::max(0LL, -static_cast<long long>(y));
  // For frame width 100, x = 90 and mark width 30, c1 is 10, so only the mark's first 10 columns
  // land. For x = -5, c0 is 5.
  const long long c1 = std::min<long long>(mark.width, static_cast<long long>(frame.width) - x);
  const long long r1 = std::min<long long>(mark.height, static_cast<long long>(frame.height) - y);
  // The mark lies wholly outside the frame.
  if (c1 <= c0 || r1 <= r0) return;
  const int bytes = static_cast<int>(3 * (c1 - c0));
  alpha = std::clamp(alpha, 0, 256);
  for (long long r = r0; r < r1; ++r) {
    std::uint8_t* f = frame.Row(static_cast<int>(y + r)) + 3 * (x + c0);
    const std::uint8_t* m = mark.Row(static_cast<int>(r)) + 3 * c0;
    if (opacity != nullptr) {
      // The opacity rows follow the mark's pixel layout: mark.width bytes per row, offset by the
      // same c0 clipped columns.
      const std::uint8_t* a = opacity + r * mark.width + c0;
      if (style == 1) {
        BlendRowAlphaCovered(f, m, a, bytes, alpha);
      } else {
        BlendRowMultiplyCovered(f, m, a, bytes);
      }
    } else if (style == 1) {
      BlendRowAlpha(f, m, bytes, alpha);
    } else {
      BlendRowMultiply(f, m, bytes);
    }
  }
}

void BlendImageMark(const TBgrFrame& frame, const TBgrImage& mark, int x, int y, int alpha,
                    int style) {
  // A plane of any other size, including an empty one, makes every pixel opaque.
  const bool covered = mark.alpha.size() == static_cast<std::size_t>(mark.width) * mark.height;
  BlendImageMark(frame, mark.View(), x, y, alpha, style, covered ? mark.alpha.data() : nullptr);
}

}  // namespace kestrel
