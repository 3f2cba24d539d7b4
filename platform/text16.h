// Small helpers for NUL-terminated 16-bit text.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// Length of a NUL-terminated 16-bit string.
inline std::size_t Length16(const char16_t* text) {
  std::size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

// UTF-16 to UTF-8, for handing file names to the POSIX C library. Unpaired
// surrogates become U+FFFD.
std::string Utf16ToUtf8(const char16_t* text);

// UTF-8 to UTF-16; invalid bytes become U+FFFD.
std::u16string Utf8ToUtf16(const std::string& text);

}  // namespace platform
