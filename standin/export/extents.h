// What the writers place, and the box around it.
#pragma once

#include <cmath>

#include "standin/core/drawing.h"

namespace standin {

// A position can be drawn only with finite coordinates; others are left out.
inline bool IsPlaceable(double x, double y) { return std::isfinite(x) && std::isfinite(y); }

// The elevation a file shows: the one set, if it is finite, else 0.
inline double ShownElevation(bool hasElevation, double elevation) {
  return hasElevation && std::isfinite(elevation) ? elevation : 0.0;
}

struct Extents {
  bool empty = true;
  double minX = 0, minY = 0, minZ = 0, maxX = 0, maxY = 0, maxZ = 0;

  void Add(double x, double y, double z);
  double Width() const { return maxX - minX; }
  double Height() const { return maxY - minY; }
  // Half the sides, and the middle: finite for any finite coordinates, where
  // a side of coordinates near the largest double is not.
  double HalfWidth() const { return maxX / 2 - minX / 2; }
  double HalfHeight() const { return maxY / 2 - minY / 2; }
  double MiddleX() const { return Middle(minX, maxX); }
  double MiddleY() const { return Middle(minY, maxY); }

 private:
  static double Middle(double low, double high) {
    const double side = high - low;
    return std::isfinite(side) ? low + side / 2 : low / 2 + high / 2;
  }
};

// Every placeable point and vertex, at its shown elevation.
Extents DrawingExtents(const Drawing& drawing);

// The largest of 1, 2 and 5 times a power of ten that is not above `limit`,
// and at least `smallest`. Used for label sizes and scale bars.
double NiceStep(double limit, double smallest);

}  // namespace standin
