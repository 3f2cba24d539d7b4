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
//  - a track segment counts at most 50000 points; a segment of fewer than two
//    points draws nothing.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "gpx/utm.h"
#include "platform/abi.h"
#include "standin/core/pandrel_core.h"

namespace hostile {

// ---- writing fixtures ----------------------------------------------------------

class Sink {
 public:
  virtual ~Sink() = default;
  virtual void Write(const char* data, std::size_t size) = 0;

  void Put(std::string_view text) { Write(text.data(), text.size()); }
  void Put(char c) { Write(&c, 1); }
  void Repeat(std::string_view text, std::uint64_t count) {
    // Whole blocks of repetitions, so that a million short pieces are a few
    // large writes.
    std::string block;
    const std::uint64_t perBlock = text.empty() ? 1 : (1u << 16) / text.size() + 1;
    for (std::uint64_t i = 0; i < perBlock && i < count; ++i) block.append(text);
    std::uint64_t left = count;
    while (left >= perBlock) {
      Put(block);
      left -= perBlock;
    }
    for (; left > 0; --left) Put(text);
  }
};

// Collects the bytes in memory (small fixtures, seeds).
class StringSink : public Sink {
 public:
  void Write(const char* data, std::size_t size) override { bytes.append(data, size); }
  std::string bytes;
};

// Writes to an open file through a buffer of its own.
class FileSink : public Sink {
 public:
  explicit FileSink(std::FILE* file) : file_(file) { buffer_.reserve(kBuffer); }
  ~FileSink() override { Flush(); }
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  void Write(const char* data, std::size_t size) override {
    if (buffer_.size() + size > kBuffer) Flush();
    if (size >= kBuffer) {
      ok_ = ok_ && std::fwrite(data, 1, size, file_) == size;
      return;
    }
    buffer_.append(data, size);
  }
  // False when any write failed.
  bool Flush() {
    if (!buffer_.empty()) {
      ok_ = ok_ && std::fwrite(buffer_.data(), 1, buffer_.size(), file_) == buffer_.size();
      buffer_.clear();
    }
    return ok_;
  }

 private:
  static constexpr std::size_t kBuffer = std::size_t{1} << 20;
  std::FILE* file_;
  std::string buffer_;
  bool ok_ = true;
};

// Deterministic bytes for the garbage fixtures (splitmix64).
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }

 private:
  std::uint64_t state_;
};

// `size` pseudo-random bytes, none of them in `excluded`.
inline void PutGarbage(Sink& sink, std::uint64_t seed, std::uint64_t size,
                       std::string_view excluded) {
  Random random(seed);
  std::string block;
  while (size > 0) {
    block.clear();
    while (block.size() < (1u << 16) && block.size() < size) {
      std::uint64_t bits = random.Next();
      for (int i = 0; i < 8 && block.size() < (1u << 16) && block.size() < size; ++i) {
        const char byte = static_cast<char>(bits & 0xFF);
        bits >>= 8;
        if (excluded.find(byte) == std::string_view::npos) block.push_back(byte);
      }
    }
    sink.Put(block);
    size -= block.size();
  }
}

// ---- what an import must give --------------------------------------------------

inline constexpr int kAnyResult = -1;  // 0 or 1, whichever; the process must stay healthy

struct PointExpect {
  std::size_t index;
  double lat, lon;            // as written in the file (decimal text parsed with strtod)
  const char16_t* label;      // null: no label property
  bool hasElevation;
  double elevation;
};

struct VertexExpect {
  std::size_t polyline, index;
  double lat, lon;
  double elevation;           // every vertex carries one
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

// ---- the fixtures --------------------------------------------------------------

inline constexpr std::uint64_t kMillion = 1000000;

// Nested start tags inside a document element, never ended: the file ends
// with elements open.
inline void NestedUnclosedOf(Sink& s, std::uint64_t depth) {
  s.Put("<gpx>");
  s.Repeat("<a>", depth);
}
inline void NestedUnclosed(Sink& s) { NestedUnclosedOf(s, kMillion); }

// The same, every element ended, and a waypoint at the deepest level.
inline void NestedClosedOf(Sink& s, std::uint64_t depth) {
  s.Put("<gpx>");
  s.Repeat("<a>", depth);
  s.Put("<wpt lat=\"1\" lon=\"2\"><name>deep</name></wpt>");
  s.Repeat("</a>", depth);
  s.Put("</gpx>");
}
inline void NestedClosed(Sink& s) { NestedClosedOf(s, kMillion); }

// The label text: A to Z over and over.
inline char LabelChar(std::uint64_t i) { return static_cast<char>('A' + i % 26); }

inline std::string Alphabet(std::size_t length) {
  std::string text;
  for (std::size_t i = 0; i < length; ++i) text.push_back(LabelChar(i));
  return text;
}

inline constexpr std::uint64_t kHugeText = 100 * kMillion;

// One name text of `length` characters; the label keeps the first 256.
inline void LongTextOf(Sink& s, std::uint64_t length) {
  s.Put("<gpx><wpt lat=\"1\" lon=\"2\"><name>");
  const std::string block = Alphabet(26 * 4000);  // whole alphabets: blocks join seamlessly
  std::uint64_t left = length;
  for (; left >= block.size(); left -= block.size()) s.Put(block);
  s.Put(std::string_view(block).substr(0, static_cast<std::size_t>(left)));
  s.Put("</name></wpt></gpx>");
}
inline void HugeText(Sink& s) { LongTextOf(s, kHugeText); }

inline constexpr std::size_t kAttrTextLimit = 250000;

// A waypoint whose start tag carries exactly `length` characters of
// attribute text (everything between "<wpt " and "/>"), its coordinates
// first and a long value filling the rest.
inline void AttrTextOf(Sink& s, std::size_t length) {
  const std::string head = "lat=\"1\" lon=\"2\" pad=\"";
  s.Put("<gpx><wpt ");
  s.Put(head);
  s.Repeat("x", length - head.size() - 1);
  s.Put("\"/></gpx>");
}

inline void AttrTextJustUnder(Sink& s) { AttrTextOf(s, kAttrTextLimit - 1); }
inline void AttrTextAtLimit(Sink& s) { AttrTextOf(s, kAttrTextLimit); }

// A slash inside attribute text appends itself and the character after it
// (here "x": no empty-element tag): `before` characters, then the pair.
inline void AttrTextWithSlashPair(Sink& s, std::size_t before) {
  s.Put("<gpx><wpt lat=\"1\" lon=\"2\"");
  s.Repeat(" ", before - std::strlen("lat=\"1\" lon=\"2\""));
  s.Put("/x></wpt></gpx>");
}
// 249998 characters and the pair reach the limit; 249997 and the pair do not.
inline void AttrTextSlashPairAtLimit(Sink& s) { AttrTextWithSlashPair(s, kAttrTextLimit - 2); }
inline void AttrTextSlashPairUnderLimit(Sink& s) { AttrTextWithSlashPair(s, kAttrTextLimit - 3); }

// The shortest attribute is four characters (a="") and needs no space
// before the next one, so 100000 of them make 400000 characters of attribute
// text: over the limit.
inline void HundredThousandAttrs(Sink& s) {
  s.Put("<gpx><wpt ");
  s.Repeat("a=\"\"", 100000 - 2);
  s.Put("lat=\"1\" lon=\"2\"/></gpx>");
}

// As many attributes as fit: 62496 of four characters and 15 for lat and
// lon make 249999.
inline constexpr int kMostAttrs = 62496;
inline void MostAttrsThatFit(Sink& s) {
  s.Put("<gpx><wpt ");
  s.Repeat("a=\"\"", kMostAttrs);
  s.Put("lat=\"1\" lon=\"2\"/></gpx>");
}

inline std::string NameOf(std::size_t length) { return std::string(length, 'n'); }

// Names of 61 characters, in start tags (with and without attribute text)
// and end tags.
inline void Name61(Sink& s) {
  const std::string n = NameOf(61);
  s.Put("<gpx><" + n + ">text</" + n + "><" + n + " k=\"v\" /><wpt lat=\"1\" lon=\"2\"/></gpx>");
}

inline void Name62(Sink& s) {
  const std::string n = NameOf(62);
  s.Put("<gpx><" + n + ">text</" + n + "></gpx>");
}

// A 62-character name in an end tag alone.
inline void Name62EndTag(Sink& s) { s.Put("<gpx></" + NameOf(62) + "></gpx>"); }

// Track point i (1-based): latitude and longitude from i, elevation i.
inline std::string TrackLat(std::uint64_t i) {
  char text[32];
  std::snprintf(text, sizeof text, "%d.%04d", 40 + static_cast<int>(i % 7),
                static_cast<int>(i % 10000));
  return text;
}
inline std::string TrackLon(std::uint64_t i) {
  char text[32];
  std::snprintf(text, sizeof text, "%d.%03d", 5 + static_cast<int>(i / 100000),
                static_cast<int>(i / 100 % 1000));
  return text;
}
inline double Parsed(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

inline void Segment(Sink& s, std::uint64_t points) {
  s.Put("<gpx><trk><trkseg>\n");
  std::string line;
  for (std::uint64_t i = 1; i <= points; ++i) {
    line = "<trkpt lat=\"" + TrackLat(i) + "\" lon=\"" + TrackLon(i) + "\"><ele>" +
           std::to_string(i) + "</ele></trkpt>\n";
    s.Put(line);
  }
  s.Put("</trkseg></trk></gpx>\n");
}

inline void Segment50001(Sink& s) { Segment(s, 50001); }
inline void SegmentMillion(Sink& s) { Segment(s, kMillion); }

// Segments of one point each, then one of two points.
inline void OnePointSegmentsOf(Sink& s, std::uint64_t segments) {
  s.Put("<gpx><trk>\n");
  s.Repeat("<trkseg><trkpt lat=\"1\" lon=\"2\"><ele>3</ele></trkpt></trkseg>\n", segments);
  s.Put("<trkseg><trkpt lat=\"4\" lon=\"5\"><ele>6</ele></trkpt>"
        "<trkpt lat=\"7\" lon=\"8\"><ele>9</ele></trkpt></trkseg>\n");
  s.Put("</trk></gpx>\n");
}
inline void ManyOnePointSegments(Sink& s) { OnePointSegmentsOf(s, 100000); }

inline constexpr std::uint64_t kGarbageBytes = std::uint64_t{1} << 20;

// Garbage without '<': no markup at all, so nothing but dropped text.
inline void GarbageWithoutMarkup(Sink& s) { PutGarbage(s, 1, kGarbageBytes, "<"); }

// Garbage without '<' and Ctrl-Z inside a document element: all of it is
// the element's text.
inline void GarbageInElement(Sink& s) {
  s.Put("<gpx>");
  PutGarbage(s, 2, kGarbageBytes, std::string_view("<\x1A", 2));
  s.Put("</gpx>");
}

// Garbage of every byte but '/' after a document element: without a slash
// there is no end tag and no empty-element tag, so no element ever ends and
// the file is refused, on the way or at its end, whatever markup the bytes
// make (start tags, comments, instructions, Ctrl-Z).
inline void GarbageAfterOpenElement(Sink& s) {
  s.Put("<gpx>");
  PutGarbage(s, 3, kGarbageBytes, "/");
}

// Garbage of every byte: no result is promised, only a healthy process.
inline void GarbageAnyBytes(Sink& s) {
  for (std::uint64_t seed = 4; seed < 12; ++seed) PutGarbage(s, seed, kGarbageBytes / 8, "");
}

inline void NulBytes(Sink& s) { s.Repeat(std::string_view("\0\0\0\0\0\0\0\0", 8), kGarbageBytes / 8); }

// NUL bytes inside markup are dropped; after a slash in attribute text one is
// kept and ends the attribute text for the tokenizer there.
inline void NulInMarkup(Sink& s) {
  static const char kBytes[] =
      "<g\0px\0>\0<wpt\0 lat=\"1\"\0 lon=\"2\"\0/>"
      "<wpt lat=\"1\" /\0 lon=\"2\"/></gpx\0>";
  s.Put(std::string_view(kBytes, sizeof kBytes - 1));
}

// A realistic GPX file in UTF-16LE with a byte order mark. Every byte is one
// character, so the declaration's "?" and ">" are two characters apart (a
// NUL between): the processing instruction never ends.
inline void Utf16WithBom(Sink& s) {
  const std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
      "<gpx version=\"1.1\"><wpt lat=\"1\" lon=\"2\"><name>A</name></wpt></gpx>\r\n";
  s.Put("\xFF\xFE");
  for (char c : text) {
    s.Put(c);
    s.Put('\0');
  }
}

// The same without the declaration: the first end tag is "<", NUL, "/", NUL,
// so its slash is not the first character after "<"; inside the name a slash
// followed by a NUL (not '>') is refused.
inline void Utf16WithoutDeclaration(Sink& s) {
  const std::string text = "<gpx><wpt lat=\"1\" lon=\"2\"/></gpx>";
  s.Put("\xFF\xFE");
  for (char c : text) {
    s.Put(c);
    s.Put('\0');
  }
}

// A million less-than signs: the second one is the first character of a tag
// name, and the name reaches 62 characters.
inline void LessThanFlood(Sink& s) { s.Repeat("<", kMillion); }

// A comment that never ends (ten million hyphens, which never meet a '>').
inline void EndlessComment(Sink& s) {
  s.Put("<gpx><!-- ");
  s.Repeat("-", 10 * kMillion);
}

// A processing instruction that never ends.
inline void EndlessInstruction(Sink& s) {
  s.Put("<?xml ");
  s.Repeat("??", 5 * kMillion);
  s.Put(">");  // the last '?' took the one before it as its lookahead
}

// A Ctrl-Z ends the file: inside the document element, it leaves it open.
inline void CtrlZInside(Sink& s) {
  s.Put("<gpx><wpt lat=\"1\" lon=\"2\"/>\x1A</gpx>");
}

// After the document, a Ctrl-Z hides whatever follows.
inline void CtrlZAfter(Sink& s) {
  s.Put("<gpx><wpt lat=\"1\" lon=\"2\"/></gpx>\x1A<unclosed><");
  PutGarbage(s, 13, 4096, "");
}

// An elevation of a million digits: 0.5555...
inline void MillionDigitElevation(Sink& s) {
  s.Put("<gpx><wpt lat=\"1\" lon=\"2\"><ele>0.");
  s.Repeat("5", kMillion);
  s.Put("</ele></wpt></gpx>");
}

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

inline Expectation TwoWaypointsNul() {
  Expectation e;
  e.result = 1;
  e.points = 2;
  e.somePoints = {{0, 1.0, 2.0, nullptr, false, 0.0}, {1, 1.0, 0.0, nullptr, false, 0.0}};
  return e;
}

// A segment of more than 50000 points: one polyline of the first 50000.
inline Expectation FullSegment() {
  Expectation e;
  e.result = 1;
  e.polylines = 1;
  e.vertexCounts = {50000};
  for (std::uint64_t i : {std::uint64_t{1}, std::uint64_t{2}, std::uint64_t{49999},
                          std::uint64_t{50000}}) {
    e.someVertices.push_back(VertexExpect{0, static_cast<std::size_t>(i - 1),
                                          Parsed(TrackLat(i)), Parsed(TrackLon(i)),
                                          static_cast<double>(i)});
  }
  return e;
}

// Only the last segment has two points; nothing of the others reaches it.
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
      {"nested-million-unclosed", 3 * kMillion, true, NestedUnclosed, Refused},
      {"nested-million-closed", 7 * kMillion, true, NestedClosed, DeepWaypoint},
      {"text-100-million", kHugeText, true, HugeText, HugeLabel},
      {"attr-text-249999", kAttrTextLimit, false, AttrTextJustUnder, [] { return OneWaypoint(); }},
      {"attr-text-250000", kAttrTextLimit, false, AttrTextAtLimit, Refused},
      {"attr-text-slash-pair-at-limit", kAttrTextLimit, false, AttrTextSlashPairAtLimit, Refused},
      {"attr-text-slash-pair-under-limit", kAttrTextLimit, false, AttrTextSlashPairUnderLimit,
       [] { return OneWaypoint(); }},
      {"attrs-100000", 400000, false, HundredThousandAttrs, Refused},
      {"attrs-62496", kAttrTextLimit, false, MostAttrsThatFit, [] { return OneWaypoint(); }},
      {"name-61", 300, false, Name61, [] { return OneWaypoint(); }},
      {"name-62", 200, false, Name62, Refused},
      {"name-62-end-tag", 100, false, Name62EndTag, Refused},
      {"segment-50001", 3 * kMillion, false, Segment50001, FullSegment},
      {"segment-million", 55 * kMillion, true, SegmentMillion, FullSegment},
      {"segments-100000-of-one-point", 6 * kMillion, true, ManyOnePointSegments, LastSegmentOnly},
      {"garbage-without-markup", kGarbageBytes, false, GarbageWithoutMarkup, Empty},
      {"garbage-in-element", kGarbageBytes, false, GarbageInElement, Empty},
      {"garbage-after-open-element", kGarbageBytes, false, GarbageAfterOpenElement, Refused},
      {"garbage-any-bytes", kGarbageBytes, false, GarbageAnyBytes, AnyResult},
      {"nul-bytes", kGarbageBytes, false, NulBytes, Empty},
      {"nul-in-markup", 100, false, NulInMarkup, TwoWaypointsNul},
      {"utf16-with-bom", 250, false, Utf16WithBom, Refused},
      {"utf16-without-declaration", 80, false, Utf16WithoutDeclaration, Refused},
      {"less-than-flood", kMillion, false, LessThanFlood, Refused},
      {"endless-comment", 10 * kMillion, false, EndlessComment, Refused},
      {"endless-instruction", 10 * kMillion, false, EndlessInstruction, Refused},
      {"ctrl-z-inside", 40, false, CtrlZInside, Refused},
      {"ctrl-z-after", 4200, false, CtrlZAfter, [] { return OneWaypoint(); }},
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

// ---- reading the drawing back ------------------------------------------------------

// The stand-in core's read-back functions (standin/core/pandrel_core.h),
// looked up by the caller in the core library it holds.
struct CoreReadback {
  decltype(&pdsiPointCount) pointCount;
  decltype(&pdsiPolylineCount) polylineCount;
  decltype(&pdsiVertexCount) vertexCount;
  decltype(&pdsiPolylineEnded) polylineEnded;
  decltype(&pdsiGetPoint) getPoint;
  decltype(&pdsiGetVertex) getVertex;
  decltype(&pdsiGetPointLabel) getPointLabel;
  decltype(&pdsiGetDrawingName) getDrawingName;

  // `lookup(name)` gives the address of an export of the core library.
  template <typename Lookup>
  bool Bind(Lookup lookup) {
    return Get(lookup, "pdsiPointCount", pointCount) &&
           Get(lookup, "pdsiPolylineCount", polylineCount) &&
           Get(lookup, "pdsiVertexCount", vertexCount) &&
           Get(lookup, "pdsiPolylineEnded", polylineEnded) &&
           Get(lookup, "pdsiGetPoint", getPoint) && Get(lookup, "pdsiGetVertex", getVertex) &&
           Get(lookup, "pdsiGetPointLabel", getPointLabel) &&
           Get(lookup, "pdsiGetDrawingName", getDrawingName);
  }

 private:
  template <typename Lookup, typename Fn>
  static bool Get(Lookup lookup, const char* name, Fn& fn) {
    fn = reinterpret_cast<Fn>(lookup(name));
    return fn != nullptr;
  }
};

inline std::string Describe(const char16_t* text) {
  std::string out;
  for (; *text != 0; ++text) {
    out += (*text >= 0x20 && *text < 0x7F) ? static_cast<char>(*text) : '?';
  }
  return out;
}

inline bool Near(double a, double b) { return a - b <= 1e-6 && b - a <= 1e-6; }

// Compares an import's result and drawing with `e`; returns one line per
// difference (empty when all agrees). `fileName` is what the import was given.
inline std::vector<std::string> CheckImport(const Expectation& e, int result,
                                            const CoreReadback& core, void* drawing,
                                            const std::u16string& fileName) {
  std::vector<std::string> problems;
  auto problem = [&](const std::string& what) { problems.push_back(what); };
  if (result != 0 && result != 1) {
    problem("result " + std::to_string(result) + " is neither 0 nor 1");
    return problems;
  }
  if (e.result != kAnyResult && result != e.result) {
    problem("result " + std::to_string(result) + ", expected " + std::to_string(e.result));
    return problems;
  }
  std::u16string name(1024, u'\0');
  const std::int32_t nameLen =
      core.getDrawingName(drawing, name.data(), static_cast<std::int32_t>(name.size()));
  if (nameLen < 0) {
    problem("the drawing is gone");
    return problems;
  }
  if (static_cast<std::size_t>(nameLen) < name.size()) name.resize(static_cast<std::size_t>(nameLen));
  const int points = core.pointCount(drawing);
  const int polylines = core.polylineCount(drawing);
  if (result == 0) {
    // A refused file leaves the drawing alone: not even pdDrwNew.
    if (nameLen != 0 || points != 0 || polylines != 0) problem("a refused file touched the drawing");
    return problems;
  }
  const std::u16string expectedName = e.drawingName != nullptr ? e.drawingName : fileName;
  if (name != expectedName) problem("drawing name \"" + Describe(name.c_str()) + "\"");
  if (e.result == kAnyResult) return problems;
  if (points != e.points) {
    problem(std::to_string(points) + " points, expected " + std::to_string(e.points));
  }
  if (polylines != e.polylines) {
    problem(std::to_string(polylines) + " polylines, expected " + std::to_string(e.polylines));
    return problems;
  }
  for (std::size_t i = 0; i < e.vertexCounts.size(); ++i) {
    const auto index = static_cast<std::int32_t>(i);
    const int vertices = core.vertexCount(drawing, index);
    if (vertices != e.vertexCounts[i]) {
      problem("polyline " + std::to_string(i) + " has " + std::to_string(vertices) +
              " vertices, expected " + std::to_string(e.vertexCounts[i]));
    }
    if (core.polylineEnded(drawing, index) != 1) problem("polyline " + std::to_string(i) + " not ended");
  }
  for (const PointExpect& p : e.somePoints) {
    PdsiPoint got{};
    if (core.getPoint(drawing, static_cast<std::int32_t>(p.index), &got) != 1) {
      problem("no point " + std::to_string(p.index));
      continue;
    }
    double x = 0;
    double y = 0;
    LatLonToUtm(p.lat, p.lon, x, y);
    if (!Near(got.x, x) || !Near(got.y, y)) problem("point " + std::to_string(p.index) + " misplaced");
    if ((got.hasElevation != 0) != p.hasElevation ||
        (p.hasElevation && got.elevation != p.elevation)) {
      problem("point " + std::to_string(p.index) + " elevation");
    }
    if ((got.hasLabel != 0) != (p.label != nullptr)) {
      problem("point " + std::to_string(p.index) + " label presence");
    } else if (p.label != nullptr) {
      std::u16string label(400, u'\0');
      const std::int32_t n = core.getPointLabel(drawing, static_cast<std::int32_t>(p.index),
                                                label.data(), static_cast<std::int32_t>(label.size()));
      const std::u16string expected(p.label);
      if (n < 0 || label.substr(0, static_cast<std::size_t>(n)) != expected) {
        problem("point " + std::to_string(p.index) + " label \"" + Describe(label.c_str()) + "\"");
      }
    }
  }
  for (const VertexExpect& v : e.someVertices) {
    PdsiVertex got{};
    if (core.getVertex(drawing, static_cast<std::int32_t>(v.polyline),
                       static_cast<std::int32_t>(v.index), &got) != 1) {
      problem("no vertex " + std::to_string(v.index));
      continue;
    }
    double x = 0;
    double y = 0;
    LatLonToUtm(v.lat, v.lon, x, y);
    if (!Near(got.x, x) || !Near(got.y, y)) problem("vertex " + std::to_string(v.index) + " misplaced");
    if (got.hasElevation != 1 || got.elevation != v.elevation) {
      problem("vertex " + std::to_string(v.index) + " elevation " + std::to_string(got.elevation));
    }
  }
  return problems;
}

#if !defined(_WIN32)
// A field of /proc/self/status in kB ("VmSize", "VmHWM"); 0 if absent.
inline double StatusKb(const std::string& field) {
  double kb = 0;
  if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
      if (std::strncmp(line, field.c_str(), field.size()) == 0 && line[field.size()] == ':') {
        kb = std::strtod(line + field.size() + 1, nullptr);
        break;
      }
    }
    std::fclose(status);
  }
  return kb;
}

// Open file descriptors of this process (an import must close its file).
inline int OpenDescriptors() {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count;
}
#endif

// A generous bound on an import's time, linear in the file's size: two
// seconds and 0.3 s per megabyte (35 s for 100 MB), times `slowdown` for
// sanitizers or emulation. Not a measurement: it only tells a linear import
// from one that hangs or is quadratic.
inline double TimeLimitSeconds(std::uint64_t bytes, double slowdown) {
  return (2.0 + 0.3 * static_cast<double>(bytes) / 1e6) * slowdown;
}

}  // namespace hostile
