// The DXF writer on drawings large enough that their tracks are formatted in
// many pieces on several threads: read back, every polyline and vertex is
// there once, in the drawing's order, at its exact coordinates.

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "standin/core/drawing.h"
#include "standin/export/dxf_writer.h"
#include "standin/export/text_out.h"
#include "tests/standin/decimal_cases.h"

namespace {

using standin::Drawing;
using standin::Polyline;
using standin::Vertex;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct ReadVertex {
  double x, y, z;
};

// The vertices of each POLYLINE of the ENTITIES section, from the group
// pairs of the text (code line, value line, CR LF line ends).
std::vector<std::vector<ReadVertex>> ReadTracks(const std::string& dxf) {
  std::vector<std::pair<int, std::string>> groups;
  std::size_t at = 0;
  while (at < dxf.size()) {
    const std::size_t codeEnd = dxf.find("\r\n", at);
    const std::size_t valueEnd = dxf.find("\r\n", codeEnd + 2);
    if (codeEnd == std::string::npos || valueEnd == std::string::npos) break;
    groups.emplace_back(std::atoi(dxf.substr(at, codeEnd - at).c_str()),
                        dxf.substr(codeEnd + 2, valueEnd - codeEnd - 2));
    at = valueEnd + 2;
  }
  std::vector<std::vector<ReadVertex>> tracks;
  bool inTrack = false;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const auto& [code, value] = groups[i];
    if (code != 0) continue;
    if (value == "POLYLINE") {
      EXPECT_FALSE(inTrack) << "POLYLINE inside a POLYLINE";
      tracks.emplace_back();
      inTrack = true;
    } else if (value == "SEQEND") {
      EXPECT_TRUE(inTrack) << "SEQEND without POLYLINE";
      inTrack = false;
    } else if (value == "VERTEX") {
      EXPECT_TRUE(inTrack) << "VERTEX outside a POLYLINE";
      ReadVertex v{kNaN, kNaN, kNaN};
      for (std::size_t k = i + 1; k < groups.size() && groups[k].first != 0; ++k) {
        const double number = std::strtod(groups[k].second.c_str(), nullptr);
        if (groups[k].first == 10) v.x = number;
        if (groups[k].first == 20) v.y = number;
        if (groups[k].first == 30) v.z = number;
      }
      if (!tracks.empty()) tracks.back().push_back(v);
    }
  }
  EXPECT_FALSE(inTrack) << "the last POLYLINE has no SEQEND";
  return tracks;
}

TEST(DxfTracks, ManyPiecesComeBackWholeAndInOrder) {
  Drawing drawing;
  // Sizes around the writer's pieces of 8192 vertices, an empty polyline and
  // one without any drawable vertex (both left out), and unplaceable
  // vertices here and there, also at the ends of pieces.
  const std::size_t sizes[] = {8192, 1, 0, 20000, 8193, 3, 50001};
  double serial = 0;
  for (std::size_t size : sizes) {
    Polyline& line = drawing.polylines.emplace_back();
    for (std::size_t i = 0; i < size; ++i) {
      serial += 1;
      Vertex v{500000 + serial / 7, 5000000 + serial / 3};
      if (i % 3 == 0) {
        v.hasElevation = true;
        v.elevation = serial / 11;
      }
      if (i % 8192 == 8191 || i % 997 == 5) v.x = kNaN;
      line.vertices.push_back(v);
    }
  }
  drawing.polylines.emplace_back().vertices.push_back(Vertex{kNaN, 1});

  standin::StringSink sink;
  standin::WriteDxf(drawing, sink);
  const std::vector<std::vector<ReadVertex>> tracks = ReadTracks(sink.text());

  std::size_t track = 0;
  for (const Polyline& line : drawing.polylines) {
    std::vector<const Vertex*> drawn;
    for (const Vertex& v : line.vertices)
      if (std::isfinite(v.x) && std::isfinite(v.y)) drawn.push_back(&v);
    if (drawn.empty()) continue;
    ASSERT_LT(track, tracks.size());
    const std::vector<ReadVertex>& read = tracks[track++];
    ASSERT_EQ(read.size(), drawn.size()) << "polyline " << track;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
      ASSERT_EQ(read[i].x, drawn[i]->x) << "polyline " << track << ", vertex " << i;
      ASSERT_EQ(read[i].y, drawn[i]->y) << "polyline " << track << ", vertex " << i;
      ASSERT_EQ(read[i].z, drawn[i]->hasElevation ? drawn[i]->elevation : 0.0);
    }
  }
  EXPECT_EQ(track, tracks.size());
  EXPECT_EQ(tracks.size(), 6u);  // all but the empty one and the undrawable one
}

// The lines of `text`, split at CR LF.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(text.substr(at));
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

std::string UpperHex(std::uint64_t value) {
  char text[20];
  std::string out(text, std::to_chars(text, text + sizeof text, value, 16).ptr);
  for (char& c : out)
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// The lines a track vertex must take, from the library's number text: its
// groups one by one, each code right-aligned in three columns.
std::vector<std::string> VertexLines(std::uint64_t handle, std::uint64_t polyline, double x,
                                     double y, double z) {
  return {"  0", "VERTEX",
          "  5", UpperHex(handle),
          "330", UpperHex(polyline),
          "100", "AcDbEntity",
          "  8", "TRACKS",
          "100", "AcDbVertex",
          "100", "AcDb3dPolylineVertex",
          " 10", test_support::LibraryDecimal(x),
          " 20", test_support::LibraryDecimal(y),
          " 30", test_support::LibraryDecimal(z),
          " 70", "32"};
}

// Every vertex's text, line for line: the writer puts a vertex together
// from fixed stretches copied in whole blocks and numbers written in whole
// blocks, each overwriting what the one before it wrote past its end; a
// stretch or number cut short or run long shows here. The coordinates take
// every length of whole part and fraction, the handles grow from three to
// five hexadecimal digits.
void ExpectEveryVertexLineForLine() {
  Drawing drawing;
  Polyline& line = drawing.polylines.emplace_back();
  test_support::Random random(0x7E47E8);
  for (int i = 0; i < 70000; ++i) {
    const double scale = static_cast<double>(std::uint64_t{1} << (random.Next() % 50));
    Vertex v{random.Uniform(-1, 1) * scale, random.Uniform(0, 1e7)};
    v.hasElevation = i % 4 != 0;
    v.elevation = static_cast<double>(static_cast<int>(random.Uniform(-500, 9000))) / 10;
    line.vertices.push_back(v);
  }
  standin::StringSink sink;
  standin::WriteDxf(drawing, sink);
  const std::vector<std::string> lines = LinesOf(sink.text());

  std::size_t at = 0;
  while (at < lines.size() && !(lines[at] == "POLYLINE" && at > 0 && lines[at - 1] == "  0")) ++at;
  ASSERT_LT(at + 3, lines.size());
  const std::uint64_t polyline = std::stoull(lines[at + 2], nullptr, 16);
  while (at < lines.size() && lines[at] != "VERTEX") ++at;
  ASSERT_GT(at, 0u);
  --at;  // the line of its code
  std::uint64_t handle = polyline + 1;
  for (const Vertex& v : line.vertices) {
    const std::vector<std::string> expected =
        VertexLines(handle++, polyline, v.x, v.y, v.hasElevation ? v.elevation : 0.0);
    ASSERT_LE(at + expected.size(), lines.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
      ASSERT_EQ(lines[at + k], expected[k]) << "vertex " << handle - polyline - 1 << ", line " << k;
    }
    at += expected.size();
  }
  EXPECT_EQ(lines[at + 1], "SEQEND");
}

// (Also run on one processor: see the test list.)
TEST(DxfTracks, EveryVertexIsWrittenLineForLine) { ExpectEveryVertexLineForLine(); }

}  // namespace
