/*
 * Converts text between UTF-16 and UTF-8 in two ways: one replaces what is malformed with U+FFFD,
 * the other is for file names and keeps each malformed byte. Both ways into UTF-16 step through
 * the input with DecodeUtf8 and differ in what they do when it returns false. The way back for
 * names cuts the text at its escaped bytes and leaves the runs between them to Utf16ToUtf8.
 */
#include "platform/text16.h"

namespace platform {

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    // U+00E9 gives C3 A9: 0xE9 >> 6 is 3, and its low six bits are 0x29.
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  ForEachCodePoint(text, [&](char32_t c) { AppendUtf8(out, c); });
  return out;
}

namespace {

// The character of the UTF-8 sequence at text[i] and its length in bytes;
// false when the bytes there are no well-formed sequence (the length then
// says how many bytes Utf8ToUtf16 takes for its one U+FFFD).
bool DecodeUtf8(std::string_view text, std::size_t i, char32_t& c, std::size_t& length) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  // The bounds test comes first, so a sequence cut off by the end of the text reads nothing past
  // it.
  auto follows = [&](std::size_t k) { return k < text.size() && (byte(k) & 0xC0) == 0x80; };
  const unsigned b = byte(i);
  c = 0xFFFD;
  length = 1;
  if (b < 0x80) {
    c = b;
    return true;
  }
  // C0 and C1 could only lead overlong forms of ASCII; they fall through with length 1.
  if ((b & 0xE0) == 0xC0 && b >= 0xC2 && follows(i + 1)) {
    c = ((b & 0x1F) << 6) | (byte(i + 1) & 0x3F);
    length = 2;
    return true;
  }
  if ((b & 0xF0) == 0xE0 && follows(i + 1) && follows(i + 2)) {
    c = ((b & 0x0F) << 12) | ((byte(i + 1) & 0x3F) << 6) | (byte(i + 2) & 0x3F);
    length = 3;
    // On a refused value length stays 3: ED A0 80 decodes to the surrogate U+D800 and is skipped
    // as a whole.
    if (c >= 0x800 && (c < 0xD800 || c > 0xDFFF)) return true;
  } else if ((b & 0xF8) == 0xF0 && follows(i + 1) && follows(i + 2) && follows(i + 3)) {
    c = ((b & 0x07) << 18) | ((byte(i + 1) & 0x3F) << 12) | ((byte(i + 2) & 0x3F) << 6) |
        (byte(i + 3) & 0x3F);
    length = 4;
    if (c >= 0x10000 && c <= 0x10FFFF) return true;
  }
  c = 0xFFFD;
  return false;
}

void AppendUtf16(std::u16string& out, char32_t c) {
  if (c >= 0x10000) {
    // U+1F600 less 0x10000 is 0xF600, which gives D83D and DE00.
    out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(c));
  }
}

constexpr char16_t kNameByteBase = 0xDC00;

bool IsNameByte(char16_t c) { return c >= kNameByteBase + 0x80 && c <= kNameByteBase + 0xFF; }

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = 0;
    std::size_t length = 0;
    // The result can be ignored: on failure c is already U+FFFD and length at least 1, so the loop
    // moves on.
    DecodeUtf8(text, i, c, length);
    i += length;
    AppendUtf16(out, c);
  }
  return out;
}

std::u16string NameBytesToUtf16(std::string_view bytes) {
  std::u16string out;
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t c = 0;
    std::size_t length = 0;
    if (DecodeUtf8(bytes, i, c, length)) {
      AppendUtf16(out, c);
      i += length;
    } else {
      // Not ASCII (that always decodes), so 0x80..0xFF.
      out.push_back(static_cast<char16_t>(kNameByteBase + static_cast<unsigned char>(bytes[i])));
      // One byte only, whatever length says: ED A0 80 becomes DCED DCA0 DC80, so no byte is lost.
      ++i;
    }
  }
  return out;
}

std::string Utf16ToNameBytes(std::u16string_view name) {
  std::string out;
  std::size_t start = 0;
  // Runs one past the last character so that the final run is flushed too.
  for (std::size_t i = 0; i <= name.size(); ++i) {
    // An unpaired U+DC80..U+DCFF stands for its byte; a pair's low half is
    // no unpaired one.
    const bool pairedLow = i != 0 && name[i - 1] >= 0xD800 && name[i - 1] <= 0xDBFF;
    if (i == name.size() || (IsNameByte(name[i]) && !pairedLow)) {
      out += Utf16ToUtf8(name.substr(start, i - start));
      if (i != name.size()) out.push_back(static_cast<char>(name[i] - kNameByteBase));
      start = i + 1;
    }
  }
  return out;
}

}  // namespace platform
