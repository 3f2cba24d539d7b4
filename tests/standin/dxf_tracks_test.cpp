// The DXF writer on drawings large enough that their tracks are formatted in
// many pieces on several threads: read back, every polyline and vertex is
// there once, in the drawing's order, at its exact coordinates.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "standin/core/drawing.h"
#include "standin/export/dxf_writer.h"
#include "standin/export/text_out.h"

namespace {

using standin::Drawing;
using standin::Polyline;
using standin::Vertex;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct ReadVertex {
  double x, y, z;
};

// The vertices of each POLYLINE of the ENTITIES section, from the group
// pairs of the text (code line, value line, CR LF line ends).
std::vector<std::vector<ReadVertex>> ReadTracks(const std::string& dxf) {
  std::vector<std::pair<int, std::string>> groups;
  std::size_t at = 0;
  while (at < dxf.size()) {
    const std::size_t codeEnd = dxf.find("\r\n", at);
    const std::size_t valueEnd = dxf.find("\r\n", codeEnd + 2);
    if (codeEnd == std::string::npos || valueEnd == std::string::npos) break;
    groups.emplace_back(std::atoi(dxf.substr(at, codeEnd - at).c_str()),
                        dxf.substr(codeEnd + 2, valueEnd - codeEnd - 2));
    at = valueEnd + 2;
  }
  std::vector<std::vector<ReadVertex>> tracks;
  bool inTrack = false;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const auto& [code, value] = groups[i];
    if (code != 0) continue;
    if (value == "POLYLINE") {
      EXPECT_FALSE(inTrack) << "POLYLINE inside a POLYLINE";
      tracks.emplace_back();
      inTrack = true;
    } else if (value == "SEQEND") {
      EXPECT_TRUE(inTrack) << "SEQEND without POLYLINE";
      inTrack = false;
    } else if (value == "VERTEX") {
      EXPECT_TRUE(inTrack) << "VERTEX outside a POLYLINE";
      ReadVertex v{kNaN, kNaN, kNaN};
      for (std::size_t k = i + 1; k < groups.size() && groups[k].first != 0; ++k) {
        const double number = std::strtod(groups[k].second.c_str(), nullptr);
        if (groups[k].first == 10) v.x = number;
        if (groups[k].first == 20) v.y = number;
        if (groups[k].first == 30) v.z = number;
      }
      if (!tracks.empty()) tracks.back().push_back(v);
    }
  }
  EXPECT_FALSE(inTrack) << "the last POLYLINE has no SEQEND";
  return tracks;
}

TEST(DxfTracks, ManyPiecesComeBackWholeAndInOrder) {
  Drawing drawing;
  // Sizes around the writer's pieces of 8192 vertices, an empty polyline and
  // one without any drawable vertex (both left out), and unplaceable
  // vertices here and there, also at the ends of pieces.
  const std::size_t sizes[] = {8192, 1, 0, 20000, 8193, 3, 50001};
  double serial = 0;
  for (std::size_t size : sizes) {
    Polyline& line = drawing.polylines.emplace_back();
    for (std::size_t i = 0; i < size; ++i) {
      serial += 1;
      Vertex v{500000 + serial / 7, 5000000 + serial / 3};
      if (i % 3 == 0) {
        v.hasElevation = true;
        v.elevation = serial / 11;
      }
      if (i % 8192 == 8191 || i % 997 == 5) v.x = kNaN;
      line.vertices.push_back(v);
    }
  }
  drawing.polylines.emplace_back().vertices.push_back(Vertex{kNaN, 1});

  standin::StringSink sink;
  standin::WriteDxf(drawing, sink);
  const std::vector<std::vector<ReadVertex>> tracks = ReadTracks(sink.text());

  std::size_t track = 0;
  for (const Polyline& line : drawing.polylines) {
    std::vector<const Vertex*> drawn;
    for (const Vertex& v : line.vertices)
      if (std::isfinite(v.x) && std::isfinite(v.y)) drawn.push_back(&v);
    if (drawn.empty()) continue;
    ASSERT_LT(track, tracks.size());
    const std::vector<ReadVertex>& read = tracks[track++];
    ASSERT_EQ(read.size(), drawn.size()) << "polyline " << track;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
      ASSERT_EQ(read[i].x, drawn[i]->x) << "polyline " << track << ", vertex " << i;
      ASSERT_EQ(read[i].y, drawn[i]->y) << "polyline " << track << ", vertex " << i;
      ASSERT_EQ(read[i].z, drawn[i]->hasElevation ? drawn[i]->elevation : 0.0);
    }
  }
  EXPECT_EQ(track, tracks.size());
  EXPECT_EQ(tracks.size(), 6u);  // all but the empty one and the undrawable one
}

}  // namespace
