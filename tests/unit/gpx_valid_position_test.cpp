/*
 * Checks the two steps that turn attribute texts into a usable position: reading a text as a
 * finite number, and testing a latitude and longitude pair against the globe's bounds. Both are
 * driven by tables whose last column is printed when a row fails. The readers report success by
 * their return value and deliver the number through a reference, so the tests check both,
 * including that a failed read leaves the caller's number alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "gpx/number_text.h"
#include "gpx/valid_position.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

struct PositionRangeCase {
  double latitude;
  double longitude;
  bool valid;
  const char* why;
};

// The second argument of nextafter only gives a direction: the result is the very next double,
// about 90.00000000000001 for the north pole, so even a tiny tolerance at the bounds would fail
// here. The NaN rows matter because a NaN compares false with everything, and a test that only
// rejects values beyond a bound would accept them.
const PositionRangeCase kRangeCases[] = {
    {46.25, 7.5, true, "an ordinary position"},
    {0.0, 0.0, true, "the origin is a position like any other"},
    {90.0, -180.0, true, "the north pole on the antimeridian: bounds included"},
    {-90.0, 180.0, true, "the south pole on the antimeridian"},
    {-0.0, -0.0, true, "negative zero"},
    {std::nextafter(90.0, 100.0), 0.0, false, "just north of the pole"},
    {std::nextafter(-90.0, -100.0), 0.0, false, "just south of the pole"},
    {0.0, std::nextafter(180.0, 200.0), false, "just east of the antimeridian"},
    {0.0, std::nextafter(-180.0, -200.0), false, "just west of the antimeridian"},
    {91.0, 0.0, false, "a latitude that would land in a zone past 60"},
    {100.0, 200.0, false, "a recorder's pause marker"},
    {1.5e303, 0.0, false, "a huge latitude"},
    {kNaN, 0.0, false, "no latitude"},
    {0.0, kNaN, false, "no longitude"},
    {kNaN, kNaN, false, "neither"},
    {kInfinity, 0.0, false, "an infinite latitude"},
    {0.0, -kInfinity, false, "an infinite longitude"},
};

TEST(ValidPosition, OnlyFinitePositionsOnTheGlobeAreValid) {
  for (const PositionRangeCase& c : kRangeCases) {
    EXPECT_EQ(gpx::IsValidPosition(c.latitude, c.longitude), c.valid) << c.why;
  }
}

struct CoordinateCase {
  std::u16string value;
  bool readable;
  double degrees;  // when readable
  const char* why;
};

// A value of `length` characters: "1." and zeros.
std::u16string LongValue(std::size_t length) {
  // The resize counts the two characters already there, so a length of 63 gives 61 zeros. The
  // number is 1 at either length, which leaves the length alone to decide the result.
  std::u16string value = u"1.";
  value.resize(length, u'0');
  return value;
}

const CoordinateCase kCoordinateCases[] = {
    {u"46.25", true, 46.25, "a plain number"},
    {u" 46.25x", true, 46.25, "the number at the start of the value, after white space"},
    {u"-180", true, -180.0, "a negative integer"},
    {u"+4.5e1", true, 45.0, "sign and exponent"},
    {u"1e-400", true, 0.0, "too small to tell from zero is zero, a finite number"},
    {u"0x10", true, 0.0, "the 0 before the x is the number"},
    {u"100", true, 100.0, "readable: the range is the position's rule, not the reading's"},
    {u"", false, 0.0, "an empty value"},
    {u"abc", false, 0.0, "no number at all"},
    {u"  ", false, 0.0, "white space only"},
    {u"-", false, 0.0, "a sign alone"},
    {u".", false, 0.0, "a point alone"},
    {u"nan", false, 0.0, "not a number is no number"},
    {u"NaN", false, 0.0, "in any case"},
    {u"inf", false, 0.0, "infinity is no finite number"},
    {u"-infinity", false, 0.0, "nor negative infinity"},
    {u"1e400", false, 0.0, "too large to be finite"},
    {u"-1e400", false, 0.0, "too large, negative"},
    {LongValue(63), true, 1.0, "63 characters: the look-up still gives it"},
    {LongValue(64), false, 0.0, "64 characters: the look-up does not give it"},
    {LongValue(400), false, 0.0, "far longer"},
};

TEST(ValidPosition, CoordinateReadsAFiniteNumberOfAValueShorterThan64) {
  for (const CoordinateCase& c : kCoordinateCases) {
    // No row expects this value, so finding it afterwards shows that nothing was written. Zero
    // would not do, as "1e-400" really reads as 0.
    constexpr double kUntouched = -12345.0;
    double degrees = kUntouched;
    EXPECT_EQ(gpx::ReadCoordinate(c.value.c_str(), degrees), c.readable) << c.why;
    EXPECT_EQ(degrees, c.readable ? c.degrees : kUntouched) << c.why;
    // The finite reading and the plain reading agree on every readable value
    // that the look-up gives.
    if (c.value.size() < 64) {
      double finite = kUntouched;
      EXPECT_EQ(gpx::ReadFiniteNumber(c.value.c_str(), finite), c.readable) << c.why;
      // ReadNumber has no way to report failure: "abc" and "1e400" must both give 0, the same as a
      // text that reads as zero.
      EXPECT_EQ(gpx::ReadNumber(c.value.c_str()), c.readable ? finite : 0.0) << c.why;
    }
  }
}

TEST(ValidPosition, MissingAttributeIsNoCoordinate) {
  // Nonzero, so that a reader clearing its output on null would be noticed.
  double degrees = 7.0;
  EXPECT_FALSE(gpx::ReadCoordinate(nullptr, degrees));
  EXPECT_EQ(degrees, 7.0);
  EXPECT_FALSE(gpx::ReadFiniteNumber(nullptr, degrees));
  EXPECT_EQ(degrees, 7.0);
}

}  // namespace
