#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "gpx/number_text.h"

namespace {

using gpx::ReadNumber;

struct NumberCase {
  const char16_t* text;
  double expected;
};

// Expected values are C++ literals: the compiler rounds them to the nearest
// double, which is what the reader must give.
const NumberCase kNumberCases[] = {
    {u"12.5", 12.5},
    {u"  -1.5e3x", -1500.0},
    {u".5", 0.5},
    {u"5.", 5.0},
    {u"-.25", -0.25},
    {u"+7", 7.0},
    {u"+", 0.0},  // a sign or a point alone is no number, not a -0 or an error
    {u"-", 0.0},
    {u".", 0.0},
    {u"-.e1", 0.0},
    {u"e5", 0.0},
    {u"1e", 1.0},  // an exponent without digits is left unread, not taken as e0 or as 0
    {u"1e+", 1.0},
    {u"1e-", 1.0},
    {u"2E2", 200.0},
    {u"2.5e-1", 0.25},
    {u"0x1p3", 0.0},  // hexadecimal floats are not read: the 0 before the x only
    {u"0X10", 0.0},
    {u"nan", 0.0},
    {u"NAN", 0.0},
    {u"inf", 0.0},
    {u"-inf", 0.0},
    {u"infinity", 0.0},
    {u"1e999", 0.0},  // overflow is not a number
    {u"-1e999", 0.0},
    {u"1e-400", 0.0},     // underflow to zero is finite
    {u"1e-310", 1e-310},  // subnormal, kept
    {u"4.9406564584124654e-324", std::numeric_limits<double>::denorm_min()},
    {u"\t\n 47.25", 47.25},
    {u"\v\f\r-3", -3.0},
    {u"1,5", 1.0},  // the comma does not continue a number in the "C" locale
    {u"0.1", 0.1},
    {u"9007199254740993", 9007199254740992.0},              // halfway: rounds to even
    {u"2.2250738585072011e-308", 2.2250738585072011e-308},  // the smallest normal double
    {u"1.7976931348623157e308", 1.7976931348623157e308},    // the largest double
    {u"1.7976931348623159e308", 0.0},                       // rounds beyond the largest double
    {u"1e99999999999999999999999", 0.0},                    // guards the exponent's own overflow
    {u"1e-99999999999999999999999", 0.0},
    {u"", 0.0},
    {u"   ", 0.0},
    {u"abc", 0.0},
    {u"- 1", 0.0},       // no space between the sign and the digits
    {u"12.5   ", 12.5},  // trailing spaces neither refuse nor change the number
};

TEST(ReadNumber, FollowsTheCLocaleSyntaxAndRoundsCorrectly) {
  for (const NumberCase& c : kNumberCases) {
    const std::u16string text(c.text);
    SCOPED_TRACE(std::string(text.begin(), text.end()));
    EXPECT_EQ(ReadNumber(c.text), c.expected);
  }
}

TEST(ReadNumber, NullTextIsNoNumber) { EXPECT_EQ(ReadNumber(nullptr), 0.0); }

TEST(ReadNumber, UnderflowKeepsTheSign) {
  const double negative = ReadNumber(u"-1e-400");
  EXPECT_EQ(negative, 0.0);
  EXPECT_TRUE(std::signbit(negative));
  EXPECT_FALSE(std::signbit(ReadNumber(u"1e-400")));
}

TEST(ReadNumber, LongDigitSequencesAreReadWhole) {
  // 0.000...01e400 with the 1 at the 401st decimal place: 0.1 exactly as the
  // literal. Far longer than any short-text buffer.
  const std::u16string tiny = u"0." + std::u16string(400, u'0') + u"1e400";
  EXPECT_EQ(ReadNumber(tiny.c_str()), 0.1);
  // The magnitude decides overflow against underflow, not the exponent's sign.
  const std::u16string small = u"0." + std::u16string(500, u'0') + u"1e100";
  EXPECT_EQ(ReadNumber(small.c_str()), 0.0);
  const std::u16string large = u"1" + std::u16string(500, u'0') + u"e-100";  // 1e400
  EXPECT_EQ(ReadNumber(large.c_str()), 0.0);
  const std::u16string many = u"12" + std::u16string(1000, u'0') + u"e-1000";
  EXPECT_EQ(ReadNumber(many.c_str()), 12.0);
  const std::u16string largest = u"17976931348623157" + std::u16string(292, u'0');
  EXPECT_EQ(ReadNumber(largest.c_str()), std::numeric_limits<double>::max());
}

// The C library's strtod, in the "C" locale the tests run in, is correctly
// rounded: it is the reference for many generated numbers, short ones (which
// take a shortcut) and long ones alike.
TEST(ReadNumber, AgreesWithStrtodOnGeneratedNumbers) {
  ASSERT_EQ(std::string(std::setlocale(LC_NUMERIC, nullptr)), "C");
  std::mt19937_64 random(7);
  for (int i = 0; i < 200000; ++i) {
    std::string text;
    if (random() % 4 == 0) text += '-';
    const int integerDigits = static_cast<int>(random() % 12);
    for (int d = 0; d < integerDigits; ++d) text += static_cast<char>('0' + random() % 10);
    if (integerDigits == 0 || random() % 3 != 0) {
      text += '.';
      const int fractionDigits = 1 + static_cast<int>(random() % 22);
      for (int d = 0; d < fractionDigits; ++d) text += static_cast<char>('0' + random() % 10);
    }
    if (random() % 3 == 0) text += "e" + std::to_string(static_cast<int>(random() % 60) - 30);
    const double expected = std::strtod(text.c_str(), nullptr);
    const std::u16string wide(text.begin(), text.end());
    ASSERT_EQ(ReadNumber(wide.c_str()), expected) << text;
  }
}

// The one-pass road of plain decimals changes from 32-bit to 64-bit
// arithmetic at the tenth digit and gives up at the twentieth digit or past
// 2^53; a digit lost or counted twice at one of those steps, or a second
// point or an exponent taken for part of the number, reads a wrong value.
TEST(ReadNumber, AgreesWithStrtodWhereThePlainRoadChangesGear) {
  ASSERT_EQ(std::string(std::setlocale(LC_NUMERIC, nullptr)), "C");
  const std::vector<const char*> texts = {
      "123456789",
      "1234567890",
      "12345678.9",
      "123456789.0",
      "1234567890.5",
      ".123456789",
      ".1234567891",
      "46.5294309",
      "7.91583310",
      "-1036.6",
      "1234567890123456789",
      "12345678901234567890",
      "1234567890.123456789",
      "9007199254740992",
      "9007199254740993",
      "900719925474099.3",
      "0.9007199254740993",
      "000000000012.5",
      "0.0000000001",
      "1.2.3",
      "5.",
      "5.e3",
      "12345678901e2",
      "123456789.e-3",
      "+.5",
      "-",
      ".",
      "  -7.25x",
      // The integer part and the fraction joined in 64 bits, each of at
      // most nine digits, at 2^53 and past it.
      "48.50483940",
      "-13.73415470",
      "123456789.123456789",
      "900719925.4740992",
      "900719925.4740993",
      "0.000000001",
      "999999999.9",
  };
  for (const char* text : texts) {
    const std::string narrow(text);
    const std::u16string wide(narrow.begin(), narrow.end());
    EXPECT_EQ(ReadNumber(wide.c_str()), std::strtod(text, nullptr)) << text;
  }
}

// Zero keeps its sign on the one-pass road of plain decimals as on the
// general one (a negative zero elevation is still negative).
TEST(ReadNumber, ZeroKeepsItsSign) {
  for (const char16_t* text : {u"-0", u"-0.000", u" -.0", u"-00000000000000000000.0"}) {
    const double value = ReadNumber(text);
    EXPECT_EQ(value, 0.0);
    EXPECT_TRUE(std::signbit(value)) << "negative zero lost";
  }
  for (const char16_t* text : {u"0", u"+0.0", u"0.000e5"})
    EXPECT_FALSE(std::signbit(ReadNumber(text)));
}

// Restores the process locale when a test ends.
class NumericLocale {
 public:
  NumericLocale() : saved_(std::setlocale(LC_ALL, nullptr)) {}
  ~NumericLocale() { std::setlocale(LC_ALL, saved_.c_str()); }
  // Sets a locale whose decimal separator is a comma, if one is installed;
  // otherwise C.UTF-8 (the reader must not depend on either). Returns its name.
  std::string SetDecimalComma() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8",
                             "nl_NL.UTF-8", "ru_RU.UTF-8", "de_DE", "fr_FR"}) {
      if (std::setlocale(LC_ALL, name) != nullptr) return name;
    }
    const char* fallback = std::setlocale(LC_ALL, "C.UTF-8");
    return fallback != nullptr ? fallback : "C";
  }

 private:
  std::string saved_;
};

TEST(ReadNumber, IgnoresTheProcessLocale) {
  NumericLocale locale;
  const std::string name = locale.SetDecimalComma();
  const bool comma = std::localeconv()->decimal_point[0] == ',';
  RecordProperty("locale", name);
  if (!comma) std::printf("note: no decimal-comma locale installed; ran under %s\n", name.c_str());
  EXPECT_EQ(ReadNumber(u"12.5"), 12.5);
  EXPECT_EQ(ReadNumber(u"12,5"), 12.0);
  EXPECT_EQ(ReadNumber(u"-0.000125e4"), -1.25);
}

}  // namespace

// The in-place road of the file's bytes gives, for every number it takes,
// the bits ReadNumber gives for the same text, whatever ends the text (a
// NUL, a quotation mark, a '<'), and leaves every other number to it, also
// when digits follow the end (they must not count).
TEST(ReadPlainNumber, GivesReadNumbersBitsForEveryNumberItTakes) {
  std::vector<std::string> texts;
  for (const NumberCase& c : kNumberCases)
    texts.emplace_back(c.text, c.text + std::char_traits<char16_t>::length(c.text));
  for (const char* text :
       {"123456789", "1234567890", "12345678.9", "1234567890123456789", "12345678901234567890",
        "9007199254740992", "9007199254740993", "000000000012.5", "1.2.3", "5.", "-0", "-0.0",
        "  +.5", "\r\n12", "46.5200271", "-113.677082", "1034.3", "1e3", "12.5 7"}) {
    texts.emplace_back(text);
  }
  std::mt19937_64 random(11);
  // With the bytes on either side of the digits, / and :, which a digit test
  // that is one off takes for digits.
  static constexpr char kChars[] = "0123456789012345678901234567890123456789..--+eE \t\r\nx/:";
  for (int i = 0; i < 100000; ++i) {
    std::string text;
    const std::size_t length = random() % 24;
    for (std::size_t k = 0; k < length; ++k) text += kChars[random() % (sizeof kChars - 1)];
    texts.push_back(text);
  }
  int taken = 0;
  for (const std::string& text : texts) {
    const std::u16string wide(text.begin(), text.end());
    const double expected = ReadNumber(wide.c_str());
    for (const char end : {'\0', '"', '<'}) {
      for (const char* const after : {"", "9", "99999999999999999999"}) {
        const std::string bytes = text + end + after;
        double value = 12345.0;
        if (!gpx::ReadPlainNumber(reinterpret_cast<const unsigned char*>(bytes.c_str()), value))
          continue;
        ++taken;
        ASSERT_EQ(std::signbit(value), std::signbit(expected)) << text << " + " << after;
        ASSERT_EQ(value, expected) << text << " + " << after;
      }
    }
  }
  EXPECT_GT(taken, 30000);  // the usual numbers are many among them
}

// The number of a text that arrives in pieces (an ele's text as the streaming
// reader gets it): at every split point of hard numbers, as 16-bit
// characters and as bytes, and one character at a time, the bits of the
// value the whole text gives. Expected values are C++ literals again, so
// the whole-text reading is checked as well, independently.
struct PiecesCase {
  std::string text;
  bool finite;  // the text begins with a finite number
  double expected;
};

std::string Repeated(char c, std::size_t count) { return std::string(count, c); }

std::vector<PiecesCase> HardNumbers() {
  const std::string halfway = "9007199254740993";  // 2^53 + 1: halfway between two doubles
  return {
      // Halfway and boundary cases.
      {halfway, true, 9007199254740992.0},  // to even
      {"9007199254740995", true, 9007199254740996.0},
      {"-" + halfway + ".0000", true, -9007199254740992.0},
      {"2.2250738585072011e-308", true, 2.2250738585072011e-308},
      {"2.2250738585072012e-308", true, 2.2250738585072012e-308},
      {"4.9406564584124654e-324", true, std::numeric_limits<double>::denorm_min()},
      {"2.4703282292062328e-324", true, std::numeric_limits<double>::denorm_min()},
      {"2.4703282292062327e-324", true, 0.0},  // just below half the smallest: zero
      {"1.7976931348623157e308", true, 1.7976931348623157e308},
      {"1.7976931348623158e308", true, 1.7976931348623157e308},
      {"1.7976931348623159e308", false, 0.0},
      // Past the kept digits: only whether a later digit is not 0 counts.
      {halfway + Repeated('0', 850) + "e-850", true, 9007199254740992.0},
      {halfway + Repeated('0', 850) + "1e-851", true, 9007199254740994.0},
      {"0." + Repeated('0', 900) + halfway + Repeated('0', 820) + "1e916", true,
       9007199254740994.0},
      {Repeated('0', 1000) + "12." + Repeated('0', 1000) + "x", true, 12.0},
      {"1" + Repeated('0', 900), false, 0.0},  // 1e900
      {"0." + Repeated('0', 1000) + "1e1001", true, 1.0},
      {"-0." + Repeated('0', 500) + "1e100", true, -0.0},  // 1e-401, as a zero with its sign
      // Exponents.
      {"1e308", true, 1e308},
      {"1e309", false, 0.0},
      {"1E+5", true, 1e5},
      {"25e-1", true, 2.5},
      {"1e", true, 1.0},
      {"1e+", true, 1.0},
      {"1e-x", true, 1.0},
      {"7e0000000000000000000000000001", true, 70.0},
      {"1e99999999999999999999", false, 0.0},
      {"-1e-99999999999999999999", true, -0.0},
      {"123456789012345678901234567890e-29", true, 1.2345678901234568},
      // Signs.
      {"-0", true, -0.0},
      {"+0.0", true, 0.0},
      {"-.5", true, -0.5},
      {"+5.", true, 5.0},
      {"-", false, 0.0},
      {"+", false, 0.0},
      {"+-1", false, 0.0},
      {"-.", false, 0.0},
      {".e5", false, 0.0},
      // White space.
      {"   42", true, 42.0},
      {"\t\n\v\f\r 7.5", true, 7.5},
      {"- 3", false, 0.0},
      {"12.5   9", true, 12.5},
      // Garbage.
      {"", false, 0.0},
      {"   ", false, 0.0},
      {"abc", false, 0.0},
      {"nan", false, 0.0},
      {"inf", false, 0.0},
      {"0x1p3", true, 0.0},
      {"1.2.3", true, 1.2},
      {"12abc", true, 12.0},
      {"1e5x9", true, 1e5},
      {"400 metres", true, 400.0},
  };
}

struct PiecesResult {
  bool finite = false;
  double value = 0.0;
};

template <class Char>
PiecesResult ReadInPieces(const std::basic_string<Char>& text, std::size_t split) {
  gpx::NumberInPieces number;
  number.Take(text.data(), text.data() + split);
  number.Take(text.data() + split, text.data() + text.size());
  PiecesResult result;
  result.finite = number.Finite(result.value);
  return result;
}

void ExpectSameBits(const PiecesResult& result, const PiecesCase& c) {
  EXPECT_EQ(result.finite, c.finite);
  if (!c.finite) return;
  EXPECT_EQ(std::bit_cast<std::uint64_t>(result.value), std::bit_cast<std::uint64_t>(c.expected))
      << result.value << " instead of " << c.expected;
}

TEST(NumberInPieces, GivesTheWholeTextsNumberAtEverySplitPoint) {
  for (const PiecesCase& c : HardNumbers()) {
    SCOPED_TRACE(c.text.size() > 60 ? c.text.substr(0, 60) + "..." : c.text);
    const std::u16string wide(c.text.begin(), c.text.end());
    const std::basic_string<unsigned char> bytes(c.text.begin(), c.text.end());
    PiecesResult whole;
    whole.finite = gpx::ReadFiniteNumber(wide.c_str(), whole.value);
    ExpectSameBits(whole, c);
    for (std::size_t split = 0; split <= c.text.size(); ++split) {
      SCOPED_TRACE("split after " + std::to_string(split) + " characters");
      ExpectSameBits(ReadInPieces(wide, split), c);
      ExpectSameBits(ReadInPieces(bytes, split), c);
      if (::testing::Test::HasFailure()) return;  // one split tells the fault
    }
    gpx::NumberInPieces byCharacter;
    for (const char16_t ch : wide) byCharacter.Take(&ch, &ch + 1);
    PiecesResult single;
    single.finite = byCharacter.Finite(single.value);
    ExpectSameBits(single, c);
  }
}

// Once the number has ended, nothing after it is looked at; before that,
// more text can still change it.
TEST(NumberInPieces, EndsAtTheFirstCharacterThatCannotContinueIt) {
  struct EndCase {
    const char* text;
    bool ended;
  };
  const EndCase cases[] = {
      {"", false},   {"  ", false},  {"-", false},   {"12", false},  {"12.", false},
      {"1e", false}, {"1e-", false}, {"1e5", false}, {"12 ", true},  {"x", true},
      {"-x", true},  {"1ex", true},  {"1.5.", true}, {"1e5e", true}, {". ", true},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.text);
    gpx::NumberInPieces number;
    const std::string text(c.text);
    const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
    number.Take(begin, begin + text.size());
    EXPECT_EQ(number.Ended(), c.ended);
  }
}

namespace {

// Whether `text` is a number ReadShortPlainNumber is meant to take: an
// optional '-', digits with at most one point, a digit at least, 15 bytes at
// most.
bool IsShortPlainNumber(const std::string& text) {
  if (text.empty() || text.size() > 15) return false;
  std::size_t k = text[0] == '-' ? 1 : 0;
  bool digit = false;
  bool point = false;
  for (; k < text.size(); ++k) {
    if (text[k] >= '0' && text[k] <= '9') {
      digit = true;
    } else if (text[k] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digit;
}

}  // namespace

// The short number read in vector steps takes exactly the short plain
// numbers, each with ReadNumber's bits, whatever lies before it in the
// sixteen bytes it loads (digits, points and signs there must not count:
// a mask that is one lane off takes them) and whatever ends it.
TEST(ReadShortPlainNumber, TakesTheShortPlainNumbersWithReadNumbersBits) {
  std::vector<std::string> texts;
  for (const NumberCase& c : kNumberCases)
    texts.emplace_back(c.text, c.text + std::char_traits<char16_t>::length(c.text));
  for (const char* text : {"0",
                           "-0",
                           "-0.0",
                           "5.",
                           ".5",
                           "-.5",
                           "-",
                           ".",
                           "-.",
                           "1.2.3",
                           "--1",
                           "1-",
                           "46.5200271",
                           "-113.677082",
                           "48.50483940",
                           "13.73415470",
                           "284.00000",
                           "123456789012345",
                           "999999999999999",
                           "-99999999999999",
                           "12345678.901234",
                           "0.0000000000001",
                           "1234567890123456",
                           "-12345678901234.5",
                           "00000000000001",
                           "+1",
                           " 1",
                           "1 ",
                           "1e3"}) {
    texts.emplace_back(text);
  }
  std::mt19937_64 random(17);
  static constexpr char kChars[] = "01234567890123456789012345678901234567890123456789..-+e /:";
  for (int i = 0; i < 200000; ++i) {
    std::string text;
    const std::size_t length = random() % 18;
    for (std::size_t k = 0; k < length; ++k) text += kChars[random() % (sizeof kChars - 1)];
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    const std::u16string wide(text.begin(), text.end());
    const double expected = ReadNumber(wide.c_str());
    for (const char* const before :
         {"9999999999999999", "-.-.-.-.-.-.-.-.", "<trkpt lat=\"\" x="}) {
      for (const char end : {'"', '<', '\0'}) {
        const std::string bytes = before + text + end;
        const auto* const begin =
            reinterpret_cast<const unsigned char*>(bytes.data()) + std::strlen(before);
        double value = 12345.0;
        const bool read = gpx::ReadShortPlainNumber(begin, begin + text.size(), value);
        ASSERT_EQ(read, IsShortPlainNumber(text)) << before << " | " << text;
        if (!read) {
          ASSERT_EQ(value, 12345.0) << text;
          continue;
        }
        ASSERT_EQ(std::signbit(value), std::signbit(expected)) << before << " | " << text;
        ASSERT_EQ(value, expected) << before << " | " << text;
      }
    }
  }
}
