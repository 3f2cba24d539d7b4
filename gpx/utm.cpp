#include "gpx/utm.h"

#include <cmath>
#include <cstdint>
#include <optional>

#include "gpx/trig.h"

// Every expression below is evaluated in exactly the order and grouping
// written, in IEEE doubles (contraction and fast-math are off in every build),
// and sine, cosine and tangent are our own (gpx/trig.h), so that every build
// gives the same bits. The square root is the library's: IEEE sqrt is
// correctly rounded everywhere.

namespace gpx {

namespace {

constexpr double kDegToRad = 0.017453292519943295;  // pi / 180
constexpr double kSemiMajorAxis = 6378137.0;        // WGS 84, metres
// First eccentricity squared, rounded to eight decimals on purpose; every
// constant below is derived from this rounded value, not from WGS 84's own.
constexpr double kE2 = 0.00669438;
constexpr double kEp2 = 0.006739496752268451;  // e2 / (1 - e2), second eccentricity squared
constexpr double kK0 = 0.9996;                 // scale factor on the central meridian
constexpr double kFalseEasting = 500000.0;
constexpr double kFalseNorthingSouth = 10000000.0;
// Meridian arc series coefficients; fixed values, not recomputed at start-up,
// so the arc has the same bits on every build. Keep them exactly as they are:
// kM3 is its formula taken at e2 = 0.00669438 exactly, one unit in the last
// place above the formula taken at the double nearest to that (kM4 the other
// way round), and the results depend on those very bits.
constexpr double kM1 = 0.9983242984503243;     // 1 - e2/4 - 3e4/64 - 5e6/256
constexpr double kM2 = 0.002514607064228144;   // 3e2/8 + 3e4/32 + 45e6/1024
constexpr double kM3 = 2.6390466021299826e-6;  // 15e4/256 + 45e6/1024
constexpr double kM4 = 3.418046101696858e-9;   // 35e6/3072
constexpr double kK58 = 0.39089081163157013;   // 58 * ep2, one constant
constexpr double kK330 = 2.2240339282485886;   // 330 * ep2, one constant

// 1 - trunc(q) fits an int32 exactly when -2^31 + 1 < q < 2^31; outside (and
// for nan) converting q to an integer, or taking it from 1, would be undefined.
constexpr double kLowestIntZoneQuotient = -2147483647.0;
constexpr double kQuotientAboveIntZones = 2147483648.0;

// The zone rule 3 quotient: its truncation counts the 6-degree zones from 180 W.
double ZoneQuotient(double longitude) { return (longitude + 180.0) / -6.0; }

// South-west and western Norway take zone 32 before the regular zone is
// looked at; the Svalbard zones replace the regular zone afterwards.
bool InSouthWestNorway(double latitude, double longitude) {
  return 8.0 <= longitude && longitude <= 13.0 && 54.5 < latitude && latitude < 58.0;
}

bool InWestNorway(double latitude, double longitude) {
  return 56.0 <= latitude && latitude < 64.0 && 3.0 <= longitude && longitude < 12.0;
}

std::int32_t SvalbardZoneOr(std::int32_t zone, double latitude, double longitude) {
  if (!(72.0 <= latitude && latitude < 84.0)) return zone;
  if (0.0 <= longitude && longitude < 9.0) return 31;
  if (9.0 <= longitude && longitude < 21.0) return 33;
  if (21.0 <= longitude && longitude < 33.0) return 35;
  if (33.0 <= longitude && longitude < 42.0) return 37;
  return zone;
}

// The zone number by its rules, first rule that applies wins; nothing when
// the regular zone is no 32-bit integer (see kUtmZoneNotAnInteger).
std::optional<std::int32_t> IntegerZone(double latitude, double longitude) {
  if (InSouthWestNorway(latitude, longitude)) return 32;
  if (InWestNorway(latitude, longitude)) return 32;
  const double quotient = ZoneQuotient(longitude);
  if (!(kLowestIntZoneQuotient < quotient && quotient < kQuotientAboveIntZones))
    return std::nullopt;
  const std::int32_t zone = 1 - static_cast<std::int32_t>(quotient);  // truncates toward zero
  return SvalbardZoneOr(zone, latitude, longitude);
}

// The zone as the projection uses it. Beyond the int32 range it is the same
// number in doubles; no Svalbard longitude (0 to 42) gets there, so nothing
// is replaced.
double ZoneAsDouble(double latitude, double longitude) {
  if (const auto zone = IntegerZone(latitude, longitude)) return static_cast<double>(*zone);
  return 1.0 - std::trunc(ZoneQuotient(longitude));
}

double CentralMeridianRadians(double zone) {
  return ((zone - 1.0) * 6.0 - 180.0 + 3.0) * kDegToRad;
}

}  // namespace

int UtmZone(double latitude, double longitude) {
  return IntegerZone(latitude, longitude).value_or(kUtmZoneNotAnInteger);
}

void LatLonToUtmInZone(double latitude, double longitude, double zone, double& easting,
                       double& northing) {
  const double phi = latitude * kDegToRad;
  const double lambda = longitude * kDegToRad;

  const gpx::SinCosTan trig = gpx::SinCosTanOf(phi);
  const double sinPhi = trig.sine;
  const double w = std::sqrt(1.0 - (sinPhi * kE2) * sinPhi);
  const double n = kSemiMajorAxis / w;  // radius of curvature in the prime vertical
  const double tanPhi = trig.tangent;
  const double t = tanPhi * tanPhi;
  const double cosPhi = trig.cosine;
  const double c = (cosPhi * kEp2) * cosPhi;

  const double lambda0 = CentralMeridianRadians(zone);
  const double a = (lambda - lambda0) * cosPhi;
  const double a2 = a * a;
  const double a4 = a2 * a2;

  easting = (((5.0 - 18.0 * t) + t * t + 72.0 * c - kK58) * a4 * a / 120.0 +
             ((1.0 - t + c) * a2 * a / 6.0 + a)) *
                (n * kK0) +
            kFalseEasting;

  // Meridian arc; each sine from its own multiple of the angle.
  const double m = (((phi * kM1 - gpx::Sin(2.0 * phi) * kM2) + gpx::Sin(4.0 * phi) * kM3) -
                    gpx::Sin(6.0 * phi) * kM4) *
                   kSemiMajorAxis;

  northing =
      (m + (tanPhi * n) * (((5.0 - t) + 9.0 * c + (4.0 * c) * c) * a4 / 24.0 + a2 * 0.5 +
                           (((61.0 - 58.0 * t) + t * t + 600.0 * c) - kK330) * a4 * a2 / 720.0)) *
      kK0;
  if (latitude < 0.0) northing = northing + kFalseNorthingSouth;  // -0 is north
}

}  // namespace gpx

void LatLonToUtm(double latitude, double longitude, double& easting, double& northing) {
  gpx::LatLonToUtmInZone(latitude, longitude, gpx::ZoneAsDouble(latitude, longitude), easting,
                         northing);
}
