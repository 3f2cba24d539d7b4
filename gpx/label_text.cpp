#include "gpx/label_text.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/simd.h"

namespace gpx {

namespace {

constexpr char32_t kMaxCodePoint = 0x10FFFF;

// Length of the well-formed UTF-8 sequence at `p` (each 16-bit character one
// byte), with its code point; 0 when the bytes there are not one. The ranges
// of the second byte exclude overlong forms, encoded surrogates and code
// points above U+10FFFF.
template <class Char>
int DecodeUtf8Sequence(const Char* p, const Char* end, char32_t& codePoint) {
  const char32_t lead = p[0];
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  }
  if (lead < 0xC2 || lead > 0xF4) return 0;
  int length = 0;
  char32_t secondLow = 0x80;
  char32_t secondHigh = 0xBF;
  if (lead < 0xE0) {
    length = 2;
    codePoint = lead & 0x1F;
  } else if (lead < 0xF0) {
    length = 3;
    codePoint = lead & 0x0F;
    if (lead == 0xE0) secondLow = 0xA0;   // below: overlong
    if (lead == 0xED) secondHigh = 0x9F;  // above: surrogates
  } else {
    length = 4;
    codePoint = lead & 0x07;
    if (lead == 0xF0) secondLow = 0x90;   // below: overlong
    if (lead == 0xF4) secondHigh = 0x8F;  // above: beyond U+10FFFF
  }
  if (end - p < length) return 0;
  for (int i = 1; i < length; ++i) {
    const char32_t byte = p[i];
    const char32_t low = i == 1 ? secondLow : 0x80;
    const char32_t high = i == 1 ? secondHigh : 0xBF;
    if (byte < low || byte > high) return 0;
    codePoint = (codePoint << 6) | (byte & 0x3F);
  }
  return length;
}

// The character a byte that is not part of UTF-8 stands for: Windows text
// (windows-1252), as browsers read Latin-1. The five bytes that code page
// leaves unassigned, and every byte from 0xA0, keep their own value.
char16_t Windows1252(char16_t byte) {
  static constexpr char16_t kFrom0x80[32] = {
      u'\u20AC', u'\u0081', u'\u201A', u'\u0192', u'\u201E', u'\u2026', u'\u2020', u'\u2021',
      u'\u02C6', u'\u2030', u'\u0160', u'\u2039', u'\u0152', u'\u008D', u'\u017D', u'\u008F',
      u'\u0090', u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',
      u'\u02DC', u'\u2122', u'\u0161', u'\u203A', u'\u0153', u'\u009D', u'\u017E', u'\u0178'};
  return byte >= 0x80 && byte < 0xA0 ? kFrom0x80[byte - 0x80] : byte;
}

// Characters that XML allows in a document, and so in a character reference.
bool IsXmlChar(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= kMaxCodePoint);
}

// Whether [p, end) starts with `word`.
template <class Char>
bool StartsWith(const Char* p, const Char* end, const char16_t* word) {
  for (; *word != 0; ++p, ++word) {
    if (p == end || *p != *word) return false;
  }
  return true;
}

int DigitValue(char16_t c, bool hex) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (hex && c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (hex && c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// The numeric character reference after "&#" at `p`: "NNN;" or "xHHH;".
// Returns the position after the semicolon, or null when there is none or
// the code point is not an XML character.
template <class Char>
const Char* ParseNumericReference(const Char* p, const Char* end, char32_t& codePoint) {
  const bool hex = p != end && *p == u'x';
  if (hex) ++p;
  const std::uint32_t base = hex ? 16 : 10;
  std::uint32_t value = 0;
  bool anyDigit = false;
  for (; p != end; ++p) {
    const int digit = DigitValue(*p, hex);
    if (digit < 0) break;
    anyDigit = true;
    // Past the largest code point the value is invalid whatever follows; stop
    // growing it so that it cannot wrap around.
    if (value <= kMaxCodePoint) value = value * base + static_cast<std::uint32_t>(digit);
  }
  if (!anyDigit || p == end || *p != u';') return nullptr;
  if (!IsXmlChar(value)) return nullptr;
  codePoint = value;
  return p + 1;
}

// The reference at `p` (an ampersand), if it is one that is decoded; returns
// the position after it, or null.
template <class Char>
const Char* ParseReference(const Char* p, const Char* end, char32_t& codePoint) {
  struct Named {
    const char16_t* body;
    char32_t character;
  };
  static constexpr Named kPredefined[] = {
      {u"amp;", u'&'}, {u"lt;", u'<'}, {u"gt;", u'>'}, {u"quot;", u'"'}, {u"apos;", u'\''}};
  ++p;
  if (p != end && *p == u'#') return ParseNumericReference(p + 1, end, codePoint);
  for (const Named& named : kPredefined) {
    if (StartsWith(p, end, named.body)) {
      codePoint = named.character;
      return p + std::char_traits<char16_t>::length(named.body);
    }
  }
  return nullptr;
}

}  // namespace

bool LabelDecoder::Put(char32_t codePoint) noexcept {
  if (codePoint < 0x10000) {
    if (length_ + 1 > kLabelMaxUnits) {
      full_ = true;
      return false;
    }
    out_[length_++] = static_cast<char16_t>(codePoint);
    return true;
  }
  if (length_ + 2 > kLabelMaxUnits) {
    full_ = true;
    return false;
  }
  const char32_t offset = codePoint - 0x10000;
  out_[length_++] = static_cast<char16_t>(0xD800 + (offset >> 10));
  out_[length_++] = static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
  return true;
}

template <class Char>
const Char* LabelDecoder::PutUtf8OrByte(const Char* p, const Char* end) noexcept {
  char32_t codePoint = 0;
  const int length = DecodeUtf8Sequence(p, end, codePoint);
  if (length == 0) {
    Put(Windows1252(*p));  // not UTF-8: Windows text
    return p + 1;
  }
  Put(codePoint);
  return p + length;
}

namespace {

// Whether any of the n characters at p is not ASCII, or an ampersand when
// `ampersand` counts too; eight at a time, the last eight of a
// text of eight or more for what is left.
bool HasSpecial(const char16_t* p, std::size_t n, bool ampersand) noexcept {
  std::size_t i = 0;
  const __m128i amp = _mm_set1_epi16(static_cast<short>(ampersand ? u'&' : 0));
  __m128i all = _mm_setzero_si128();   // every character ORed
  __m128i amps = _mm_setzero_si128();  // where an ampersand stands
  for (; i + 8 <= n; i += 8) {
    const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    all = _mm_or_si128(all, chars);
    amps = _mm_or_si128(amps, _mm_cmpeq_epi16(chars, amp));
  }
  if (i != n && n >= 8) {
    // The rest as the last eight characters, which overlap those before.
    const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 8));
    all = _mm_or_si128(all, chars);
    amps = _mm_or_si128(amps, _mm_cmpeq_epi16(chars, amp));
    i = n;
  }
  const __m128i high = _mm_and_si128(all, _mm_set1_epi16(static_cast<short>(0xFF80)));
  const bool nonAscii = _mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) != 0xFFFF;
  // Without `ampersand`, amp is 0, which text never holds; were it there, a
  // false alarm would only take the careful copy, which gives the same.
  bool special = nonAscii || _mm_movemask_epi8(amps) != 0;
  for (; i < n; ++i) special |= p[i] >= 0x80 || (ampersand && p[i] == u'&');
  return special;
}

// The same for bytes; sixteen at a time, the last sixteen of a text of
// sixteen or more for what is left.
bool HasSpecial(const unsigned char* p, std::size_t n, bool ampersand) noexcept {
  std::size_t i = 0;
  const __m128i amp = _mm_set1_epi8(static_cast<char>(ampersand ? '&' : 0x80));
  __m128i all = _mm_setzero_si128();   // every byte ORed
  __m128i amps = _mm_setzero_si128();  // where an ampersand stands
  for (; i + 16 <= n; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    all = _mm_or_si128(all, bytes);
    amps = _mm_or_si128(amps, _mm_cmpeq_epi8(bytes, amp));
  }
  if (i != n && n >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16));
    all = _mm_or_si128(all, bytes);
    amps = _mm_or_si128(amps, _mm_cmpeq_epi8(bytes, amp));
    i = n;
  }
  // Without `ampersand`, amp is 0x80, which is not ASCII and so special anyway.
  bool special = _mm_movemask_epi8(all) != 0 || _mm_movemask_epi8(amps) != 0;
  for (; i < n; ++i) special |= p[i] >= 0x80 || (ampersand && p[i] == '&');
  return special;
}

}  // namespace

// Copies plain ASCII (and no ampersand when `stopAtAmpersand`) straight
// through, as far as it goes and fits: the common case of every label. A
// run that is plain throughout is checked and copied in two simple passes.
template <class Char>
const Char* LabelDecoder::CopyAscii(const Char* p, const Char* end, bool stopAtAmpersand) noexcept {
  const std::size_t room = kLabelMaxUnits - length_;
  const std::size_t available = static_cast<std::size_t>(end - p);
  const std::size_t n = available < room ? available : room;
  const bool special = HasSpecial(p, n, stopAtAmpersand);
  std::size_t copied = 0;
  if (!special) {
    if constexpr (sizeof(Char) == sizeof(char16_t)) {
      std::memcpy(out_ + length_, p, n * sizeof(char16_t));
    } else {
      for (std::size_t k = 0; k != n; ++k) out_[length_ + k] = p[k];
    }
    copied = n;
  } else {
    while (copied < n && p[copied] < 0x80 && !(stopAtAmpersand && p[copied] == u'&')) {
      out_[length_ + copied] = p[copied];
      ++copied;
    }
  }
  length_ += copied;
  p += copied;
  if (p != end && length_ == kLabelMaxUnits) full_ = true;
  return p;
}

template <class Char>
void LabelDecoder::MarkedUp(const Char* begin, const Char* end) noexcept {
  const Char* p = begin;
  while (p != end && !full_) {
    p = CopyAscii(p, end, true);
    if (p == end || full_) break;
    if (*p == u'&') {
      char32_t codePoint = 0;
      if (const Char* after = ParseReference(p, end, codePoint)) {
        Put(codePoint);
        p = after;
      } else {
        Put(u'&');  // kept as written; the rest follows as plain text
        ++p;
      }
    } else {
      p = PutUtf8OrByte(p, end);
    }
  }
}

template <class Char>
void LabelDecoder::Literal(const Char* begin, const Char* end) noexcept {
  const Char* p = begin;
  while (p != end && !full_) {
    p = CopyAscii(p, end, false);
    if (p == end || full_) break;
    p = PutUtf8OrByte(p, end);
  }
}

void LabelDecoder::AppendMarkedUp(const char16_t* begin, const char16_t* end) noexcept {
  MarkedUp(begin, end);
}
void LabelDecoder::AppendMarkedUp(const unsigned char* begin, const unsigned char* end) noexcept {
  MarkedUp(begin, end);
}
void LabelDecoder::AppendLiteral(const char16_t* begin, const char16_t* end) noexcept {
  Literal(begin, end);
}
void LabelDecoder::AppendLiteral(const unsigned char* begin, const unsigned char* end) noexcept {
  Literal(begin, end);
}

std::size_t LabelDecoder::Finish() noexcept {
  out_[length_] = 0;
  return length_;
}

std::size_t DecodeLabel(const char16_t* text, std::size_t length, char16_t* out) noexcept {
  LabelDecoder decoder(out);
  if (text != nullptr) decoder.AppendMarkedUp(text, text + length);
  return decoder.Finish();
}

}  // namespace gpx
