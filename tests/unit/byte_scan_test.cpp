// The byte classes and the scans over them: every vector mask against the
// one table, and the table against the rules it is made of, for every byte
// value at every place of a run (in the sixteen-byte steps and in the tail).

#include "platform/byte_scan.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "xml/char_scan.h"

namespace {

namespace scan = xml::scan;

// The walk stops at the set's closing zero, so a NUL byte is never found in a set; the rules below
// catch NUL with their comparisons against 32 instead.
bool OneOf(unsigned char c, const char* set) {
  for (; *set != 0; ++set) {
    if (c == static_cast<unsigned char>(*set)) return true;
  }
  return false;
}

// Each class as the reader's and the matcher's rules state it.
struct ClassRule {
  const char* name;
  scan::ByteClass byteClass;
  bool (*holds)(unsigned char c);
};
// Written as plain comparisons, apart from the table, so that a wrong table entry cannot agree
// with itself. The classes differ in small ways: a space (32) ends a name but neither kind of
// text, and '<' ends both kinds of text but not a name. Bytes above 126 end none of the three runs
// and belong to none of the last three classes.
const ClassRule kClassRules[] = {
    {"ends text", scan::kEndsText, [](unsigned char c) { return c < 32 || c == '<'; }},
    {"ends attribute text", scan::kEndsAttr,
     [](unsigned char c) { return c < 32 || OneOf(c, "<>/"); }},
    {"ends a name", scan::kEndsName, [](unsigned char c) { return c <= 32 || OneOf(c, ">/"); }},
    {"value byte", scan::kValueByte,
     [](unsigned char c) { return c >= 32 && c <= 126 && !OneOf(c, "\"<>/"); }},
    {"number text byte", scan::kNumberTextByte,
     [](unsigned char c) { return (c >= 32 && c <= 126 && c != '<') || c == '\n' || c == '\r'; }},
    {"name byte", scan::kNameByte,
     [](unsigned char c) { return c >= 33 && c <= 126 && !OneOf(c, "!\"&'/<=>?"); }},
};

TEST(ByteClasses, TheTableHoldsEachClassAsItsRuleStatesIt) {
  for (const ClassRule& rule : kClassRules) {
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // not end.
    for (int c = 0; c < 256; ++c) {
      const auto byte = static_cast<unsigned char>(c);
      EXPECT_EQ(scan::Is(byte, rule.byteClass), rule.holds(byte)) << rule.name << ", byte " << c;
    }
  }
}

// A buffer of `length` bytes of `filler`, `byte` at `at`, and padding after
// it (the scans may load past the end).
std::vector<unsigned char> Buffer(std::size_t length, unsigned char filler, std::size_t at,
                                  unsigned char byte) {
  // The 16 extra bytes hold the filler as well, so a sixteen-byte load that starts on the last
  // byte of the run stays inside the vector and meets nothing there that ends a run.
  std::vector<unsigned char> bytes(length + 16, filler);
  bytes[at] = byte;
  return bytes;
}

// Where the scan of [0, length) should stop: at `at` when `byte` ends it.
template <class Scan>
void ExpectEveryByteAtEveryPlace(const char* name, Scan scanner, bool (*ends)(unsigned char),
                                 unsigned char filler) {
  constexpr std::size_t kLength = 141;  // two steps of 64 bytes, one of 16, a tail
  // A filler that ended the run would stop each scan at 0, whatever byte is under test. A failed
  // ASSERT leaves only this helper, so the caller goes on with its next scan.
  ASSERT_FALSE(ends(filler)) << name;
  for (int c = 0; c < 256; ++c) {
    const auto byte = static_cast<unsigned char>(c);
    for (std::size_t at = 0; at < kLength; ++at) {
      const std::vector<unsigned char> bytes = Buffer(kLength, filler, at, byte);
      const unsigned char* const end = scanner(bytes.data(), bytes.data() + kLength);
      // Everything before `at` is filler, so the byte under test is the only possible stop. In a
      // text run, '<' at 70 must give 70, while 'b' at 70 must give 141, the end of the range.
      const std::size_t expected = ends(byte) ? at : kLength;
      ASSERT_EQ(static_cast<std::size_t>(end - bytes.data()), expected)
          << name << ", byte " << c << " at " << at;
    }
  }
}

// Here the expected stops come from scan::Ends for the same run, not from the handwritten rules.
TEST(ByteClasses, EachRunEndsWhereTheTableSaysAtEveryPlace) {
  ExpectEveryByteAtEveryPlace("text", scan::RunEnd<scan::Run::kText>, scan::Ends<scan::Run::kText>,
                              'a');
  ExpectEveryByteAtEveryPlace("attribute text", scan::RunEnd<scan::Run::kAttr>,
                              scan::Ends<scan::Run::kAttr>, 'a');
  ExpectEveryByteAtEveryPlace("name", scan::RunEnd<scan::Run::kName>, scan::Ends<scan::Run::kName>,
                              'a');
}

// Bit n of a mask stands for lane n and is set when that byte is outside the class. The filler '7'
// is in both classes, so only the lane under test can set a bit: a line feed in lane 3 gives 8
// from the value mask and 0 from the number text mask. Comparing the whole mask also proves that
// no other bit is set.
TEST(ByteClasses, EachClassMaskMarksEveryByteOutsideTheClassInEveryLane) {
  const struct {
    const char* name;
    unsigned (*mask)(__m128i);
    scan::ByteClass byteClass;
  } masks[] = {{"value", scan::NonValueMask, scan::kValueByte},
               {"number text", scan::NonNumberTextMask, scan::kNumberTextByte}};
  for (const auto& m : masks) {
    for (int c = 0; c < 256; ++c) {
      for (unsigned lane = 0; lane < 16; ++lane) {
        const std::vector<unsigned char> bytes =
            Buffer(16, '7', lane, static_cast<unsigned char>(c));
        const unsigned expected =
            scan::Is(static_cast<unsigned char>(c), m.byteClass) ? 0u : 1u << lane;
        ASSERT_EQ(m.mask(platform::simd::Load16(bytes.data())), expected)
            << m.name << ", byte " << c << " in lane " << lane;
      }
    }
  }
}

TEST(ByteScan, FindsStopAtTheFirstOfEitherByteAtEveryPlace) {
  const struct {
    const char* name;
    unsigned char a, b;
  } cases[] = {{"CR or Ctrl-Z", '\r', 0x1A}, {"less-than", '<', '<'}, {"NUL or 0xFF", 0, 0xFF}};
  for (const auto& c : cases) {
    // The helper takes its `ends` rule as a plain function pointer, and only a lambda without
    // captures converts to one. Statics can be read without a capture. They are assigned for each
    // case, since an initializer would run once and keep the first pair.
    static unsigned char a, b;
    a = c.a;
    b = c.b;
    const auto either = [](unsigned char x) { return x == a || x == b; };
    ExpectEveryByteAtEveryPlace(
        c.name,
        [](const unsigned char* p, const unsigned char* end) {
          return platform::FindEither(p, end, a, b);
        },
        either, 'a');
    ExpectEveryByteAtEveryPlace(
        c.name,
        [](const unsigned char* p, const unsigned char* end) {
          return platform::FindRareEither(p, end, a, b);
        },
        either, 'a');
    // Find looks for one byte, so it can share the `either` rule only when both bytes are the
    // same, as in the less-than case.
    if (a == b) {
      ExpectEveryByteAtEveryPlace(
          c.name,
          [](const unsigned char* p, const unsigned char* end) {
            return platform::Find(p, end, a);
          },
          either, 'a');
    }
  }
}

TEST(ByteScan, WideningKeepsEveryByteValueAtEveryLength) {
  // Lengths 0 to 40 lie below, at and past one and two steps of sixteen bytes. At length 0 only
  // the guard check below has anything to test.
  for (std::size_t length = 0; length <= 40; ++length) {
    std::vector<unsigned char> bytes(length + 16);
    // The values start at 255, so a widening that extended the sign would show at once. They step
    // down by 7 and wrap modulo 256 (index 36 gives 3, index 37 gives 252), which keeps all 40
    // distinct and makes a misplaced byte visible.
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<unsigned char>(255 - 7 * i);
    std::vector<char16_t> plain(length + 1, u'#');
    // WidenPadded gets kWidenSpill more units of room because it may write past its run; for that
    // reason only the '#' after the plain run is checked.
    std::vector<char16_t> padded(length + 1 + scan::kWidenSpill, u'#');
    scan::Widen(bytes.data(), bytes.data() + length, plain.data());
    scan::WidenPadded(bytes.data(), bytes.data() + length, padded.data());
    for (std::size_t i = 0; i < length; ++i) {
      ASSERT_EQ(plain[i], bytes[i]) << length << " at " << i;
      ASSERT_EQ(padded[i], bytes[i]) << length << " at " << i;
    }
    EXPECT_EQ(plain[length], u'#') << "Widen wrote past its run of " << length;
  }
}

}  // namespace
