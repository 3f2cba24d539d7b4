// Finding a byte in a buffer, sixteen at a time with SSE2 (both builds have
// it). The C runtime's memchr is fast on Linux but a plain byte loop in the
// Windows runtime the DLL is linked against; the reader's loops are the
// plug-in's hottest, so they use this in both builds alike.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {

// The first byte of [p, end) equal to `a` or to `b`, or end.
inline const unsigned char* FindEither(const unsigned char* p, const unsigned char* end,
                                       unsigned char a, unsigned char b) {
#if defined(__SSE2__)
  const __m128i wantA = _mm_set1_epi8(static_cast<char>(a));
  const __m128i wantB = _mm_set1_epi8(static_cast<char>(b));
  while (end - p >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int mask =
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, wantA), _mm_cmpeq_epi8(bytes, wantB)));
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (p != end && *p != a && *p != b) ++p;
  return p;
}

// The first byte of [p, end) equal to `a`, or end.
inline const unsigned char* Find(const unsigned char* p, const unsigned char* end,
                                 unsigned char a) {
  return FindEither(p, end, a, a);
}

}  // namespace platform
