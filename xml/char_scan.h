// The reader's innermost loops: finding the end of a run of characters that
// the rules treat alike, and widening a run of bytes to 16-bit characters.
// Sixteen bytes at a time with SSE2 (both builds have it: the 32-bit one is
// compiled with -msse2), one at a time otherwise; the results are the same.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace xml::scan {

// Which runs: the bytes that end each one.
enum class Run {
  kText,  // ends at a byte below 32 or '<'
  kAttr,  // ends at a byte below 32, '<', '>' or '/'
  kName,  // ends at a byte up to 32 (space included), '>' or '/'
};

template <Run kind>
constexpr bool Ends(unsigned char c) {
  if constexpr (kind == Run::kText) return c < 32 || c == '<';
  if constexpr (kind == Run::kAttr) return c < 32 || c == '<' || c == '>' || c == '/';
  return c <= 32 || c == '>' || c == '/';
}

#if defined(__SSE2__)
template <Run kind>
inline int EndMask(__m128i bytes) {
  // Unsigned "at least": max(b, x) == b.
  const __m128i low = kind == Run::kName ? _mm_set1_epi8(33) : _mm_set1_epi8(32);
  __m128i ends = _mm_xor_si128(_mm_cmpeq_epi8(_mm_max_epu8(bytes, low), bytes), _mm_set1_epi8(-1));
  if constexpr (kind == Run::kText || kind == Run::kAttr) {
    ends = _mm_or_si128(ends, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('<')));
  }
  if constexpr (kind == Run::kAttr || kind == Run::kName) {
    ends = _mm_or_si128(ends, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('>')));
    ends = _mm_or_si128(ends, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('/')));
  }
  return _mm_movemask_epi8(ends);
}
#endif

// The first byte of [p, end) that ends a run of `kind`, or end.
template <Run kind>
inline const unsigned char* RunEnd(const unsigned char* p, const unsigned char* end) {
#if defined(__SSE2__)
  while (end - p >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int mask = EndMask<kind>(bytes);
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (p != end && !Ends<kind>(*p)) ++p;
  return p;
}

// Each byte of [p, end) as the 16-bit character of that value, at `out`.
inline void Widen(const unsigned char* p, const unsigned char* end, char16_t* out) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  while (end - p >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(bytes, zero));
    p += 16;
    out += 16;
  }
#endif
  while (p != end) *out++ = *p++;
}

// Widen, sixteen characters at a time: it may load up to 15 bytes past end
// (the input's padding) and store up to 15 characters past out + (end - p),
// which the caller's buffer must have room for.
inline void WidenPadded(const unsigned char* p, const unsigned char* end, char16_t* out) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  while (p < end) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(bytes, zero));
    p += 16;
    out += 16;
  }
#else
  Widen(p, end, out);
#endif
}

// Room that WidenPadded may write past the characters it widens.
inline constexpr std::size_t kWidenSpill = 15;

}  // namespace xml::scan
