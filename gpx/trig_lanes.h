#pragma once

// Sine, cosine and tangent of gpx/trig.h for several arguments at once, in
// the lanes of a vector of two, four or eight doubles (GCC's and Clang's
// vector extensions; the table loads and the square root take each width's
// own instructions). Every lane takes exactly the operations of the
// one-argument functions, in their written order, so each lane's result has
// their bits: where they branch, both sides are computed and the lane takes
// its own. The square root for the projection is here too.
//
// Only for arguments that those functions reduce exactly (|x| at most
// kTrigReductionLimit): beyond it, and for infinities and nan, they answer
// with the platform's functions, which have no lanes. The caller checks and
// takes the one-argument functions for such arguments.
//
// Everything is inline, so that it compiles for the processor of the
// function that uses it (a function for AVX2 gets AVX2 code).

#include <immintrin.h>

#include <cstdint>

#include "gpx/trig.h"

namespace gpx::trig_lanes {

// The vectors the projection works in: four lanes (AVX) and eight
// (AVX-512).
using Lanes4 = double __attribute__((vector_size(32)));
using Lanes8 = double __attribute__((vector_size(64)));

// The vector of 64-bit integers (or lane masks, all ones or all zeros) that
// goes with a vector of doubles V.
template <class V>
using Bits = decltype(V{} < V{});

template <class V>
inline constexpr int kLaneCount = static_cast<int>(sizeof(V) / sizeof(double));

// The lanes of `yes` where the mask is set, those of `no` elsewhere.
template <class V>
[[gnu::always_inline]] inline V Select(Bits<V> mask, V yes, V no) {
  return reinterpret_cast<V>((reinterpret_cast<Bits<V>>(yes) & mask) |
                             (reinterpret_cast<Bits<V>>(no) & ~mask));
}

template <class V>
[[gnu::always_inline]] inline Bits<V> AsBits(V x) {
  return reinterpret_cast<Bits<V>>(x);
}

// Comparisons lane by lane, as masks; false where either side is nan, as
// for one double.
template <class V>
[[gnu::always_inline]] inline Bits<V> IsLess(V a, V b) {
  return a < b;
}
template <class V>
[[gnu::always_inline]] inline Bits<V> IsLessOrEqual(V a, V b) {
  return a <= b;
}
template <class V>
[[gnu::always_inline]] inline Bits<V> IsEqual(V a, V b) {
  return a == b;
}

// GCC 12 turns an AVX-512 comparison (into a mask register) into a vector
// mask only lane by lane; eight lanes compare through the instructions
// instead. Clang does this itself, and would refuse these by-value vectors
// from the width-neutral functions that call them.
#if !defined(__clang__)
[[gnu::target("avx512f")]] inline Bits<Lanes8> MaskBits(__mmask8 mask) {
  return reinterpret_cast<Bits<Lanes8>>(_mm512_maskz_mov_epi64(mask, _mm512_set1_epi64(-1)));
}
[[gnu::target("avx512f")]] inline Bits<Lanes8> IsLess(Lanes8 a, Lanes8 b) {
  return MaskBits(
      _mm512_cmp_pd_mask(reinterpret_cast<__m512d>(a), reinterpret_cast<__m512d>(b), _CMP_LT_OQ));
}
[[gnu::target("avx512f")]] inline Bits<Lanes8> IsLessOrEqual(Lanes8 a, Lanes8 b) {
  return MaskBits(
      _mm512_cmp_pd_mask(reinterpret_cast<__m512d>(a), reinterpret_cast<__m512d>(b), _CMP_LE_OQ));
}
[[gnu::target("avx512f")]] inline Bits<Lanes8> IsEqual(Lanes8 a, Lanes8 b) {
  return MaskBits(
      _mm512_cmp_pd_mask(reinterpret_cast<__m512d>(a), reinterpret_cast<__m512d>(b), _CMP_EQ_OQ));
}
#endif

// GCC 12's plain forms of some AVX-512 operations start from a deliberately
// undefined register, which its warnings take for an uninitialised one; the
// forms with a mask of all lanes are the same instructions.
inline constexpr __mmask8 kAllLanes = 0xff;

// The square root of every lane, correctly rounded as std::sqrt is. Each
// width's own instruction; in place, since a vector passed by value to a
// function compiled for AVX is passed differently.
[[gnu::target("avx")]] inline void TakeSquareRoot(Lanes4& x) {
  x = reinterpret_cast<Lanes4>(_mm256_sqrt_pd(reinterpret_cast<__m256d>(x)));
}
[[gnu::target("avx512f")]] inline void TakeSquareRoot(Lanes8& x) {
  const auto lanes = reinterpret_cast<__m512d>(x);
  x = reinterpret_cast<Lanes8>(_mm512_mask_sqrt_pd(lanes, kAllLanes, lanes));
}

// Every lane the same double.
template <class V>
[[gnu::always_inline]] inline V Splat(double x) {
  return V{} + x;
}

template <class V>
[[gnu::always_inline]] inline V Magnitude(V x) {
  return reinterpret_cast<V>(AsBits(x) & INT64_MAX);
}

// -x in the lanes where the mask is set: the sign bit flipped, as -x does.
template <class V>
[[gnu::always_inline]] inline V NegateWhere(Bits<V> mask, V x) {
  return reinterpret_cast<V>(AsBits(x) ^ (mask & INT64_MIN));
}

template <class V>
struct DoubleDouble {
  V hi;
  V lo;
};

template <class V>
[[gnu::always_inline]] inline DoubleDouble<V> TwoSum(V a, V b) {
  const V s = a + b;
  const V bVirtual = s - a;
  const V aVirtual = s - bVirtual;
  return {s, (a - aVirtual) + (b - bVirtual)};
}

template <class V>
[[gnu::always_inline]] inline DoubleDouble<V> FastTwoSum(V a, V b) {
  const V s = a + b;
  return {s, b - (s - a)};
}

template <class V>
[[gnu::always_inline]] inline DoubleDouble<V> SplitIntoHalves(V a) {
  constexpr double kSplitter = 134217729.0;  // 2^27 + 1
  const V c = kSplitter * a;
  const V high = c - (c - a);
  return {high, a - high};
}

template <class V>
[[gnu::always_inline]] inline DoubleDouble<V> SelectPair(Bits<V> mask, DoubleDouble<V> yes,
                                                         DoubleDouble<V> no) {
  return {Select<V>(mask, yes.hi, no.hi), Select<V>(mask, yes.lo, no.lo)};
}

// x reduced as trig_detail::Fold reduces it: a = |y| = ah + al, the sign of
// y and the quadrant apart.
template <class V>
struct Folded {
  V ah;
  V al;
  Bits<V> negative;  // mask: y < 0 or y = -0
  Bits<V> odd;       // mask: quadrant 1 or 3
  Bits<V> quadrant;  // 0 to 3
};

template <class V>
[[gnu::always_inline]] inline Folded<V> Fold(V x) {
  using namespace trig_detail;
  const V shifted = x * kTwoOverPi + kRoundingShift;
  const V k = shifted - kRoundingShift;
  const Bits<V> quadrant = AsBits(shifted) & 3;
  const V r = x - k * kHalfPi1;
  const DoubleDouble<V> s1 = TwoSum<V>(r, -(k * kHalfPi2));
  const DoubleDouble<V> plain{s1.hi, s1.lo - k * kHalfPi2Tail};
  // Close to a nonzero multiple of pi/2: one more exact step.
  const DoubleDouble<V> s2 = TwoSum<V>(s1.hi, -(k * kHalfPi3));
  const V lo = (s1.lo + s2.lo) - k * kHalfPi3Tail;
  const DoubleDouble<V> closer = FastTwoSum<V>(s2.hi, lo);
  const Bits<V> isPlain =
      IsLessOrEqual(Splat<V>(kCancellationBound), Magnitude(s1.hi)) | IsEqual(k, Splat<V>(0.0));
  const DoubleDouble<V> y = SelectPair<V>(isPlain, plain, closer);
  const Bits<V> negative = AsBits(y.hi) >> 63;  // the sign bit in every bit
  return {NegateWhere<V>(negative, y.hi), NegateWhere<V>(negative, y.lo), negative, -(quadrant & 1),
          quadrant};
}

// The table point next to ah, as trig_detail::PointAt takes it.
template <class V>
struct TablePoint {
  V sinHi, sinLo, cosHi, cosLo;
  V d;
  V sinDMinusD;
  V cosDMinusOne;
};

// The table's rows at each lane's index, into t's four table vectors. Each
// row is two pairs, {sinHi, sinLo} and {cosHi, cosLo}, loaded as such and
// interleaved: far fewer steps than a double at a time into each lane.
[[gnu::always_inline]] inline const double* SinesAt(std::int64_t index) {
  return &trig_detail::kSinCosTable[index].sinHi;
}
[[gnu::always_inline]] inline const double* CosinesAt(std::int64_t index) {
  return &trig_detail::kSinCosTable[index].cosHi;
}

// The pairs at `first` and `third` side by side, for lanes 0 and 2 of an
// unpack.
[[gnu::target("avx")]] inline __m256d PairsAt(const double* first, const double* third) {
  return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(first)), _mm_loadu_pd(third), 1);
}

[[gnu::target("avx")]] inline void LoadRows(const Bits<Lanes4>& index, TablePoint<Lanes4>& t) {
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

[[gnu::target("avx512f")]] inline void LoadRows(const Bits<Lanes8>& index, TablePoint<Lanes8>& t) {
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

template <class V>
[[gnu::always_inline]] inline TablePoint<V> PointAt(V ah) {
  using namespace trig_detail;
  const V shifted = ah * 128.0 + kRoundingShift;
  const Bits<V> index = AsBits(shifted) & 0xff;
  TablePoint<V> t{};
  LoadRows(index, t);
  const V d = ah - (shifted - kRoundingShift) * kTableStep;
  const V d2 = d * d;
  t.d = d;
  t.sinDMinusD = (d * d2) * (kS3 + d2 * kS5);
  t.cosDMinusOne = d2 * (kC2 + d2 * (kC4 + d2 * kC6));
  return t;
}

template <class V>
[[gnu::always_inline]] inline DoubleDouble<V> SinNearZero(V ah, V al) {
  using namespace trig_detail;
  const V z = ah * ah;
  const V p = z * (kS3 + z * (kS5 + z * (kS7 + z * (kS9 + z * kS11))));
  return FastTwoSum<V>(ah, ah * p + (al - al * (0.5 * z)));
}

template <class V>
[[gnu::always_inline]] inline DoubleDouble<V> SinKernel(V ah, V al, const TablePoint<V>& t) {
  const V sn = t.sinHi, cs = t.cosHi;
  const V rest = (((cs - sn * t.d) * al + t.cosLo * t.d) + t.sinLo) +
                 (sn * t.cosDMinusOne + cs * t.sinDMinusD);
  const DoubleDouble<V> fromTable = FastTwoSum<V>(sn, cs * t.d + rest);
  return SelectPair<V>(IsLess(ah, Splat<V>(trig_detail::kSineTaylorLimit)), SinNearZero<V>(ah, al),
                       fromTable);
}

template <class V>
[[gnu::always_inline]] inline DoubleDouble<V> CosKernel(V al, const TablePoint<V>& t) {
  const V sn = t.sinHi, cs = t.cosHi;
  const V rest = (t.cosLo - ((sn + cs * t.d) * al + t.sinLo * t.d)) +
                 (cs * t.cosDMinusOne - sn * t.sinDMinusD);
  return FastTwoSum<V>(cs, rest - sn * t.d);
}

template <class V>
[[gnu::always_inline]] inline V Quotient(DoubleDouble<V> n, DoubleDouble<V> d) {
  const V inverse = 1.0 / d.hi;
  const V q0 = SplitIntoHalves<V>(n.hi * inverse).hi;
  const DoubleDouble<V> dh = SplitIntoHalves<V>(d.hi);
  const V r = ((n.hi - q0 * dh.hi) - q0 * dh.lo) + (n.lo - q0 * d.lo);
  return q0 + r * inverse;
}

// Masks of quadrants 2 and 3, and of quadrants 1 and 2.
template <class V>
[[gnu::always_inline]] inline Bits<V> InLowerHalf(const Folded<V>& f) {
  return -((f.quadrant >> 1) & 1);
}
template <class V>
[[gnu::always_inline]] inline Bits<V> InLeftHalf(const Folded<V>& f) {
  return -((f.quadrant ^ (f.quadrant >> 1)) & 1);
}

template <class V>
[[gnu::always_inline]] inline V SinOfX(const Folded<V>& f, V v) {
  return NegateWhere<V>(InLowerHalf<V>(f) ^ (~f.odd & f.negative), v);
}

template <class V>
[[gnu::always_inline]] inline V CosOfX(const Folded<V>& f, V v) {
  return NegateWhere<V>(InLeftHalf<V>(f) ^ (f.odd & f.negative), v);
}

template <class V>
struct SinCosTan {
  V sine;
  V cosine;
  V tangent;
};

// gpx::Sin of every lane.
template <class V>
[[gnu::always_inline]] inline V Sin(V x) {
  const Folded<V> f = Fold<V>(x);
  const TablePoint<V> t = PointAt<V>(f.ah);
  const V sinA = SinKernel<V>(f.ah, f.al, t).hi;
  const V cosA = CosKernel<V>(f.al, t).hi;
  return SinOfX<V>(f, Select<V>(f.odd, cosA, sinA));
}

// gpx::SinCosTanOf of every lane.
template <class V>
[[gnu::always_inline]] inline SinCosTan<V> SinCosTanOf(V x) {
  const Folded<V> f = Fold<V>(x);
  const TablePoint<V> t = PointAt<V>(f.ah);
  const DoubleDouble<V> sinA = SinKernel<V>(f.ah, f.al, t);
  const DoubleDouble<V> cosA = CosKernel<V>(f.al, t);
  const V tanA = Quotient<V>(SelectPair<V>(f.odd, cosA, sinA), SelectPair<V>(f.odd, sinA, cosA));
  return {SinOfX<V>(f, Select<V>(f.odd, cosA.hi, sinA.hi)),
          CosOfX<V>(f, Select<V>(f.odd, sinA.hi, cosA.hi)),
          NegateWhere<V>(f.odd ^ f.negative, tanA)};
}

}  // namespace gpx::trig_lanes
