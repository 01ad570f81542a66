#include "effects/byte_map.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#define KESTREL_X86_BYTE_PERMUTE 1
#endif

namespace kestrel {
namespace {

// Eight bytes are read and written as one word: the loop is bound by memory operations,
// not by the look-ups.
void MapSpanScalar(std::uint8_t* p, std::size_t count, const std::uint8_t* t) {
  std::uint8_t* const end = p + count;
  for (; end - p >= 8; p += 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    std::uint64_t out = 0;
    for (int i = 0; i < 64; i += 8) out |= std::uint64_t{t[(w >> i) & 0xFF]} << i;
    std::memcpy(p, &out, 8);
  }
  for (; p != end; ++p) *p = t[*p];
}

#ifdef KESTREL_X86_BYTE_PERMUTE
// GCC 12 takes the undefined vectors of its own intrinsics for uninitialised values.
#pragma GCC diagnostic push
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#define KESTREL_PERMUTE_TARGET __attribute__((target("avx512f,avx512bw,avx512vbmi")))

// 64 bytes through the table held in t0..t3: two two-register byte permutes look up the
// low and the high half of the table by the low seven bits, and the top bit picks
// between them.
KESTREL_PERMUTE_TARGET inline __m512i Permute(__m512i x, __m512i t0, __m512i t1, __m512i t2,
                                              __m512i t3) {
  const __m512i low = _mm512_permutex2var_epi8(t0, x, t1);
  const __m512i high = _mm512_permutex2var_epi8(t2, x, t3);
  return _mm512_mask_blend_epi8(_mm512_movepi8_mask(x), low, high);
}

// The last partial block is loaded and stored under a mask, so no byte past the span is
// touched.
KESTREL_PERMUTE_TARGET void MapSpanPermute(std::uint8_t* p, std::size_t count,
                                           const std::uint8_t* t) {
  const __m512i t0 = _mm512_loadu_si512(t);
  const __m512i t1 = _mm512_loadu_si512(t + 64);
  const __m512i t2 = _mm512_loadu_si512(t + 128);
  const __m512i t3 = _mm512_loadu_si512(t + 192);
  for (; count >= 64; count -= 64, p += 64) {
    _mm512_storeu_si512(p, Permute(_mm512_loadu_si512(p), t0, t1, t2, t3));
  }
  if (count > 0) {
    const __mmask64 mask = (__mmask64{1} << count) - 1;
    _mm512_mask_storeu_epi8(p, mask, Permute(_mm512_maskz_loadu_epi8(mask, p), t0, t1, t2, t3));
  }
}

// S[i] of 16 levels i.
KESTREL_PERMUTE_TARGET inline __m512i Saturate(__m512i i, __m512i s, __m512i one) {
  return _mm512_srai_epi32(_mm512_mullo_epi32(_mm512_add_epi32(i, one), s), 8);
}

// The 16 levels clamp(G + S[level]), as bytes.
KESTREL_PERMUTE_TARGET inline __m128i Channel(__m512i level, __m512i grey, __m512i s, __m512i one) {
  const __m512i v = _mm512_add_epi32(grey, Saturate(level, s, one));
  return _mm512_cvtusepi32_epi8(_mm512_max_epi32(v, _mm512_setzero_si512()));
}

struct TPixelConstants {
  __m512i t0, t1, t2, t3;  // the levels table
  __m512i s, one, third;
};

// 16 pixels whose B, G, R levels are the low 16 bytes of b8, g8, r8: their new levels as
// the B, G and R planes in bytes 0..15, 16..31 and 32..47. The saturation and grey
// entries are computed rather than read: S[i] = ((i + 1) * s) >> 8 and
// G[n] = n div 3 - S[n div 3], with n div 3 = (n * 43691) >> 17 for every n up to 765.
KESTREL_PERMUTE_TARGET inline __m512i MapSixteen(__m512i b8, __m512i g8, __m512i r8,
                                                 const TPixelConstants& k) {
  const __m512i b = _mm512_cvtepu8_epi32(_mm512_castsi512_si128(b8));
  const __m512i g = _mm512_cvtepu8_epi32(_mm512_castsi512_si128(g8));
  const __m512i r = _mm512_cvtepu8_epi32(_mm512_castsi512_si128(r8));
  const __m512i n = _mm512_add_epi32(_mm512_add_epi32(b, g), r);
  const __m512i q = _mm512_srli_epi32(_mm512_mullo_epi32(n, k.third), 17);
  const __m512i grey = _mm512_sub_epi32(q, Saturate(q, k.s, k.one));
  __m512i planes = _mm512_castsi128_si512(Channel(b, grey, k.s, k.one));
  planes = _mm512_inserti32x4(planes, Channel(g, grey, k.s, k.one), 1);
  planes = _mm512_inserti32x4(planes, Channel(r, grey, k.s, k.one), 2);
  return Permute(planes, k.t0, k.t1, k.t2, k.t3);
}

// Byte indices: pick[w][c] takes channel c of the 16 pixels that start at byte
// kWindow[w] of two joined registers; pack[k] takes pixel bytes 64k..64k+63 of a run of
// 64 pixels from the planes of its 16-pixel groups k and k + 1.
struct TPixelIndices {
  alignas(64) std::uint8_t pick[4][3][64];
  alignas(64) std::uint8_t pack[3][64];
  TPixelIndices() {
    constexpr int kWindow[4] = {0, 48, 32, 80};
    for (int w = 0; w < 4; ++w)
      for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 64; ++i)
          pick[w][c][i] = static_cast<std::uint8_t>(i < 16 ? kWindow[w] + 3 * i + c : 0);
    for (int k = 0; k < 3; ++k) {
      for (int t = 0; t < 64; ++t) {
        const int byte = 64 * k + t, group = byte / 48, j = byte % 48;
        pack[k][t] = static_cast<std::uint8_t>((group == k ? 0 : 64) + (j % 3) * 16 + j / 3);
      }
    }
  }
};

// The colour pass with saturation on one row. Rows go 64 pixels (three registers) at a
// time; the rest 16 at a time under a mask, so no byte past the row is touched.
KESTREL_PERMUTE_TARGET void MapPixelsPermute(std::uint8_t* p, int width, int saturation,
                                             const std::uint8_t* levels) {
  static const TPixelIndices kIdx;
  const TPixelConstants k{_mm512_loadu_si512(levels),       _mm512_loadu_si512(levels + 64),
                          _mm512_loadu_si512(levels + 128), _mm512_loadu_si512(levels + 192),
                          _mm512_set1_epi32(saturation),    _mm512_set1_epi32(1),
                          _mm512_set1_epi32(43691)};
  int x = 0;
  for (; width - x >= 64; x += 64) {
    std::uint8_t* at = p + 3 * x;
    const __m512i z[3] = {_mm512_loadu_si512(at), _mm512_loadu_si512(at + 64),
                          _mm512_loadu_si512(at + 128)};
    __m512i mapped[4];
    for (int w = 0; w < 4; ++w) {
      const __m512i a = z[w / 2], b = z[w / 2 + 1];
      mapped[w] = MapSixteen(_mm512_permutex2var_epi8(a, _mm512_load_si512(kIdx.pick[w][0]), b),
                             _mm512_permutex2var_epi8(a, _mm512_load_si512(kIdx.pick[w][1]), b),
                             _mm512_permutex2var_epi8(a, _mm512_load_si512(kIdx.pick[w][2]), b), k);
    }
    for (int o = 0; o < 3; ++o) {
      _mm512_storeu_si512(
          at + 64 * o,
          _mm512_permutex2var_epi8(mapped[o], _mm512_load_si512(kIdx.pack[o]), mapped[o + 1]));
    }
  }
  const __m512i to_pixels = _mm512_load_si512(kIdx.pack[0]);
  for (; x < width; x += 16) {
    const int pixels = width - x < 16 ? width - x : 16;
    const __mmask64 mask = (__mmask64{1} << (3 * pixels)) - 1;
    std::uint8_t* at = p + 3 * x;
    const __m512i in = _mm512_maskz_loadu_epi8(mask, at);
    const __m512i mapped =
        MapSixteen(_mm512_permutexvar_epi8(_mm512_load_si512(kIdx.pick[0][0]), in),
                   _mm512_permutexvar_epi8(_mm512_load_si512(kIdx.pick[0][1]), in),
                   _mm512_permutexvar_epi8(_mm512_load_si512(kIdx.pick[0][2]), in), k);
    _mm512_mask_storeu_epi8(at, mask, _mm512_permutexvar_epi8(to_pixels, mapped));
  }
}

#pragma GCC diagnostic pop

bool HasBytePermute() {
  static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                          __builtin_cpu_supports("avx512vbmi");
  return has;
}
#endif

}  // namespace

void MapByteSpan(std::uint8_t* bytes, std::size_t count, const TByteTable& table) {
#ifdef KESTREL_X86_BYTE_PERMUTE
  if (HasBytePermute()) {
    MapSpanPermute(bytes, count, table.data());
    return;
  }
#endif
  MapSpanScalar(bytes, count, table.data());
}

bool MapColorPixels(const TBgrFrame& frame, int saturation, const TByteTable& levels) {
#ifdef KESTREL_X86_BYTE_PERMUTE
  if (HasBytePermute()) {
    for (int y = 0; y < frame.height; ++y)
      MapPixelsPermute(frame.Row(y), frame.width, saturation, levels.data());
    return true;
  }
#endif
  (void)frame, (void)saturation, (void)levels;
  return false;
}

void MapFrameBytes(const TBgrFrame& frame, const TByteTable& table) {
  const std::size_t row_bytes = 3 * static_cast<std::size_t>(frame.width);
  if (frame.stride == static_cast<int>(row_bytes)) {
    MapByteSpan(frame.data, row_bytes * frame.height, table);  // one run of packed rows
    return;
  }
  for (int y = 0; y < frame.height; ++y) MapByteSpan(frame.Row(y), row_bytes, table);
}

}  // namespace kestrel
