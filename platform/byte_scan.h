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

// The first byte of [p, end) equal to `a`, or end.
inline const unsigned char* Find(const unsigned char* p, const unsigned char* end,
                                 unsigned char a) {
  return FindEither(p, end, a, a);
}

}  // namespace platform
