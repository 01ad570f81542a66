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

void MapFrameBytes(const TBgrFrame& frame, const TByteTable& table) {
  const std::size_t row_bytes = 3 * static_cast<std::size_t>(frame.width);
  if (frame.stride == static_cast<int>(row_bytes)) {
    MapByteSpan(frame.data, row_bytes * frame.height, table);  // one run of packed rows
    return;
  }
  for (int y = 0; y < frame.height; ++y) MapByteSpan(frame.Row(y), row_bytes, table);
}

}  // namespace kestrel
