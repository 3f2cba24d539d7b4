// A benchmark anchor for gpx-import: the same conversion made the plain way,
// with a well-kept general XML library. pugixml parses the whole file into
// its tree; a walk over the tree makes the waypoints and track segments in
// the stand-in core with the plug-in's own projection, and the stand-in core
// saves the drawing with the same writer as gpx-import. Only what a regular
// GPX file needs is handled (wpt with ele and name or time; trkseg of trkpt
// with ele), which is all the generated benchmark files hold.
//
// Usage: pugixml_anchor <in.gpx> <out.dxf|out.svg>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "gpx/utm.h"
#include "platform/text16.h"
#include "standin/core/pandrel_core.h"

namespace {

constexpr std::int32_t kPointElevation = 5051;
constexpr std::int32_t kPointLabel = 5110;
constexpr std::int32_t kVertexElevation = 10003;
constexpr std::size_t kPolylineLimit = 50000;  // vertices, as the plug-in draws

void Project(const pugi::xml_node& node, double& x, double& y) {
  LatLonToUtm(node.attribute("lat").as_double(), node.attribute("lon").as_double(), x, y);
}

void AddWaypoint(void* block, const pugi::xml_node& wpt) {
  double x = 0;
  double y = 0;
  Project(wpt, x, y);
  void* point = pdBlockAddPoint(block, x, y);
  if (point == nullptr) return;
  const double elevation = wpt.child("ele").text().as_double();
  if (elevation > 0) pdPropPutFloat(point, kPointElevation, elevation);
  pugi::xml_node label = wpt.child("name");
  if (!label) label = wpt.child("time");
  if (label) {
    std::string text = label.text().get();
    if (text.size() > 256) text.resize(256);
    const std::u16string text16 = platform::Utf8ToUtf16(text);
    if (!text16.empty()) pdPropPutStr(point, kPointLabel, text16.c_str());
  }
}

// A longer segment becomes polylines of at most kPolylineLimit vertices,
// each after the first starting at the point that ended the one before.
void AddSegment(void* block, const pugi::xml_node& segment) {
  std::vector<pugi::xml_node> points;
  for (pugi::xml_node p = segment.child("trkpt"); p; p = p.next_sibling("trkpt"))
    points.push_back(p);
  if (points.size() < 2) return;
  for (std::size_t first = 0;;) {
    const std::size_t end = std::min(first + kPolylineLimit, points.size());
    void* polyline = pdBlockAddPolyline(block, 0, 0, 0);
    if (polyline != nullptr) {
      for (std::size_t k = first; k != end; ++k) {
        double x = 0;
        double y = 0;
        Project(points[k], x, y);
        void* vertex = pdPlineAddVer(polyline, 0, x, y);
        if (vertex != nullptr)
          pdPropPutFloat(vertex, kVertexElevation, points[k].child("ele").text().as_double());
      }
      pdPlineEnd(polyline);
    }
    if (end == points.size()) return;
    first = end - 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: pugixml_anchor <in.gpx> <out.dxf|out.svg>\n");
    return 2;
  }
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_file(argv[1]);
  if (!parsed) {
    std::fprintf(stderr, "%s: %s\n", argv[1], parsed.description());
    return 1;
  }
  pdsiSetRecording(0);
  void* drawing = pdCreateDrawing();
  const std::u16string in = platform::Utf8ToUtf16(argv[1]);
  pdDrwNew(drawing, in.c_str(), 0);
  void* block = pdDrwGetFirstObject(drawing, 10);
  const pugi::xml_node gpx = document.child("gpx");
  for (pugi::xml_node wpt = gpx.child("wpt"); wpt; wpt = wpt.next_sibling("wpt"))
    AddWaypoint(block, wpt);
  for (pugi::xml_node trk = gpx.child("trk"); trk; trk = trk.next_sibling("trk")) {
    for (pugi::xml_node seg = trk.child("trkseg"); seg; seg = seg.next_sibling("trkseg"))
      AddSegment(block, seg);
  }
  const std::u16string out = platform::Utf8ToUtf16(argv[2]);
  const bool saved = pdDrwSave(drawing, out.c_str()) == 1;
  pdDeleteDrawing(drawing);
  if (!saved) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
