#include "gpx/utm_lanes.h"

// The lanes' functions take vectors wider than SSE2's, which the build's
// baseline passes differently from AVX code; GCC and Clang warn of that,
// for calls between files. These functions (this file's, gpx/lanes.h's and
// gpx/trig.h's) are internal and inlined into the function of their width.
#pragma GCC diagnostic ignored "-Wpsabi"

#include <cfloat>
#include <cstring>

#include "gpx/lanes.h"
#include "gpx/trig.h"
#include "gpx/utm.h"
#include "gpx/utm_series.h"

// Each width has a function of its own, compiled for the instructions it
// needs (AVX2, AVX-512F) and called only where the processor has them; the
// lanes' code is inline everywhere (flatten), so that it is compiled for the
// caller's instructions.

namespace gpx {

namespace {

using lanes::Lanes4;
using lanes::Lanes8;

template <class V>
[[gnu::always_inline]] inline V Load(const double* from) {
  V lanes;
  std::memcpy(&lanes, from, sizeof lanes);
  return lanes;
}

template <class V>
[[gnu::always_inline]] inline void Store(double* to, V lanes) {
  std::memcpy(to, &lanes, sizeof lanes);
}

// Whether the lanes project these positions exactly as LatLonToUtm does:
// every sine's argument, 6 phi the largest, reduced exactly (else LatLonToUtm
// takes the platform's functions), and every longitude finite, so that the
// only nans that arise are the ones arithmetic makes, which carry the same
// bits whatever the order of an operation's operands.
template <class V>
[[gnu::always_inline]] inline bool LanesProjectExactly(V latitude, V longitude) {
  const V sixPhi = 6.0 * (latitude * utm_detail::kDegToRad);
  using lanes::IsLessOrEqual, lanes::Magnitude, lanes::Splat;
  return lanes::Everywhere(
      lanes::And(IsLessOrEqual(Magnitude(sixPhi), Splat<V>(kTrigReductionLimit)),
                 IsLessOrEqual(Magnitude(longitude), Splat<V>(DBL_MAX))));
}

template <class V>
[[gnu::always_inline]] inline void ProjectRun(const double* latitude, const double* longitude,
                                              std::size_t count, double* easting,
                                              double* northing) {
  constexpr auto kLanes = static_cast<std::size_t>(lanes::kLaneCount<V>);
  UtmZoneRun zones;
  std::size_t i = 0;
  for (; i + kLanes <= count; i += kLanes) {
    double zone[kLanes];
    for (std::size_t lane = 0; lane != kLanes; ++lane) {
      zone[lane] = zones.ZoneOf(latitude[i + lane], longitude[i + lane]);
    }
    const V lat = Load<V>(latitude + i);
    const V lon = Load<V>(longitude + i);
    if (!LanesProjectExactly<V>(lat, lon)) {
      for (std::size_t lane = 0; lane != kLanes; ++lane) {
        LatLonToUtmInZone(latitude[i + lane], longitude[i + lane], zone[lane], easting[i + lane],
                          northing[i + lane]);
      }
      continue;
    }
    V east{};
    V north{};
    utm_detail::ProjectInZone<V>(lat, lon, Load<V>(zone), east, north);
    Store<V>(easting + i, east);
    Store<V>(northing + i, north);
  }
  for (; i < count; ++i) {
    LatLonToUtmInZone(latitude[i], longitude[i], zones.ZoneOf(latitude[i], longitude[i]),
                      easting[i], northing[i]);
  }
}

void ProjectOneByOne(const double* latitude, const double* longitude, std::size_t count,
                     double* easting, double* northing) {
  UtmZoneRun zones;
  for (std::size_t i = 0; i != count; ++i) {
    LatLonToUtmInZone(latitude[i], longitude[i], zones.ZoneOf(latitude[i], longitude[i]),
                      easting[i], northing[i]);
  }
}

[[gnu::target("avx2"), gnu::flatten]] void ProjectInFour(const double* latitude,
                                                         const double* longitude, std::size_t count,
                                                         double* easting, double* northing) {
  ProjectRun<Lanes4>(latitude, longitude, count, easting, northing);
}

[[gnu::target("avx512f"), gnu::flatten]] void ProjectInEight(const double* latitude,
                                                             const double* longitude,
                                                             std::size_t count, double* easting,
                                                             double* northing) {
  ProjectRun<Lanes8>(latitude, longitude, count, easting, northing);
}

UtmLanes WidestAvailable() {
  if (UtmLanesAvailable(UtmLanes::kEight)) return UtmLanes::kEight;
  if (UtmLanesAvailable(UtmLanes::kFour)) return UtmLanes::kFour;
  return UtmLanes::kOne;
}

}  // namespace

bool UtmLanesAvailable(UtmLanes lanes) noexcept {
  __builtin_cpu_init();  // the processor's features, also before static constructors ran
  switch (lanes) {
    case UtmLanes::kOne:
      return true;
    case UtmLanes::kFour:
      return __builtin_cpu_supports("avx2") != 0;
    case UtmLanes::kEight:
      return __builtin_cpu_supports("avx512f") != 0;
  }
  return false;
}

UtmLanes ChosenUtmLanes() noexcept {
  static const UtmLanes kChosen = WidestAvailable();
  return kChosen;
}

void LatLonToUtmManyIn(UtmLanes lanes, const double* latitude, const double* longitude,
                       std::size_t count, double* easting, double* northing) noexcept {
  switch (lanes) {
    case UtmLanes::kOne:
      ProjectOneByOne(latitude, longitude, count, easting, northing);
      return;
    case UtmLanes::kFour:
      ProjectInFour(latitude, longitude, count, easting, northing);
      return;
    case UtmLanes::kEight:
      ProjectInEight(latitude, longitude, count, easting, northing);
      return;
  }
}

void LatLonToUtmMany(const double* latitude, const double* longitude, std::size_t count,
                     double* easting, double* northing) noexcept {
  LatLonToUtmManyIn(ChosenUtmLanes(), latitude, longitude, count, easting, northing);
}

}  // namespace gpx
