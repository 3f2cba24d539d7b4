// LatLonToUtm for many positions at once: the positions of a track, held
// until its segment ends, projected several at a time in the lanes of the
// processor's widest vectors. Every lane takes exactly the operations of
// LatLonToUtm in their written order (gpx/trig.h, gpx/lanes.h), so every result has
// LatLonToUtm's bits; the zones come from a UtmZoneRun (gpx/utm.h), the same
// zones as LatLonToUtm's.
//
// The width is chosen once, at the first call, from what the processor and
// the system offer: eight lanes with AVX-512, four with AVX2, else one
// position at a time (two SSE2 lanes were slower than that, so there is no
// two-lane form). The 32-bit
// build chooses the same way.
#pragma once

#include <cstddef>

namespace gpx {

// How many positions are projected together.
enum class UtmLanes : int { kOne = 1, kFour = 4, kEight = 8 };

// Every width, narrowest first.
inline constexpr UtmLanes kAllUtmLanes[] = {UtmLanes::kOne, UtmLanes::kFour, UtmLanes::kEight};

// Whether this processor and system can project in `lanes`: one always, four with AVX2, eight with
// AVX-512F.
bool UtmLanesAvailable(UtmLanes lanes) noexcept;

// The width LatLonToUtmMany projects in.
UtmLanes ChosenUtmLanes() noexcept;

// Projects `count` positions: easting[i] and northing[i] get exactly what
// LatLonToUtm gives for latitude[i] and longitude[i]. The outputs may not
// overlap the inputs.
void LatLonToUtmMany(const double* latitude, const double* longitude, std::size_t count,
                     double* easting, double* northing) noexcept;

// The same in the given width, which must be available (for tests and
// measurements).
void LatLonToUtmManyIn(UtmLanes lanes, const double* latitude, const double* longitude,
                       std::size_t count, double* easting, double* northing) noexcept;

}  // namespace gpx
