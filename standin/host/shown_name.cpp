/*
 * Rewrites control characters as escapes in one pass over UTF-8 bytes. ShownName converts from
 * UTF-16 and returns the text as it is unless NeedsQuotes objects; otherwise it adds the quoting
 * and hands the result to ShownText. Both scans share the same control tests, so they agree on
 * what a control is.
 */
#include "standin/host/shown_name.h"

#include "platform/text16.h"

namespace host {

namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendHex(std::string& out, unsigned value, int digits) {
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

void AppendAsciiControl(std::string& out, unsigned char c) {
  switch (c) {
    case '\t':
      out += "\\t";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    default:
      out += "\\x";
      AppendHex(out, c, 2);
  }
}

bool IsAsciiControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// The size check keeps a C2 in last place from reading past the text.
bool IsC1Control(std::string_view text, std::size_t i) {
  return static_cast<unsigned char>(text[i]) == 0xC2 && i + 1 < text.size() &&
         static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
         static_cast<unsigned char>(text[i + 1]) <= 0x9F;
}

bool NeedsQuotes(std::string_view text) {
  if (text.starts_with("$'")) return true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (IsAsciiControl(static_cast<unsigned char>(text[i])) || IsC1Control(text, i)) return true;
  }
  return false;
}

}  // namespace

std::string ShownText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (IsAsciiControl(c)) {
      AppendAsciiControl(out, c);
    } else if (IsC1Control(text, i)) {
      // U+0080..U+009F, whose UTF-8 form is C2 80..C2 9F.
      out += "\\u00";
      AppendHex(out, static_cast<unsigned char>(text[++i]), 2);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string ShownName(std::u16string_view name) {
  std::string text = platform::Utf16ToUtf8(name);
  if (!NeedsQuotes(text)) return text;
  std::string quoted = "$'";
  for (const char c : text) {
    // Done before ShownText, since afterwards it would double the backslashes of the escapes too.
    if (c == '\\' || c == '\'') quoted += '\\';
    quoted += c;
  }
  return ShownText(quoted) + "'";
}

}  // namespace host
