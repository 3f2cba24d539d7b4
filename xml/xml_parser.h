// The state of one read of one XML file: the scratch buffers through which a
// start tag's attribute text becomes attributes, and the root list of the tree.
//
// CXmlParser lives in two files: its buffers, the attribute tokenizer and
// the UTF-8 conversion in xml_parser.cpp; ParseFile, ParseMemory and Parse,
// which build the tree with the file reader of xml_reader.h (where the rules
// of what the reader accepts are), in xml_reader.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

#include "xml/zo_list.h"

namespace platform {
class TextModeFile;
}

// Output of Utf8ToWide: at most 31999 characters and the terminator.
extern char16_t convBuffer[32008];

// Narrows each 16-bit character to its low byte, up to the first zero byte,
// and decodes the bytes as UTF-8 into convBuffer. Returns the number of
// characters written before the terminator.
// UTF-8 rule, the reader's own, lenient: a lead byte 110xxxxx or 1110xxxx
// with its one or two continuation bytes gives the character of its bits,
// overlong forms and encoded surrogates too (C0 80 writes a U+0000 that the
// count includes); every other byte (a stray continuation byte, F0..FF, a
// lead byte without its continuation bytes) is dropped, so four-byte
// sequences give nothing. Nothing is ever replaced. The labels
// (gpx/label_text.h) and the platform's Utf8ToUtf16 are strict instead.
std::int32_t Utf8ToWide(const char16_t* text);

namespace xml {

// Where the next name="value" pair of an attribute text lies, found in
// place (CXmlParser::FindAttr): the name without its trailing spaces, the
// value without its quotes.
struct AttrSpan {
  const char16_t* name = nullptr;
  std::int32_t nameLen = 0;
  const char16_t* value = nullptr;
  std::int32_t valueLen = 0;
  // Every character of the name and the value is ASCII (1..127) and the value
  // is short enough for Utf8ToWide to convert whole: the conversion would
  // give both back unchanged.
  bool plain = false;
};

}  // namespace xml

class CXmlParser {
 public:
  static constexpr std::size_t kAttrTextSize = 250144;
  static constexpr std::size_t kTokValueSize = 250144;
  static constexpr std::size_t kTokNameSize = 128;

  char16_t* attrText = nullptr;  // raw attribute text of the start tag being read
  char16_t* tokValue = nullptr;  // value of the pair last taken by NextAttr
  char16_t* tokName = nullptr;   // name of the pair last taken by NextAttr
  CXmlElemList* rootList = nullptr;

  CXmlParser() noexcept;
  ~CXmlParser();
  CXmlParser(const CXmlParser&) = delete;
  CXmlParser& operator=(const CXmlParser&) = delete;

  // False when a buffer or the root list could not be allocated; such a
  // parser reads nothing (ParseFile gives false).
  bool IsReady() const noexcept;

  // Takes the next name="value" (or name='value') pair from `text` into
  // tokName and tokValue; returns the number of characters consumed, or 0
  // when no further pair can be taken.
  std::int32_t NextAttr(const char16_t* text);

  // The tokenizer itself: the pair NextAttr would take, with the same result,
  // located in `text` instead of copied out (nothing of the parser changes).
  static std::int32_t FindAttr(const char16_t* text, xml::AttrSpan& span) noexcept;

  // Reads the file into the tree under rootList. True when it was read to its
  // end with no element left open. Never throws; out of memory gives false.
  bool ParseFile(const char16_t* path) noexcept;

  // The same read, of bytes in memory (as if they were a file's).
  bool ParseMemory(const unsigned char* data, std::size_t size) noexcept;

  // The same read, of an input the caller opened (tests choose its block size).
  bool Parse(platform::TextModeFile& input) noexcept;
};
