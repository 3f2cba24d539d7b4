// Small text helpers for file names and options, shared by the stand-in
// core's writers and the stand-in host: ASCII case folding (file name
// extensions and option values are ASCII), the file name part of a path, and
// the file system's path of a name.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/text16.h"

namespace standin {

// `c` lower-cased if it is an ASCII capital; any other character as it is.
constexpr char16_t AsciiLower(char16_t c) {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

inline std::u16string AsciiLower(std::u16string_view text) {
  std::u16string lower(text);
  for (char16_t& c : lower) c = AsciiLower(c);
  return lower;
}

// Whether `text` ends in `suffix` (given in lower case), ASCII letters
// matching in either case.
inline bool EndsWithIgnoringCase(std::u16string_view text, std::u16string_view suffix) {
  if (text.size() < suffix.size()) return false;
  const std::u16string_view tail = text.substr(text.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i)
    if (AsciiLower(tail[i]) != suffix[i]) return false;
  return true;
}

// The file name part of a path: what follows its last / or \.
inline std::u16string_view BaseName(std::u16string_view path) {
  const std::size_t slash = path.find_last_of(u"/\\");
  return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

// The file system's path of a name: on Windows its 16-bit text, elsewhere
// its bytes (platform::Utf16ToNameBytes), whatever they are.
inline std::filesystem::path NativePath(const std::u16string& name) {
#if defined(_WIN32)
  return std::filesystem::path(name);
#else
  return std::filesystem::path(platform::Utf16ToNameBytes(name));
#endif
}

}  // namespace standin
