#pragma once

// Sine, cosine and tangent of our own, for the UTM projection. Platform math
// libraries round some results differently in the last bit, so the same file
// would give different drawings on different machines; these functions use
// IEEE double additions, multiplications and divisions only, each in the
// order written (contraction and fast-math are off in every build, and the
// 32-bit build computes in SSE2), so every build gives the same bits.
//
// Method:
//  - Cody-Waite reduction x = k pi/2 + y with pi/2 split into 33-bit parts
//    (k times each part is exact) and a 53-bit tail; y as a double-double.
//    Exact for |x| <= kTrigReductionLimit.
//  - a = |y| <= pi/4 + 2^-32. sin a for a < 0.12695: its Taylor polynomial
//    through a^11. Otherwise, and cos a always: a table of sin and cos of
//    i/128 (each a double-double) and sin(i/128 + d) = sin(i/128) cos d +
//    cos(i/128) sin d, |d| <= 1/256, with Taylor polynomials for sin d - d
//    (through d^5) and cos d - 1 (through d^6).
//  - tan a = sin a / cos a, or -cos a / sin a in odd quadrants, by one
//    double-double division from the two kernels' double-double results.
//
// Error bounds, derived below beside the code (u = 2^-53; "ulp" is that of
// the correctly rounded result): sin and cos within 0.517 ulp, tan within
// 0.538 ulp, for |x| <= kTrigReductionLimit. Measured against the 64-bit
// mantissa long double functions (bench/utm_trig_accuracy.cpp; the unit test
// samples two million arguments) on phi, 2 phi, 4 phi and 6 phi for every
// latitude in steps of 1e-6 degrees, and on 1e8 arguments up to the limit:
// sin and cos 0.5156 ulp at most, tan 0.5283; 99.88 % (projection) and
// 99.92 % (up to the limit) of the results correctly rounded.
//
// Beyond the limit (latitudes of millions of degrees), and for infinities and
// nan, the functions return std::sin, std::cos and std::tan: those results
// may differ between platforms in the last bits. Infinities and nan give nan.
//
// The implementation is inline, so that the compiler can interleave the
// projection's four evaluations per position; the table is in trig.cpp.

#include <bit>
#include <cmath>
#include <cstdint>

namespace gpx {

// The largest |x| reduced exactly: just below 2^20 pi/2, so that the
// quotient k is at most 2^20 and has at most 20 significant bits.
inline constexpr double kTrigReductionLimit = 1647099.0;

struct SinCosTan {
  double sine;
  double cosine;
  double tangent;
};

inline double Sin(double x);
inline double Cos(double x);
inline double Tan(double x);
// The three from one reduction; each has exactly the bits of Sin, Cos and
// Tan for the same argument.
inline SinCosTan SinCosTanOf(double x);

namespace trig_detail {

// Error analysis of the reduction. k = round(x 2/pi), ties to even (the
// same k for x and -x). |x| <= kTrigReductionLimit gives |k| <= 2^20. pi/2
// = P1 + P2 + P2t + 1.0e-37 = P1 + P2 + P3 + P3t + 7.4e-49, where P1, P2, P3
// are 33-bit truncations of what is left of pi/2 each time (their last 20
// bits are zero) and P2t, P3t the nearest doubles to what is left after P2
// and after P3. So k P1, k P2 and k P3 are exact (at most 20 + 33 bits), and
// x - k P1 is exact (Sterbenz: for k != 0, x and k P1 lie within a factor of
// 2 of each other). The two-sum with -k P2 is exact too; what rounds is
// k P2t and the sum of the low parts, which leaves y within 2^-100.3 +
// 2^-106 |y| of x - k pi/2. Where |y| is below 2^-28 (x close to a nonzero
// multiple of pi/2) that is not enough, and one more exact step with P3 and
// the tail P3t leaves an error below 2^-132. The smallest |y| of any double in range
// is 6.2e-19 = 2^-60.5 (the double nearest to 29 pi/2; tests/utm/
// trig_tables.py searches them all), so y = hi + lo has a relative error
// below 2^-71 everywhere, and |lo| <= 2^-48.7 + 2^-53 |hi|.

struct DoubleDouble {
  double hi;
  double lo;
};

// a + b exactly, for any a and b (Knuth).
[[gnu::always_inline]] inline DoubleDouble TwoSum(double a, double b) {
  const double s = a + b;
  const double bVirtual = s - a;
  const double aVirtual = s - bVirtual;
  return {s, (a - aVirtual) + (b - bVirtual)};
}

// a + b exactly, when |a| >= |b| or a is 0 (Dekker).
[[gnu::always_inline]] inline DoubleDouble FastTwoSum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}

// a = high + low exactly, high with 26 significant bits and low with at most
// 26 (Veltkamp; |a| is far below 2^995 here).
[[gnu::always_inline]] inline DoubleDouble SplitIntoHalves(double a) {
  constexpr double kSplitter = 134217729.0;  // 2^27 + 1
  const double c = kSplitter * a;
  const double high = c - (c - a);
  return {high, a - high};
}

// pi/2 in parts (tests/utm/trig_tables.py derives them).
inline constexpr double kHalfPi1 = 0x1.921fb54400000p+0;
inline constexpr double kHalfPi2 = 0x1.0b4611a600000p-34;
inline constexpr double kHalfPi2Tail = 0x1.3198a2e037073p-69;
inline constexpr double kHalfPi3 = 0x1.3198a2e000000p-69;
inline constexpr double kHalfPi3Tail = 0x1.b839a252049c1p-104;
inline constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
// Adding it rounds |t| < 2^51 to an integer (ties to even), which then sits
// in the low bits of the sum's significand.
inline constexpr double kRoundingShift = 0x1.8p52;
inline constexpr double kCancellationBound = 0x1p-28;

// |x|. The 32-bit Windows runtime's fabs is an x87 instruction in inline
// assembly, which takes the value through memory and the x87 stack; the
// builtin clears the sign bit in the SSE2 register. The same bits either way.
[[gnu::always_inline]] inline double Magnitude(double x) { return __builtin_fabs(x); }

[[gnu::always_inline]] inline int LowBitsOfShifted(double shifted, unsigned mask) {
  return static_cast<int>(std::bit_cast<std::uint64_t>(shifted) & mask);
}

// x = quadrant pi/2 + y (mod 2 pi).
struct Reduced {
  DoubleDouble y;
  int quadrant;  // 0 to 3
};

[[gnu::always_inline]] inline Reduced ReduceByHalfPi(double x) {
  const double shifted = x * kTwoOverPi + kRoundingShift;
  const double k = shifted - kRoundingShift;
  const int quadrant = LowBitsOfShifted(shifted, 3);
  const double r = x - k * kHalfPi1;
  const DoubleDouble s1 = TwoSum(r, -(k * kHalfPi2));
  if (Magnitude(s1.hi) >= kCancellationBound || k == 0.0) {
    return {{s1.hi, s1.lo - k * kHalfPi2Tail}, quadrant};
  }
  const DoubleDouble s2 = TwoSum(s1.hi, -(k * kHalfPi3));
  const double lo = (s1.lo + s2.lo) - k * kHalfPi3Tail;
  return {FastTwoSum(s2.hi, lo), quadrant};
}

// Error analysis of the kernels, for a = ah + al >= 0 (|al| <= 2^-48.7 and
// <= 2^-20 ah):
//  - Sine below 0.12695: sin a = ah + ah p(ah^2) + al (1 - ah^2/2), p from
//    the Taylor series through a^11 (remainder below 2^-68.2 a). ah p is
//    below 0.00269 a and carries 4.5 u of rounding, its sum with the al term
//    one more: 2^-59 a in all, 0.016 ulp.
//  - Table, i = round(128 ah), d = ah - i/128 (exact, |d| <= 2^-8), with the
//    double-doubles sn + snl = sin(i/128), cs + csl = cos(i/128) (errors
//    below 2^-107), s3 = sin d - d and c2 = cos d - 1 (remainders below
//    2^-68.3 and 2^-79.3, roundings below 2^-77 and 2^-68.4):
//      sin a = sn + cs d + ((cs - sn d) al + csl d + snl + sn c2 + cs s3),
//      cos a = cs - sn d + (csl - (sn + cs d) al - snl d + cs c2 - sn s3),
//    leaving out terms below 2^-65.7 (the largest: cs al c2). cs d, or sn d,
//    is below 2^-8 and rounds by 2^-62 at most, and so does its sum with the
//    rest; the rest's own roundings stay below 2^-67. In all 2^-60.9. Sine
//    comes here for a >= 0.12695 only, so its results are above 0.1266 (ulp
//    >= 2^-55): 0.017 ulp; cosine's are above 0.7071 (ulp 2^-53): 0.004 ulp.
//  Each kernel ends with a fast two-sum of its leading value and its
//  correction: the high part is the rounded result, within 0.517 ulp (with
//  the reduction's 2^-71, 0.00001 ulp), and the pair a normalised
//  double-double within 2^-57.9 (sine) and 2^-60.5 (cosine) relative.

// Taylor coefficients (-1)^n / (2n+1)! and (-1)^n / (2n)!, rounded.
inline constexpr double kS3 = -0x1.5555555555555p-3;
inline constexpr double kS5 = 0x1.1111111111111p-7;
inline constexpr double kS7 = -0x1.a01a01a01a01ap-13;
inline constexpr double kS9 = 0x1.71de3a556c734p-19;
inline constexpr double kS11 = -0x1.ae64567f544e4p-26;
inline constexpr double kC2 = -0.5;
inline constexpr double kC4 = 0x1.5555555555555p-5;
inline constexpr double kC6 = -0x1.6c16c16c16c17p-10;

inline constexpr double kTableStep = 0x1p-7;
// Sine takes the Taylor polynomial below it, so that its table results are
// all above 0.125 (sin 0.12695 = 0.12661), where the ulp is 2^-55.
inline constexpr double kSineTaylorLimit = 0x1.04p-3;  // 0.126953125
// round(128 (pi/4 + 2^-32)) = 101 is the last index used.
inline constexpr int kTableSize = 102;

// sin(i/128) and cos(i/128), each the nearest double and the nearest double
// to what is left.
struct TableEntry {
  double sinHi, sinLo, cosHi, cosLo;
};
extern const TableEntry kSinCosTable[kTableSize];

[[gnu::always_inline]] inline DoubleDouble SinNearZero(double ah, double al) {
  const double z = ah * ah;
  const double p = z * (kS3 + z * (kS5 + z * (kS7 + z * (kS9 + z * kS11))));
  return FastTwoSum(ah, ah * p + (al - al * (0.5 * z)));
}

// The table point next to ah and the offset d from it, with sin d - d and
// cos d - 1.
struct TablePoint {
  const TableEntry& entry;
  double d;
  double sinDMinusD;
  double cosDMinusOne;
};

// 128 ah + kRoundingShift: round(128 ah) in its low bits.
[[gnu::always_inline]] inline double ShiftedIndex(double ah) { return ah * 128.0 + kRoundingShift; }

[[gnu::always_inline]] inline TablePoint PointAt(double shifted, double ah) {
  const double d = ah - (shifted - kRoundingShift) * kTableStep;
  const double d2 = d * d;
  return {kSinCosTable[LowBitsOfShifted(shifted, 0xff)], d, (d * d2) * (kS3 + d2 * kS5),
          d2 * (kC2 + d2 * (kC4 + d2 * kC6))};
}

[[gnu::always_inline]] inline DoubleDouble SinKernel(double ah, double al) {
  if (ah < kSineTaylorLimit) return SinNearZero(ah, al);
  const TablePoint t = PointAt(ShiftedIndex(ah), ah);
  const double sn = t.entry.sinHi, cs = t.entry.cosHi;
  const double rest = (((cs - sn * t.d) * al + t.entry.cosLo * t.d) + t.entry.sinLo) +
                      (sn * t.cosDMinusOne + cs * t.sinDMinusD);
  return FastTwoSum(sn, cs * t.d + rest);
}

[[gnu::always_inline]] inline DoubleDouble CosKernel(double ah, double al) {
  const TablePoint t = PointAt(ShiftedIndex(ah), ah);
  const double sn = t.entry.sinHi, cs = t.entry.cosHi;
  const double rest = (t.entry.cosLo - ((sn + cs * t.d) * al + t.entry.sinLo * t.d)) +
                      (cs * t.cosDMinusOne - sn * t.sinDMinusD);
  return FastTwoSum(cs, rest - sn * t.d);
}

// n / d for normalised double-doubles, rounded once at the end. q0 is n / d
// cut to 26 bits, so that its products with the halves of d.hi are exact,
// and n.hi - q0 dh.hi is exact (Sterbenz). The residual r is below 2^-25.9
// |n| and rounds by 2^-78 |n|; r (1 / d.hi) is within 3 u of r / d. Before
// the last rounding the quotient is within 2^-76.6 of n / d, so the error is
// 0.5 ulp plus what n and d bring: tan within 0.5 + 2^53 (2^-57.9 + 2^-60.5
// + 2^-76.6) = 0.538 ulp.
[[gnu::always_inline]] inline double Quotient(DoubleDouble n, DoubleDouble d) {
  const double inverse = 1.0 / d.hi;
  const double q0 = SplitIntoHalves(n.hi * inverse).hi;
  const DoubleDouble dh = SplitIntoHalves(d.hi);
  const double r = ((n.hi - q0 * dh.hi) - q0 * dh.lo) + (n.lo - q0 * d.lo);
  return q0 + r * inverse;
}

[[gnu::always_inline]] inline bool Reducible(double x) {
  return Magnitude(x) <= kTrigReductionLimit;
}

// x reduced, with a = |y| = ah + al and the sign of y apart.
struct Folded {
  double ah;
  double al;
  bool negative;  // y < 0 or y = -0
  int quadrant;
  bool odd() const { return (quadrant & 1) != 0; }
};

[[gnu::always_inline]] inline Folded Fold(double x) {
  const Reduced r = ReduceByHalfPi(x);
  const bool negative = std::signbit(r.y.hi);
  return {negative ? -r.y.hi : r.y.hi, negative ? -r.y.lo : r.y.lo, negative, r.quadrant};
}

// sin x is sin y, cos y, -sin y, -cos y by quadrant, and sin y = -sin a for
// y < 0. `v` is sin a in even quadrants, cos a in odd ones.
[[gnu::always_inline]] inline double SinOfX(const Folded& f, double v) {
  const bool flip = (f.quadrant >= 2) != (!f.odd() && f.negative);
  return flip ? -v : v;
}

// cos x is cos y, -sin y, -cos y, sin y by quadrant. `v` is cos a in even
// quadrants, sin a in odd ones.
[[gnu::always_inline]] inline double CosOfX(const Folded& f, double v) {
  const bool flip = (f.quadrant == 1 || f.quadrant == 2) != (f.odd() && f.negative);
  return flip ? -v : v;
}

// tan x is tan y in even quadrants, -1 / tan y in odd ones; tan y = -tan a
// for y < 0.
[[gnu::always_inline]] inline double TanOfX(const Folded& f, DoubleDouble sinA, DoubleDouble cosA) {
  const double v = f.odd() ? Quotient(cosA, sinA) : Quotient(sinA, cosA);
  return f.odd() != f.negative ? -v : v;
}

}  // namespace trig_detail

[[gnu::always_inline]] inline double Sin(double x) {
  using namespace trig_detail;
  if (!Reducible(x)) return std::sin(x);
  const Folded f = Fold(x);
  return SinOfX(f, f.odd() ? CosKernel(f.ah, f.al).hi : SinKernel(f.ah, f.al).hi);
}

[[gnu::always_inline]] inline double Cos(double x) {
  using namespace trig_detail;
  if (!Reducible(x)) return std::cos(x);
  const Folded f = Fold(x);
  return CosOfX(f, f.odd() ? SinKernel(f.ah, f.al).hi : CosKernel(f.ah, f.al).hi);
}

[[gnu::always_inline]] inline double Tan(double x) {
  using namespace trig_detail;
  if (!Reducible(x)) return std::tan(x);
  const Folded f = Fold(x);
  return TanOfX(f, SinKernel(f.ah, f.al), CosKernel(f.ah, f.al));
}

[[gnu::always_inline]] inline SinCosTan SinCosTanOf(double x) {
  using namespace trig_detail;
  if (!Reducible(x)) return {std::sin(x), std::cos(x), std::tan(x)};
  const Folded f = Fold(x);
  const DoubleDouble sinA = SinKernel(f.ah, f.al), cosA = CosKernel(f.ah, f.al);
  return {SinOfX(f, f.odd() ? cosA.hi : sinA.hi), CosOfX(f, f.odd() ? sinA.hi : cosA.hi),
          TanOfX(f, sinA, cosA)};
}

}  // namespace gpx
