#pragma once

// Universal Transverse Mercator projection of WGS 84 positions, each in the
// zone of its own position (Snyder's ellipsoidal forward series, with the UTM
// scale factor, false easting and false northing, and the Norway/Svalbard
// zone exceptions). No range check and no normalisation of the inputs.
// Sine, cosine and tangent are our own (gpx/trig.h), so every build and
// platform gives the same bits for the same position.

#include <cstdint>
#include <limits>

// What UtmZone returns when the zone is no 32-bit integer: a longitude so far
// out of range (e.g. 1e300, ±inf) that (longitude + 180) / -6 truncated, or 1
// minus that, leaves the int32 range, or a longitude that is not a number.
// LatLonToUtm then carries the zone as a double, 1 - trunc(quotient), which
// is nan for a nan longitude. The normal zone rules never give this value.
inline constexpr std::int32_t kUtmZoneNotAnInteger = std::numeric_limits<std::int32_t>::min();

// Projects a latitude and longitude in degrees to an easting and a northing
// in metres. Always writes both outputs; keeps no state; cannot fail.
void LatLonToUtm(double latitude, double longitude, double& easting, double& northing);

// The projection in a zone given as a double (central meridian
// (zone - 1) * 6 - 177 degrees), whatever zone the position would pick. It
// is what LatLonToUtm does once it has the zone; for tests and measurements.
void LatLonToUtmInZone(double latitude, double longitude, double zone, double& easting, double& northing);

// The zone number LatLonToUtm uses for a position (for tests), or
// kUtmZoneNotAnInteger.
int UtmZone(double latitude, double longitude);
