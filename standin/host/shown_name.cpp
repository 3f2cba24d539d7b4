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

// The code point of the three-byte UTF-8 sequence at `text[i]` when it is
// one that changes how a terminal shows the text around it without being
// seen: the bidirectional controls (U+202A..U+202E, U+2066..U+2069, the marks
// U+200E, U+200F) and the line and paragraph separators (U+2028, U+2029);
// else 0.
unsigned InvisibleFormatAt(std::string_view text, std::size_t i) {
  if (i + 2 >= text.size() || static_cast<unsigned char>(text[i]) != 0xE2) return 0;
  const auto second = static_cast<unsigned char>(text[i + 1]);
  const auto third = static_cast<unsigned char>(text[i + 2]);
  if ((second & 0xC0) != 0x80 || (third & 0xC0) != 0x80) return 0;
  const unsigned code = 0x2000u | ((second & 0x3Fu) << 6) | (third & 0x3Fu);
  const bool bidi = (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069) ||
                    code == 0x200E || code == 0x200F;
  return bidi || code == 0x2028 || code == 0x2029 ? code : 0;
}

bool IsC1Control(std::string_view text, std::size_t i) {
  return static_cast<unsigned char>(text[i]) == 0xC2 && i + 1 < text.size() &&
         static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
         static_cast<unsigned char>(text[i + 1]) <= 0x9F;
}

bool NeedsQuotes(std::string_view text) {
  if (text.starts_with("$'")) return true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (IsAsciiControl(static_cast<unsigned char>(text[i])) || IsC1Control(text, i) ||
        InvisibleFormatAt(text, i) != 0) {
      return true;
    }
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
    } else if (const unsigned code = InvisibleFormatAt(text, i); code != 0) {
      out += "\\u";
      AppendHex(out, code, 4);
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

namespace {

// An unpaired U+DC80..U+DCFF: a name's byte that is no UTF-8, as
// platform::NameBytesToUtf16 carries it.
bool IsNameByteAt(std::u16string_view name, std::size_t i) {
  const bool pairedLow = i != 0 && name[i - 1] >= 0xD800 && name[i - 1] <= 0xDBFF;
  return name[i] >= 0xDC80 && name[i] <= 0xDCFF && !pairedLow;
}

}  // namespace

// Within the quotes a backslash or quote of the name is escaped, and a
// name's byte that is no UTF-8 is shown as \xNN, the byte it is.
std::string ShownName(std::u16string_view name) {
  bool nameBytes = false;
  for (std::size_t i = 0; i < name.size() && !nameBytes; ++i) nameBytes = IsNameByteAt(name, i);
  std::string text = platform::Utf16ToUtf8(name);
  if (!nameBytes && !NeedsQuotes(text)) return text;
  std::string quoted = "$'";
  std::size_t start = 0;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    const bool nameByte = i != name.size() && IsNameByteAt(name, i);
    if (i != name.size() && !nameByte) continue;
    std::string part;
    for (const char c : platform::Utf16ToUtf8(name.substr(start, i - start))) {
      if (c == '\\' || c == '\'') part += '\\';
      part += c;
    }
    quoted += ShownText(part);
    if (nameByte) {
#if defined(_WIN32)
      // On Windows it is a name's own unpaired surrogate.
      quoted += "\\u";
      AppendHex(quoted, name[i], 4);
#else
      quoted += "\\x";
      AppendHex(quoted, name[i] - 0xDC00u, 2);
#endif
    }
    start = i + 1;
  }
  return quoted + "'";
}

}  // namespace host
