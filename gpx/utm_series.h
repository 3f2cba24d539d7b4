#pragma once

// The projection's constants and its series, written once for one position
// (gpx/utm.cpp) and for the lanes of a vector of positions
// (gpx/utm_lanes.cpp), so that both take the same operations in the same
// order and grouping and give the same bits. Every expression is evaluated
// as written, in IEEE doubles (contraction and fast-math are off in every
// build).

#include "gpx/lanes.h"
#include "gpx/trig.h"

namespace gpx::utm_detail {

inline constexpr double kDegToRad = 0.017453292519943295;  // pi / 180
inline constexpr double kSemiMajorAxis = 6378137.0;        // WGS 84, metres
// First eccentricity squared, rounded to eight decimals on purpose; every
// constant below is derived from this rounded value, not from WGS 84's own.
inline constexpr double kE2 = 0.00669438;
inline constexpr double kEp2 = 0.006739496752268451;  // e2 / (1 - e2), second eccentricity squared
inline constexpr double kK0 = 0.9996;                 // scale factor on the central meridian
inline constexpr double kFalseEasting = 500000.0;
inline constexpr double kFalseNorthingSouth = 10000000.0;
// Meridian arc series coefficients; fixed values, not recomputed at start-up,
// so the arc has the same bits on every build. Keep them exactly as they are:
// kM3 is its formula taken at e2 = 0.00669438 exactly, one unit in the last
// place above the formula taken at the double nearest to that (kM4 the other
// way round), and the results depend on those very bits.
inline constexpr double kM1 = 0.9983242984503243;     // 1 - e2/4 - 3e4/64 - 5e6/256
inline constexpr double kM2 = 0.002514607064228144;   // 3e2/8 + 3e4/32 + 45e6/1024
inline constexpr double kM3 = 2.6390466021299826e-6;  // 15e4/256 + 45e6/1024
inline constexpr double kM4 = 3.418046101696858e-9;   // 35e6/3072
inline constexpr double kK58 = 0.39089081163157013;   // 58 * ep2, one constant
inline constexpr double kK330 = 2.2240339282485886;   // 330 * ep2, one constant

// The central meridian of a zone, in radians.
template <class V>
[[gnu::always_inline]] inline V CentralMeridianRadians(V zone) {
  return ((zone - 1.0) * 6.0 - 180.0 + 3.0) * kDegToRad;
}

// The projection of latitude and longitude (degrees) in `zone`. V is double
// or a vector of doubles (gpx/lanes.h); a vector's every latitude must keep
// 6 phi within kTrigReductionLimit, where the trig functions have lanes.
template <lanes::Lanes V>
[[gnu::always_inline]] inline void ProjectInZone(V latitude, V longitude, V zone, V& easting,
                                                 V& northing) {
  const V phi = latitude * kDegToRad;
  const V lambda = longitude * kDegToRad;

  const auto trig = SinCosTanOf(phi);
  const V sinPhi = trig.sine;
  const V w = lanes::SquareRoot(1.0 - (sinPhi * kE2) * sinPhi);
  const V n = kSemiMajorAxis / w;  // radius of curvature in the prime vertical
  const V tanPhi = trig.tangent;
  const V t = tanPhi * tanPhi;
  const V cosPhi = trig.cosine;
  const V c = (cosPhi * kEp2) * cosPhi;

  const V lambda0 = CentralMeridianRadians<V>(zone);
  const V a = (lambda - lambda0) * cosPhi;
  const V a2 = a * a;
  const V a4 = a2 * a2;

  easting = (((5.0 - 18.0 * t) + t * t + 72.0 * c - kK58) * a4 * a / 120.0 +
             ((1.0 - t + c) * a2 * a / 6.0 + a)) *
                (n * kK0) +
            kFalseEasting;

  // Meridian arc; each sine from its own multiple of the angle.
  const V m = (((phi * kM1 - Sin(2.0 * phi) * kM2) + Sin(4.0 * phi) * kM3) - Sin(6.0 * phi) * kM4) *
              kSemiMajorAxis;

  const V fromEquator =
      (m + (tanPhi * n) * (((5.0 - t) + 9.0 * c + (4.0 * c) * c) * a4 / 24.0 + a2 * 0.5 +
                           (((61.0 - 58.0 * t) + t * t + 600.0 * c) - kK330) * a4 * a2 / 720.0)) *
      kK0;
  // -0 is north.
  northing = lanes::Branch(
      [&]()
          __attribute__((always_inline)) { return lanes::IsLess(latitude, lanes::Splat<V>(0.0)); },
      [&]() __attribute__((always_inline)) { return fromEquator + kFalseNorthingSouth; },
      [&]() __attribute__((always_inline)) { return fromEquator; });
}

}  // namespace gpx::utm_detail
