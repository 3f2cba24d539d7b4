// The plug-in's vector code is SSE2, sixteen bytes at a time, and has no
// other version: every build has SSE2 (x86-64 always, the 32-bit one is built
// with -msse2), so a build without it is refused here rather than given
// loops that no build would ever run or test.
#pragma once

#if !defined(__SSE2__)
// cppcheck-suppress preprocessorErrorDirective
#error "pdgpx is built with SSE2: x86-64, or i686 with -msse2"
#endif
#include <emmintrin.h>

namespace platform::simd {

inline __m128i Load16(const unsigned char* p) noexcept {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Lanes of `bytes` below `bound` (unsigned): max(b, bound) != b.
inline __m128i Below(__m128i bytes, unsigned char bound) noexcept {
  return _mm_xor_si128(
      _mm_cmpeq_epi8(_mm_max_epu8(bytes, _mm_set1_epi8(static_cast<char>(bound))), bytes),
      _mm_set1_epi8(-1));
}

// Lanes of `bytes` above `bound` (unsigned): min(b, bound) != b.
inline __m128i Above(__m128i bytes, unsigned char bound) noexcept {
  return _mm_xor_si128(
      _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(static_cast<char>(bound))), bytes),
      _mm_set1_epi8(-1));
}

inline __m128i Equal(__m128i bytes, unsigned char value) noexcept {
  return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(value)));
}

// One bit per lane, the first lane lowest.
inline unsigned Mask(__m128i lanes) noexcept {
  return static_cast<unsigned>(_mm_movemask_epi8(lanes));
}

}  // namespace platform::simd
