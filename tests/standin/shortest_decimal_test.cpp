// The writers' number text: WriteExactDecimal, which formats most values on
// a road of its own (WriteShortestFixed) for speed, must give exactly the
// text std::to_chars gave before, so that files stay the same byte for byte
// and the native and Windows outputs stay identical.
//
// PDGPX_DECIMAL_SAMPLES=<count> runs the pseudo-random part on that many
// values instead of the default, for a long run by hand.

#include "standin/export/shortest_decimal.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "standin/export/text_format.h"
#include "tests/standin/decimal_cases.h"
#include "tests/support/splitmix64.h"

namespace {

using test_support::LibraryDecimal;

std::string Written(double value) {
  char text[standin::kDecimalSpace];
  return std::string(text, standin::WriteExactDecimal(text, value));
}

// Checks one value; true when it was the same. The first few differences
// are reported with the value's bits.
bool SameAsLibrary(double value, int& reported) {
  const std::string ours = Written(value);
  const std::string library = LibraryDecimal(value);
  if (ours == library) return true;
  if (reported++ < 10) {
    ADD_FAILURE() << "bits 0x" << std::hex << std::bit_cast<std::uint64_t>(value) << ": wrote "
                  << ours << ", the library writes " << library;
  }
  return false;
}

std::uint64_t SampleCount() {
  const char* text = std::getenv("PDGPX_DECIMAL_SAMPLES");
  return text != nullptr ? std::strtoull(text, nullptr, 10) : 3000000;
}

TEST(ShortestDecimal, EdgeValuesAreWrittenAsTheLibraryWritesThem) {
  int reported = 0;
  std::uint64_t values = 0, fast = 0, differ = 0;
  test_support::ForEachEdgeDouble([&](double v) {
    ++values;
    char text[standin::kShortestFixedSpace];
    if (standin::WriteShortestFixed(text, v) != nullptr) ++fast;
    if (!SameAsLibrary(v, reported)) ++differ;
  });
  EXPECT_EQ(differ, 0u) << "of " << values;
  // Both roads were taken.
  EXPECT_GT(fast, 0u);
  EXPECT_LT(fast, values);
}

TEST(ShortestDecimal, PseudoRandomValuesAreWrittenAsTheLibraryWritesThem) {
  int reported = 0;
  std::uint64_t values = 0, differ = 0;
  test_support::ForEachSampleDouble(0xD0C5A11u, SampleCount(), [&](double v) {
    ++values;
    if (!SameAsLibrary(v, reported)) ++differ;
  });
  EXPECT_EQ(differ, 0u) << "of " << values;
}

// The fast road takes zero and magnitudes in [2^-28, 2^53); everything else
// goes to the library.
TEST(ShortestDecimal, TheFastRoadTakesZeroAndTheDrawingRange) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const double belowSmallest = std::nextafter(0x1p-28, 0.0);
  const double belowLargest = std::nextafter(0x1p53, 0.0);
  struct Case {
    double value;
    bool fast;
  };
  const Case cases[] = {
      {0.0, true},
      {-0.0, true},
      {0x1p-28, true},
      {belowSmallest, false},
      {belowLargest, true},
      {-belowLargest, true},
      {0x1p53, false},
      {1e300, false},
      {5e-324, false},
      {kInf, false},
      {-kInf, false},
      {std::nan(""), false},
      {500000.0, true},
      {-0.25, true},
      {4649776.2247399995, true},
  };
  for (const Case& c : cases) {
    char text[standin::kShortestFixedSpace];
    EXPECT_EQ(standin::WriteShortestFixed(text, c.value) != nullptr, c.fast) << c.value;
  }
}

// Values at the edges of the road a 32-bit processor takes for most numbers
// (from 2^9 to below 2^51, the fraction scaled alone): its ends and the
// values just outside, fractions of up to 8 places and of more (split
// apart another way), whole parts from 10^8 on, ties between two shortest
// decimals (the even one wins), whole numbers and powers of two on it, and
// drawing coordinates of both signs. Natively the same values go the
// general road, which must give the same text.
TEST(ShortestDecimal, TheUsualRoadsEdgesAreWrittenAsTheLibraryWritesThem) {
  const double values[] = {
      512.0,                       // the road's lowest binade, a whole number
      std::nextafter(512.0, 0.0),  // just below: the general road
      512.0000000000001,           // the road's smallest step
      1023.9999999999999,          // the highest fraction below a power of two
      1024.0,                      // a power of two: its lower neighbour is half as far
      1000.0,
      1031.1,
      2999.9,
      -1031.1,
      2251799813685247.5,  // the road's largest value (one place)
      0x1p51,              // just above: the general road
      4503599627370495.5,
      0x1p52,
      1125899906842624.25,  // a tie at one place: .2, the even one
      1125899906842624.75,  // a tie at one place: .8, the even one
      67108864.5,           // 2^26: eight places
      67108863.999999985,   // just below 2^26: nine places
      99999999.999999985,   // the largest whole part below 10^8
      100000000.25,         // a whole part of nine digits
      123456789012.5,       // and of twelve
      4649776.2247399995,
      416571.50105199177,
      -5152525.607532332,
      834000.0000000001,
  };
  int reported = 0;
  for (double v : values) {
    EXPECT_TRUE(SameAsLibrary(v, reported)) << v;
    char text[standin::kShortestFixedSpace];
    EXPECT_NE(standin::WriteShortestFixed(text, v), nullptr) << v;
  }
}

// Short decimals of the drawing's range (2^9 to 2^31), whose double lies
// just below the decimal: their digits at the scale end in 9s, and the
// chosen decimal carries into the first eight places (which the 32-bit
// road splits off before it chooses), up to a fraction of all 9s; and the
// same decimals with more places and at every magnitude, with neighbours.
TEST(ShortestDecimal, DecimalsThatCarryIntoTheirFirstEightPlacesAreWrittenAsTheLibraryWritesThem) {
  const double values[] = {
      512.9,           1000.3,         1000.99999999,   123456.2,        123456.9999999,
      416571.1,        416571.92,      416571.99999999, 834000.7,        834000.99,
      834000.99999999, 5152525.9,      9329999.99,      9329999.9999999, 2147483646.9,
      1023.99999999,   65535.99999999, 1048575.9999999, 16777215.999999, 99999999.99,
  };
  int reported = 0;
  for (double v : values) EXPECT_TRUE(SameAsLibrary(v, reported)) << v;

  test_support::Random random(0xCA22u);
  std::uint64_t differ = 0;
  for (int i = 0; i < 200000; ++i) {
    const std::uint64_t state = random.Next();
    const int magnitude = 9 + static_cast<int>(state % 22);      // 2^9 to 2^31
    const int places = 1 + static_cast<int>((state >> 8) % 10);  // 1 to 10
    const double whole =
        std::floor(std::ldexp(1.0 + test_support::UnitInterval(random.Next()), magnitude));
    // Fractions of random digits, or of all 9s, which carry the furthest.
    const double scale = std::pow(10.0, places);
    const double digits = (state >> 20) % 4 == 0
                              ? scale - 1
                              : std::floor(test_support::UnitInterval(random.Next()) * scale);
    const std::string text =
        std::to_string(static_cast<std::uint64_t>(whole)) + "." +
        std::string(static_cast<std::size_t>(places) -
                        std::to_string(static_cast<std::uint64_t>(digits)).size(),
                    '0') +
        std::to_string(static_cast<std::uint64_t>(digits));
    test_support::WithNeighbours(std::strtod(text.c_str(), nullptr), 1, [&](double v) {
      if (!SameAsLibrary(v, reported)) ++differ;
    });
  }
  EXPECT_EQ(differ, 0u);
}

// The fast road writes whole blocks for speed: never beyond the room it
// asks for, and its text ends where it says.
TEST(ShortestDecimal, TheFastRoadStaysInsideItsRoom) {
  const double values[] = {0x1p-28, 1.2345678901234567e-5, 4503599627370495.5, -9007199254740991.0,
                           0.1,     123456789.00000001};
  for (double v : values) {
    char text[standin::kShortestFixedSpace + 16];
    std::memset(text, '#', sizeof text);
    char* end = standin::WriteShortestFixed(text, v);
    ASSERT_NE(end, nullptr) << v;
    for (std::size_t i = standin::kShortestFixedSpace; i < sizeof text; ++i) {
      EXPECT_EQ(text[i], '#') << v << " wrote at " << i;
    }
    std::string library = LibraryDecimal(v);
    if (library.ends_with(".0")) library.resize(library.size() - 2);
    EXPECT_EQ(std::string(text, end), library);
  }
}

// The same for pseudo-random values of every kind, with and without the
// ".0" after a whole number: the digits go out in blocks of 8 and 16 bytes,
// whose last one reaches furthest past the text's end.
TEST(ShortestDecimal, TheFastRoadStaysInsideItsRoomForAnyValue) {
  std::uint64_t fast = 0;
  test_support::ForEachSampleDouble(0x5EA7u, 400000, [&](double v) {
    for (bool pointAfterWhole : {false, true}) {
      char text[standin::kShortestFixedSpace + 16];
      std::memset(text, '#', sizeof text);
      char* end = standin::WriteShortestFixed(text, v, pointAfterWhole);
      if (end == nullptr) continue;
      ++fast;
      for (std::size_t i = standin::kShortestFixedSpace; i < sizeof text; ++i)
        ASSERT_EQ(text[i], '#') << v << " wrote at " << i;
      std::string library = LibraryDecimal(v);
      if (!pointAfterWhole && library.ends_with(".0")) library.resize(library.size() - 2);
      ASSERT_EQ(std::string(text, end), library);
    }
  });
  EXPECT_GT(fast, 0u);
}

// The road for decimals of few places (elevations): the library's text for
// every value it takes, and every decimal of at most three places below its
// limit taken; nothing written for any other value.
TEST(ShortestDecimal, DecimalsOfFewPlacesAreWrittenAsTheLibraryWritesThem) {
  const auto few = [](double v, std::string& text) {
    char buffer[standin::kShortestFixedSpace];
    char* end = standin::WriteFewPlaces(buffer, v);
    text.assign(buffer, end != nullptr ? end : buffer);
    return end != nullptr;
  };
  std::string text;
  struct Case {
    double value;
    bool taken;
  };
  const Case cases[] = {
      {0.0, true},
      {-0.0, true},
      {1033.2, true},
      {-12.25, true},
      {0.001, true},
      {-0.001, true},
      {0.1, true},
      {100.0, true},
      {1000.5, true},
      {999.999, true},
      {2147482.999, true},
      {-2147482.999, true},
      {8848.86, true},
      {-430.5, true},
      {12.0625, false},
      {0.0001, false},
      {0.1 + 0.2, false},
      {2147483.0, false},
      {-2147483.0, false},
      {1e300, false},
      {5e-324, false},
      {1033.2000000000003, false},
      {std::numeric_limits<double>::infinity(), false},
      {std::numeric_limits<double>::quiet_NaN(), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(few(c.value, text), c.taken) << c.value;
    if (c.taken) {
      EXPECT_EQ(text, LibraryDecimal(c.value)) << c.value;
    }
  }
  // Decimals of zero to three places of every magnitude below the limit, and
  // values around them.
  // In thousandths, with as many zeros at the end as places are missing.
  constexpr std::int64_t kUnitOfPlaces[] = {1000, 100, 10, 1};
  test_support::Random random(0xE1E7u);
  int reported = 0;
  for (int i = 0; i < 400000; ++i) {
    const std::uint64_t state = random.Next();
    const std::int64_t unit = kUnitOfPlaces[state >> 62];
    auto thousandths = static_cast<std::int64_t>((state >> 20) % 2147482999u) >>
                       static_cast<int>((state >> 8) % 31);
    thousandths -= thousandths % unit;
    const double decimal =
        static_cast<double>((state & 1) != 0 ? -thousandths : thousandths) / 1000.0;
    for (const double v : {decimal, std::nextafter(decimal, 1e9), std::nextafter(decimal, -1e9)}) {
      const bool taken = few(v, text);
      if (v == decimal && !taken && reported++ < 10) ADD_FAILURE() << "not taken: " << v;
      if (taken && text != LibraryDecimal(v) && reported++ < 10)
        ADD_FAILURE() << "wrote " << text << " for " << v << ", the library " << LibraryDecimal(v);
    }
  }
  EXPECT_EQ(reported, 0);
}

}  // namespace
