#pragma once

// What a double and a vector of doubles both offer, for arithmetic written
// once (gpx/trig.h, gpx/utm_series.h) that runs on one position or on the
// lanes of a vector of positions. Additions, multiplications and divisions
// are the operators of both; lane by lane a vector takes exactly a double's
// operations, in the order written, so each lane gets a double's bits. What
// differs between them is named here:
//  - a condition (Mask<V>) is a bool for a double, and for a vector a mask
//    of all ones or all zeros in each lane;
//  - Branch(condition, yes, no): a double takes one side, a vector computes
//    both and each lane takes its own side (Select);
//  - integers taken from a value's bits (Integers<V>) are an int for a
//    double, 64-bit integers in the lanes of a vector;
//  - comparisons and the square root take each width's own instructions.
//
// The vectors are GCC's and Clang's vector extensions: four lanes (AVX2) and
// eight (AVX-512F). Everything is inline, so that it is compiled for the
// instructions of the function that uses it (a function for AVX2 gets AVX2
// code); a vector's functions are called only where the processor has them.

#include <immintrin.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <type_traits>

namespace gpx::lanes {

using Lanes4 = double __attribute__((vector_size(32)));
using Lanes8 = double __attribute__((vector_size(64)));

template <class V>
concept LaneVector = std::is_same_v<V, Lanes4> || std::is_same_v<V, Lanes8>;

// What one double or one vector is: a double, or one of the vectors.
template <class V>
concept Lanes = std::is_same_v<V, double> || LaneVector<V>;

template <Lanes V>
inline constexpr int kLaneCount = static_cast<int>(sizeof(V) / sizeof(double));

// bool, or the vector of 64-bit lane masks that goes with V.
template <Lanes V>
using Mask = decltype(V{} < V{});

template <Lanes V>
using Integers = std::conditional_t<std::is_same_v<V, double>, int, Mask<V>>;

// A vector's mask (and its integers).
template <class M>
concept LaneMask = std::is_same_v<M, Mask<Lanes4>> || std::is_same_v<M, Mask<Lanes8>>;

// Every lane the same double.
template <Lanes V>
[[gnu::always_inline]] inline V Splat(double x) {
  if constexpr (std::is_same_v<V, double>) {
    return x;
  } else {
    return V{} + x;
  }
}

template <LaneVector V>
[[gnu::always_inline]] inline Mask<V> AsBits(V x) {
  return reinterpret_cast<Mask<V>>(x);
}

// Comparisons, false where either side is nan.
[[gnu::always_inline]] inline bool IsLess(double a, double b) { return a < b; }
[[gnu::always_inline]] inline bool IsLessOrEqual(double a, double b) { return a <= b; }
[[gnu::always_inline]] inline bool IsEqual(double a, double b) { return a == b; }
template <LaneVector V>
[[gnu::always_inline]] inline Mask<V> IsLess(V a, V b) {
  return a < b;
}
template <LaneVector V>
[[gnu::always_inline]] inline Mask<V> IsLessOrEqual(V a, V b) {
  return a <= b;
}
template <LaneVector V>
[[gnu::always_inline]] inline Mask<V> IsEqual(V a, V b) {
  return a == b;
}

// GCC 12 turns an AVX-512 comparison (into a mask register) into a vector
// mask only lane by lane; eight lanes compare through the instructions
// instead. Clang does this itself, and would refuse these by-value vectors
// from the width-neutral functions that call them.
#if !defined(__clang__)
[[gnu::target("avx512f")]] inline Mask<Lanes8> MaskBits(__mmask8 mask) {
  return reinterpret_cast<Mask<Lanes8>>(_mm512_maskz_mov_epi64(mask, _mm512_set1_epi64(-1)));
}
[[gnu::target("avx512f")]] inline Mask<Lanes8> IsLess(Lanes8 a, Lanes8 b) {
  return MaskBits(
      _mm512_cmp_pd_mask(reinterpret_cast<__m512d>(a), reinterpret_cast<__m512d>(b), _CMP_LT_OQ));
}
[[gnu::target("avx512f")]] inline Mask<Lanes8> IsLessOrEqual(Lanes8 a, Lanes8 b) {
  return MaskBits(
      _mm512_cmp_pd_mask(reinterpret_cast<__m512d>(a), reinterpret_cast<__m512d>(b), _CMP_LE_OQ));
}
[[gnu::target("avx512f")]] inline Mask<Lanes8> IsEqual(Lanes8 a, Lanes8 b) {
  return MaskBits(
      _mm512_cmp_pd_mask(reinterpret_cast<__m512d>(a), reinterpret_cast<__m512d>(b), _CMP_EQ_OQ));
}
#endif

// Conditions combined.
[[gnu::always_inline]] inline bool And(bool a, bool b) { return a && b; }
// For a double, b is looked at only where a fails, which is taken to be rare
// (the code is laid out for a holding).
[[gnu::always_inline]] inline bool Or(bool a, bool b) { return __builtin_expect(a, true) || b; }
[[gnu::always_inline]] inline bool Differ(bool a, bool b) { return a != b; }
// a and not b.
[[gnu::always_inline]] inline bool AndNot(bool a, bool b) { return !b && a; }
template <LaneMask M>
[[gnu::always_inline]] inline M And(M a, M b) {
  return a & b;
}
template <LaneMask M>
[[gnu::always_inline]] inline M Or(M a, M b) {
  return a | b;
}
template <LaneMask M>
[[gnu::always_inline]] inline M Differ(M a, M b) {
  return a ^ b;
}
template <LaneMask M>
[[gnu::always_inline]] inline M AndNot(M a, M b) {
  return a & ~b;
}

// Whether the condition holds in every lane.
[[gnu::always_inline]] inline bool Everywhere(bool condition) { return condition; }
template <LaneMask M>
[[gnu::always_inline]] inline bool Everywhere(M mask) {
  bool all = true;
  for (int lane = 0; lane != static_cast<int>(sizeof(M) / sizeof(mask[0])); ++lane) {
    all = all && mask[lane] != 0;
  }
  return all;
}

// `yes` where the condition holds, `no` elsewhere.
[[gnu::always_inline]] inline double Select(bool condition, double yes, double no) {
  return condition ? yes : no;
}
template <LaneVector V>
[[gnu::always_inline]] inline V Select(Mask<V> mask, V yes, V no) {
  return reinterpret_cast<V>((AsBits(yes) & mask) | (AsBits(no) & ~mask));
}

// What yes() gives where condition() holds, what no() gives elsewhere. A
// double tests the condition and calls one side. A vector calls no(), then
// yes(), then the condition, and each lane takes its own side (Select, of
// doubles, vectors or any type with a Select of its own): of the orders
// tried, the one that keeps the fewest vectors live at once, so that the
// 32-bit build, with eight vector registers, sends the fewest to the stack.
template <class Condition, class Yes, class No>
[[gnu::always_inline]] inline auto Branch(Condition condition, Yes yes, No no) {
  if constexpr (std::is_same_v<decltype(condition()), bool>) {
    return condition() ? yes() : no();
  } else {
    const auto elsewhere = no();
    const auto whereSo = yes();
    return Select(condition(), whereSo, elsewhere);
  }
}

// f(x, y) where the condition holds, f(y, x) elsewhere. A double calls f at
// one of two places; a vector swaps x and y lane by lane and calls f once.
template <class F, class T>
[[gnu::always_inline]] inline auto CallInOrder(bool condition, F f, const T& x, const T& y) {
  return condition ? f(x, y) : f(y, x);
}
template <LaneMask M, class F, class T>
[[gnu::always_inline]] inline auto CallInOrder(M mask, F f, const T& x, const T& y) {
  return f(Select(mask, x, y), Select(mask, y, x));
}

// |x|. The 32-bit Windows runtime's fabs is an x87 instruction in inline
// assembly, which takes the value through memory and the x87 stack; the
// builtin clears the sign bit in the SSE2 register. The same bits either way.
[[gnu::always_inline]] inline double Magnitude(double x) { return __builtin_fabs(x); }
template <LaneVector V>
[[gnu::always_inline]] inline V Magnitude(V x) {
  return reinterpret_cast<V>(AsBits(x) & INT64_MAX);
}

// Whether the sign bit is set (x < 0, -0, or a nan with its sign bit).
[[gnu::always_inline]] inline bool SignIsSet(double x) { return std::signbit(x); }
template <LaneVector V>
[[gnu::always_inline]] inline Mask<V> SignIsSet(V x) {
  return AsBits(x) >> 63;  // the sign bit in every bit
}

// -x where the condition holds: the sign bit flipped, as -x does.
[[gnu::always_inline]] inline double NegateWhere(bool condition, double x) {
  return condition ? -x : x;
}
template <LaneVector V>
[[gnu::always_inline]] inline V NegateWhere(Mask<V> mask, V x) {
  return reinterpret_cast<V>(AsBits(x) ^ (mask & INT64_MIN));
}

// The bits of `x` under `mask` (at most 0xff), as integers.
[[gnu::always_inline]] inline int LowBits(double x, unsigned mask) {
  return static_cast<int>(std::bit_cast<std::uint64_t>(x) & mask);
}
template <LaneVector V>
[[gnu::always_inline]] inline Mask<V> LowBits(V x, unsigned mask) {
  return AsBits(x) & static_cast<std::int64_t>(mask);
}

// Whether bit `bit` of n is set.
[[gnu::always_inline]] inline bool BitIsSet(int n, int bit) { return (n & (1 << bit)) != 0; }
template <LaneMask M>
[[gnu::always_inline]] inline M BitIsSet(M n, int bit) {
  return -((n >> bit) & 1);
}

// GCC 12's plain forms of some AVX-512 operations start from a deliberately
// undefined register, which its warnings take for an uninitialised one; the
// forms with a mask of all lanes are the same instructions.
inline constexpr __mmask8 kAllLanes = 0xff;

// The square root, correctly rounded (IEEE sqrt is, in every build). A
// vector's in place, since a vector passed by value to a function compiled
// for AVX is passed differently.
[[gnu::target("avx")]] inline void TakeSquareRoot(Lanes4& x) {
  x = reinterpret_cast<Lanes4>(_mm256_sqrt_pd(reinterpret_cast<__m256d>(x)));
}
[[gnu::target("avx512f")]] inline void TakeSquareRoot(Lanes8& x) {
  const auto lanes = reinterpret_cast<__m512d>(x);
  x = reinterpret_cast<Lanes8>(_mm512_mask_sqrt_pd(lanes, kAllLanes, lanes));
}
[[gnu::always_inline]] inline double SquareRoot(double x) { return std::sqrt(x); }
template <LaneVector V>
[[gnu::always_inline]] inline V SquareRoot(V x) {
  TakeSquareRoot(x);
  return x;
}

}  // namespace gpx::lanes
