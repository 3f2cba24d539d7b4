// Every track point's lat and lon of a parsed document, for the benchmarks
// that time the projection alone (natively and in the Windows timing host).
#pragma once

#include <cstddef>
#include <vector>

#include "gpx/number_text.h"
#include "gpx/utm_lanes.h"
#include "xml/xml_element.h"
#include "xml/xml_parser.h"

namespace bench {

// lat, lon, lat, lon ... in the order of a depth-first search; a missing
// attribute reads as 0, as the walk reads it.
inline std::vector<double> TrackPositions(const CXmlParser& parser) {
  std::vector<double> positions;
  std::vector<CXmlElement*> stack;
  for (CZoObject* o = parser.rootList->items.head; o != nullptr; o = o->next) {
    stack.push_back(static_cast<CXmlElement*>(o));
  }
  while (!stack.empty()) {
    CXmlElement* e = stack.back();
    stack.pop_back();
    if (e->IsName(u"trkpt")) {
      positions.push_back(e->GetAttr(u"lat") ? gpx::ReadNumber(attrValueBuffer) : 0.0);
      positions.push_back(e->GetAttr(u"lon") ? gpx::ReadNumber(attrValueBuffer) : 0.0);
    }
    if (e->children != nullptr) {
      for (CZoObject* c = e->children->items.head; c != nullptr; c = c->next) {
        stack.push_back(static_cast<CXmlElement*>(c));
      }
    }
  }
  return positions;
}

// The sum of every projected coordinate of TrackPositions' `positions`
// through LatLonToUtmManyIn in `lanes`, in runs of 256 positions gathered
// from them as the walk gathers a segment's points.
inline double ProjectInLanes(const std::vector<double>& positions, gpx::UtmLanes lanes) {
  constexpr std::size_t kRun = 256;
  double latitude[kRun], longitude[kRun], easting[kRun], northing[kRun];
  double sum = 0.0;
  const std::size_t count = positions.size() / 2;
  for (std::size_t first = 0; first < count; first += kRun) {
    const std::size_t run = count - first < kRun ? count - first : kRun;
    for (std::size_t k = 0; k != run; ++k) {
      latitude[k] = positions[2 * (first + k)];
      longitude[k] = positions[2 * (first + k) + 1];
    }
    gpx::LatLonToUtmManyIn(lanes, latitude, longitude, run, easting, northing);
    for (std::size_t k = 0; k != run; ++k) sum += easting[k] + northing[k];
  }
  return sum;
}

}  // namespace bench
