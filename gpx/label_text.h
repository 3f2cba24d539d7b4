// The text of a waypoint's label, as an XML processor reports character data.
//
// The reader stores element text undecoded: one 16-bit character per byte of
// the file, entity and character references as written, CDATA content as it
// stood. A label is decoded from that text:
//  - UTF-8 byte sequences become their characters, characters above U+FFFF a
//    surrogate pair. Only well-formed sequences count (no overlong forms, no
//    encoded surrogates, nothing above U+10FFFF); any other byte is one
//    character of Windows text (windows-1252: 0x80 is the euro sign, 0x96
//    an en dash), so files written by Windows programs keep working. The
//    five bytes windows-1252 leaves unassigned (0x81, 0x8D, 0x8F, 0x90,
//    0x9D) and the bytes from 0xA0 (Latin-1 there) keep their own value.
//  - Outside CDATA sections, the references &amp; &lt; &gt; &quot; &apos;,
//    &#NNN; and &#xHHH; become their characters. A reference that is
//    malformed, unknown, or names a code point that is not an XML character
//    (0, most controls, surrogates, U+FFFE, U+FFFF, above U+10FFFF) stays as
//    written.
//  - CDATA content is taken literally: UTF-8-decoded, never entity-decoded.
// The result keeps its first kLabelMaxUnits 16-bit characters; a surrogate
// pair that would not fit whole is left out.
#pragma once

#include <cstddef>

namespace gpx {

inline constexpr std::size_t kLabelMaxUnits = 256;

// Builds one label from the pieces of an element's text, in order.
class LabelDecoder {
 public:
  // `out` has room for at least kLabelMaxUnits + 1 characters.
  explicit LabelDecoder(char16_t* out) noexcept : out_(out) {}

  // Text outside CDATA sections: UTF-8 and references decoded. The text is
  // 16-bit characters, or the file's bytes (each one character) as held.
  void AppendMarkedUp(const char16_t* begin, const char16_t* end) noexcept;
  void AppendMarkedUp(const unsigned char* begin, const unsigned char* end) noexcept;
  // Text of a CDATA section: UTF-8 decoded only.
  void AppendLiteral(const char16_t* begin, const char16_t* end) noexcept;
  void AppendLiteral(const unsigned char* begin, const unsigned char* end) noexcept;

  // Terminates the label and returns its length in 16-bit characters.
  std::size_t Finish() noexcept;

  bool full() const noexcept { return full_; }

 private:
  // Appends one code point (one or two 16-bit characters); false, and the
  // label full, when it does not fit.
  bool Put(char32_t codePoint) noexcept;
  // Puts the well-formed UTF-8 sequence at `p`, or else the one character
  // at `p` as it is; returns the position after what it put.
  template <class Char>
  const Char* PutUtf8OrByte(const Char* p, const Char* end) noexcept;
  template <class Char>
  const Char* CopyAscii(const Char* p, const Char* end, bool stopAtAmpersand) noexcept;
  template <class Char>
  void MarkedUp(const Char* begin, const Char* end) noexcept;
  template <class Char>
  void Literal(const Char* begin, const Char* end) noexcept;

  char16_t* out_;
  std::size_t length_ = 0;
  bool full_ = false;
};

// The label of a text without CDATA sections: writes it, terminated, into
// `out` (room for kLabelMaxUnits + 1 characters) and returns its length.
// UTF-8 rule, strict and keeping: a well-formed sequence of one to four
// bytes gives its character; any other byte is its windows-1252 character
// and the bytes after it are read anew. Utf8ToWide (the
// reader's attributes) drops such bytes instead; the platform's Utf8ToUtf16
// replaces them.
std::size_t DecodeLabel(const char16_t* text, std::size_t length, char16_t* out) noexcept;

// The walker's label buffer: a label of at most 256 characters, its
// terminator and one spare.
inline constexpr std::size_t kGpxLabelSize = kLabelMaxUnits + 2;

}  // namespace gpx
