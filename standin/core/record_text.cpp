/*
 * Turns numbers and UTF-16 strings into plain ASCII text for call records, keeping no state
 * between calls.
 */
#include "standin/core/record_text.h"

#include <charconv>
#include <cstddef>
#include <system_error>

namespace standin {

std::string DoubleText(double value) {
  // Plain decimals read best ("500000", not "5e+05"); very large and very
  // small magnitudes fall back to the exponent form.
  constexpr std::size_t kLongestFixed = 24;
  // Room for the longest fixed forms: 5e-324 alone takes 326 characters.
  char buffer[400];
  const auto fixed = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  // 1e25 takes 26 digits in fixed form, so it becomes "1e+25".
  if (fixed.ec == std::errc() && static_cast<std::size_t>(fixed.ptr - buffer) <= kLongestFixed) {
    return std::string(buffer, fixed.ptr);
  }
  const auto scientific =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  return std::string(buffer, scientific.ptr);
}

std::string QuotedText(const char16_t* text) {
  if (text == nullptr) return "null";
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (const char16_t* p = text; *p != 0; ++p) {
    const char16_t c = *p;
    if (c == u'"' || c == u'\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c <= 0x7E) {
      out += static_cast<char>(c);
    } else {
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 0xF];
    }
  }
  out += '"';
  return out;
}

}  // namespace standin
