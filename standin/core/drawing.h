// The stand-in core library's in-memory drawing: what the eight operations
// build, and what the writers in standin/export turn into files.
#pragma once

#include <string>
#include <vector>

namespace standin {

struct Vertex {
  double x, y;
  double elevation = 0;
  bool hasElevation = false;
};

struct Point {
  double x, y;
  double elevation = 0;
  bool hasElevation = false;
  std::u16string label;
  bool hasLabel = false;
};

struct Polyline {
  std::vector<Vertex> vertices;
  bool ended = false;
};

struct Drawing {
  std::u16string name;  // the file name given to pdDrwNew
  std::vector<Point> points;
  std::vector<Polyline> polylines;
};

}  // namespace standin
