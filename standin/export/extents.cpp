/*
 * Grows a box position by position and picks round step sizes. DrawingExtents feeds the placeable
 * points and vertices to Add, and a box that got none stays empty. NiceStep works from its two
 * numbers alone.
 */
#include "standin/export/extents.h"

#include <algorithm>
#include <limits>

namespace standin {

void Extents::Add(double x, double y, double z) {
  if (empty) {
    // Merged with the zeros of a new box, a first point at easting 500000 would stretch it back to
    // 0.
    minX = maxX = x;
    minY = maxY = y;
    minZ = maxZ = z;
    empty = false;
    return;
  }
  minX = std::min(minX, x);
  maxX = std::max(maxX, x);
  minY = std::min(minY, y);
  maxY = std::max(maxY, y);
  minZ = std::min(minZ, z);
  maxZ = std::max(maxZ, z);
}

Extents DrawingExtents(const Drawing& drawing) {
  Extents box;
  for (const Point& p : drawing.points) {
    if (IsPlaceable(p.x, p.y)) box.Add(p.x, p.y, ShownElevation(p.hasElevation, p.elevation));
  }
  for (const Polyline& line : drawing.polylines) {
    for (const Vertex& v : line.vertices) {
      if (IsPlaceable(v.x, v.y)) box.Add(v.x, v.y, ShownElevation(v.hasElevation, v.elevation));
    }
  }
  return box;
}

double NiceStep(double limit, double smallest) {
  // Negated so that a NaN limit gives `smallest` too.
  if (!(limit > smallest)) return smallest;
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  double step = smallest;
  // Plain IEEE multiplications in a fixed order: every platform picks the
  // same step.
  // Bounded also for an infinite limit: the step stays finite.
  while (step * 10 <= limit && step * 10 < kInfinity) step *= 10;
  // From smallest 1, limit 70 leaves step at 10 and gives 50; limit 30 gives 20.
  if (const double five = step * 5; five <= limit && five < kInfinity) return five;
  if (const double two = step * 2; two <= limit && two < kInfinity) return two;
  return step;
}

}  // namespace standin
