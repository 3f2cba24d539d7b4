// Universal Transverse Mercator projection of WGS 84 positions, each in the
// zone of its own position.
//
// Source: J. P. Snyder, Map Projections - A Working Manual, U.S. Geological
// Survey Professional Paper 1395 (1987): the ellipsoidal transverse Mercator
// forward series, x and y of equations (8-9) and (8-10) with N, T, C and A as
// defined beside them, and the meridian arc M of (3-21) through e^6 sin 6phi;
// UTM's scale factor 0.9996 on the central meridian, false easting 500000 m,
// false northing 10000000 m south of the equator (M0 = 0), and the Norway and
// Svalbard zone exceptions. Departures from the source: e^2 is the rounded
// 0.00669438, and every derived constant is taken from that value (utm.cpp);
// sine, cosine and tangent are our own (gpx/trig.h: sine and cosine within
// 0.517 ulp, tangent within 0.538), and every operation runs in the order
// written, so every build and platform gives the same bits for the same
// position.
//
// Accuracy, measured against GeographicLib's transverse Mercator (within 5 nm
// of the exact projection) by tests/utm/utm_accuracy_test.cpp, by distance
// from the central meridian, from 80 S to 84 N; the largest difference in
// the easting and in the northing:
//   up to  3 degrees: every position of a regular zone    0.1 mm   0.92 mm
//   up to  9 degrees: the Norway and Svalbard zones (up   0.19 m   0.015 m
//                     to 6 degrees), west of 180 W (9)
//   up to 30 degrees: LatLonToUtmInZone only              949 m    244 m
// The northing's 0.92 mm is the arc series stopping at e^6; beyond 3 degrees
// the series in A, which stops at A^5 and A^6, dominates. On a million track
// positions (bench/utm_bench.cpp) the largest difference from GeographicLib's
// and PROJ's UTM is 0.84 mm.
//
// Many positions at once, several in the lanes of one vector, with the same
// bits: gpx/utm_lanes.h.
//
// Inputs: degrees, any doubles; no range check, no normalisation, no clamp.
// The figures above hold for latitudes from 80 S to 84 N, UTM's own range;
// beyond it, up to the poles and past them, the same series is evaluated.
// Longitudes outside -180..180 keep counting zones (186 E is zone 62). The
// same bits everywhere hold while |6 phi| stays within the trig functions'
// exact reduction (latitudes up to about 15.7 million degrees); a longitude
// too far out for an int32 zone (kUtmZoneNotAnInteger), infinities and nan
// give results, never a failure.
#pragma once

#include <cstdint>
#include <limits>

// Projects a latitude and longitude in degrees to an easting and a northing
// in metres. Always writes both outputs; keeps no state; cannot fail.
void LatLonToUtm(double latitude, double longitude, double& easting, double& northing);

namespace gpx {

// What UtmZone returns when the zone is no 32-bit integer: a longitude so far
// out of range (e.g. 1e300, ±inf) that (longitude + 180) / -6 truncated, or 1
// minus that, leaves the int32 range, or a longitude that is not a number.
// LatLonToUtm then carries the zone as a double, 1 - trunc(quotient), which
// is nan for a nan longitude. The normal zone rules never give this value.
inline constexpr std::int32_t kUtmZoneNotAnInteger = std::numeric_limits<std::int32_t>::min();

// The projection in a zone given as a double (central meridian
// (zone - 1) * 6 - 177 degrees), whatever zone the position would pick. It
// is what LatLonToUtm does once it has the zone; for tests and measurements.
void LatLonToUtmInZone(double latitude, double longitude, double zone, double& easting,
                       double& northing);

// The zone number LatLonToUtm uses for a position (for tests), or
// kUtmZoneNotAnInteger.
int UtmZone(double latitude, double longitude);

// The zone LatLonToUtm projects a position in, as a double: UtmZone's
// number, or 1 - trunc((longitude + 180) / -6) where that is no int32.
double UtmZoneAsDouble(double latitude, double longitude);

// Latitudes where no zone exception applies at any longitude: south of the
// western Norway rules (54.5 N and below), between them and the Svalbard
// rules (64 to 72 N), or north of those (84 N and beyond). Nan is among them.
inline bool OutsideZoneExceptionLatitudes(double latitude) {
  return !(54.5 < latitude && latitude < 64.0) && !(72.0 <= latitude && latitude < 84.0);
}

// UtmZoneAsDouble for the positions of a track, one after the other. The
// previous position's zone is kept while the next lies well inside the same
// 6-degree band (more than 1e-9 degrees from its edges, so that the zone
// formula's rounding cannot reach the next band) and no zone exception can
// apply (a band outside 0 to 42 E, or a latitude outside the exceptions');
// otherwise the zone is looked up by its rules. The same zone as
// UtmZoneAsDouble, always.
class UtmZoneRun {
 public:
  double ZoneOf(double latitude, double longitude) noexcept {
    if (west_ <= longitude && longitude <= east_ &&
        (anyLatitude_ || OutsideZoneExceptionLatitudes(latitude))) {
      return zone_;
    }
    return LookUp(latitude, longitude);
  }

 private:
  double LookUp(double latitude, double longitude) noexcept;

  double west_ = 1.0;  // the band kept, [west_, east_]; empty at first
  double east_ = 0.0;
  double zone_ = 0.0;
  bool anyLatitude_ = false;  // no exception reaches the band
};

}  // namespace gpx
