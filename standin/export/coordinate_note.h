// How a drawing's coordinates are to be read, in words that the writers put
// into its files: the UTM zones, their hemispheres and the datum.
#pragma once

#include <string>
#include <vector>

#include "standin/core/drawing.h"

namespace standin {

// "32N", "33S"; "none" for one without a zone number.
std::string ZoneName(const UtmZone& zone);

// A short name of the coordinate system: "WGS 84 / UTM zone 32N",
// "WGS 84 / UTM zones 32N, 33N"; "WGS 84 / UTM" for a drawing without
// positions.
std::string CoordinateSystemName(const std::vector<UtmZone>& zones);

// One sentence or two that say how to read X, Y and Z: the zone(s) with
// their hemispheres (a southern zone's northings start at 10 000 km), the
// datum, the units, and for several zones that they are not comparable.
std::string CoordinateSystemComment(const std::vector<UtmZone>& zones);

}  // namespace standin
