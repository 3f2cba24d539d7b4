// Thinning tracks for the SVG picture: what is kept, the distance bound
// every dropped vertex keeps to, and that the DXF still has every vertex.

#include "standin/export/simplify.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "standin/core/drawing.h"
#include "standin/export/dxf_writer.h"
#include "standin/export/svg_writer.h"
#include "standin/export/text_out.h"
#include "tests/support/splitmix64.h"

namespace {

using standin::KeptPoints;
using standin::PlanePoint;

constexpr double kTolerance = 0.25;

std::vector<std::size_t> KeptIndices(const std::vector<bool>& kept) {
  std::vector<std::size_t> indices;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (kept[i]) indices.push_back(i);
  }
  return indices;
}

// The largest distance from a dropped point to the segment between the kept
// points on either side of it.
double WorstDroppedDistance(const std::vector<PlanePoint>& line, const std::vector<bool>& kept) {
  double worst = 0;
  std::size_t previous = 0;
  for (std::size_t next = 1; next < line.size(); ++next) {
    if (!kept[next]) continue;
    for (std::size_t i = previous + 1; i < next; ++i) {
      worst = std::max(
          worst, std::sqrt(standin::SquaredDistanceToSegment(line[i], line[previous], line[next])));
    }
    previous = next;
  }
  return worst;
}

// `count` points evenly along the straight line from `a` to `b`, `b` left out.
void AddRun(std::vector<PlanePoint>& line, PlanePoint a, PlanePoint b, int count) {
  for (int i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / count;
    line.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
  }
}

TEST(SimplifyTrack, DistanceToASegmentIsToItsNearestPoint) {
  struct Case {
    PlanePoint p, a, b;
    double distance;
  };
  const Case cases[] = {
      {{5, 3}, {0, 0}, {10, 0}, 3},               // beside the middle
      {{-4, 3}, {0, 0}, {10, 0}, 5},              // before the start: to the start
      {{13, 4}, {0, 0}, {10, 0}, 5},              // beyond the end: to the end
      {{3, 4}, {1, 1}, {1, 1}, std::sqrt(13.0)},  // a segment of no length
      {{2, 2}, {0, 0}, {4, 4}, 0},                // on it
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(std::sqrt(standin::SquaredDistanceToSegment(c.p, c.a, c.b)), c.distance)
        << c.p.x << "," << c.p.y;
  }
}

TEST(SimplifyTrack, ShortLinesKeepEveryPoint) {
  const std::vector<std::vector<PlanePoint>> lines = {
      {}, {{1, 1}}, {{1, 1}, {1, 1}}, {{0, 0}, {0.1, 0}}};
  for (const std::vector<PlanePoint>& line : lines) {
    EXPECT_EQ(KeptPoints(line, kTolerance), std::vector<bool>(line.size(), true)) << line.size();
  }
}

// Shapes of straight runs sampled densely: only their corners (and ends)
// are needed, and every corner must stay.
TEST(SimplifyTrack, StraightRunsLoseTheirInnerPointsAndKeepTheirCorners) {
  struct Case {
    const char* name;
    std::vector<PlanePoint> corners;
    int pointsPerRun;
  };
  const Case cases[] = {
      {"a line", {{0, 0}, {900, 300}}, 20000},
      {"an L", {{10, 10}, {10, 800}, {600, 800}}, 5000},
      {"a zigzag", {{0, 0}, {100, 50}, {200, 0}, {300, 50}, {400, 0}}, 700},
      {"a square back to its start", {{0, 0}, {500, 0}, {500, 500}, {0, 500}, {0, 0}}, 3000},
      // Out along a line and back half way: every point lies on the line
      // through the ends, but the turn is 450 pixels from the segment.
      {"out and half way back", {{0, 0}, {900, 0}, {450, 0}}, 4000},
      // A corner far smaller than a pixel is not worth a vertex, but one
      // of half a pixel is.
      {"a kink of half a pixel", {{0, 0}, {400, 0.5}, {800, 0}}, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<PlanePoint> line;
    std::vector<std::size_t> cornerIndices;
    for (std::size_t k = 0; k + 1 < c.corners.size(); ++k) {
      cornerIndices.push_back(line.size());
      AddRun(line, c.corners[k], c.corners[k + 1], c.pointsPerRun);
    }
    cornerIndices.push_back(line.size());
    line.push_back(c.corners.back());
    const std::vector<bool> kept = KeptPoints(line, kTolerance);
    EXPECT_EQ(KeptIndices(kept), cornerIndices);
    EXPECT_LE(WorstDroppedDistance(line, kept), kTolerance);
  }
}

TEST(SimplifyTrack, AKinkSmallerThanTheToleranceIsSmoothedAway) {
  std::vector<PlanePoint> line;
  AddRun(line, {0, 0}, {400, 0.2}, 1000);
  AddRun(line, {400, 0.2}, {800, 0}, 1000);
  line.push_back({800, 0});
  const std::vector<bool> kept = KeptPoints(line, kTolerance);
  EXPECT_EQ(KeptIndices(kept), (std::vector<std::size_t>{0, line.size() - 1}));
}

// A circle needs as many vertices as chords whose bulge stays within the
// tolerance, and not many more.
TEST(SimplifyTrack, ACircleKeepsAboutAsManyVerticesAsItsCurveNeeds) {
  struct Case {
    double radius;
    int points;
  };
  const Case cases[] = {{400, 50000}, {50, 20000}, {3, 5000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.radius);
    std::vector<PlanePoint> line;
    for (int i = 0; i <= c.points; ++i) {
      const double angle = 2 * std::numbers::pi * i / c.points;
      line.push_back({500 + c.radius * std::cos(angle), 500 + c.radius * std::sin(angle)});
    }
    const std::vector<bool> kept = KeptPoints(line, kTolerance);
    // The widest angle a chord within the tolerance can span.
    const double widest = 2 * std::acos(1 - kTolerance / c.radius);
    const std::size_t fewest = static_cast<std::size_t>(std::ceil(2 * std::numbers::pi / widest));
    const std::size_t count = KeptIndices(kept).size();
    EXPECT_GE(count, fewest + 1);
    EXPECT_LE(count, 2 * fewest + 1);
    EXPECT_LE(WorstDroppedDistance(line, kept), kTolerance);
  }
}

// Random walks, smooth and jagged, and shapes whose farthest point always
// lies near one end (which a long stretch splits at its middle instead):
// every dropped point stays within the tolerance.
TEST(SimplifyTrack, EveryDroppedPointIsWithinTheTolerance) {
  struct Case {
    const char* name;
    std::vector<PlanePoint> line;
  };
  std::vector<Case> cases;
  for (const double step : {0.01, 0.2, 3.0}) {
    test_support::Random random(static_cast<std::uint64_t>(step * 1000));
    std::vector<PlanePoint> walk{{500, 500}};
    for (int i = 0; i < 100000; ++i) {
      walk.push_back({walk.back().x + random.Uniform(-step, step),
                      walk.back().y + random.Uniform(-step, step)});
    }
    cases.push_back({"random walk", walk});
  }
  std::vector<PlanePoint> lopsided;  // each point farther from the start than all before
  for (int i = 0; i < 20000; ++i) {
    const double t = i / 20000.0;
    lopsided.push_back({1000 * t, 1000 * t * t * t * t * t * t});
  }
  cases.push_back({"a steepening curve", lopsided});
  std::vector<PlanePoint> spiral;
  for (int i = 0; i < 50000; ++i) {
    const double angle = i * 0.01, radius = 1 + i * 0.009;
    spiral.push_back({500 + radius * std::cos(angle), 500 + radius * std::sin(angle)});
  }
  cases.push_back({"a spiral", spiral});
  // Every point a corner, each farther out than all after it: each split
  // of a plain Douglas-Peucker would land next to an end.
  std::vector<PlanePoint> zigzag;
  for (int i = 0; i < 50000; ++i) {
    const double swing = 500 - 490.0 * i / 50000;
    zigzag.push_back({20 + 0.02 * i, 500 + (i % 2 == 0 ? swing : -swing)});
  }
  cases.push_back({"a zigzag whose swing shrinks slowly", zigzag});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<bool> kept = KeptPoints(c.line, kTolerance);
    EXPECT_TRUE(kept.front() && kept.back());
    EXPECT_LE(WorstDroppedDistance(c.line, kept), kTolerance);
    EXPECT_LT(KeptIndices(kept).size(), c.line.size());
  }
}

// ---- the writers ----

std::vector<PlanePoint> SvgTrackPoints(const std::string& svg) {
  std::vector<PlanePoint> points;
  const std::string start = "<polyline class=\"track\" points=\"";
  const std::size_t at = svg.find(start);
  EXPECT_NE(at, std::string::npos);
  if (at == std::string::npos) return points;
  const char* text = svg.c_str() + at + start.size();
  while (*text != '"') {
    char* end = nullptr;
    const double x = std::strtod(text, &end);
    EXPECT_EQ(*end, ',');
    const double y = std::strtod(end + 1, &end);
    points.push_back({x, y});
    text = *end == ' ' ? end + 1 : end;
  }
  return points;
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A track of many vertices on a circle of 1 km, in metres: the picture
// (1000 pixels for its 2 km) is drawn with far fewer points, each vertex
// of the drawing within a quarter pixel of the line drawn, as written; the
// DXF has them all.
TEST(SimplifyTrack, ThePictureIsThinnedAndTheDxfKeepsEveryVertex) {
  constexpr int kVertices = 40000;
  standin::Drawing drawing;
  standin::Polyline& track = drawing.polylines.emplace_back();
  for (int i = 0; i < kVertices; ++i) {
    const double angle = 2 * std::numbers::pi * i / kVertices;
    track.vertices.push_back(
        {500000 + 1000 * std::cos(angle), 5000000 + 1000 * std::sin(angle), 0, false});
  }
  track.ended = true;
  standin::StringSink svg, dxf;
  standin::WriteSvg(drawing, svg);
  standin::WriteDxf(drawing, dxf);

  EXPECT_EQ(Count(dxf.text(), "\r\nVERTEX\r\n"), static_cast<std::size_t>(kVertices));
  const std::vector<PlanePoint> drawn = SvgTrackPoints(svg.text());
  ASSERT_GE(drawn.size(), 2u);
  EXPECT_LT(drawn.size(), static_cast<std::size_t>(kVertices / 20));
  // The picture's scale: 1000 pixels for the circle's 2000 metres, its
  // left and top edges at the 40-pixel margin.
  const double scale = 0.5;
  for (const standin::Vertex& v : track.vertices) {
    const PlanePoint p{40 + (v.x - 499000) * scale, 40 + (5001000 - v.y) * scale};
    double nearest = std::numeric_limits<double>::infinity();
    for (std::size_t k = 0; k + 1 < drawn.size(); ++k) {
      nearest = std::min(nearest, standin::SquaredDistanceToSegment(p, drawn[k], drawn[k + 1]));
    }
    ASSERT_LE(std::sqrt(nearest), kTolerance) << v.x << "," << v.y;
  }
}

}  // namespace
