// Fewer vertices for a picture: a polyline thinned so that every vertex
// left out lies within a given distance of what is drawn (Douglas-Peucker,
// measured to the kept segment, not to its infinite line, so that a track
// that turns back on itself keeps its turn).
//
// Only + - * / and comparisons of doubles, so that the native and the
// 32-bit Windows builds (SSE2, no contraction) keep the same vertices.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace standin {

struct PlanePoint {
  double x, y;
};

// The square of the distance from `p` to the segment from `a` to `b`.
double SquaredDistanceToSegment(PlanePoint p, PlanePoint a, PlanePoint b);

// For each point of `line`, whether it is kept: the first and the last
// always, and enough others that each dropped point is within `tolerance`
// of the segment between the kept points on either side of it. The work is
// bounded for any input (about n log n, and never more than a few hundred
// steps per point): a long stretch whose farthest point lies near one of
// its ends is split at its middle instead, which may keep a vertex more than
// needed but never weakens the bound on the distance.
std::vector<bool> KeptPoints(std::span<const PlanePoint> line, double tolerance);

}  // namespace standin
