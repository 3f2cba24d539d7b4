// The three UTF-8 decoders side by side on the same bytes, so that their
// differences are seen and meant: the reader's Utf8ToWide (lenient, drops
// what it cannot read), the labels' gpx::DecodeLabel (strict, reads a bad
// byte as its windows-1252 character) and platform::Utf8ToUtf16 (strict,
// replaces with U+FFFD).

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "gpx/label_text.h"
#include "platform/text16.h"
#include "xml/xml_parser.h"

namespace {

struct DecoderCase {
  const char* what;
  std::string bytes;
  std::u16string reader;    // Utf8ToWide
  std::u16string label;     // gpx::DecodeLabel
  std::u16string platform;  // platform::Utf8ToUtf16
};

// The bytes as the reader stores them: one 16-bit character per byte.
std::u16string OneCharacterPerByte(const std::string& bytes) {
  std::u16string out;
  for (const char byte : bytes) out.push_back(static_cast<unsigned char>(byte));
  return out;
}

std::u16string ByUtf8ToWide(const std::string& bytes) {
  const std::int32_t length = Utf8ToWide(OneCharacterPerByte(bytes).c_str());
  return std::u16string(convBuffer, static_cast<std::size_t>(length));
}

std::u16string ByDecodeLabel(const std::string& bytes) {
  const std::u16string text = OneCharacterPerByte(bytes);
  char16_t out[gpx::kLabelMaxUnits + 1];
  const std::size_t length = gpx::DecodeLabel(text.c_str(), text.size(), out);
  return std::u16string(out, length);
}

TEST(Utf8Decoders, EachKeepsItsOwnRuleOnTheSameBytes) {
  const DecoderCase cases[] = {
      {"ASCII", "abc", u"abc", u"abc", u"abc"},
      {"two bytes", "\xC3\xA9", u"\u00E9", u"\u00E9", u"\u00E9"},
      {"three bytes", "\xE2\x82\xAC", u"\u20AC", u"\u20AC", u"\u20AC"},
      // The reader reads three bytes at most; its four-byte lead and the
      // continuation bytes after it are all dropped.
      {"four bytes", "\xF0\x9F\x98\x80", u"", u"\U0001F600", u"\U0001F600"},
      // Guards against a strict check creeping into the reader, whose rule
      // reads an overlong form by its bits, and against the strict ones
      // letting an overlong '/' through.
      {"overlong '/'", "\xC0\xAF", u"/", u"\u00C0\u00AF", u"\uFFFD\uFFFD"},
      {"overlong NUL",
       std::string("a\xC0\x80"
                   "b",
                   4),
       std::u16string(u"a\0b", 3), u"a\u00C0\u20ACb", u"a\uFFFD\uFFFDb"},
      {"encoded surrogate", "\xED\xA0\x80", u"\xD800", u"\u00ED\u00A0\u20AC", u"\uFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", u"", u"\u00F4\u0090\u20AC\u20AC", u"\uFFFD"},
      // Latin-1 text in a label keeps working; the reader drops the byte.
      {"Latin-1", "Caf\xE9", u"Caf", u"Caf\u00E9", u"Caf\uFFFD"},
      {"stray continuation byte", "\xA9", u"", u"\u00A9", u"\uFFFD"},
      // The byte after a cut sequence is read anew by all three.
      {"lead byte, then ASCII",
       "\xC3"
       "A",
       u"A", u"\u00C3A", u"\uFFFDA"},
      {"cut three-byte sequence at the end", "a\xE2\x82", u"a", u"a\u00E2\u201A", u"a\uFFFD\uFFFD"},
      {"bytes that never lead", "\xF8\xFF", u"", u"\u00F8\u00FF", u"\uFFFD\uFFFD"},
  };
  for (const DecoderCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ByUtf8ToWide(c.bytes), c.reader);
    EXPECT_EQ(ByDecodeLabel(c.bytes), c.label);
    EXPECT_EQ(platform::Utf8ToUtf16(c.bytes), c.platform);
  }
}

}  // namespace

// File names are bytes outside Windows: a name that is no UTF-8 (a Latin-1
// "lat\xe9in1.gpx") goes through 16-bit text and back unchanged, its bytes
// that are no UTF-8 as unpaired U+DC80..U+DCFF; a name in UTF-8 gives the
// same text as Utf8ToUtf16. Guards names that could not be imported at all
// ("No such file or directory", the name shown with U+FFFD).
TEST(NameBytes, EveryNameGoesThroughSixteenBitTextAndBackUnchanged) {
  const struct {
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {"plain.gpx", u"plain.gpx"},
      {"lat\xe9in1.gpx", u"lat\xdce9in1.gpx"},
      {"caf\xc3\xa9.gpx", u"caf\u00e9.gpx"},
      {"\xff\xfe", u"\xdcff\xdcfe"},
      {"\xc3", u"\xdcc3"},                      // a lead byte without its continuation
      {"\xe2\x82", u"\xdce2\xdc82"},            // a sequence cut short
      {"\xed\xb2\x80", u"\xdced\xdcb2\xdc80"},  // an encoded surrogate is no UTF-8
      {"\xc0\xaf", u"\xdcc0\xdcaf"},            // an overlong form neither
      {"\xef\xbf\xbd", u"\ufffd"},              // U+FFFD itself stays itself
      {"\xf0\x9f\x97\xba", u"\U0001F5FA"},      // a pair, whose low half is no byte
      {"a\xf0\x9f\x97\xba\xe9", u"a\U0001F5FA\xdce9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::NameBytesToUtf16(c.bytes), c.text) << c.bytes;
    EXPECT_EQ(platform::Utf16ToNameBytes(c.text), c.bytes) << c.bytes;
  }
  // Every pair of bytes, and every byte after a lead byte, round trip.
  for (unsigned first = 0; first < 256; ++first) {
    for (unsigned second = 0; second < 256; ++second) {
      const std::string bytes = {static_cast<char>(first), static_cast<char>(second), 'x'};
      ASSERT_EQ(platform::Utf16ToNameBytes(platform::NameBytesToUtf16(bytes)), bytes)
          << first << " " << second;
    }
  }
  // Any other text is as Utf16ToUtf8 gives it: other unpaired surrogates
  // become U+FFFD.
  EXPECT_EQ(platform::Utf16ToNameBytes(u"a\xd800z\xdc10"),
            platform::Utf16ToUtf8(u"a\xd800z\xdc10"));
}
