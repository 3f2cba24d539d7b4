// Small helpers for NUL-terminated 16-bit text and its UTF-8 form.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Length of a NUL-terminated 16-bit string.
inline std::size_t Length16(const char16_t* text) {
  std::size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

// The Unicode code points of UTF-16 text, unpaired surrogates as U+FFFD.
// Calls `emit(char32_t)` for each.
template <typename Emit>
void ForEachCodePoint(std::u16string_view text, Emit emit) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    emit(c);
  }
}

// Appends the UTF-8 bytes of one code point (at most U+10FFFF).
void AppendUtf8(std::string& out, char32_t codePoint);

// UTF-16 to UTF-8, for file names handed to the POSIX C library and for
// output. Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// UTF-8 to UTF-16.
// UTF-8 rule, strict and replacing: a well-formed sequence gives its
// character; a lead byte with all its continuation bytes whose value is not
// allowed (an overlong three- or four-byte form, an encoded surrogate, above
// U+10FFFF) gives one U+FFFD for the whole sequence; every other byte (a
// stray continuation byte, C0, C1, F8..FF, a lead byte whose continuation
// bytes are missing) gives one U+FFFD of its own, and the bytes after it are
// read anew. The reader's Utf8ToWide and the labels (gpx/label_text.h)
// decode by rules of their own.
std::u16string Utf8ToUtf16(std::string_view text);

// File names where they are bytes (not on Windows), carried through 16-bit
// text without loss: UTF-8 as far as it is well-formed, and each other byte
// (0x80..0xFF) as the unpaired U+DC80..U+DCFF of its value + 0xDC00, which
// no well-formed UTF-8 gives. Utf16ToNameBytes gives such a name's bytes
// back, and is Utf16ToUtf8 for every other text.
std::u16string NameBytesToUtf16(std::string_view bytes);
std::string Utf16ToNameBytes(std::u16string_view name);

}  // namespace platform
