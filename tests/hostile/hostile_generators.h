// The generators of the hostile and broken GPX files of hostile_cases.h:
// each writes its file in pieces through a Sink, so that large fixtures are
// never held in memory whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "tests/support/splitmix64.h"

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

// `size` pseudo-random bytes (splitmix64, the same on every platform), none
// of them in `excluded`.
inline void PutGarbage(Sink& sink, std::uint64_t seed, std::uint64_t size,
                       std::string_view excluded) {
  test_support::Random random(seed);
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
  s.Put(
      "<trkseg><trkpt lat=\"4\" lon=\"5\"><ele>6</ele></trkpt>"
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

inline void NulBytes(Sink& s) {
  s.Repeat(std::string_view("\0\0\0\0\0\0\0\0", 8), kGarbageBytes / 8);
}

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

// Tags written one attribute per line, the name alone on its line: the
// declaration, the document element, a waypoint and two track points (LF,
// tab and CR LF after the names, a line break before '/>' and in an end tag).
inline void OneAttributePerLine(Sink& s) {
  s.Put(
      "<?xml\nversion=\"1.0\"?>\n<gpx\nversion=\"1.1\"\ncreator=\"t\">\n<wpt\nlat=\"1\"\nlon="
      "\"2\"\n/>\n"
      "<trk><trkseg>\n<trkpt\nlat=\"1\"\nlon=\"2\"><ele>3</ele></trkpt\n>\n"
      "<trkpt\tlat=\"1.1\"\r\nlon=\"2.1\"\r\n/>\n</trkseg></trk></gpx>\n");
}

// A Ctrl-Z ends the file: inside the document element, it leaves it open.
inline void CtrlZInside(Sink& s) { s.Put("<gpx><wpt lat=\"1\" lon=\"2\"/>\x1A</gpx>"); }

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

}  // namespace hostile
