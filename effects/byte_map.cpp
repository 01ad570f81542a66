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
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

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

// The colour pass with saturation, 16 pixels at a time, computing the saturation
// and grey tables' entries instead of reading them: S[i] = ((i + 1) * s) >> 8 and
// G[n] = n div 3 - S[n div 3], with n div 3 = (n * 43691) >> 17 for every n up to 765.
KESTREL_PERMUTE_TARGET void MapPixelsPermute(std::uint8_t* p, int width, int saturation,
                                             const std::uint8_t* levels) {
  const __m512i t0 = _mm512_loadu_si512(levels);
  const __m512i t1 = _mm512_loadu_si512(levels + 64);
  const __m512i t2 = _mm512_loadu_si512(levels + 128);
  const __m512i t3 = _mm512_loadu_si512(levels + 192);
  alignas(64) std::uint8_t pick[3][64];
  alignas(64) std::uint8_t pack[64];
  for (int i = 0; i < 64; ++i) {
    for (int c = 0; c < 3; ++c) pick[c][i] = static_cast<std::uint8_t>((3 * i + c) % 48);
    pack[i] = static_cast<std::uint8_t>(i < 48 ? (i % 3) * 16 + i / 3 : 0);
  }
  const __m512i pick_b = _mm512_load_si512(pick[0]);
  const __m512i pick_g = _mm512_load_si512(pick[1]);
  const __m512i pick_r = _mm512_load_si512(pick[2]);
  const __m512i to_pixels = _mm512_load_si512(pack);
  const __m512i s = _mm512_set1_epi32(saturation);
  const __m512i one = _mm512_set1_epi32(1);
  const __m512i third = _mm512_set1_epi32(43691);
  for (int x = 0; x < width; x += 16) {
    const int pixels = width - x < 16 ? width - x : 16;
    const __mmask64 mask = (__mmask64{1} << (3 * pixels)) - 1;
    std::uint8_t* at = p + 3 * x;
    const __m512i in = _mm512_maskz_loadu_epi8(mask, at);
    const __m512i b =
        _mm512_cvtepu8_epi32(_mm512_castsi512_si128(_mm512_permutexvar_epi8(pick_b, in)));
    const __m512i g =
        _mm512_cvtepu8_epi32(_mm512_castsi512_si128(_mm512_permutexvar_epi8(pick_g, in)));
    const __m512i r =
        _mm512_cvtepu8_epi32(_mm512_castsi512_si128(_mm512_permutexvar_epi8(pick_r, in)));
    const __m512i n = _mm512_add_epi32(_mm512_add_epi32(b, g), r);
    const __m512i q = _mm512_srli_epi32(_mm512_mullo_epi32(n, third), 17);
    const __m512i grey = _mm512_sub_epi32(q, Saturate(q, s, one));
    __m512i planes = _mm512_castsi128_si512(Channel(b, grey, s, one));
    planes = _mm512_inserti32x4(planes, Channel(g, grey, s, one), 1);
    planes = _mm512_inserti32x4(planes, Channel(r, grey, s, one), 2);
    const __m512i mapped = Permute(planes, t0, t1, t2, t3);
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
