#include "engine/bgr_interleave.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KESTREL_X86_SHUFFLE 1
#endif

namespace kestrel {
namespace {

void InterleavePixels(const std::uint8_t* g, const std::uint8_t* b, const std::uint8_t* r,
                      std::uint8_t* out, int from, int to) {
  out += 3 * from;
  for (int x = from; x < to; ++x, out += 3) {
    out[0] = b[x];
    out[1] = g[x];
    out[2] = r[x];
  }
}

#ifdef KESTREL_X86_SHUFFLE
// Sixteen pixels at a time: each of the three 16-byte outputs takes its bytes from the
// three planes with one byte shuffle each (-1 leaves a zero for the others to fill).
__attribute__((target("ssse3"))) int InterleaveShuffled(const std::uint8_t* g,
                                                        const std::uint8_t* b,
                                                        const std::uint8_t* r, std::uint8_t* out,
                                                        int width) {
  const __m128i kB[3] = {
      _mm_setr_epi8(0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1, 5),
      _mm_setr_epi8(-1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1, 10, -1),
      _mm_setr_epi8(-1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15, -1, -1)};
  const __m128i kG[3] = {
      _mm_setr_epi8(-1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1),
      _mm_setr_epi8(5, -1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1, 10),
      _mm_setr_epi8(-1, -1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15, -1)};
  const __m128i kR[3] = {
      _mm_setr_epi8(-1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1),
      _mm_setr_epi8(-1, 5, -1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1),
      _mm_setr_epi8(10, -1, -1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15)};
  int x = 0;
  for (; x + 16 <= width; x += 16, out += 48) {
    const __m128i bv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
    const __m128i gv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + x));
    const __m128i rv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + x));
    for (int i = 0; i < 3; ++i) {
      const __m128i bg = _mm_or_si128(_mm_shuffle_epi8(bv, kB[i]), _mm_shuffle_epi8(gv, kG[i]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * i),
                       _mm_or_si128(bg, _mm_shuffle_epi8(rv, kR[i])));
    }
  }
  return x;
}

bool HasShuffle() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}
#endif

}  // namespace

void InterleaveBgrRow(const std::uint8_t* g, const std::uint8_t* b, const std::uint8_t* r,
                      std::uint8_t* out, int width) {
  int done = 0;
#ifdef KESTREL_X86_SHUFFLE
  if (HasShuffle()) done = InterleaveShuffled(g, b, r, out, width);
#endif
  InterleavePixels(g, b, r, out, done, width);
}

}  // namespace kestrel
