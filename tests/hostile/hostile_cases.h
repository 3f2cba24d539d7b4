// Hostile and broken GPX files, made on the fly, with what an import of each
// must give. Shared by the native hostile test, the valgrind program, the
// benchmark and the Wine test, so that all of them import the same bytes.
//
// Large fixtures are never held in memory whole: a generator writes its file
// in pieces through a Sink.
//
// Every expected result below is derived from the reader's rules, not taken
// from a run:
//  - a file is refused (0) when it ends inside a tag name, a comment, a
//    processing instruction or other markup, or with an element still open;
//    when a tag name reaches 62 characters; when one start tag's attribute
//    text reaches 250000 characters; when a slash in a tag name is not
//    followed by '>';
//  - characters below 32 other than line breaks are dropped everywhere except
//    directly after a slash in attribute text; a Ctrl-Z (0x1A) ends the file;
//  - text outside elements is dropped;
//  - a position is drawn only when both lat and lon give finite numbers on
//    the globe (-90 to 90, -180 to 180);
//  - a tab or line break right after a start tag's name ends the name;
//  - a track segment is drawn as polylines of at most 50000 vertices, each
//    after the first starting at the last vertex of the one before; a segment
//    of fewer than two points draws nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/hostile/hostile_generators.h"

// The table of cases: each fixture's generator (hostile_generators.h) and
// what its import must give. The checks of an import against it are in
// hostile_check.h.
namespace hostile {

// ---- what an import must give --------------------------------------------------

inline constexpr int kAnyResult = -1;  // 0 or 1, whichever; the process must stay healthy

struct PointExpect {
  std::size_t index;
  double lat, lon;        // as written in the file (decimal text parsed with strtod)
  const char16_t* label;  // null: no label property
  bool hasElevation;
  double elevation;
};

struct VertexExpect {
  std::size_t polyline, index;
  double lat, lon;
  double elevation;  // every vertex carries one
};

struct Expectation {
  int result = 0;
  // Checked only for result 1 (a refused file leaves the drawing untouched,
  // which is checked for every 0: no name, no entity).
  int points = 0;
  int polylines = 0;
  std::vector<int> vertexCounts;  // one per polyline, in order
  std::vector<PointExpect> somePoints;
  std::vector<VertexExpect> someVertices;
  const char16_t* drawingName = nullptr;  // null: the imported file's own name
};

struct Case {
  const char* name;
  std::uint64_t approxBytes;  // for the time limit and the benchmark
  bool large;                 // tens of megabytes or more, or millions of nodes
  void (*generate)(Sink&);
  Expectation (*expect)();
};

// ---- expectations --------------------------------------------------------------

inline Expectation Refused() { return Expectation{}; }

inline Expectation Empty() {
  Expectation e;
  e.result = 1;
  return e;
}

inline Expectation AnyResult() {
  Expectation e;
  e.result = kAnyResult;
  return e;
}

// One waypoint at lat 1, lon 2.
inline Expectation OneWaypoint(const char16_t* label = nullptr) {
  Expectation e;
  e.result = 1;
  e.points = 1;
  e.somePoints = {{0, 1.0, 2.0, label, false, 0.0}};
  return e;
}

inline Expectation DeepWaypoint() { return OneWaypoint(u"deep"); }

inline Expectation HugeLabel() {
  static const std::u16string label = [] {
    const std::string text = Alphabet(256);
    return std::u16string(text.begin(), text.end());
  }();
  return OneWaypoint(label.c_str());
}

// Of the two waypoints, the second keeps the NUL after its slash, which cuts
// its attribute text before lon: without a valid position it makes no point
// (it was once drawn at longitude 0).
inline Expectation WaypointsNul() {
  Expectation e;
  e.result = 1;
  e.points = 1;
  e.somePoints = {{0, 1.0, 2.0, nullptr, false, 0.0}};
  return e;
}

// Point i (counted from 1) of a Segment fixture, as vertex `vertex` of
// polyline `polyline`.
inline VertexExpect SegmentVertex(std::size_t polyline, std::size_t vertex, std::uint64_t i) {
  return VertexExpect{polyline, vertex, Parsed(TrackLat(i)), Parsed(TrackLon(i)),
                      static_cast<double>(i)};
}

// A segment of 50001 points: a polyline of the first 50000, and one from the
// 50000th to the last, so that no point is lost and the line is continuous.
inline Expectation Segment50001Pieces() {
  Expectation e;
  e.result = 1;
  e.polylines = 2;
  e.vertexCounts = {50000, 2};
  e.someVertices = {SegmentVertex(0, 0, 1), SegmentVertex(0, 1, 2), SegmentVertex(0, 49999, 50000),
                    SegmentVertex(1, 0, 50000), SegmentVertex(1, 1, 50001)};
  return e;
}

// A segment of a million points: 21 polylines, each after the first starting
// at the last point of the one before: 50000 + 19 * 49999 points in the first
// twenty, the last 19 points and the one before them in the last.
inline Expectation SegmentMillionPieces() {
  Expectation e;
  e.result = 1;
  e.polylines = 21;
  e.vertexCounts.assign(20, 50000);
  e.vertexCounts.push_back(20);
  e.someVertices = {SegmentVertex(0, 0, 1),       SegmentVertex(0, 49999, 50000),
                    SegmentVertex(1, 0, 50000),   SegmentVertex(1, 49999, 99999),
                    SegmentVertex(2, 0, 99999),   SegmentVertex(19, 49999, 999981),
                    SegmentVertex(20, 0, 999981), SegmentVertex(20, 19, 1000000)};
  return e;
}

// OneAttributePerLine: the waypoint, and the segment's two points.
inline Expectation OneAttributePerLineDrawing() {
  Expectation e = OneWaypoint();
  e.polylines = 1;
  e.vertexCounts = {2};
  e.someVertices = {{0, 0, 1.0, 2.0, 3.0}, {0, 1, 1.1, 2.1, 3.0}};
  return e;
}

inline Expectation LastSegmentOnly() {
  Expectation e;
  e.result = 1;
  e.polylines = 1;
  e.vertexCounts = {2};
  e.someVertices = {{0, 0, 4.0, 5.0, 6.0}, {0, 1, 7.0, 8.0, 9.0}};
  return e;
}

inline Expectation HalfElevation() {
  Expectation e = OneWaypoint();
  e.somePoints[0].hasElevation = true;
  e.somePoints[0].elevation = 5.0 / 9.0;  // nearest double to 0.555... (a million fives)
  return e;
}

inline const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      // A reader, walker or destructor that recurses overflows the stack.
      {"nested-million-unclosed", 3 * kMillion, true, NestedUnclosed, Refused},
      {"nested-million-closed", 7 * kMillion, true, NestedClosed, DeepWaypoint},
      // A text kept whole, or appended to in quadratic time, grows without bound.
      {"text-100-million", kHugeText, true, HugeText, HugeLabel},
      // One character either side of the attribute text's limit; a slash pair
      // counts two characters, not one.
      {"attr-text-249999", kAttrTextLimit, false, AttrTextJustUnder, [] { return OneWaypoint(); }},
      {"attr-text-250000", kAttrTextLimit, false, AttrTextAtLimit, Refused},
      {"attr-text-slash-pair-at-limit", kAttrTextLimit, false, AttrTextSlashPairAtLimit, Refused},
      {"attr-text-slash-pair-under-limit", kAttrTextLimit, false, AttrTextSlashPairUnderLimit,
       [] { return OneWaypoint(); }},
      // The limit holds however the text is made up: many short attributes.
      {"attrs-100000", 400000, false, HundredThousandAttrs, Refused},
      {"attrs-62496", kAttrTextLimit, false, MostAttrsThatFit, [] { return OneWaypoint(); }},
      // The tag name's limit, in start tags and in end tags.
      {"name-61", 300, false, Name61, [] { return OneWaypoint(); }},
      {"name-62", 200, false, Name62, Refused},
      {"name-62-end-tag", 100, false, Name62EndTag, Refused},
      // Long segments: every point kept, in polylines of at most 50000 vertices.
      {"segment-50001", 3 * kMillion, false, Segment50001, Segment50001Pieces},
      {"segment-million", 55 * kMillion, true, SegmentMillion, SegmentMillionPieces},
      // A segment's points must not leak into the next, nor its buffer pile up.
      {"segments-100000-of-one-point", 6 * kMillion, true, ManyOnePointSegments, LastSegmentOnly},
      // Random bytes must never crash or hang the reader.
      {"garbage-without-markup", kGarbageBytes, false, GarbageWithoutMarkup, Empty},
      {"garbage-in-element", kGarbageBytes, false, GarbageInElement, Empty},
      {"garbage-after-open-element", kGarbageBytes, false, GarbageAfterOpenElement, Refused},
      {"garbage-any-bytes", kGarbageBytes, false, GarbageAnyBytes, AnyResult},
      // NUL bytes, which a reader of C strings would take for the end.
      {"nul-bytes", kGarbageBytes, false, NulBytes, Empty},
      {"nul-in-markup", 100, false, NulInMarkup, WaypointsNul},
      // A UTF-16 file read byte by byte is refused, not half read.
      {"utf16-with-bom", 250, false, Utf16WithBom, Refused},
      {"utf16-without-declaration", 80, false, Utf16WithoutDeclaration, Refused},
      // Markup that never ends must end the reading, not loop or pile up.
      {"less-than-flood", kMillion, false, LessThanFlood, Refused},
      {"endless-comment", 10 * kMillion, false, EndlessComment, Refused},
      {"endless-instruction", 10 * kMillion, false, EndlessInstruction, Refused},
      // A line break right after a tag name ends it, as a space does.
      {"one-attribute-per-line", 300, false, OneAttributePerLine, OneAttributePerLineDrawing},
      // A Ctrl-Z ends the file, as the C runtime's text mode has it.
      {"ctrl-z-inside", 40, false, CtrlZInside, Refused},
      {"ctrl-z-after", 4200, false, CtrlZAfter, [] { return OneWaypoint(); }},
      // A number of a million digits, read whole in linear time and rounded right.
      {"million-digit-elevation", kMillion, false, MillionDigitElevation, HalfElevation},
  };
  return cases;
}

inline const Case* FindCase(std::string_view name) {
  for (const Case& c : Cases()) {
    if (name == c.name) return &c;
  }
  return nullptr;
}

// ---- a small valid file, cut at every byte ---------------------------------------

// The file as its top-level pieces: markup pieces (a declaration, a comment,
// elements) and text between them. A prefix is read (1) exactly when it ends
// at a boundary between pieces or inside a text piece; a prefix that ends
// inside a markup piece ends inside a tag, a comment or an instruction, or
// with the document element open (0).
struct Piece {
  std::string bytes;
  bool markup;
  int points, polylines;  // what the piece adds once complete
};

inline const std::vector<Piece>& SmallGpxPieces() {
  static const std::vector<Piece> pieces = {
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", true, 0, 0},
      {"\r\n", false, 0, 0},
      {"<!-- made -- by hand -->", true, 0, 0},
      {"\r\n  ", false, 0, 0},
      {"<gpx version=\"1.1\" creator=\"t\">\r\n"
       " <metadata><time>2024-01-01T00:00:00Z</time></metadata>\r\n"
       " <wpt lat=\"1.5\" lon=\"2.5\"><ele>12.5</ele><name>Caf&#233;</name></wpt>\r\n"
       " <trk><trkseg><trkpt lat=\"1\" lon=\"2\"><ele>3</ele></trkpt>"
       "<trkpt lat=\"1.1\" lon=\"2.1\"/></trkseg></trk>\r\n"
       "</gpx>",
       true, 1, 1},
      {"\r\n", false, 0, 0},
      {"<extra/>", true, 0, 0},  // an empty-element tag without attributes leaves no trace
      {"\n", false, 0, 0},
  };
  return pieces;
}

inline std::string SmallGpx() {
  std::string bytes;
  for (const Piece& piece : SmallGpxPieces()) bytes += piece.bytes;
  return bytes;
}

// What a prefix of `length` bytes of SmallGpx() gives.
inline Expectation PrefixExpectation(std::size_t length) {
  Expectation e;
  e.result = 1;
  std::size_t start = 0;
  for (const Piece& piece : SmallGpxPieces()) {
    const std::size_t end = start + piece.bytes.size();
    if (length < end) {
      // Cut inside this piece: still read if it is text, or if the cut is at
      // its very start.
      if (piece.markup && length != start) return Refused();
      break;
    }
    e.points += piece.points;
    e.polylines += piece.polylines;
    start = end;
  }
  if (e.points == 1) {
    // The metadata time is replaced by the waypoint's own name; the second
    // track point, without an ele, keeps the elevation read last.
    e.somePoints = {{0, 1.5, 2.5, u"Caf\u00E9", true, 12.5}};
    e.vertexCounts = {2};
    e.someVertices = {{0, 0, 1.0, 2.0, 3.0}, {0, 1, 1.1, 2.1, 3.0}};
  }
  return e;
}

}  // namespace hostile
