// Which positions of a GPX file are drawn: only those the file gives, on the
// globe. A missing or unreadable lat or lon, or one off the globe, makes no
// point rather than one at an invented place.
#pragma once

#include <cmath>

namespace gpx {

// True when both coordinates are finite, -90 <= latitude <= 90 and
// -180 <= longitude <= 180 (degrees). A NaN is never valid.
// Two magnitudes, two comparisons: cheap for every track point.
inline bool IsValidPosition(double latitude, double longitude) noexcept {
  return std::fabs(latitude) <= 90.0 && std::fabs(longitude) <= 180.0;
}

// The degrees of a lat or lon attribute's value, as the walk reads it: true
// with the number at the start of `value` when the value is shorter than 64
// characters and begins with a finite number (gpx::ReadFiniteNumber); false,
// with `degrees` untouched, when it is null (no such attribute), 64 or more
// characters long, or gives no finite number. `value` ends with a NUL.
bool ReadCoordinate(const char16_t* value, double& degrees) noexcept;

}  // namespace gpx
