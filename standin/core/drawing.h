// The stand-in core library's in-memory drawing: what the eight operations
// build, and what the writers in standin/export turn into files.
#pragma once

#include <deque>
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
  std::vector<Vertex> vertices;  // no spare room once ended
  bool ended = false;
};

struct Drawing {
  std::u16string name;  // the file name given to pdDrwNew
  // In blocks rather than one array: millions of waypoints never need one
  // piece of memory of their whole size, nor twice that while growing, which
  // a 32-bit process cannot find long before its memory is used up.
  std::deque<Point> points;
  std::vector<Polyline> polylines;
};

}  // namespace standin
