#include <gtest/gtest.h>

#include <string>

#include "gpx/label_text.h"

namespace {

using gpx::DecodeLabel;
using gpx::kLabelMaxUnits;
using gpx::LabelDecoder;

// The reader's stored form of a byte string: one 16-bit character per byte.
std::u16string Bytes(const std::string& bytes) {
  std::u16string stored;
  for (unsigned char b : bytes) stored.push_back(static_cast<char16_t>(b));
  return stored;
}

std::u16string Decode(const std::u16string& stored) {
  char16_t out[kLabelMaxUnits + 2] = {};
  const std::size_t length = DecodeLabel(stored.data(), stored.size(), out);
  EXPECT_EQ(out[length], u'\0');
  return std::u16string(out, length);
}

// The same bytes as the streaming reader holds them, a byte each: the
// decoder reads them without a 16-bit copy, and must give the same label
// (its blocks of plain text are sixteen bytes there, eight characters here).
std::u16string DecodeHeld(const std::string& bytes) {
  char16_t out[kLabelMaxUnits + 2] = {};
  LabelDecoder decoder(out);
  const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
  decoder.AppendMarkedUp(begin, begin + bytes.size());
  const std::size_t length = decoder.Finish();
  return std::u16string(out, length);
}

struct LabelCase {
  const char* stored;  // bytes as the file holds them
  const char16_t* label;
};

const LabelCase kLabelCases[] = {
    // UTF-8, well formed
    {"Caf\xC3\xA9", u"Caf\u00E9"},
    {"\xE2\x82\xAC 5", u"\u20AC 5"},
    {"\xF0\x9F\x98\x80!", u"\U0001F600!"},
    {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
    {"\xEF\xBF\xBD", u"\uFFFD"},
    // Not UTF-8: each byte one character of Windows text (windows-1252), so
    // Latin-1 keeps working and 0x80 to 0x9F are what Windows programs mean
    {"Caf\xE9", u"Caf\u00E9"},
    {"\xE9t\xE9", u"\u00E9t\u00E9"},
    {"\xC0\xAF", u"\u00C0\u00AF"},                      // overlong '/'
    {"\xC1\xBF", u"\u00C1\u00BF"},                      // overlong
    {"\xE0\x80\xAF", u"\u00E0\u20AC\u00AF"},            // overlong, three bytes
    {"\xF0\x8F\xBF\xBF", u"\u00F0\u008F\u00BF\u00BF"},  // overlong, four bytes
    {"\xED\xA0\x80", u"\u00ED\u00A0\u20AC"},            // encoded surrogate
    {"\xF4\x90\x80\x80", u"\u00F4\u0090\u20AC\u20AC"},  // above U+10FFFF
    {"\xF5\x80\x80\x80", u"\u00F5\u20AC\u20AC\u20AC"},
    {"\xC3", u"\u00C3"},  // cut short at the end
    {"\xC3"
     "A",
     u"\u00C3A"},
    {"\xE2\x82", u"\u00E2\u201A"},
    {"\xE2\x82"
     "A",
     u"\u00E2\u201AA"},
    {"\x80\xBF", u"\u20AC\u00BF"},      // lone continuation bytes
    {"\xC3\xC3\xA9", u"\u00C3\u00E9"},  // resynchronises after a bad lead
    // A file written by a Windows program: these bytes once gave C1 controls.
    {"Caf\xE9 \x80 5 \x96", u"Caf\u00E9 \u20AC 5 \u2013"},
    {"\x84\x93\x85\x99 \x8A\x9A", u"\u201E\u201C\u2026\u2122 \u0160\u0161"},
    // Every byte from 0x80 to 0x9F; the five windows-1252 leaves unassigned
    // (0x81, 0x8D, 0x8F, 0x90, 0x9D) keep their value.
    {"\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8D\x8E\x8F",
     u"\u20AC\u0081\u201A\u0192\u201E\u2026\u2020\u2021\u02C6\u2030\u0160\u2039\u0152\u008D"
     u"\u017D\u008F"},
    {"\x90\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A\x9B\x9C\x9D\x9E\x9F",
     u"\u0090\u2018\u2019\u201C\u201D\u2022\u2013\u2014\u02DC\u2122\u0161\u203A\u0153\u009D"
     u"\u017E\u0178"},
    {"\xA0\xA4\xFF", u"\u00A0\u00A4\u00FF"},  // from 0xA0 on, Latin-1 and windows-1252 agree
    // References and valid UTF-8 are not Windows text
    {"&#x80;&#150;", u"\u0080\u0096"},
    {"\xC2\x80\xC2\x96", u"\u0080\u0096"},
    // The five predefined entities
    {"Fish &amp; Chips", u"Fish & Chips"},
    {"&lt;&gt;&quot;&apos;", u"<>\"'"},
    {"&amp;amp;", u"&amp;"},  // decoded once
    // Character references
    {"&#233;t&#xE9;", u"\u00E9t\u00E9"},
    {"&#xe9;&#xE9;", u"\u00E9\u00E9"},
    {"&#65;&#x0041;&#00065;", u"AAA"},
    {"&#x1F600;", u"\U0001F600"},
    {"&#1114111;", u"\U0010FFFF"},
    {"&#xC3;&#xA9;", u"\u00C3\u00A9"},  // references name characters, not bytes
    {"a&#9;b&#10;c", u"a\tb\nc"},
    // Malformed, unknown or invalid references stay as written
    {"&amp", u"&amp"},
    {"R&D", u"R&D"},
    {"&", u"&"},
    {"& amp;", u"& amp;"},
    {"&AMP;", u"&AMP;"},
    {"&nbsp;", u"&nbsp;"},
    {"&#;", u"&#;"},
    {"&#x;", u"&#x;"},
    {"&#X41;", u"&#X41;"},
    {"&#65", u"&#65"},
    {"&#6a;", u"&#6a;"},
    {"&#0;", u"&#0;"},
    {"&#x1;", u"&#x1;"},
    {"&#xD800;", u"&#xD800;"},
    {"&#xDFFF;", u"&#xDFFF;"},
    {"&#xFFFE;", u"&#xFFFE;"},
    {"&#x110000;", u"&#x110000;"},
    {"&#99999999999999999999;", u"&#99999999999999999999;"},
    {"&#xFFFFFFFF41;", u"&#xFFFFFFFF41;"},
    {"&&amp;", u"&&"},
    // Everything else as the reader stored it
    {"  two  ", u"  two  "},
    {"", u""},
};

TEST(DecodeLabel, DecodesUtf8AndReferencesLikeAnXmlProcessor) {
  for (const LabelCase& c : kLabelCases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(Decode(Bytes(c.stored)), c.label);
    EXPECT_EQ(DecodeHeld(c.stored), c.label);
  }
}

TEST(DecodeLabel, NullTextIsEmpty) {
  char16_t out[kLabelMaxUnits + 2];
  out[0] = u'x';
  EXPECT_EQ(DecodeLabel(nullptr, 0, out), 0u);
  EXPECT_EQ(out[0], u'\0');
}

TEST(DecodeLabel, CharactersBeyondOneByteStayAsTheyAre) {
  EXPECT_EQ(Decode(u"\u20AC\u00C3\u00A9\U0001F600"), u"\u20AC\u00E9\U0001F600");
}

// Plain text is checked for anything that needs decoding in blocks of
// eight characters, what is left of a text of eight or more as its last
// eight: a reference or a UTF-8 sequence must be decoded wherever it stands,
// in a text of any length, also in the last few characters.
TEST(DecodeLabel, DecodesWhatNeedsItAtEveryPlace) {
  struct Marked {
    const char* stored;     // what stands at the place
    const char16_t* label;  // what it becomes
  };
  const Marked kinds[] = {{"&amp;", u"&"}, {"\xC3\xA9", u"\u00E9"}, {"&#233;", u"\u00E9"}};
  for (const Marked& kind : kinds) {
    for (std::size_t length = 0; length != 40; ++length) {
      for (std::size_t at = 0; at <= length; ++at) {
        const std::string plain(length, 'x');
        const std::string stored = plain.substr(0, at) + kind.stored + plain.substr(at);
        const std::u16string expected =
            std::u16string(at, u'x') + kind.label + std::u16string(length - at, u'x');
        EXPECT_EQ(Decode(Bytes(stored)), expected) << stored;
        EXPECT_EQ(DecodeHeld(stored), expected) << stored;
      }
    }
  }
}

struct CutCase {
  std::string stored;
  std::u16string label;
};

TEST(DecodeLabel, KeepsTheFirst256UnitsWithoutSplittingAPair) {
  const std::string emoji = "\xF0\x9F\x98\x80";
  const std::u16string pair = u"\U0001F600";
  const CutCase cases[] = {
      {std::string(300, 'a'), std::u16string(256, u'a')},
      {std::string(256, 'a'), std::u16string(256, u'a')},
      {std::string(255, 'a') + emoji, std::u16string(255, u'a')},
      {std::string(254, 'a') + emoji + "b", std::u16string(254, u'a') + pair},
      {std::string(255, 'a') + "&#x10000;", std::u16string(255, u'a')},
      {std::string(255, 'a') + "\xC3\xA9" + "b", std::u16string(255, u'a') + u"\u00E9"},
      {[] {
         std::string s;
         for (int i = 0; i < 300; ++i) s += "&amp;";
         return s;
       }(),
       std::u16string(256, u'&')},
      {std::string(200, 'a') + std::string(100, '\xE9'),
       std::u16string(200, u'a') + std::u16string(56, u'\u00E9')},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.stored.size());
    EXPECT_EQ(Decode(Bytes(c.stored)), c.label);
    EXPECT_EQ(DecodeHeld(c.stored), c.label);
  }
}

TEST(LabelDecoder, CdataContentIsTakenLiterallyButUtf8Decoded) {
  char16_t out[kLabelMaxUnits + 2];
  LabelDecoder decoder(out);
  const std::u16string before = Bytes("a &amp; ");
  const std::u16string cdata = Bytes("&amp; \xC3\xA9 &#65; <x>");
  const std::u16string after = Bytes(" &lt;");
  decoder.AppendMarkedUp(before.data(), before.data() + before.size());
  decoder.AppendLiteral(cdata.data(), cdata.data() + cdata.size());
  decoder.AppendMarkedUp(after.data(), after.data() + after.size());
  const std::size_t length = decoder.Finish();
  EXPECT_EQ(std::u16string(out, length), u"a & &amp; \u00E9 &#65; <x> <");
}

TEST(LabelDecoder, HeldBytesInCdataAreTakenLiterallyToo) {
  char16_t out[kLabelMaxUnits + 2];
  LabelDecoder decoder(out);
  const std::string before = "a &amp; ";
  const std::string cdata = "&amp; \xC3\xA9 &#65; <x> \x96";
  const auto* marked = reinterpret_cast<const unsigned char*>(before.data());
  const auto* literal = reinterpret_cast<const unsigned char*>(cdata.data());
  decoder.AppendMarkedUp(marked, marked + before.size());
  decoder.AppendLiteral(literal, literal + cdata.size());
  const std::size_t length = decoder.Finish();
  EXPECT_EQ(std::u16string(out, length), u"a & &amp; \u00E9 &#65; <x> \u2013");
}

TEST(LabelDecoder, AReferenceDoesNotSpanTwoPieces) {
  char16_t out[kLabelMaxUnits + 2];
  LabelDecoder decoder(out);
  const std::u16string first = u"&am";
  const std::u16string second = u"p;";
  decoder.AppendMarkedUp(first.data(), first.data() + first.size());
  decoder.AppendMarkedUp(second.data(), second.data() + second.size());
  EXPECT_EQ(std::u16string(out, decoder.Finish()), u"&amp;");
}

TEST(LabelDecoder, StopsWhenFull) {
  char16_t out[kLabelMaxUnits + 2];
  LabelDecoder decoder(out);
  const std::u16string text(kLabelMaxUnits, u'x');
  decoder.AppendLiteral(text.data(), text.data() + text.size());
  EXPECT_FALSE(decoder.full());
  decoder.AppendMarkedUp(text.data(), text.data() + 1);
  EXPECT_TRUE(decoder.full());
  EXPECT_EQ(decoder.Finish(), kLabelMaxUnits);
}

}  // namespace
