// The attribute tokenizer and the UTF-8 conversion.
#include "xml/xml_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks that NextAttr takes one attribute per call from a text and that Utf8ToWide turns
// characters carrying UTF-8 bytes into 16-bit text. Tokenize drives NextAttr as a caller would,
// advancing by each returned count until it gets 0, and the tables compare whole results. NextAttr
// leaves its result in the parser's tokName and tokValue, Utf8ToWide in the shared convBuffer, so
// each test reads or copies them before the next call.
struct Pair {
  std::u16string name;
  std::u16string value;
  // Counts from the position passed in to just past the closing quote, skipped leading spaces
  // included: a space followed by a="1" gives 6.
  std::int32_t consumed;
  bool operator==(const Pair&) const = default;
};

// Runs the caller's loop over `text` and gives every pair taken.
std::vector<Pair> Tokenize(CXmlParser& parser, const std::u16string& text) {
  std::vector<Pair> pairs;
  const char16_t* position = text.c_str();
  for (;;) {
    const std::int32_t n = parser.NextAttr(position);
    if (n == 0) break;
    // The pair copies both tokens into its own strings, because the next NextAttr call writes to
    // the same parser members.
    pairs.push_back({parser.tokName, parser.tokValue, n});
    position += n;
  }
  return pairs;
}

struct TokenizerCase {
  const char* label;
  std::u16string text;
  // Pairs taken before the first 0; an empty list means that the very first call returned 0.
  std::vector<Pair> pairs;
};

TEST(NextAttr, Table) {
  const std::vector<TokenizerCase> cases = {
      {"two pairs", u" a=\"1\" b=\"2\"", {{u"a", u"1", 6}, {u"b", u"2", 6}}},
      {"empty text", u"", {}},
      {"spaces only", u"    ", {}},
      {"name without equals", u"abc", {}},
      {"unterminated value", u"a=\"1", {}},
      {"a space before equals is not part of the name", u"a =\"1\"", {{u"a", u"1", 6}}},
      {"spaces around equals",
       u"lat = \"48.1\" lon = \"16.1\"",
       {{u"lat", u"48.1", 12}, {u"lon", u"16.1", 13}}},
      {"several spaces before equals", u"a   =\"1\"", {{u"a", u"1", 8}}},
      {"spaces inside a name", u" a b=\"1\"", {{u"a b", u"1", 8}}},
      {"spaces inside a name stay, those after it go", u"a  b  =\"1\"", {{u"a  b", u"1", 10}}},
      {"empty value counts both quotes", u"a=\"\"", {{u"a", u"", 4}}},
      {"single quotes delimit",
       u"lat='47.1' lon='8.5'",
       {{u"lat", u"47.1", 10}, {u"lon", u"8.5", 10}}},
      {"single then double", u"a='1' b=\"2\"", {{u"a", u"1", 5}, {u"b", u"2", 6}}},
      {"a double quote inside single quotes", u"t='say \"hi\"'", {{u"t", u"say \"hi\"", 12}}},
      {"a single quote inside double quotes", u"u=\"it's\"", {{u"u", u"it's", 8}}},
      {"anything between equals and quote is skipped", u"a= x \"v\"", {{u"a", u"v", 8}}},
      {"unquoted value runs to the next quoted one", u"x=1 y=\"2\"", {{u"x", u"2", 9}}},
      {"a character below 32 starts a name", u"\x01=\"v\"", {{u"\x01", u"v", 5}}},
      {"no entity decoding", u"a=\"&amp;\"", {{u"a", u"&amp;", 9}}},
      {"the loop stops at the first bad pair", u"a=\"1\" b c=\"3", {{u"a", u"1", 5}}},
  };
  // One parser serves all cases, so a token left over from an earlier case would show up as a
  // mismatch in a later one.
  CXmlParser parser;
  ASSERT_TRUE(parser.IsReady());
  for (const auto& c : cases) {
    EXPECT_EQ(Tokenize(parser, c.text), c.pairs) << c.label;
  }
}

TEST(NextAttr, NameAndValueLimits) {
  CXmlParser parser;
  ASSERT_TRUE(parser.IsReady());
  const std::u16string name119(119, u'n');
  const std::u16string name120(120, u'n');
  // The 4 stands for the equals sign, two quotes and the one-character value.
  EXPECT_EQ(parser.NextAttr((name119 + u"=\"v\"").c_str()), 119 + 4);
  EXPECT_EQ(std::u16string(parser.tokName), name119);
  EXPECT_EQ(parser.NextAttr((name120 + u"=\"v\"").c_str()), 0);
  // Spaces before the equals sign count towards the limit, though they are
  // not part of the name.
  const std::u16string spaced119 = u"n" + std::u16string(118, u' ');
  EXPECT_EQ(parser.NextAttr((spaced119 + u"=\"v\"").c_str()), 119 + 4);
  EXPECT_EQ(std::u16string(parser.tokName), u"n");
  // One more space makes 120 characters before the equals sign, so the pair is refused although
  // the name itself would be just n.
  EXPECT_EQ(parser.NextAttr((spaced119 + u" =\"v\"").c_str()), 0);

  const std::u16string value249999(249999, u'v');
  const std::u16string value250000(250000, u'v');
  EXPECT_EQ(parser.NextAttr((u"a=\"" + value249999 + u"\"").c_str()), 249999 + 4);
  EXPECT_EQ(std::u16string(parser.tokValue), value249999);
  // An overlong value makes the call return 0; it is not cut to fit, whereas Utf8ToWide cuts its
  // output.
  EXPECT_EQ(parser.NextAttr((u"a=\"" + value250000 + u"\"").c_str()), 0);
}

// Builds a 16-bit text whose characters carry the given bytes.
std::u16string Bytes(std::initializer_list<int> bytes) {
  // Each byte gets a whole char16_t, the form in which Utf8ToWide takes its input.
  std::u16string out;
  for (int b : bytes) out.push_back(static_cast<char16_t>(b));
  return out;
}

struct ConversionCase {
  const char* label;
  std::u16string input;
  std::u16string output;
};

TEST(Utf8ToWide, Table) {
  const std::vector<ConversionCase> cases = {
      {"empty", u"", u""},
      {"ascii", u"abc", u"abc"},
      {"two-byte sequence", Bytes({0xC3, 0xA9}), u"\u00E9"},
      {"three-byte sequence", Bytes({0xE2, 0x82, 0xAC}), u"\u20AC"},
      {"four-byte sequence gives nothing", Bytes({0xF0, 0x9F, 0x98, 0x80}), u""},
      {"lead byte before a non-continuation", Bytes({0xC3, 'A'}), u"A"},
      {"lone continuation byte", Bytes({0xA9}), u""},
      {"lead byte at the end", Bytes({'a', 0xC3}), u"a"},
      {"three-byte lead with one continuation", Bytes({0xE2, 0x82, 'A'}), u"A"},
      {"only the low byte counts", u"\u0141\u0142", u"AB"},
      {"a low byte of zero ends the text", u"ab\u0100cd", u"ab"},
      {"bytes above 0xF7", Bytes({0xF8, 0xFF, 'z'}), u"z"},
      {"surrogate code point is not checked", Bytes({0xED, 0xA0, 0x80}), u"\xD800"},
  };
  // For example, U+0141 has the low byte 0x41 and gives A, while ED A0 80 gives 0xD000 + (0x20 <<
  // 6) = 0xD800.
  for (const auto& c : cases) {
    const std::int32_t n = Utf8ToWide(c.input.c_str());
    EXPECT_EQ(n, static_cast<std::int32_t>(c.output.size())) << c.label;
    // Built from the returned count, not up to a terminator, so a wrong count or a stray zero
    // shows.
    EXPECT_EQ(std::u16string(convBuffer, static_cast<std::size_t>(n)), c.output) << c.label;
    EXPECT_EQ(convBuffer[n], 0) << c.label;
  }
}

TEST(Utf8ToWide, OverlongNulIsWrittenAndCounted) {
  // C0 80 decodes by its bits to U+0000; the result counts it.
  const std::u16string input = Bytes({'a', 0xC0, 0x80, 'b'});
  EXPECT_EQ(Utf8ToWide(input.c_str()), 3);
  // Compared one by one, since reading convBuffer as a terminated string would stop at the zero in
  // the middle.
  EXPECT_EQ(convBuffer[0], u'a');
  EXPECT_EQ(convBuffer[1], 0);
  EXPECT_EQ(convBuffer[2], u'b');
}

TEST(Utf8ToWide, OutputLimits) {
  const std::u16string ascii40000(40000, u'a');
  EXPECT_EQ(Utf8ToWide(ascii40000.c_str()), 31999);
  // The terminator follows the 31999 characters kept, so the buffer needs room for 32000.
  EXPECT_EQ(convBuffer[31999], 0);

  // A sequence whose lead byte lies below the limit is read whole.
  const std::u16string endsInPair = std::u16string(31998, u'a') + Bytes({0xC3, 0xA9});
  // After 31998 letters one place is left, and the two-byte sequence fills it with a single
  // character, giving 31999.
  EXPECT_EQ(Utf8ToWide(endsInPair.c_str()), 31999);
  EXPECT_EQ(convBuffer[31998], u'\u00E9');

  // A lead byte at the limit is not decoded.
  const std::u16string leadAtLimit = std::u16string(31999, u'a') + Bytes({0xC3, 0xA9});
  EXPECT_EQ(Utf8ToWide(leadAtLimit.c_str()), 31999);
  // The last place still holds the letter, so the sequence after it neither replaced it nor added
  // to the count.
  EXPECT_EQ(convBuffer[31998], u'a');
}

}  // namespace
