// Finding a byte in a buffer, sixteen at a time. The C runtime's memchr is
// fast on Linux but a plain byte loop in the Windows runtime the DLL is
// linked against; the reader's loops are the plug-in's hottest, so they use
// this in both builds alike.
#pragma once

#include "platform/simd.h"

namespace platform {

// The first byte of [p, end) equal to `a` or to `b`, or end.
inline const unsigned char* FindEither(const unsigned char* p, const unsigned char* end,
                                       unsigned char a, unsigned char b) {
  while (end - p >= 16) {
    const __m128i bytes = simd::Load16(p);
    const unsigned mask = simd::Mask(_mm_or_si128(simd::Equal(bytes, a), simd::Equal(bytes, b)));
    if (mask != 0) return p + __builtin_ctz(mask);
    p += 16;
  }
  while (p != end && *p != a && *p != b) ++p;
  return p;
}

// FindEither for bytes that are rare, over long stretches (a block of a
// file, which seldom holds a CR): 64 bytes a step with one test, the step
// that holds one searched again. Slower than FindEither where the byte
// comes soon.
inline const unsigned char* FindRareEither(const unsigned char* p, const unsigned char* end,
                                           unsigned char a, unsigned char b) {
  while (end - p >= 64) {
    __m128i found = _mm_setzero_si128();
    for (int part = 0; part < 64; part += 16) {
      const __m128i bytes = simd::Load16(p + part);
      found = _mm_or_si128(found, _mm_or_si128(simd::Equal(bytes, a), simd::Equal(bytes, b)));
    }
    if (simd::Mask(found) != 0) break;
    p += 64;
  }
  return FindEither(p, end, a, b);
}

// The first byte of [p, end) equal to `a`, or end.
inline const unsigned char* Find(const unsigned char* p, const unsigned char* end,
                                 unsigned char a) {
  while (end - p >= 16) {
    const unsigned mask = simd::Mask(simd::Equal(simd::Load16(p), a));
    if (mask != 0) return p + __builtin_ctz(mask);
    p += 16;
  }
  while (p != end && *p != a) ++p;
  return p;
}

}  // namespace platform
