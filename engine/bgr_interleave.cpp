/*
 * Interleaves one row of planar G, B and R bytes into packed B, G, R triples. The public function
 * runs the widest vector path the CPU reports over the leading whole blocks (64 pixels per step,
 * then 16) and finishes the remaining pixels one by one. Any width therefore works, and each path
 * writes three bytes per pixel it handles. CPU support is tested once per process through
 * function-local statics.
 */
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
  // Covers pixels [from, to); out is first moved to the triple of pixel from.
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
  // Only whole 16-pixel blocks are handled here; the returned count tells the caller where to
  // continue.
  for (; x + 16 <= width; x += 16, out += 48) {
    const __m128i bv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
    const __m128i gv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + x));
    const __m128i rv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + x));
    // Each of the three stores is the OR of three shuffles, and lanes that one shuffle leaves zero
    // are filled by another.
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

// from_bg[k] places the B and G bytes of output register k (pixel bytes 64k..64k+63 of a
// run of 64 pixels) from the joined B and G registers, from_r[k] its R bytes from the R
// register; r_lanes[k] marks the R lanes.
struct TInterleaveIndices {
  alignas(64) std::uint8_t from_bg[3][64];
  alignas(64) std::uint8_t from_r[3][64];
  std::uint64_t r_lanes[3] = {};
  TInterleaveIndices() {
    for (int k = 0; k < 3; ++k) {
      for (int t = 0; t < 64; ++t) {
        // Output byte 64k+t belongs to pixel byte/3 and channel byte%3 (0 B, 1 G, 2 R). For k = 1,
        // t = 0 this gives byte 64, pixel 21, channel 1, so from_bg is 64 + 21 = 85, which the
        // two-register permute reads as lane 21 of the G register. B lanes use indices 0..63 of
        // the B register.
        const int byte = 64 * k + t, pixel = byte / 3, channel = byte % 3;
        from_bg[k][t] = static_cast<std::uint8_t>(channel == 1 ? 64 + pixel : pixel);
        from_r[k][t] = static_cast<std::uint8_t>(pixel);
        // R lanes get a B index from from_bg, but under this mask they are overwritten with the R
        // register's lane chosen by from_r.
        if (channel == 2) r_lanes[k] |= std::uint64_t{1} << t;
      }
    }
  }
};

// 64 pixels at a time with byte permutes: two per output register.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) int InterleavePermuted(const std::uint8_t* g,
                                                                              const std::uint8_t* b,
                                                                              const std::uint8_t* r,
                                                                              std::uint8_t* out,
                                                                              int width) {
  static const TInterleaveIndices kIdx;
  int x = 0;
  // Each 64-pixel step writes 192 output bytes.
  for (; x + 64 <= width; x += 64, out += 192) {
    const __m512i bv = _mm512_loadu_si512(b + x);
    const __m512i gv = _mm512_loadu_si512(g + x);
    const __m512i rv = _mm512_loadu_si512(r + x);
    for (int k = 0; k < 3; ++k) {
      const __m512i bg = _mm512_permutex2var_epi8(bv, _mm512_load_si512(kIdx.from_bg[k]), gv);
      _mm512_storeu_si512(
          out + 64 * k,
          _mm512_mask_permutexvar_epi8(bg, kIdx.r_lanes[k], _mm512_load_si512(kIdx.from_r[k]), rv));
    }
  }
  return x;
}

bool HasPermute() {
  static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                          __builtin_cpu_supports("avx512vbmi");
  return has;
}
#endif

}  // namespace

void InterleaveBgrRow(const std::uint8_t* g, const std::uint8_t* b, const std::uint8_t* r,
                      std::uint8_t* out, int width) {
  int done = 0;
#ifdef KESTREL_X86_SHUFFLE
  // The permute path takes whole 64-pixel blocks first. The shuffle path then continues from done
  // on what is left, and the scalar loop ends the row.
  if (HasPermute()) done = InterleavePermuted(g, b, r, out, width);
  if (HasShuffle())
    done += InterleaveShuffled(g + done, b + done, r + done, out + 3 * done, width - done);
#endif
  InterleavePixels(g, b, r, out, done, width);
}

}  // namespace kestrel
