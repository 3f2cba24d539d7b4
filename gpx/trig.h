#pragma once

// Sine, cosine and tangent of our own, for the UTM projection. Platform math
// libraries round some results differently in the last bit, so the same file
// would give different drawings on different machines; these functions use
// IEEE double additions, multiplications and divisions only, each in the
// order written (contraction and fast-math are off in every build, and the
// 32-bit build computes in SSE2), so every build gives the same bits.
//
// Each function is written once, for one double and for the lanes of a
// vector of doubles (gpx/lanes.h): every lane takes exactly the operations
// of one double, in the order written, so every lane gets the one-argument
// function's bits. Where a double branches (Branch), a vector computes both
// sides and each lane takes its own.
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
// nan, the one-argument functions return std::sin, std::cos and std::tan:
// those results may differ between platforms in the last bits. Infinities
// and nan give nan. The platform has no such functions in lanes, so the
// vectors' functions are only for arguments within the limit in every lane;
// their callers check (Reducible) and take the one-argument functions
// otherwise.
//
// The implementation is inline, so that the compiler can interleave the
// projection's four evaluations per position, and so that a vector's code is
// compiled for the instructions of the function that uses it; the table is
// in trig.cpp.

#include <immintrin.h>

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "gpx/lanes.h"

namespace gpx {

// The largest |x| reduced exactly: just below 2^20 pi/2, so that the
// quotient k is at most 2^20 and has at most 20 significant bits.
inline constexpr double kTrigReductionLimit = 1647099.0;

template <lanes::Lanes V>
struct SinCosTanValues {
  V sine;
  V cosine;
  V tangent;
};
using SinCosTan = SinCosTanValues<double>;

// Any double.
inline double Sin(double x);
inline double Cos(double x);
inline double Tan(double x);
// The three from one reduction; each has exactly the bits of Sin, Cos and
// Tan for the same argument.
inline SinCosTan SinCosTanOf(double x);

// Every lane of a vector, each with the bits of the functions above for its
// argument; every lane's |x| at most kTrigReductionLimit.
template <lanes::LaneVector V>
V Sin(V x);
template <lanes::LaneVector V>
V Cos(V x);
template <lanes::LaneVector V>
V Tan(V x);
template <lanes::LaneVector V>
SinCosTanValues<V> SinCosTanOf(V x);

namespace trig_detail {

using namespace lanes;
using lanes::Select;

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

template <Lanes V>
struct DoubleDouble {
  V hi;
  V lo;
};

template <class M, Lanes V>
[[gnu::always_inline]] inline DoubleDouble<V> Select(M condition, const DoubleDouble<V>& yes,
                                                     const DoubleDouble<V>& no) {
  return {lanes::Select(condition, yes.hi, no.hi), lanes::Select(condition, yes.lo, no.lo)};
}

// a + b exactly, for any a and b (Knuth).
template <Lanes V>
[[gnu::always_inline]] inline DoubleDouble<V> TwoSum(V a, V b) {
  const V s = a + b;
  const V bVirtual = s - a;
  const V aVirtual = s - bVirtual;
  return {s, (a - aVirtual) + (b - bVirtual)};
}

// a + b exactly, when |a| >= |b| or a is 0 (Dekker).
template <Lanes V>
[[gnu::always_inline]] inline DoubleDouble<V> FastTwoSum(V a, V b) {
  const V s = a + b;
  return {s, b - (s - a)};
}

// a = high + low exactly, high with 26 significant bits and low with at most
// 26 (Veltkamp; |a| is far below 2^995 here).
template <Lanes V>
[[gnu::always_inline]] inline DoubleDouble<V> SplitIntoHalves(V a) {
  constexpr double kSplitter = 134217729.0;  // 2^27 + 1
  const V c = kSplitter * a;
  const V high = c - (c - a);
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

// x = quadrant pi/2 + y (mod 2 pi).
template <Lanes V>
struct Reduced {
  DoubleDouble<V> y;
  Integers<V> quadrant;  // 0 to 3
};

template <Lanes V>
[[gnu::always_inline]] inline Reduced<V> ReduceByHalfPi(V x) {
  const V shifted = x * kTwoOverPi + kRoundingShift;
  const V k = shifted - kRoundingShift;
  const Integers<V> quadrant = LowBits(shifted, 3);
  const V r = x - k * kHalfPi1;
  const DoubleDouble<V> s1 = TwoSum(r, -(k * kHalfPi2));
  const DoubleDouble<V> y = Branch(
      [&]() __attribute__((always_inline)) {
        return Or(IsLessOrEqual(Splat<V>(kCancellationBound), Magnitude(s1.hi)),
                  IsEqual(k, Splat<V>(0.0)));
      },
      [&]() __attribute__((always_inline)) {
        return DoubleDouble<V>{s1.hi, s1.lo - k * kHalfPi2Tail};
      },
      [&]() __attribute__((always_inline)) {
        // Close to a nonzero multiple of pi/2: one more exact step.
        const DoubleDouble<V> s2 = TwoSum(s1.hi, -(k * kHalfPi3));
        const V lo = (s1.lo + s2.lo) - k * kHalfPi3Tail;
        return FastTwoSum(s2.hi, lo);
      });
  return {y, quadrant};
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

template <Lanes V>
[[gnu::always_inline]] inline DoubleDouble<V> SinNearZero(V ah, V al) {
  const V z = ah * ah;
  const V p = z * (kS3 + z * (kS5 + z * (kS7 + z * (kS9 + z * kS11))));
  return FastTwoSum(ah, ah * p + (al - al * (0.5 * z)));
}

// The table's row next to ah (sin and cos of i/128), the offset d from it,
// and sin d - d and cos d - 1.
template <Lanes V>
struct TablePoint {
  V sinHi, sinLo, cosHi, cosLo;
  V d;
  V sinDMinusD;
  V cosDMinusOne;
};

// The table's row at each lane's index, into t's four table values.
[[gnu::always_inline]] inline void LoadRows(int index, TablePoint<double>& t) {
  const TableEntry& row = kSinCosTable[index];
  t.sinHi = row.sinHi;
  t.sinLo = row.sinLo;
  t.cosHi = row.cosHi;
  t.cosLo = row.cosLo;
}

// For vectors, each row is two pairs, {sinHi, sinLo} and {cosHi, cosLo},
// loaded as such and interleaved: far fewer steps than a double at a time
// into each lane.
[[gnu::always_inline]] inline const double* SinesAt(std::int64_t index) {
  return &kSinCosTable[index].sinHi;
}
[[gnu::always_inline]] inline const double* CosinesAt(std::int64_t index) {
  return &kSinCosTable[index].cosHi;
}

// The pairs at `first` and `third` side by side, for lanes 0 and 2 of an
// unpack.
[[gnu::target("avx")]] inline __m256d PairsAt(const double* first, const double* third) {
  return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(first)), _mm_loadu_pd(third), 1);
}

[[gnu::target("avx")]] inline void LoadRows(const Mask<Lanes4>& index, TablePoint<Lanes4>& t) {
  const __m256d s02 = PairsAt(SinesAt(index[0]), SinesAt(index[2]));
  const __m256d s13 = PairsAt(SinesAt(index[1]), SinesAt(index[3]));
  const __m256d c02 = PairsAt(CosinesAt(index[0]), CosinesAt(index[2]));
  const __m256d c13 = PairsAt(CosinesAt(index[1]), CosinesAt(index[3]));
  t.sinHi = reinterpret_cast<Lanes4>(_mm256_unpacklo_pd(s02, s13));
  t.sinLo = reinterpret_cast<Lanes4>(_mm256_unpackhi_pd(s02, s13));
  t.cosHi = reinterpret_cast<Lanes4>(_mm256_unpacklo_pd(c02, c13));
  t.cosLo = reinterpret_cast<Lanes4>(_mm256_unpackhi_pd(c02, c13));
}

// The pairs of lanes 0, 2, 4 and 6 of an unpack.
[[gnu::target("avx512f")]] inline __m512d PairsAt(const double* first, const double* third,
                                                  const double* fifth, const double* seventh) {
  const __m512d low = _mm512_castpd256_pd512(PairsAt(first, third));
  return _mm512_mask_insertf64x4(low, kAllLanes, low, PairsAt(fifth, seventh), 1);
}

[[gnu::target("avx512f")]] inline Lanes8 UnpackLow(__m512d a, __m512d b) {
  return reinterpret_cast<Lanes8>(_mm512_mask_unpacklo_pd(a, kAllLanes, a, b));
}
[[gnu::target("avx512f")]] inline Lanes8 UnpackHigh(__m512d a, __m512d b) {
  return reinterpret_cast<Lanes8>(_mm512_mask_unpackhi_pd(a, kAllLanes, a, b));
}

[[gnu::target("avx512f")]] inline void LoadRows(const Mask<Lanes8>& index, TablePoint<Lanes8>& t) {
  const __m512d s0246 =
      PairsAt(SinesAt(index[0]), SinesAt(index[2]), SinesAt(index[4]), SinesAt(index[6]));
  const __m512d s1357 =
      PairsAt(SinesAt(index[1]), SinesAt(index[3]), SinesAt(index[5]), SinesAt(index[7]));
  const __m512d c0246 =
      PairsAt(CosinesAt(index[0]), CosinesAt(index[2]), CosinesAt(index[4]), CosinesAt(index[6]));
  const __m512d c1357 =
      PairsAt(CosinesAt(index[1]), CosinesAt(index[3]), CosinesAt(index[5]), CosinesAt(index[7]));
  t.sinHi = UnpackLow(s0246, s1357);
  t.sinLo = UnpackHigh(s0246, s1357);
  t.cosHi = UnpackLow(c0246, c1357);
  t.cosLo = UnpackHigh(c0246, c1357);
}

template <Lanes V>
[[gnu::always_inline]] inline TablePoint<V> PointAt(V ah) {
  // 128 ah + kRoundingShift: round(128 ah) in its low bits.
  const V shifted = ah * 128.0 + kRoundingShift;
  // A vector's rows are loaded first, so that the gathering of its lanes
  // overlaps the polynomials; one double's after them, so that its four
  // values are not held through them. Each is the faster order measured.
  constexpr bool kOneDouble = std::is_same_v<V, double>;
  TablePoint<V> t{};
  if constexpr (!kOneDouble) LoadRows(LowBits(shifted, 0xff), t);
  const V d = ah - (shifted - kRoundingShift) * kTableStep;
  const V d2 = d * d;
  t.d = d;
  t.sinDMinusD = (d * d2) * (kS3 + d2 * kS5);
  t.cosDMinusOne = d2 * (kC2 + d2 * (kC4 + d2 * kC6));
  if constexpr (kOneDouble) LoadRows(LowBits(shifted, 0xff), t);
  return t;
}

template <Lanes V>
[[gnu::always_inline]] inline DoubleDouble<V> SinFromTable(const TablePoint<V>& t, V al) {
  const V sn = t.sinHi, cs = t.cosHi;
  const V rest = (((cs - sn * t.d) * al + t.cosLo * t.d) + t.sinLo) +
                 (sn * t.cosDMinusOne + cs * t.sinDMinusD);
  return FastTwoSum(sn, cs * t.d + rest);
}

template <Lanes V>
[[gnu::always_inline]] inline DoubleDouble<V> SinKernel(V ah, V al) {
  return Branch(
      [&]() __attribute__((always_inline)) { return IsLess(ah, Splat<V>(kSineTaylorLimit)); },
      [&]() __attribute__((always_inline)) { return SinNearZero(ah, al); },
      [&]() __attribute__((always_inline)) { return SinFromTable(PointAt(ah), al); });
}

template <Lanes V>
[[gnu::always_inline]] inline DoubleDouble<V> CosKernel(V ah, V al) {
  const TablePoint<V> t = PointAt(ah);
  const V sn = t.sinHi, cs = t.cosHi;
  const V rest = (t.cosLo - ((sn + cs * t.d) * al + t.sinLo * t.d)) +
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
template <Lanes V>
[[gnu::always_inline]] inline V Quotient(DoubleDouble<V> n, DoubleDouble<V> d) {
  const V inverse = 1.0 / d.hi;
  const V q0 = SplitIntoHalves(n.hi * inverse).hi;
  const DoubleDouble<V> dh = SplitIntoHalves(d.hi);
  const V r = ((n.hi - q0 * dh.hi) - q0 * dh.lo) + (n.lo - q0 * d.lo);
  return q0 + r * inverse;
}

[[gnu::always_inline]] inline bool Reducible(double x) {
  return Magnitude(x) <= kTrigReductionLimit;
}

// x reduced, with a = |y| = ah + al and the sign of y apart.
template <Lanes V>
struct Folded {
  V ah;
  V al;
  Mask<V> negative;  // y < 0 or y = -0
  Integers<V> quadrant;
  Mask<V> odd;  // quadrant 1 or 3
};

template <Lanes V>
[[gnu::always_inline]] inline Folded<V> Fold(V x) {
  const Reduced<V> r = ReduceByHalfPi(x);
  const Mask<V> negative = SignIsSet(r.y.hi);
  return {NegateWhere(negative, r.y.hi), NegateWhere(negative, r.y.lo), negative, r.quadrant,
          BitIsSet(r.quadrant, 0)};
}

// Quadrants 2 and 3, and quadrants 1 and 2: comparisons of one quadrant
// number (what one double compiles best), the bits of each lane's.
[[gnu::always_inline]] inline bool InQuadrant2Or3(int quadrant) { return quadrant >= 2; }
[[gnu::always_inline]] inline bool InQuadrant1Or2(int quadrant) {
  return quadrant == 1 || quadrant == 2;
}
template <LaneMask M>
[[gnu::always_inline]] inline M InQuadrant2Or3(M quadrant) {
  return BitIsSet(quadrant, 1);
}
template <LaneMask M>
[[gnu::always_inline]] inline M InQuadrant1Or2(M quadrant) {
  return BitIsSet(quadrant ^ (quadrant >> 1), 0);
}

// sin x is sin y, cos y, -sin y, -cos y by quadrant, and sin y = -sin a for
// y < 0. `v` is sin a in even quadrants, cos a in odd ones.
template <Lanes V>
[[gnu::always_inline]] inline V SinOfX(const Folded<V>& f, V v) {
  return NegateWhere(Differ(InQuadrant2Or3(f.quadrant), AndNot(f.negative, f.odd)), v);
}

// cos x is cos y, -sin y, -cos y, sin y by quadrant. `v` is cos a in even
// quadrants, sin a in odd ones.
template <Lanes V>
[[gnu::always_inline]] inline V CosOfX(const Folded<V>& f, V v) {
  return NegateWhere(Differ(InQuadrant1Or2(f.quadrant), And(f.odd, f.negative)), v);
}

// tan x is tan y in even quadrants, -1 / tan y in odd ones; tan y = -tan a
// for y < 0.
template <Lanes V>
[[gnu::always_inline]] inline V TanOfX(const Folded<V>& f, DoubleDouble<V> sinA,
                                       DoubleDouble<V> cosA) {
  const V v = CallInOrder(
      f.odd, [](DoubleDouble<V> n, DoubleDouble<V> d) __attribute__((always_inline)) {
        return Quotient(n, d);
      },
      cosA, sinA);
  return NegateWhere(Differ(f.odd, f.negative), v);
}

// The functions for |x| <= kTrigReductionLimit.
template <Lanes V>
[[gnu::always_inline]] inline V SinOfReducible(V x) {
  const Folded<V> f = Fold(x);
  return SinOfX(f, Branch(
                       [&]() __attribute__((always_inline)) { return f.odd; },
                       [&]() __attribute__((always_inline)) { return CosKernel(f.ah, f.al).hi; },
                       [&]() __attribute__((always_inline)) { return SinKernel(f.ah, f.al).hi; }));
}

template <Lanes V>
[[gnu::always_inline]] inline V CosOfReducible(V x) {
  const Folded<V> f = Fold(x);
  return CosOfX(f, Branch(
                       [&]() __attribute__((always_inline)) { return f.odd; },
                       [&]() __attribute__((always_inline)) { return SinKernel(f.ah, f.al).hi; },
                       [&]() __attribute__((always_inline)) { return CosKernel(f.ah, f.al).hi; }));
}

template <Lanes V>
[[gnu::always_inline]] inline V TanOfReducible(V x) {
  const Folded<V> f = Fold(x);
  return TanOfX(f, SinKernel(f.ah, f.al), CosKernel(f.ah, f.al));
}

template <Lanes V>
[[gnu::always_inline]] inline SinCosTanValues<V> SinCosTanOfReducible(V x) {
  const Folded<V> f = Fold(x);
  const DoubleDouble<V> sinA = SinKernel(f.ah, f.al), cosA = CosKernel(f.ah, f.al);
  return {SinOfX(f, Select(f.odd, cosA.hi, sinA.hi)), CosOfX(f, Select(f.odd, sinA.hi, cosA.hi)),
          TanOfX(f, sinA, cosA)};
}

}  // namespace trig_detail

[[gnu::always_inline]] inline double Sin(double x) {
  if (!trig_detail::Reducible(x)) return std::sin(x);
  return trig_detail::SinOfReducible(x);
}

[[gnu::always_inline]] inline double Cos(double x) {
  if (!trig_detail::Reducible(x)) return std::cos(x);
  return trig_detail::CosOfReducible(x);
}

[[gnu::always_inline]] inline double Tan(double x) {
  if (!trig_detail::Reducible(x)) return std::tan(x);
  return trig_detail::TanOfReducible(x);
}

[[gnu::always_inline]] inline SinCosTan SinCosTanOf(double x) {
  if (!trig_detail::Reducible(x)) return {std::sin(x), std::cos(x), std::tan(x)};
  return trig_detail::SinCosTanOfReducible(x);
}

template <lanes::LaneVector V>
[[gnu::always_inline]] inline V Sin(V x) {
  return trig_detail::SinOfReducible(x);
}

template <lanes::LaneVector V>
[[gnu::always_inline]] inline V Cos(V x) {
  return trig_detail::CosOfReducible(x);
}

template <lanes::LaneVector V>
[[gnu::always_inline]] inline V Tan(V x) {
  return trig_detail::TanOfReducible(x);
}

template <lanes::LaneVector V>
[[gnu::always_inline]] inline SinCosTanValues<V> SinCosTanOf(V x) {
  return trig_detail::SinCosTanOfReducible(x);
}

}  // namespace gpx
