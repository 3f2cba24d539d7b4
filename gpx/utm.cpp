#include "gpx/utm.h"

#include <cmath>
#include <cstdint>
#include <optional>

#include "gpx/utm_series.h"

// The series is gpx/utm_series.h's, evaluated in exactly the order and
// grouping written, in IEEE doubles, and sine, cosine and tangent are our own
// (gpx/trig.h), so that every build gives the same bits. The square root is
// IEEE sqrt, correctly rounded everywhere.

namespace gpx {

namespace {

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

}  // namespace

int UtmZone(double latitude, double longitude) {
  return IntegerZone(latitude, longitude).value_or(kUtmZoneNotAnInteger);
}

double UtmZoneAsDouble(double latitude, double longitude) {
  return ZoneAsDouble(latitude, longitude);
}

double UtmZoneRun::LookUp(double latitude, double longitude) noexcept {
  const double zone = ZoneAsDouble(latitude, longitude);
  // The band of the regular zone, 1 to 60, kept when the position took it.
  constexpr double kEdgeMargin = 1e-9;  // degrees; the formula errs by 1e-13 at most
  const double regular = 1.0 - std::trunc(ZoneQuotient(longitude));
  const bool anyLatitude = regular < 31.0 || regular > 37.0;
  if (zone == regular && 1.0 <= regular && regular <= 60.0 &&
      (anyLatitude || OutsideZoneExceptionLatitudes(latitude))) {
    west_ = (regular - 1.0) * 6.0 - 180.0 + kEdgeMargin;
    east_ = regular * 6.0 - 180.0 - kEdgeMargin;
    zone_ = zone;
    anyLatitude_ = anyLatitude;
  } else {
    west_ = 1.0;
    east_ = 0.0;
  }
  return zone;
}

void LatLonToUtmInZone(double latitude, double longitude, double zone, double& easting,
                       double& northing) {
  utm_detail::ProjectInZone<double>(latitude, longitude, zone, easting, northing);
}

}  // namespace gpx

void LatLonToUtm(double latitude, double longitude, double& easting, double& northing) {
  gpx::LatLonToUtmInZone(latitude, longitude, gpx::ZoneAsDouble(latitude, longitude), easting,
                         northing);
}
