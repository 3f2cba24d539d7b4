// The projection's own sine, cosine and tangent (gpx/trig.h): accuracy
// against the 64-bit-mantissa long double functions, exact symmetries and
// special values, and the fall-back beyond the exact reduction.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "gpx/trig.h"
#include "tests/support/splitmix64.h"

namespace {

using test_support::Random;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kDegToRad = 0.017453292519943295;

// The bounds derived in gpx/trig.h, plus the reference's uncertainty.
constexpr double kSinCosBound = 0.518;
constexpr double kTanBound = 0.539;

bool HaveLongDoubleReference() { return std::numeric_limits<long double>::digits >= 64; }

// |got - exact| in units of the last place of doubles at |exact| (2^(e-52)
// for 2^e <= |exact| < 2^(e+1)). The reference is good to about 2^-63
// relative, a thousandth of a double ulp.
double UlpError(double got, long double exact) {
  int exponent = 0;
  std::frexp(exact, &exponent);  // |exact| = m 2^exponent, 1/2 <= m < 1
  const long double ulp = std::ldexp(1.0L, exponent - 53);
  return static_cast<double>(std::fabs(static_cast<long double>(got) - exact) / ulp);
}

// Largest error and how often the result is the double nearest to the
// reference, for one function.
class ErrorTally {
 public:
  explicit ErrorTally(const char* name) : name_(name) {}

  void Add(double x, double got, long double exact) {
    const double error = UlpError(got, exact);
    if (error > worst_) {
      worst_ = error;
      worstAt_ = x;
    }
    ++count_;
    if (got == static_cast<double>(exact)) ++nearest_;
  }

  void Report(double bound) const {
    std::printf("%s: max %.4f ulp at %a; %.4f %% of %ld correctly rounded\n", name_, worst_,
                worstAt_, 100.0 * static_cast<double>(nearest_) / static_cast<double>(count_),
                count_);
    EXPECT_LE(worst_, bound) << name_ << " at " << std::hexfloat << worstAt_;
  }

 private:
  const char* name_;
  double worst_ = 0;
  double worstAt_ = 0;
  long count_ = 0;
  long nearest_ = 0;
};

class TrigAccuracy : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveLongDoubleReference()) GTEST_SKIP() << "long double has no 64-bit mantissa here";
  }

  void Check(double x) {
    const long double xl = x;
    sin_.Add(x, gpx::Sin(x), std::sin(xl));
    cos_.Add(x, gpx::Cos(x), std::cos(xl));
    tan_.Add(x, gpx::Tan(x), std::tan(xl));
  }

  void Report() const {
    sin_.Report(kSinCosBound);
    cos_.Report(kSinCosBound);
    tan_.Report(kTanBound);
  }

  ErrorTally sin_{"sin"}, cos_{"cos"}, tan_{"tan"};
};

// What the projection asks for: phi, 2 phi, 4 phi and 6 phi for latitudes up
// to a little beyond the poles (|6 phi| <= 9.95).
TEST_F(TrigAccuracy, OverTheProjectionsArguments) {
  Random random(1);
  for (int i = 0; i < 400000; ++i) {
    const double phi = random.Uniform(-95.0, 95.0) * kDegToRad;
    for (double x : {phi, 2.0 * phi, 4.0 * phi, 6.0 * phi}) Check(x);
  }
  Report();
}

// Arguments of every size up to the reduction limit: uniform in the
// exponent, so that small ones, the table's range and big k all count.
TEST_F(TrigAccuracy, OverTheWholeReducedRange) {
  Random random(2);
  for (int i = 0; i < 400000; ++i) {
    const double x =
        std::fmin(std::exp2(random.Uniform(-30.0, std::log2(gpx::kTrigReductionLimit))),
                  gpx::kTrigReductionLimit);
    Check(random.Uniform(0.0, 1.0) < 0.5 ? -x : x);
  }
  Report();
}

// The doubles closest to multiples of pi/2, relative to their size, where
// the reduction cancels most (tests/utm/trig_tables.py finds them: 2^j times
// the double nearest to 29 pi/2), and their neighbours; there cos or sin is
// tiny and tan huge or tiny.
TEST_F(TrigAccuracy, NearMultiplesOfHalfPi) {
  const double kClosest[] = {0x1.6c6cbc45dc8dep+5, 0x1.6c6cbc45dc8dep+6, 0x1.6c6cbc45dc8dep+10,
                             0x1.6c6cbc45dc8dep+19, 0x1.6c6cbc45dc8dep+20};
  for (double x : kClosest) {
    const long double xl = x;
    // |y| = 6.2e-19 2^j for x = 2^j times the double nearest to 29 pi/2.
    EXPECT_LT(std::fmin(std::fabs(std::sin(xl)), std::fabs(std::cos(xl))), 1.4e-20L * xl)
        << std::hexfloat << x;
    for (double v : {std::nextafter(x, 0.0), x, std::nextafter(x, kInf)}) {
      Check(v);
      Check(-v);
    }
  }
  // Every k pi/2 up to 2^14 and its neighbours.
  for (int k = 1; k <= 16384; ++k) {
    const double x = static_cast<double>(k * (3.14159265358979323846264338327950288L / 2));
    Check(x);
    Check(std::nextafter(x, 0.0));
    Check(std::nextafter(x, kInf));
  }
  // The ends of the table (|y| near pi/4) and of the Taylor range of sine.
  for (double x : {0.78539816339744828, 0.78539816339744839, 2.3561944901923448, 0.12109375,
                   0.12109375 - 0x1p-56}) {
    for (double v : {std::nextafter(x, 0.0), x, std::nextafter(x, kInf)}) Check(v);
  }
  Report();
}

// Reversing the sign of x reverses sin and tan and keeps cos, bit for bit:
// the projection's southern northings mirror the northern ones exactly.
TEST(Trig, SymmetricBitForBit) {
  Random random(3);
  for (int i = 0; i < 200000; ++i) {
    const double x =
        i % 2 == 0 ? random.Uniform(0.0, 10.0) : std::exp2(random.Uniform(-40.0, 20.6));
    ASSERT_EQ(gpx::Sin(-x), -gpx::Sin(x)) << std::hexfloat << x;
    ASSERT_EQ(gpx::Cos(-x), gpx::Cos(x)) << std::hexfloat << x;
    ASSERT_EQ(gpx::Tan(-x), -gpx::Tan(x)) << std::hexfloat << x;
  }
}

// SinCosTanOf shares one reduction between the three and must give what the
// single functions give, beyond the limit as well.
TEST(Trig, SinCosTanOfGivesTheBitsOfTheSingleFunctions) {
  Random random(4);
  for (int i = 0; i < 200000; ++i) {
    const double x = random.Uniform(-12.0, 12.0) * (i % 3 == 0 ? 1e5 : 1.0);
    const gpx::SinCosTan all = gpx::SinCosTanOf(x);
    ASSERT_EQ(all.sine, gpx::Sin(x)) << std::hexfloat << x;
    ASSERT_EQ(all.cosine, gpx::Cos(x)) << std::hexfloat << x;
    ASSERT_EQ(all.tangent, gpx::Tan(x)) << std::hexfloat << x;
  }
}

TEST(Trig, ZeroAndTinyArguments) {
  EXPECT_EQ(gpx::Cos(0.0), 1.0);
  EXPECT_EQ(gpx::Cos(-0.0), 1.0);
  for (double zero : {0.0, -0.0}) {
    EXPECT_EQ(gpx::Sin(zero), 0.0);
    EXPECT_EQ(std::signbit(gpx::Sin(zero)), std::signbit(zero));
    EXPECT_EQ(gpx::Tan(zero), 0.0);
    EXPECT_EQ(std::signbit(gpx::Tan(zero)), std::signbit(zero));
  }
  // Below 2^-26, x^3 / 6 and x^3 / 3 are under half an ulp of x, and x^2 / 2
  // under half an ulp of 1 below 2^-27: the correctly rounded results are x
  // and 1.
  for (double x :
       {std::numeric_limits<double>::denorm_min(), 1e-310, std::numeric_limits<double>::min(),
        1e-300, 1e-20, 0x1p-28, 0x1.fffffffffffffp-28}) {
    for (double v : {x, -x}) {
      EXPECT_EQ(gpx::Sin(v), v) << v;
      EXPECT_EQ(gpx::Tan(v), v) << v;
      EXPECT_EQ(gpx::Cos(v), 1.0) << v;
    }
  }
}

TEST(Trig, InfinitiesAndNanGiveNan) {
  for (double x : {kInf, -kInf, kNan, -kNan}) {
    EXPECT_TRUE(std::isnan(gpx::Sin(x))) << x;
    EXPECT_TRUE(std::isnan(gpx::Cos(x))) << x;
    EXPECT_TRUE(std::isnan(gpx::Tan(x))) << x;
    const gpx::SinCosTan all = gpx::SinCosTanOf(x);
    EXPECT_TRUE(std::isnan(all.sine) && std::isnan(all.cosine) && std::isnan(all.tangent)) << x;
  }
}

// Up to the limit the reduction is ours; beyond it the platform's functions
// answer (documented: results there may differ between platforms).
TEST(Trig, BeyondTheLimitThePlatformFunctionsAnswer) {
  const double limit = gpx::kTrigReductionLimit;
  EXPECT_LT(limit, 1048576 * (3.14159265358979323846264338327950288L / 2))
      << "quotients stay at most 2^20";
  for (double x : {std::nextafter(limit, kInf), 2e6, 1e10, 1e300, -3e7}) {
    EXPECT_EQ(gpx::Sin(x), std::sin(x)) << x;
    EXPECT_EQ(gpx::Cos(x), std::cos(x)) << x;
    EXPECT_EQ(gpx::Tan(x), std::tan(x)) << x;
  }
  if (!HaveLongDoubleReference()) return;
  for (double x : {limit, -limit, std::nextafter(limit, 0.0)}) {
    EXPECT_LE(UlpError(gpx::Sin(x), std::sin(static_cast<long double>(x))), kSinCosBound) << x;
    EXPECT_LE(UlpError(gpx::Cos(x), std::cos(static_cast<long double>(x))), kSinCosBound) << x;
    EXPECT_LE(UlpError(gpx::Tan(x), std::tan(static_cast<long double>(x))), kTanBound) << x;
  }
}

// The table of sin(i/128) and cos(i/128): each pair is the nearest double
// and the rest, against the long double functions.
TEST(Trig, TableHoldsSineAndCosineOfItsPoints) {
  if (!HaveLongDoubleReference()) GTEST_SKIP() << "long double has no 64-bit mantissa here";
  using gpx::trig_detail::kSinCosTable;
  for (int i = 0; i < gpx::trig_detail::kTableSize; ++i) {
    const long double x = i / 128.0L;
    const auto& entry = kSinCosTable[i];
    const long double sinX = std::sin(x), cosX = std::cos(x);
    EXPECT_EQ(entry.sinHi, static_cast<double>(sinX)) << i;
    EXPECT_EQ(entry.cosHi, static_cast<double>(cosX)) << i;
    EXPECT_LE(std::fabs(static_cast<long double>(entry.sinHi) + entry.sinLo - sinX),
              0x1p-63L * sinX)
        << i;
    EXPECT_LE(std::fabs(static_cast<long double>(entry.cosHi) + entry.cosLo - cosX),
              0x1p-63L * cosX)
        << i;
  }
}

}  // namespace
