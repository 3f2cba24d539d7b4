// The stand-in writers: number and text forms, the DXF group structure and
// entities, the SVG picture, and the all-or-nothing file writing.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "standin/core/drawing.h"
#include "standin/export/atomic_file.h"
#include "standin/export/dxf_writer.h"
#include "standin/export/extents.h"
#include "standin/export/save_drawing.h"
#include "standin/export/svg_writer.h"
#include "standin/export/text_format.h"
#include "standin/export/text_out.h"
#include "tests/support/splitmix64.h"

namespace {

using standin::Drawing;
using standin::Point;
using standin::Polyline;
using standin::Vertex;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// ---- Numbers ----

TEST(ExportNumbers, ExactDecimalIsFixedWithAPointAndReadsBackExactly) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {500000.0, "500000.0"},
      {0.0, "0.0"},
      {-0.25, "-0.25"},
      {0.1, "0.1"},
      {4649776.2247399995, "4649776.2247399995"},
      {1e-5, "0.00001"},
      {1e21, "1000000000000000000000.0"},
      {-1234.5, "-1234.5"},
  };
  for (const Case& c : cases) {
    const std::string text = standin::ExactDecimal(c.value);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), c.value) << text;
  }
  // Extremes still read back exactly (and fit the buffer).
  for (double v : {std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min(),
                   -std::numeric_limits<double>::min(), 5123456.789012345}) {
    const std::string text = standin::ExactDecimal(v);
    EXPECT_EQ(text.find('e'), std::string::npos) << text;
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), v) << text;
  }
}

// Handles are written in upper-case hexadecimal without zeros in front, as
// the library writes them, eight digits at a time: every length from 1 to
// 16 digits, every digit in every place, the edges of each length, and
// pseudo-random values of every length; never beyond the room asked for.
TEST(ExportNumbers, HexadecimalIsTheLibrarysInUpperCase) {
  std::vector<std::uint64_t> values = {0, ~std::uint64_t{0}};
  for (int bits = 1; bits < 64; ++bits) {
    const std::uint64_t power = std::uint64_t{1} << bits;
    values.insert(values.end(), {power - 1, power, power + 1});
  }
  for (int place = 0; place < 16; ++place) {
    for (std::uint64_t digit = 1; digit < 16; ++digit) {
      values.push_back(digit << (4 * place));
      values.push_back((digit << (4 * place)) | 0xA);
    }
  }
  test_support::Random random(0x4E7A);
  for (int i = 0; i < 100000; ++i) values.push_back(random.Next() >> (random.Next() % 64));
  for (std::uint64_t v : values) {
    char expected[20];
    std::string library(expected, std::to_chars(expected, expected + sizeof expected, v, 16).ptr);
    for (char& c : library) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    char text[standin::kHexadecimalSpace + 8];
    std::memset(text, '#', sizeof text);
    char* end = standin::WriteHexadecimal(text, v);
    ASSERT_EQ(std::string(text, end), library) << std::hex << v;
    for (std::size_t i = standin::kHexadecimalSpace; i < sizeof text; ++i)
      ASSERT_EQ(text[i], '#') << std::hex << v << " written at " << std::dec << i;
  }
}

TEST(ExportNumbers, RoundedDecimalRoundsAndDropsTheSignOfZero) {
  EXPECT_EQ(standin::RoundedDecimal(1.006, 2), "1.01");
  EXPECT_EQ(standin::RoundedDecimal(12.0, 2), "12.00");
  EXPECT_EQ(standin::RoundedDecimal(-0.001, 2), "0.00");
  EXPECT_EQ(standin::RoundedDecimal(-0.0, 1), "0.0");
  EXPECT_EQ(standin::RoundedDecimal(-2.5, 0), "-2");  // ties go to even
  EXPECT_EQ(standin::RoundedDecimal(-2.51, 0), "-3");
}

// ---- Label text ----

TEST(ExportText, DxfTextIsUtf8WithMultiLineTextCodesEscaped) {
  struct Case {
    std::u16string label;
    std::string dxf;
  };
  const Case cases[] = {
      {u"Summit 2", "Summit 2"},
      {u"Z\u00FCrich", "Z\xC3\xBCrich"},
      {u"\u65E5\u672C", "\xE6\x97\xA5\xE6\x9C\xAC"},
      // A backslash cannot start a code (\P, \U+0041), nor a brace a group.
      {u"C:\\U+0041 \\P", "C:\\\\U+0041 \\\\P"},
      {u"{a} }{", "\\{a\\} \\}\\{"},
      {u"a\tb\nc\x7F", "a b c "},           // one line of text
      {u"\U0001F5FC", "\xF0\x9F\x97\xBC"},  // outside the BMP: one character of 4 bytes
      {std::u16string(1, char16_t(0xD800)) + u"x", "\xEF\xBF\xBDx"},  // unpaired surrogate
      {u"%%d 100%", "%%d 100%"},
      {u"a^Jb^", "a^ Jb^ "},  // ^J would be a line feed
      {u"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(standin::DxfText(c.label), c.dxf);
}

TEST(ExportText, DxfTextKeepsEveryLabelTheCoreHoldsAndIsCutAt4096BytesBetweenCharacters) {
  // The plug-in's longest labels, 256 characters, go whole in any script.
  const std::u16string cyrillic(256, u'\u0416'), cjk(256, u'\u6771');
  std::u16string emoji;
  for (int i = 0; i < 128; ++i) emoji += u"\U0001F5FC";  // 256 UTF-16 units
  EXPECT_EQ(standin::DxfText(cyrillic).size(), 512u);
  EXPECT_EQ(standin::DxfText(cjk).size(), 768u);
  EXPECT_EQ(standin::DxfText(emoji).size(), 512u);
  EXPECT_EQ(standin::DxfText(std::u16string(256, u'{')), [] {
    std::string s;
    for (int i = 0; i < 256; ++i) s += "\\{";
    return s;
  }());
  EXPECT_EQ(standin::DxfText(std::u16string(5000, u'a')), std::string(4096, 'a'));
  // An escape or a character goes whole or not at all.
  EXPECT_EQ(standin::DxfText(std::u16string(4095, u'a') + u"{b"), std::string(4095, 'a'));
  EXPECT_EQ(standin::DxfText(std::u16string(4093, u'a') + u"\U0001F5FCb"), std::string(4093, 'a'));
  EXPECT_EQ(standin::DxfText(std::u16string(4092, u'a') + u"\U0001F5FCb"),
            std::string(4092, 'a') + "\xF0\x9F\x97\xBC");
}

TEST(ExportText, DxfTextPiecesAreAtMost250BytesAndCutNeitherCharactersNorEscapes) {
  struct Case {
    const char* label;
    std::string text;
    std::vector<std::size_t> sizes;
  };
  const std::string cyrillic = "\xD0\x96";       // 2 bytes
  const std::string emoji = "\xF0\x9F\x97\xBC";  // 4 bytes
  auto repeat = [](const std::string& s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
  };
  const Case cases[] = {
      {"empty", "", {0}},
      {"one piece", std::string(250, 'a'), {250}},
      {"one more byte", std::string(251, 'a'), {250, 1}},
      {"two-byte characters", repeat(cyrillic, 256), {250, 250, 12}},
      {"a character across the cut", "a" + repeat(cyrillic, 125), {249, 2}},
      {"four-byte characters", repeat(emoji, 128), {248, 248, 16}},
      {"an escape across the cut", std::string(249, 'a') + "\\{b", {249, 3}},
      {"an escaped backslash before the cut", std::string(248, 'a') + "\\\\{", {250, 1}},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> pieces = standin::DxfTextPieces(c.text);
    std::vector<std::size_t> sizes;
    std::string joined;
    for (const std::string& piece : pieces) {
      sizes.push_back(piece.size());
      joined += piece;
    }
    EXPECT_EQ(sizes, c.sizes) << c.label;
    EXPECT_EQ(joined, c.text) << c.label;
  }
}

TEST(ExportText, XmlTextEscapesMarkupAndReplacesWhatXmlForbids) {
  struct Case {
    std::u16string text;
    std::string xml;
  };
  const Case cases[] = {
      {u"<a & \"b\">", "&lt;a &amp; &quot;b&quot;&gt;"},
      {u"it's", "it's"},
      {u"Z\u00FCrich", "Z\xC3\xBCrich"},
      {u"\u20AC", "\xE2\x82\xAC"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},
      {u"a\x01"
       u"b",
       "a\xEF\xBF\xBD"
       "b"},
      {u"\uFFFE\uFFFF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {std::u16string(1, char16_t(0xDC00)), "\xEF\xBF\xBD"},
      {u"two\r\nlines\t", "two  lines "},
  };
  for (const Case& c : cases) EXPECT_EQ(standin::XmlText(c.text), c.xml);
}

// ---- DXF ----

struct Group {
  int code;
  std::string value;
};

// Reads the file as group pairs, checking the line form on the way: every
// line ends in CR LF and codes stand right-aligned in three columns.
std::vector<Group> ReadGroups(const std::string& dxf) {
  std::vector<Group> groups;
  std::size_t at = 0;
  auto line = [&]() {
    const std::size_t end = dxf.find("\r\n", at);
    EXPECT_NE(end, std::string::npos) << "line without CR LF at " << at;
    std::string text = dxf.substr(at, end - at);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    at = end + 2;
    return text;
  };
  while (at < dxf.size()) {
    const std::string code = line();
    EXPECT_EQ(code.size(), 3u) << code;
    EXPECT_EQ(code.find_first_not_of(' '), code.find_first_of("0123456789")) << code;
    groups.push_back({std::atoi(code.c_str()), line()});
  }
  return groups;
}

// An entity: its type and its groups up to the next 0 group.
struct Entity {
  std::string type;
  std::vector<Group> groups;
  const std::string& Get(int code) const {
    for (const Group& g : groups)
      if (g.code == code) return g.value;
    static const std::string none = "<missing>";
    return none;
  }
  double Real(int code) const { return std::strtod(Get(code).c_str(), nullptr); }
};

std::vector<Entity> EntitiesOf(const std::vector<Group>& groups) {
  std::vector<Entity> entities;
  bool inside = false;
  for (std::size_t i = 0; i + 1 < groups.size(); ++i) {
    if (groups[i].code == 0 && groups[i].value == "SECTION" && groups[i + 1].value == "ENTITIES") {
      inside = true;
      ++i;
      continue;
    }
    if (!inside) continue;
    if (groups[i].code == 0) {
      if (groups[i].value == "ENDSEC") break;
      entities.push_back({groups[i].value, {}});
    } else if (!entities.empty()) {
      entities.back().groups.push_back(groups[i]);
    }
  }
  return entities;
}

std::string Dxf(const Drawing& drawing) {
  standin::StringSink sink;
  standin::WriteDxf(drawing, sink);
  return sink.text();
}

Drawing SampleDrawing() {
  Drawing d;
  d.name = u"walk.gpx";
  Point summit{431000.5, 5120000.25, 2350.5, true, u"Gipfel \u00FC", true};
  Point spring{430500.0, 5119000.0, 0, false, u"", false};
  d.points = {summit, spring};
  Polyline track;
  track.vertices = {{430000.0, 5119500.0, 1800.0, true},
                    {430250.125, 5119750.5, 1900.25, true},
                    {430600.0, 5120100.0, 0, false}};
  track.ended = true;
  d.polylines = {track, Polyline{}};  // the second is empty
  return d;
}

// The value of header variable `name` in group `code`; "" (and a failure)
// if it is missing.
std::string HeaderValue(const std::vector<Group>& groups, const std::string& name, int code) {
  for (std::size_t i = 0; i < groups.size(); ++i) {
    if (groups[i].code != 9 || groups[i].value != name) continue;
    for (std::size_t k = i + 1; k < groups.size() && groups[k].code != 9 && groups[k].code != 0;
         ++k)
      if (groups[k].code == code) return groups[k].value;
  }
  ADD_FAILURE() << name << " " << code << " missing";
  return "";
}

TEST(ExportDxf, SectionsAreInOrderAndEndWithEof) {
  const std::vector<Group> groups = ReadGroups(Dxf(SampleDrawing()));
  std::vector<std::string> sections;
  for (std::size_t i = 0; i + 1 < groups.size(); ++i)
    if (groups[i].code == 0 && groups[i].value == "SECTION")
      sections.push_back(groups[i + 1].value);
  EXPECT_EQ(sections,
            (std::vector<std::string>{"HEADER", "TABLES", "BLOCKS", "ENTITIES", "OBJECTS"}));
  ASSERT_FALSE(groups.empty());
  EXPECT_EQ(groups.back().code, 0);
  EXPECT_EQ(groups.back().value, "EOF");
  // $ACADVER comes first in the header: release 2007, whose text is UTF-8.
  ASSERT_GE(groups.size(), 4u);
  EXPECT_EQ(groups[2].value, "$ACADVER");
  EXPECT_EQ(groups[3].value, "AC1021");
  EXPECT_EQ(HeaderValue(groups, "$DWGCODEPAGE", 3), "ANSI_65001");
}

TEST(ExportDxf, TheDrawingIsInMetres) {
  const std::vector<Group> groups = ReadGroups(Dxf(SampleDrawing()));
  EXPECT_EQ(HeaderValue(groups, "$INSUNITS", 70), "6");
  EXPECT_EQ(HeaderValue(groups, "$MEASUREMENT", 70), "1");
}

TEST(ExportDxf, HandlesAreUniqueAndBelowTheSeedAndOwnersExist) {
  Drawing drawing = SampleDrawing();
  // Enough vertices for several pieces of the track writer.
  Polyline& long_track = drawing.polylines.emplace_back();
  for (int i = 0; i < 20000; ++i)
    long_track.vertices.push_back({430000.0 + i, 5119000.0 + (i % 7), 0, false});
  long_track.vertices[8191].x = kNaN;  // not drawn, takes no handle
  const std::vector<Group> groups = ReadGroups(Dxf(drawing));
  const unsigned long long seed = std::stoull(HeaderValue(groups, "$HANDSEED", 5), nullptr, 16);
  std::vector<unsigned long long> handles, owners;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const Group& g = groups[i];
    // 105 is a dimension style's handle; 5 in the header is the seed.
    if ((g.code == 5 || g.code == 105) && groups[i - 1].value != "$HANDSEED")
      handles.push_back(std::stoull(g.value, nullptr, 16));
    if (g.code == 330 && g.value != "0") owners.push_back(std::stoull(g.value, nullptr, 16));
  }
  std::vector<unsigned long long> sorted = handles;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a handle twice";
  ASSERT_FALSE(sorted.empty());
  EXPECT_GT(sorted.front(), 0u);
  EXPECT_LT(sorted.back(), seed);
  // Every object but the tables and the root dictionary has an owner among them.
  for (unsigned long long owner : owners)
    EXPECT_TRUE(std::binary_search(sorted.begin(), sorted.end(), owner)) << std::hex << owner;
  // The handles run without gaps: one per object.
  EXPECT_EQ(sorted.back() - sorted.front() + 1, sorted.size());
}

TEST(ExportDxf, EveryUsedLayerIsDefinedInTheLayerTable) {
  const std::vector<Group> groups = ReadGroups(Dxf(SampleDrawing()));
  std::vector<std::string> defined;
  for (std::size_t i = 0; i + 1 < groups.size(); ++i) {
    if (groups[i].code != 0 || groups[i].value != "LAYER") continue;
    for (std::size_t k = i + 1; k < groups.size() && groups[k].code != 0; ++k)
      if (groups[k].code == 2) defined.push_back(groups[k].value);
  }
  EXPECT_EQ(defined, (std::vector<std::string>{"0", "WAYPOINTS", "LABELS", "TRACKS"}));
}

TEST(ExportDxf, WaypointsAndTracksBecomePointsTextsAndThreeDPolylines) {
  const Drawing drawing = SampleDrawing();
  const std::vector<Entity> e = EntitiesOf(ReadGroups(Dxf(drawing)));
  std::vector<std::string> types;
  for (const Entity& x : e) types.push_back(x.type);
  // The empty polyline has nothing to draw and is left out.
  // Each waypoint is a POINT with a CIRCLE around it, and its label if it
  // has one.
  EXPECT_EQ(types, (std::vector<std::string>{"POINT", "CIRCLE", "MTEXT", "POINT", "CIRCLE",
                                             "POLYLINE", "VERTEX", "VERTEX", "VERTEX", "SEQEND"}));
  ASSERT_EQ(e.size(), 10u);

  EXPECT_EQ(e[0].Get(8), "WAYPOINTS");
  EXPECT_EQ(e[0].Real(10), 431000.5);
  EXPECT_EQ(e[0].Real(20), 5120000.25);
  EXPECT_EQ(e[0].Real(30), 2350.5);
  EXPECT_EQ(e[1].Get(8), "WAYPOINTS");
  EXPECT_EQ(e[1].Real(10), 431000.5);
  EXPECT_EQ(e[1].Real(20), 5120000.25);
  EXPECT_GT(e[1].Real(40), 0.0);
  EXPECT_LT(e[1].Real(40), e[2].Real(40));  // smaller than the letters
  EXPECT_EQ(e[2].Get(8), "LABELS");
  EXPECT_EQ(e[2].Get(1), "Gipfel \xC3\xBC");
  EXPECT_GT(e[2].Real(10), 431000.5);  // beside the point, to its right, level with it
  EXPECT_EQ(e[2].Real(20), 5120000.25);
  EXPECT_EQ(e[2].Get(71), "4");
  EXPECT_EQ(e[2].Real(30), 2350.5);
  EXPECT_GT(e[2].Real(40), 0.0);
  EXPECT_EQ(e[3].Real(30), 0.0);  // no elevation set

  EXPECT_EQ(e[5].Get(8), "TRACKS");
  EXPECT_EQ(e[5].Get(66), "1");
  EXPECT_EQ(e[5].Get(70), "8");
  const std::vector<Vertex>& v = drawing.polylines[0].vertices;
  for (std::size_t i = 0; i < 3; ++i) {
    const Entity& vertex = e[6 + i];
    EXPECT_EQ(vertex.Get(8), "TRACKS");
    EXPECT_EQ(vertex.Get(70), "32");
    EXPECT_EQ(vertex.Real(10), v[i].x);
    EXPECT_EQ(vertex.Real(20), v[i].y);
    EXPECT_EQ(vertex.Real(30), v[i].hasElevation ? v[i].elevation : 0.0);
  }
  EXPECT_EQ(e[9].Get(8), "TRACKS");
}

TEST(ExportDxf, LabelHeightFollowsTheDrawingsSize) {
  struct Case {
    double span;    // metres between two waypoints, east to west
    double height;  // of the labels
  };
  // About a sixtieth of the larger side, rounded down to 1, 2 or 5 times a
  // power of ten; at least 10 cm.
  const Case cases[] = {{0, 0.1}, {3, 0.1}, {60, 1}, {2000, 20}, {100000, 1000}, {35000, 500}};
  for (const Case& c : cases) {
    Drawing d;
    d.points = {{1000.0, 2000.0, 0, false, u"a", true},
                {1000.0 + c.span, 2000.0, 0, false, u"", false}};
    const std::vector<Entity> e = EntitiesOf(ReadGroups(Dxf(d)));
    ASSERT_GE(e.size(), 3u);
    EXPECT_EQ(e[2].type, "MTEXT");
    EXPECT_EQ(e[2].Real(40), c.height) << c.span;
  }
}

// A height the host gives replaces the drawing's own, for the labels and
// the marks (a circle of 0.3 times the height) and the header's sizes,
// whatever the drawing's span.
TEST(ExportDxf, TextHeightGivenSizesLabelsAndMarks) {
  struct Case {
    double span;
    double height;  // asked for
  };
  const Case cases[] = {{2000, 25}, {2000, 0.25}, {0, 2.5}, {600000, 10}, {3, 1000}};
  for (const Case& c : cases) {
    Drawing d;
    d.points = {{1000.0, 2000.0, 0, false, u"a", true},
                {1000.0 + c.span, 2000.0, 0, false, u"", false}};
    standin::DrawingNotes notes;
    notes.textHeight = c.height;
    standin::StringSink sink;
    standin::WriteDxf(d, notes, sink);
    const std::vector<Group> groups = ReadGroups(sink.text());
    const std::vector<Entity> e = EntitiesOf(groups);
    ASSERT_GE(e.size(), 3u);
    EXPECT_EQ(e[1].type, "CIRCLE");
    EXPECT_EQ(e[1].Real(40), 0.3 * c.height) << c.span;
    EXPECT_EQ(e[2].type, "MTEXT");
    EXPECT_EQ(e[2].Real(40), c.height) << c.span;
    EXPECT_EQ(e[2].Real(10), 1000.0 + 0.8 * c.height) << "the label beside its mark";
    EXPECT_EQ(std::strtod(HeaderValue(groups, "$TEXTSIZE", 40).c_str(), nullptr), c.height);
    EXPECT_EQ(std::strtod(HeaderValue(groups, "$PDSIZE", 40).c_str(), nullptr), c.height);
  }
}

// The groups of the object that a dictionary names `name`; none (and a
// failure) if there is none.
std::vector<Group> NamedObject(const std::vector<Group>& groups, const std::string& name) {
  std::string handle;
  for (std::size_t i = 0; i + 1 < groups.size(); ++i)
    if (groups[i].code == 3 && groups[i].value == name && groups[i + 1].code == 350)
      handle = groups[i + 1].value;
  for (std::size_t i = 0; i + 1 < groups.size(); ++i) {
    if (groups[i].code != 0 || groups[i + 1].code != 5 || groups[i + 1].value != handle) continue;
    std::vector<Group> object;
    for (std::size_t k = i; k < groups.size() && (k == i || groups[k].code != 0); ++k)
      object.push_back(groups[k]);
    return object;
  }
  ADD_FAILURE() << name << " missing";
  return {};
}

// The text of the multi-line text in block COORDINATE_SYSTEM, its pieces
// joined; "<missing>" if there is none.
std::string LegendText(const std::vector<Group>& groups) {
  for (std::size_t i = 0; i + 1 < groups.size(); ++i) {
    if (groups[i].code != 2 || groups[i].value != "COORDINATE_SYSTEM" || groups[i + 1].code != 70)
      continue;
    std::size_t k = i;
    while (k < groups.size() && !(groups[k].code == 0 && groups[k].value == "MTEXT")) ++k;
    std::string text;
    for (++k; k < groups.size() && groups[k].code != 0; ++k)
      if (groups[k].code == 1 || groups[k].code == 3) text += groups[k].value;
    return text;
  }
  return "<missing>";
}

std::string GroupValue(const std::vector<Group>& groups, int code) {
  for (const Group& g : groups)
    if (g.code == code) return g.value;
  return "<missing>";
}

// The zones the host names are written where CAD programs show a drawing's
// properties, and in the SVG's description: each zone with its hemisphere,
// and the datum.
TEST(ExportDxf, TheCoordinateSystemIsInTheDrawingsProperties) {
  using standin::UtmZone;
  struct Case {
    std::vector<UtmZone> zones;
    const char* name;
    std::vector<const char*> inComment;
  };
  const Case cases[] = {
      {{{32, false, true}}, "WGS 84 / UTM zone 32N", {"UTM zone 32N (northern hemisphere)"}},
      {{{19, true, true}},
       "WGS 84 / UTM zone 19S",
       {"UTM zone 19S (southern hemisphere, false northing 10 000 000 m)"}},
      {{{32, false, true}, {33, false, true}},
       "WGS 84 / UTM zones 32N, 33N",
       {"32N (northern hemisphere), 33N (northern hemisphere)", "not comparable"}},
      {{{1, false, true}, {60, true, true}},
       "WGS 84 / UTM zones 1N, 60S",
       {"1N (northern hemisphere), 60S (southern hemisphere"}},
      {{{0, false, false}, {31, false, true}}, "WGS 84 / UTM zones none, 31N", {"none, 31N"}},
      {{}, "WGS 84 / UTM", {"No positions"}},
  };
  for (const Case& c : cases) {
    standin::DrawingNotes notes;
    notes.zones = c.zones;
    standin::StringSink dxfSink, svgSink;
    standin::WriteDxf(SampleDrawing(), notes, dxfSink);
    standin::WriteSvg(SampleDrawing(), notes, svgSink);
    const std::vector<Group> groups = ReadGroups(dxfSink.text());
    EXPECT_EQ(HeaderValue(groups, "$PROJECTNAME", 1), c.name);
    const std::vector<Group> properties = NamedObject(groups, "DWGPROPS");
    EXPECT_EQ(GroupValue(properties, 0), "XRECORD");
    EXPECT_EQ(GroupValue(properties, 1), "DWGPROPS COOKIE");
    EXPECT_EQ(GroupValue(properties, 2), c.name) << "title";
    const std::string comment = GroupValue(properties, 6);
    EXPECT_NE(comment.find("WGS 84"), std::string::npos) << comment;
    EXPECT_NE(comment.find("metres"), std::string::npos) << comment;
    for (const char* part : c.inComment) EXPECT_NE(comment.find(part), std::string::npos) << part;
    // The legend block: its one multi-line text says the same on two lines.
    EXPECT_EQ(LegendText(groups), std::string(c.name) + "\\P" + comment);
    const std::string& svg = svgSink.text();
    const std::size_t descAt = svg.find("<desc>"), descEnd = svg.find("</desc>");
    ASSERT_LT(descAt, descEnd);
    const std::string desc = svg.substr(descAt, descEnd - descAt);
    EXPECT_NE(desc.find(c.name), std::string::npos) << desc;
    EXPECT_NE(desc.find(comment), std::string::npos) << desc;
  }
}

// The SVG's description counts in words a reader takes as written: a
// count of one is singular ("1 track segments" was written once).
TEST(ExportSvg, DescriptionCountsInTheSingularForOne) {
  struct Case {
    std::size_t points, polylines, verticesEach;
    const char* counts;
  };
  const Case cases[] = {
      {0, 0, 0, "0 waypoints, 0 track segments, 0 vertices"},
      {1, 1, 1, "1 waypoint, 1 track segment, 1 vertex"},
      {2, 1, 2, "2 waypoints, 1 track segment, 2 vertices"},
      {1, 2, 3, "1 waypoint, 2 track segments, 6 vertices"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.counts);
    Drawing d;
    d.name = u"count.gpx";
    for (std::size_t k = 0; k != c.points; ++k) {
      d.points.push_back(Point{431000.0 + double(k), 5120000.0, 0, false, u"", false});
    }
    for (std::size_t k = 0; k != c.polylines; ++k) {
      Polyline line;
      for (std::size_t v = 0; v != c.verticesEach; ++v) {
        line.vertices.push_back({430000.0 + double(v), 5119500.0 + double(k), 0, false});
      }
      line.ended = true;
      d.polylines.push_back(line);
    }
    standin::StringSink svgSink;
    standin::WriteSvg(d, standin::DrawingNotes{}, svgSink);
    const std::string& svg = svgSink.text();
    const std::size_t descAt = svg.find("<desc>");
    ASSERT_NE(descAt, std::string::npos);
    EXPECT_EQ(svg.compare(descAt + 6, std::strlen(c.counts), c.counts), 0)
        << svg.substr(descAt, 80);
    // The count is followed by the rest of the description, not more of it.
    EXPECT_TRUE(svg[descAt + 6 + std::strlen(c.counts)] == ';' ||
                svg[descAt + 6 + std::strlen(c.counts)] == '<')
        << svg.substr(descAt, 80);
  }
}

// Without notes the file says no zone, rather than one it does not know.
TEST(ExportDxf, WithoutZonesNoZoneIsNamed) {
  const std::vector<Group> groups = ReadGroups(Dxf(SampleDrawing()));
  EXPECT_EQ(HeaderValue(groups, "$PROJECTNAME", 1), "WGS 84 / UTM");
  EXPECT_EQ(GroupValue(NamedObject(groups, "DWGPROPS"), 2), "WGS 84 / UTM");
}

TEST(ExportDxf, HeaderExtentsSpanEveryPointAndVertex) {
  const std::vector<Group> groups = ReadGroups(Dxf(SampleDrawing()));
  auto header = [&](const std::string& name, int code) {
    return std::strtod(HeaderValue(groups, name, code).c_str(), nullptr);
  };
  EXPECT_EQ(header("$EXTMIN", 10), 430000.0);
  EXPECT_EQ(header("$EXTMIN", 20), 5119000.0);
  EXPECT_EQ(header("$EXTMIN", 30), 0.0);
  EXPECT_EQ(header("$EXTMAX", 10), 431000.5);
  EXPECT_EQ(header("$EXTMAX", 20), 5120100.0);
  EXPECT_EQ(header("$EXTMAX", 30), 2350.5);
}

TEST(ExportDxf, PositionsThatCannotBeDrawnAreLeftOutAndBadElevationsAreZero) {
  Drawing d;
  d.points = {{kNaN, 5.0, 0, false, u"", false}, {1.0, 2.0, kInf, true, u"p", true}};
  Polyline line;
  line.vertices = {{10.0, 20.0, kNaN, true}, {kInf, 21.0, 1, true}, {11.0, 22.0, 3.0, true}};
  Polyline unplaceable;
  unplaceable.vertices = {{kNaN, kNaN, 0, false}};
  d.polylines = {line, unplaceable};
  const std::string dxf = Dxf(d);
  EXPECT_EQ(dxf.find("nan"), std::string::npos);
  EXPECT_EQ(dxf.find("inf"), std::string::npos);
  const std::vector<Entity> e = EntitiesOf(ReadGroups(dxf));
  std::vector<std::string> types;
  for (const Entity& x : e) types.push_back(x.type);
  EXPECT_EQ(types, (std::vector<std::string>{"POINT", "CIRCLE", "MTEXT", "POLYLINE", "VERTEX",
                                             "VERTEX", "SEQEND"}));
  ASSERT_EQ(e.size(), 7u);
  EXPECT_EQ(e[0].Real(30), 0.0);
  EXPECT_EQ(e[4].Real(30), 0.0);
  EXPECT_EQ(e[5].Real(10), 11.0);
}

TEST(ExportDxf, AnEmptyDrawingIsAValidFileWithoutEntities) {
  const std::vector<Group> groups = ReadGroups(Dxf(Drawing{}));
  EXPECT_TRUE(EntitiesOf(groups).empty());
  EXPECT_EQ(groups.back().value, "EOF");
}

TEST(ExportDxf, OnlyLabelsAreOutsideAscii) {
  Drawing d = SampleDrawing();
  d.points[0].label = u"plain";
  const std::string dxf = Dxf(d);
  for (unsigned char c : dxf) ASSERT_TRUE(c == '\r' || c == '\n' || (c >= 0x20 && c < 0x7F));
}

// ---- SVG ----

std::string Svg(const Drawing& drawing) {
  standin::StringSink sink;
  standin::WriteSvg(drawing, sink);
  return sink.text();
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

double AttributeAfter(const std::string& text, std::size_t from, const std::string& name) {
  const std::size_t at = text.find(" " + name + "=\"", from);
  EXPECT_NE(at, std::string::npos) << name;
  return std::strtod(text.c_str() + at + name.size() + 3, nullptr);
}

TEST(ExportSvg, TracksArePolylinesAndWaypointsAreLabelledDots) {
  const std::string svg = Svg(SampleDrawing());
  EXPECT_TRUE(svg.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg "));
  EXPECT_TRUE(svg.ends_with("</svg>\n"));
  EXPECT_EQ(Count(svg, "<polyline class=\"track\""), 1u);  // the empty one draws nothing
  EXPECT_EQ(Count(svg, "<circle class=\"wpt\""), 2u);
  const std::size_t group = svg.find("<g id=\"waypoints\">");
  ASSERT_NE(group, std::string::npos);
  const std::string waypoints = svg.substr(group, svg.find("</g>", group) - group);
  EXPECT_EQ(Count(waypoints, "<text class=\"label\" "), 1u);  // the unlabelled one has none
  EXPECT_NE(svg.find(">Gipfel \xC3\xBC</text>"), std::string::npos);
  EXPECT_NE(svg.find("<title>walk.gpx</title>"), std::string::npos);
}

TEST(ExportSvg, NorthIsUpAndEastIsRight) {
  Drawing d;
  d.points = {{1000.0, 2000.0, 0, false, u"", false},   // south-west
              {1100.0, 2200.0, 0, false, u"", false}};  // north-east
  const std::string svg = Svg(d);
  const std::size_t first = svg.find("<circle"), second = svg.find("<circle", first + 1);
  ASSERT_NE(second, std::string::npos);
  const double x1 = AttributeAfter(svg, first, "cx"), y1 = AttributeAfter(svg, first, "cy");
  const double x2 = AttributeAfter(svg, second, "cx"), y2 = AttributeAfter(svg, second, "cy");
  EXPECT_LT(x1, x2);
  EXPECT_GT(y1, y2);
  // The larger side (200 m of northing) spans 1000 pixels: 5 pixels a metre.
  EXPECT_DOUBLE_EQ(x2 - x1, 500.0);
  EXPECT_DOUBLE_EQ(y1 - y2, 1000.0);
  // The picture holds them with its margins.
  const double width = AttributeAfter(svg, 0, "width");
  const double height = AttributeAfter(svg, 0, "height");
  EXPECT_GT(width, x2);
  EXPECT_GT(height, y1);
}

// The picture's width and height.
std::pair<double, double> PictureSize(const std::string& svg) {
  return {AttributeAfter(svg, 0, "width"), AttributeAfter(svg, 0, "height")};
}

TEST(ExportSvg, LabelsNeverChangeThePicturesSizeOrScale) {
  Drawing d;
  d.points = {{1000.0, 2000.0, 0, false, u"a", true}, {1100.0, 2200.0, 0, false, u"b", true}};
  const std::string shortLabels = Svg(d);
  d.points[1].label = std::u16string(256, u'W');
  const std::string longLabel = Svg(d);
  EXPECT_EQ(PictureSize(longLabel), PictureSize(shortLabels));
  EXPECT_EQ(AttributeAfter(longLabel, longLabel.find("<circle"), "cx"),
            AttributeAfter(shortLabels, shortLabels.find("<circle"), "cx"));
  // The long label does not fit: it is left out, and its dot keeps it as
  // its title.
  EXPECT_EQ(Count(longLabel, "<text class=\"label\""),
            Count(shortLabels, "<text class=\"label\"") - 1);
  EXPECT_NE(longLabel.find("<title>" + std::string(256, 'W') + "</title></circle>"),
            std::string::npos);
}

TEST(ExportSvg, ASingleWaypointHasRoomForItsLabelAndTheScaleBar) {
  Drawing d;
  d.points = {{500000.0, 5000000.0, 0, false, u"Only", true}};
  const std::string svg = Svg(d);
  const auto [width, height] = PictureSize(svg);
  EXPECT_GE(width, 400.0);
  const std::size_t bar = svg.find("<g id=\"scale-bar\">");
  ASSERT_NE(bar, std::string::npos);
  const std::size_t text = svg.find("<text", bar);
  // The bar's text starts well inside the picture, room for "200 km" after it.
  EXPECT_LT(AttributeAfter(svg, text, "x") + 60, width);
  EXPECT_NE(svg.find(">Only</text>"), std::string::npos);
}

TEST(ExportSvg, LabelsOfClusteredPointsDoNotOverlap) {
  Drawing d;
  // Twenty points a pixel apart, and one far away so that the scale is
  // about 1 pixel a metre.
  for (int i = 0; i < 20; ++i)
    d.points.push_back(
        {1000.0 + i, 2000.0, 0, false, u"P" + std::u16string(1, char16_t(u'a' + i)), true});
  d.points.push_back({2000.0, 2500.0, 0, false, u"far", true});
  const std::string svg = Svg(d);
  // Every dot keeps its label as its title; of the cluster's, only the few
  // that find room beside it (right, left, a couple above and below) are
  // shown. (svg_in_view.py checks that shown labels never overlap.)
  EXPECT_EQ(Count(svg, "</title></circle>"), 21u);
  const std::size_t shown = Count(svg, "<text class=\"label\"") - 2;  // less the bar's and the N
  EXPECT_GE(shown, 2u);
  EXPECT_LE(shown, 8u);
  EXPECT_NE(svg.find(">far</text>"), std::string::npos);
}

TEST(ExportSvg, LabelWidthsFollowTheCharacters) {
  EXPECT_EQ(standin::LabelWidth(u"abc"), 21.0);
  EXPECT_EQ(standin::LabelWidth(u"AB"), 18.0);
  EXPECT_EQ(standin::LabelWidth(u"Wm"), 22.0);
  EXPECT_EQ(standin::LabelWidth(u"\u6771\u4EAC"), 24.0);
  EXPECT_EQ(standin::LabelWidth(u"\U0001F5FC"), 12.0);
  EXPECT_EQ(standin::LabelWidth(u"e\u0301"), 7.0);  // a combining accent takes no room
  EXPECT_EQ(standin::LabelWidth(u"\u0416"), 9.0);
}

TEST(ExportSvg, LabelsAreEscaped) {
  Drawing d;
  d.points = {{0.0, 0.0, 0, false, u"<b>&\"c\"", true}};
  const std::string svg = Svg(d);
  EXPECT_NE(svg.find(">&lt;b&gt;&amp;&quot;c&quot;</text>"), std::string::npos);
  EXPECT_EQ(svg.find("<b>"), std::string::npos);
}

TEST(ExportSvg, AnEmptyDrawingIsAPictureWithNothingInIt) {
  const std::string svg = Svg(Drawing{});
  EXPECT_EQ(Count(svg, "<polyline"), 0u);
  EXPECT_EQ(Count(svg, "<circle"), 0u);
  EXPECT_TRUE(svg.ends_with("</svg>\n"));
}

// ---- Extents wider than the largest double ----

// Finite coordinates whose distance is no double: the SVG's scale was 0 and
// its pixels no numbers (the label placement then wrote out of bounds), the
// DXF's view and labels were written as inf.0. Each file holds every entity,
// in numbers only.
TEST(ExportFar, ExtentsWiderThanTheLargestDoubleGiveNumbersOnly) {
  constexpr double kMax = std::numeric_limits<double>::max();
  const struct {
    std::vector<std::pair<double, double>> points, vertices;
    const char* what;
  } cases[] = {
      {{{-kMax, 0}, {kMax, 0}}, {}, "points east and west"},
      {{{0, -kMax}, {0, kMax}}, {}, "points north and south"},
      {{{kMax, kMax}}, {{-kMax, -kMax}, {kMax, kMax}}, "a track corner to corner"},
      {{{500000, 5000000}}, {{1.7e308, 0}, {-1.7e308, 0}}, "a track wider than a double"},
      {{{-1e305, 1e305}, {1.5e303, -1.5e303}}, {}, "wide but within a double"},
  };
  for (const auto& c : cases) {
    Drawing d;
    for (const auto& [x, y] : c.points) d.points.push_back({x, y, 0, false, u"p", true});
    Polyline line;
    for (const auto& [x, y] : c.vertices) line.vertices.push_back({x, y, 0, false});
    line.ended = true;
    if (!line.vertices.empty()) d.polylines.push_back(line);
    const std::string dxf = Dxf(d);
    const std::string svg = Svg(d);
    for (const std::string* text : {&dxf, &svg}) {
      EXPECT_EQ(text->find("nan"), std::string::npos) << c.what;
      EXPECT_EQ(text->find("inf"), std::string::npos) << c.what;
    }
    std::size_t points = 0, texts = 0, vertices = 0;
    for (const Entity& e : EntitiesOf(ReadGroups(dxf))) {
      points += e.type == "POINT";
      texts += e.type == "MTEXT";
      vertices += e.type == "VERTEX";
    }
    EXPECT_EQ(points, c.points.size()) << c.what;
    EXPECT_EQ(texts, c.points.size()) << c.what;
    EXPECT_EQ(vertices, c.vertices.size()) << c.what;
    EXPECT_EQ(Count(svg, "<circle class=\"wpt\""), c.points.size()) << c.what;
    EXPECT_EQ(Count(svg, "<polyline class=\"track\""), d.polylines.size()) << c.what;
  }
}

// ---- Files ----

class ExportFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("standin_export_test_" +
            std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::u16string Path(const std::string& name) const { return (dir_ / name).u16string(); }
  // Saves, keeping the reason of a failure in error_.
  bool Save(const Drawing& drawing, const std::u16string& path) {
    error_.clear();
    return standin::SaveDrawing(drawing, path.c_str(), error_);
  }
  static std::string Read(const std::u16string& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::filesystem::path dir_;
  std::string error_;
};

TEST_F(ExportFiles, TheExtensionChoosesTheFormatWhateverItsCase) {
  const Drawing d = SampleDrawing();
  for (const char* name : {"a.dxf", "b.DXF", "c.Dxf"}) {
    ASSERT_TRUE(Save(d, Path(name))) << name;
    EXPECT_EQ(Read(Path(name)), Dxf(d)) << name;
  }
  for (const char* name : {"d.svg", "e.SVG"}) {
    ASSERT_TRUE(Save(d, Path(name))) << name;
    EXPECT_EQ(Read(Path(name)), Svg(d)) << name;
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.dxf", "b.DXF", "c.Dxf", "d.svg", "e.SVG"}));
}

TEST_F(ExportFiles, AnUnknownExtensionWritesNothing) {
  for (const char* name : {"a.txt", "dxf", "a.dxf.bak", "a"}) {
    EXPECT_FALSE(Save(SampleDrawing(), Path(name))) << name;
  }
  EXPECT_EQ(error_, "its name does not end in .dxf or .svg");
  EXPECT_TRUE(Names().empty());
}

TEST_F(ExportFiles, AnExistingFileIsReplacedWhole) {
  const std::u16string target = Path("out.dxf");
  { std::ofstream(std::filesystem::path(target)) << std::string(100000, 'x'); }
  ASSERT_TRUE(Save(Drawing{}, target));
  EXPECT_EQ(Read(target), Dxf(Drawing{}));
  EXPECT_EQ(Names(), std::vector<std::string>{"out.dxf"});
}

TEST_F(ExportFiles, AFailedSaveLeavesTheTargetAsItWasAndNoTemporary) {
  // A target that is a directory with something in it cannot be replaced.
  std::filesystem::create_directories(dir_ / "taken.dxf" / "inside");
  EXPECT_FALSE(Save(SampleDrawing(), Path("taken.dxf")));
  EXPECT_EQ(error_, "a folder is in the way");
  EXPECT_EQ(Names(), std::vector<std::string>{"taken.dxf"});
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "taken.dxf" / "inside"));
  // A folder that does not exist.
  EXPECT_FALSE(Save(SampleDrawing(), Path("missing/deeper/out.svg")));
  EXPECT_EQ(error_, "no such folder");
  // A file where a folder would be.
  { std::ofstream(dir_ / "plain") << "x"; }
  EXPECT_FALSE(Save(SampleDrawing(), Path("plain/deeper/out.svg")));
  EXPECT_EQ(error_, "a file is in the way");
  EXPECT_EQ(Names(), (std::vector<std::string>{"plain", "taken.dxf"}));
}

// The disk room asked for ahead of the writing is given back: a file holds
// the blocks of what was written, not up to the next step of 8 MiB.
TEST_F(ExportFiles, AWrittenFileHoldsOnlyTheRoomOfItsBytes) {
  const std::string large((std::size_t{9} << 20) + 100, 'x');
  for (const std::size_t size : {std::size_t{100}, large.size()}) {
    const std::u16string target = Path("out.dxf");
    standin::AtomicFile file;
    ASSERT_TRUE(file.Open(target.c_str()));
    file.Write(std::string_view(large).substr(0, size));
    ASSERT_TRUE(file.Commit()) << file.error();
    struct stat status {};
    ASSERT_EQ(stat(std::filesystem::path(target).c_str(), &status), 0);
    EXPECT_EQ(static_cast<std::size_t>(status.st_size), size);
    EXPECT_LT(static_cast<std::size_t>(status.st_blocks) * 512, size + (std::size_t{1} << 20))
        << size;
  }
}

// An existing output keeps its permissions when it is replaced, and one
// that is read-only is refused before anything is written, as cp refuses it
// (it was replaced without a word). Each mode is that of the existing file.
TEST_F(ExportFiles, AnExistingOutputKeepsItsPermissionsOrIsRefusedWhenReadOnly) {
  const struct {
    mode_t mode;
    bool replaced;
  } cases[] = {{0644, true},  {0640, true},  {0600, true}, {0664, true},
               {0444, false}, {0400, false}, {0555, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const std::u16string target = Path("out.dxf");
    const std::string path = std::filesystem::path(target).string();
    { std::ofstream(path) << "older"; }
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    standin::AtomicFile file;
    const bool opened = file.Open(target.c_str());
    EXPECT_EQ(opened, c.replaced);
    if (opened) {
      file.Write("newer");
      EXPECT_TRUE(file.Commit()) << file.error();
    } else {
      EXPECT_EQ(file.error(), "permission denied: the file is read-only");
    }
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, c.replaced ? "newer" : "older");
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, c.mode);
    EXPECT_EQ(Names(), (std::vector<std::string>{"out.dxf"}));
    chmod(path.c_str(), 0644);
    std::filesystem::remove(path);
  }
}

TEST(ExportFileErrors, TheCommonReasonsAreInOurOwnWords) {
  struct Case {
    int error;
    const char* text;
  };
  const Case cases[] = {
      {EACCES, "permission denied"},
      {EPERM, "permission denied"},
      {ENOSPC, "no space left on the device"},
      {EROFS, "read-only file system"},
      {EFBIG, "file too large"},
      {EISDIR, "a folder is in the way"},
      {ENOTDIR, "a file is in the way"},
      {ENOENT, "no such folder"},
      {ENAMETOOLONG, "file name too long"},
      {EIO, "input/output error"},
      {0, "unknown error"},
  };
  for (const Case& c : cases) EXPECT_EQ(standin::FileErrorText(c.error), c.text) << c.error;
  // Any other in the C library's words.
  EXPECT_EQ(standin::FileErrorText(EMFILE), std::strerror(EMFILE));
}

TEST_F(ExportFiles, NonAsciiFileNamesWork) {
  const std::u16string target = Path("Z\u00FCrich \u65E5.svg");
  ASSERT_TRUE(Save(SampleDrawing(), target));
  EXPECT_EQ(Read(target), Svg(SampleDrawing()));
}

}  // namespace

// The step of labels and scale bars for any limit a drawing's extents give:
// the largest 1, 2 or 5 times a power of ten within it. Guards a loop that
// never ended once the limit was infinite (a coordinate of 1.5e303 makes
// the extents' width overflow).
TEST(ExportNumbers, NiceStepIsTheLargestRoundStepWithinAnyLimit) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double limit, smallest, step;
  } cases[] = {
      {0.5, 1, 1},         {1, 1, 1},  {1.9, 1, 1},          {2, 1, 2},
      {4.99, 1, 2},        {5, 1, 5},  {99, 1, 50},          {1000, 1, 1000},
      {2.5e3, 1, 2e3},     {-1, 1, 1}, {std::nan(""), 1, 1}, {inf, 1, 1e308},
      {1.7e308, 1, 1e308},
  };
  for (const auto& c : cases) {
    const double step = standin::NiceStep(c.limit, c.smallest);
    EXPECT_TRUE(std::isfinite(step)) << c.limit;
    EXPECT_NEAR(step, c.step, c.step * 1e-12) << c.limit;
  }
}
