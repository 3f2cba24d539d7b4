// The reader's innermost loops: the classes of bytes that the rules treat
// alike, in one table, and the scans over them: finding the end of a run of
// a class, sixteen bytes at a time (platform/simd.h), and widening a run of
// bytes to 16-bit characters. Every scalar loop over these classes reads the
// table; each vector mask is the same class, which the tests check byte by
// byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "platform/simd.h"

namespace xml::scan {

// The classes, one bit each.
enum ByteClass : std::uint8_t {
  kEndsText = 1,  // ends a run of text: below 32, '<'
  kEndsAttr = 2,  // ends a run of attribute text: below 32, '<', '>', '/'
  kEndsName = 4,  // ends a run of a tag name: up to 32 (space included), '>', '/'
  // A byte of a plain attribute value: 32 to 126 but '"', '<', '>', '/'
  // (which end it or leave it to the tokenizer).
  kValueByte = 8,
  // A byte of a short number's text: 32 to 126 but '<', and line breaks
  // (kept as spaces in an element's text).
  kNumberTextByte = 16,
  // A byte of a plain tag name: 33 to 126 but ! " & ' / < = > ?.
  kNameByte = 32,
};

struct ByteClassTable {
  std::uint8_t of[256] = {};
};

constexpr ByteClassTable MakeByteClassTable() {
  ByteClassTable table;
  for (int c = 0; c < 256; ++c) {
    std::uint8_t classes = 0;
    const bool markup = c == '<' || c == '>' || c == '/';
    if (c < 32 || c == '<') classes |= kEndsText;
    if (c < 32 || markup) classes |= kEndsAttr;
    if (c <= 32 || c == '>' || c == '/') classes |= kEndsName;
    const bool printable = c >= 32 && c <= 126;
    if (printable && !markup && c != '"') classes |= kValueByte;
    if ((printable && c != '<') || c == '\n' || c == '\r') classes |= kNumberTextByte;
    if (printable && c != ' ') classes |= kNameByte;
    table.of[c] = classes;
  }
  for (const char c : {'!', '"', '&', '\'', '/', '<', '=', '>', '?'}) {
    table.of[static_cast<unsigned char>(c)] &= static_cast<std::uint8_t>(~kNameByte);
  }
  return table;
}

inline constexpr ByteClassTable kByteClasses = MakeByteClassTable();

constexpr bool Is(unsigned char c, ByteClass byteClass) {
  return (kByteClasses.of[c] & byteClass) != 0;
}

// Which runs: the class of the bytes that end each one.
enum class Run : std::uint8_t {
  kText = kEndsText,
  kAttr = kEndsAttr,
  kName = kEndsName,
};

template <Run kind>
constexpr bool Ends(unsigned char c) {
  return Is(c, static_cast<ByteClass>(kind));
}

// The lanes of `bytes` that end a run of `kind`.
template <Run kind>
inline unsigned EndMask(__m128i bytes) {
  namespace simd = platform::simd;
  __m128i ends = simd::Below(bytes, kind == Run::kName ? 33 : 32);
  if constexpr (kind == Run::kText || kind == Run::kAttr) {
    ends = _mm_or_si128(ends, simd::Equal(bytes, '<'));
  }
  if constexpr (kind == Run::kAttr || kind == Run::kName) {
    ends = _mm_or_si128(ends, simd::Equal(bytes, '>'));
    ends = _mm_or_si128(ends, simd::Equal(bytes, '/'));
  }
  return simd::Mask(ends);
}

// The lanes of `bytes` that are no kValueByte.
inline unsigned NonValueMask(__m128i bytes) {
  namespace simd = platform::simd;
  // Written out: as a loop over the four, the compiler builds each
  // constant anew at every call.
  const __m128i outside = _mm_or_si128(simd::Below(bytes, 32), simd::Above(bytes, 126));
  const __m128i marks =
      _mm_or_si128(_mm_or_si128(simd::Equal(bytes, '"'), simd::Equal(bytes, '<')),
                   _mm_or_si128(simd::Equal(bytes, '>'), simd::Equal(bytes, '/')));
  return simd::Mask(_mm_or_si128(outside, marks));
}

// The lanes of `bytes` that are no kNumberTextByte.
inline unsigned NonNumberTextMask(__m128i bytes) {
  namespace simd = platform::simd;
  const __m128i lineBreaks = _mm_or_si128(simd::Equal(bytes, '\n'), simd::Equal(bytes, '\r'));
  const __m128i outside =
      _mm_andnot_si128(lineBreaks, _mm_or_si128(simd::Below(bytes, 32), simd::Above(bytes, 126)));
  return simd::Mask(_mm_or_si128(outside, simd::Equal(bytes, '<')));
}

// The first byte of [p, end) that ends a run of `kind`, or end.
template <Run kind>
inline const unsigned char* RunEnd(const unsigned char* p, const unsigned char* end) {
  while (end - p >= 16) {
    const unsigned mask = EndMask<kind>(platform::simd::Load16(p));
    if (mask != 0) return p + __builtin_ctz(mask);
    p += 16;
  }
  while (p != end && !Ends<kind>(*p)) ++p;
  return p;
}

// Sixteen bytes at `p` as sixteen 16-bit characters at `out`.
inline void Widen16(const unsigned char* p, char16_t* out) {
  const __m128i bytes = platform::simd::Load16(p);
  const __m128i zero = _mm_setzero_si128();
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, zero));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(bytes, zero));
}

// Each byte of [p, end) as the 16-bit character of that value, at `out`.
inline void Widen(const unsigned char* p, const unsigned char* end, char16_t* out) {
  for (; end - p >= 16; p += 16, out += 16) Widen16(p, out);
  while (p != end) *out++ = *p++;
}

// Widen, sixteen characters at a time: it may load up to 15 bytes past end
// (the input's padding) and store up to 15 characters past out + (end - p),
// which the caller's buffer must have room for.
inline void WidenPadded(const unsigned char* p, const unsigned char* end, char16_t* out) {
  for (; p < end; p += 16, out += 16) Widen16(p, out);
}

// Room that WidenPadded may write past the characters it widens.
inline constexpr std::size_t kWidenSpill = 15;

}  // namespace xml::scan
