// Every track point's lat and lon of a parsed document, for the benchmarks
// that time the projection alone (natively and in the Windows timing host).
#pragma once

#include <vector>

#include "gpx/number_text.h"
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

}  // namespace bench
