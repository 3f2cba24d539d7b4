#include "xml/xml_parser.h"

#include <cstring>

#include "xml/node_heap.h"

char16_t convBuffer[32008];

namespace {

constexpr std::size_t kNarrowLimit = 32000;  // bytes narrowed at most
constexpr std::int32_t kNameLimit = 120;     // a name reaching this many characters ends the loop
constexpr std::int32_t kValueLimit = 250000;

// The narrowed text of the last conversion; reused, since the conversion is
// not reentrant anyway (convBuffer is shared).
unsigned char narrowed[kNarrowLimit + 1];

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

char16_t* AllocateZeroed(std::size_t characters) noexcept {
  auto* buffer = static_cast<char16_t*>(xml::heap::Allocate(characters * sizeof(char16_t)));
  if (buffer != nullptr) std::memset(buffer, 0, characters * sizeof(char16_t));
  return buffer;
}

}  // namespace

std::int32_t Utf8ToWide(const char16_t* text) {
  // Narrowing: the low byte of each character, up to and including the first
  // zero byte, at most kNarrowLimit bytes; always terminated. Each byte also
  // goes straight to convBuffer, which is the whole result while the text
  // is plain ASCII (the usual case).
  std::size_t len = 0;
  unsigned char seen = 0;  // all bytes ORed: below 0x80 means plain ASCII
  while (len < kNarrowLimit) {
    const auto byte = static_cast<unsigned char>(text[len] & 0xFF);
    if (byte == 0) break;
    narrowed[len] = byte;
    convBuffer[len] = byte;
    ++len;
    seen |= byte;
  }
  narrowed[len] = 0;
  if (len == 0) {
    convBuffer[0] = 0;
    return 0;
  }
  if (seen < 0x80) {
    // ASCII decodes to itself; the decoding limit keeps 31999 at most.
    const std::size_t count = len < kNarrowLimit ? len : kNarrowLimit - 1;
    convBuffer[count] = 0;
    return static_cast<std::int32_t>(count);
  }
  const std::size_t limit = len < kNarrowLimit ? len : kNarrowLimit - 1;
  std::size_t i = 0;
  std::int32_t j = 0;
  // The terminator never passes as a continuation byte, so looking one or two
  // bytes ahead stays within the narrowed text.
  do {
    const unsigned char b = narrowed[i];
    if (b < 0x80) {
      convBuffer[j++] = b;
    } else if ((b & 0xE0) == 0xC0 && IsContinuation(narrowed[i + 1])) {
      convBuffer[j++] = static_cast<char16_t>(((b & 0x1F) << 6) | (narrowed[i + 1] & 0x3F));
      i += 1;
    } else if ((b & 0xF0) == 0xE0 && IsContinuation(narrowed[i + 1]) &&
               IsContinuation(narrowed[i + 2])) {
      convBuffer[j++] = static_cast<char16_t>(((b & 0x0F) << 12) | ((narrowed[i + 1] & 0x3F) << 6) |
                                              (narrowed[i + 2] & 0x3F));
      i += 2;
    }
    // Anything else (a stray continuation byte, 0xF0..0xFF, a lead byte
    // without its continuation) is dropped.
    ++i;
  } while (i < limit);
  convBuffer[j] = 0;
  return j;
}

CXmlParser::CXmlParser() noexcept {
  rootList = new CXmlElemList(nullptr);
  attrText = AllocateZeroed(kAttrTextSize);
  tokValue = AllocateZeroed(kTokValueSize);
  tokName = AllocateZeroed(kTokNameSize);
}

CXmlParser::~CXmlParser() {
  if (rootList != nullptr) {
    rootList->items.RemoveAll();
    delete rootList;
  }
  xml::heap::Release(attrText, kAttrTextSize * sizeof(char16_t));
  xml::heap::Release(tokValue, kTokValueSize * sizeof(char16_t));
  xml::heap::Release(tokName, kTokNameSize * sizeof(char16_t));
}

bool CXmlParser::IsReady() const noexcept {
  return rootList != nullptr && attrText != nullptr && tokValue != nullptr && tokName != nullptr;
}

// The pair's four parts in turn, each in a loop of its own: spaces before
// the name; the name, up to '=' (its first character is taken whatever it
// is, and its trailing spaces are dropped); anything up to the first
// quotation mark; the value, up to the same mark. A NUL anywhere before the
// closing mark means no further pair. The loops test for the stop characters
// only; the limits of the name and the value are checked on the length
// found (the text is terminated, so each loop ends).
std::int32_t CXmlParser::FindAttr(const char16_t* text, xml::AttrSpan& span) noexcept {
  std::int32_t i = 0;
  while (text[i] == u' ') ++i;
  if (text[i] == 0) return 0;
  const char16_t* const name = text + i;
  char16_t seen = name[0];  // every character of the pair ORed: below 0x80 means ASCII
  std::int32_t nameLen = 1;
  for (char16_t ch = name[1]; ch != u'=' && ch != 0; ch = name[++nameLen]) seen |= ch;
  // A name reaching kNameLimit characters before its '=' ends the loop.
  if (name[nameLen] == 0 || nameLen >= kNameLimit) return 0;
  i += nameLen + 1;
  // Spaces before the equals sign are not part of the name (they still
  // counted towards its limit); spaces inside it stay. The first character
  // is never a space.
  while (name[nameLen - 1] == u' ') --nameLen;
  // The first quotation mark of either kind opens the value; only the same
  // kind closes it.
  for (char16_t ch = text[i]; ch != u'"' && ch != u'\''; ch = text[++i]) {
    if (ch == 0) return 0;
  }
  const char16_t quote = text[i++];
  const char16_t* const value = text + i;
  std::int32_t valueLen = 0;
  for (char16_t ch = value[0]; ch != quote && ch != 0; ch = value[++valueLen]) seen |= ch;
  // A value reaching kValueLimit characters before its closing mark ends the loop.
  if (value[valueLen] == 0 || valueLen >= kValueLimit) return 0;
  span.name = name;
  span.nameLen = nameLen;
  span.value = value;
  span.valueLen = valueLen;
  span.plain = seen < 0x80 && static_cast<std::size_t>(valueLen) < kNarrowLimit;
  return i + valueLen + 1;
}

std::int32_t CXmlParser::NextAttr(const char16_t* text) {
  tokName[0] = 0;
  xml::AttrSpan span;
  const std::int32_t consumed = FindAttr(text, span);
  if (consumed == 0) return 0;
  std::memmove(tokName, span.name, static_cast<std::size_t>(span.nameLen) * sizeof(char16_t));
  tokName[span.nameLen] = 0;
  std::memmove(tokValue, span.value, static_cast<std::size_t>(span.valueLen) * sizeof(char16_t));
  tokValue[span.valueLen] = 0;
  return consumed;
}
