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

// A UTM zone that positions of a drawing are projected in: the zone number
// and the hemisphere. A longitude too far out of range has no zone number.
struct UtmZone {
  int number = 0;
  bool south = false;
  bool numbered = true;
  friend bool operator==(const UtmZone&, const UtmZone&) = default;
};

// What the host knows of a drawing and hands to the writers with it: how
// its coordinates are to be read and how large its text is to be.
struct DrawingNotes {
  std::vector<UtmZone> zones;  // of its positions, in zone order; none without positions
  double textHeight = 0;       // of labels and point marks, metres; 0: by the drawing's size
};

}  // namespace standin
