// The import that walks as it reads against the import that reads the whole
// tree first: on every input the core must receive the same calls, in the
// same order, with the same values, texts and handles (compared as the
// recording fake core's text), and the same result. Inputs: the corpus, the
// hostile fixtures and their seeds, a table of the constructs where the two
// could part, and random documents. The calls are compared also with the
// core answering null here and there, since the streaming import replays a
// record and must treat null handles as the walk does.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gpx/gpx_walker.h"
#include "plugin/import_driver.h"
#include "tests/hostile/hostile_cases.h"
#include "tests/support/call_recorder.h"
#include "tests/support/held_content.h"
#include "tests/support/import_outcome.h"
#include "tests/support/random_gpx.h"
#include "tests/support/reference_import.h"
#include "tests/support/stream_constructs.h"
#include "tests/unit/corpus_files.h"
#include "tests/unit/fixture_files.h"

namespace {

namespace fs = std::filesystem;
using test_support::CallRecorder;
using test_support::FirstDifference;
using test_support::kDrawing;

// Which handles the core answers as null, the same for both imports.
struct NullAnswers {
  const char* label;
  std::vector<std::pair<const char*, int>> calls;  // operation, nth call
  const char* all = nullptr;                       // every call of this one
};

const std::vector<NullAnswers>& NullAnswerTable() {
  static const std::vector<NullAnswers> table = {
      {"all handles", {}},
      {"first point and second polyline null", {{"BlockAddPoint", 1}, {"BlockAddPolyline", 2}}},
      {"some vertices null", {{"PlineAddVer", 2}, {"PlineAddVer", 3}, {"PlineAddVer", 50}}},
      {"model block null", {}, "DrwGetFirstObject"},
      {"every polyline null", {}, "BlockAddPolyline"},
  };
  return table;
}

using Outcome = test_support::ImportOutcome;

template <typename Import>
Outcome RunImport(const NullAnswers& nulls, Import import) {
  CallRecorder core;
  for (const auto& [operation, nth] : nulls.calls) core.FailCall(operation, nth);
  if (nulls.all != nullptr) core.FailAll(nulls.all);
  return test_support::RecordImport(core, import);
}

void ExpectSameCallsForBytes(const std::string& bytes, const std::string& what,
                             const NullAnswers& nulls = NullAnswerTable()[0]) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const Outcome streamed = RunImport(
      nulls, [&] { return plugin::ImportGpxBytes(data, bytes.size(), u"t.gpx", kDrawing); });
  const Outcome whole = RunImport(
      nulls, [&] { return ImportGpxBytesWholeTree(data, bytes.size(), u"t.gpx", kDrawing); });
  EXPECT_TRUE(streamed == whole) << what << " (" << nulls.label
                                 << "): " << FirstDifference(streamed, whole);
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<fs::path> GpxFilesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".gpx") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(StreamingImport, TheConstructsGiveTheCallsOfTheWholeTree) {
  for (const stream_constructs::Construct& c : stream_constructs::kConstructs) {
    for (const NullAnswers& nulls : NullAnswerTable())
      ExpectSameCallsForBytes(c.bytes, c.guards, nulls);
  }
}

// An open element holds only what the walk can use of it: the calls stay
// those of the whole tree for content far beyond that.
TEST(StreamingImport, WhatOpenElementsHoldGivesTheCallsOfTheWholeTree) {
  for (const held_content::Case& c : held_content::Cases()) {
    for (const NullAnswers& nulls : NullAnswerTable())
      ExpectSameCallsForBytes(c.bytes, c.guards, nulls);
  }
}

TEST(StreamingImport, TheCorpusGivesTheCallsOfTheWholeTree) {
  PDGPX_SKIP_WITHOUT_CORPUS();
  const std::vector<fs::path> files = GpxFilesIn(PDGPX_CORPUS_DIR);
  ASSERT_GT(files.size(), 50u);
  for (const fs::path& path : files) {
    const std::string bytes = ReadFile(path);
    for (const NullAnswers& nulls : NullAnswerTable())
      ExpectSameCallsForBytes(bytes, path.filename(), nulls);
  }
}

// From a file too: the driver opens and reads the file itself.
TEST(StreamingImport, AFileGivesTheCallsOfTheWholeTree) {
  PDGPX_SKIP_WITHOUT_CORPUS();
  const fs::path path = fs::path(PDGPX_CORPUS_DIR) / "tkrajina__gpxpy__cerknicko-jezero.gpx";
  const std::u16string name = platform::Utf8ToUtf16(path.string());
  const Outcome streamed =
      RunImport(NullAnswerTable()[0], [&] { return ImportGpxFile(name.c_str(), kDrawing); });
  const Outcome whole = RunImport(NullAnswerTable()[0],
                                  [&] { return ImportGpxFileWholeTree(name.c_str(), kDrawing); });
  EXPECT_EQ(streamed.result, 1);
  EXPECT_GT(streamed.calls.size(), 296u);
  EXPECT_EQ(streamed.calls, whole.calls);
}

TEST(StreamingImport, TheHostileFixturesGiveTheCallsOfTheWholeTree) {
  for (const hostile::Case& c : hostile::Cases()) {
    if (c.large) continue;  // the hostile tests import those, with their expectations
    hostile::StringSink sink;
    c.generate(sink);
    ExpectSameCallsForBytes(sink.bytes, c.name);
  }
  for (const fs::path& path : GpxFilesIn(fs::path(PDGPX_SOURCE_DIR) / "tests/hostile/seeds")) {
    ExpectSameCallsForBytes(ReadFile(path), path.filename());
  }
}

TEST(StreamingImport, RandomDocumentsGiveTheCallsOfTheWholeTree) {
  int read = 0;
  for (std::uint64_t seed = 1; seed <= 3000; ++seed) {
    const std::string bytes = random_gpx::Writer(seed).Document();
    const NullAnswers& nulls = NullAnswerTable()[seed % NullAnswerTable().size()];
    ExpectSameCallsForBytes(bytes, "seed " + std::to_string(seed), nulls);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    CallRecorder core;
    read += plugin::ImportGpxBytes(data, bytes.size(), u"t.gpx", kDrawing);
  }
  // Both kinds of document are common: a generator that made only broken
  // ones (or only sound ones) would test half of the streaming walk.
  EXPECT_GT(read, 600);
  EXPECT_LT(read, 2400);
}

// A segment longer than one polyline: pieces of 50000 vertices and a
// 2-vertex rest, in both walks alike, also with null vertices. Guards the
// streaming walk's marks where the points' blocks and the polylines end.
TEST(StreamingImport, ASegmentPastOnePolylineGivesTheCallsOfTheWholeTree) {
  const std::string bytes = random_gpx::LongSegment(2 * gpx::kMaxPolylineVertices);
  CallRecorder core;
  core.KeepText(false);
  ASSERT_EQ(plugin::ImportGpxBytes(reinterpret_cast<const unsigned char*>(bytes.data()),
                                   bytes.size(), u"t.gpx", kDrawing),
            1);
  EXPECT_EQ(core.CountOf("BlockAddPolyline"), 3);
  EXPECT_EQ(core.CountOf("PlineEnd"), 3);
  EXPECT_EQ(core.CountOf("PlineAddVer"), static_cast<int>(2 * gpx::kMaxPolylineVertices + 2));
  for (const std::size_t k : {0, 1, 2, 4})
    ExpectSameCallsForBytes(bytes, "100000 points", NullAnswerTable()[k]);
}

// A long segment is drawn polyline by polyline as its points come in, not at
// its end. What happens around a polyline's end must still give the calls
// that a drawing at the segment's end gives: waypoints that end inside the
// segment (their points before its polylines), an ele whose number comes
// after the track points inside it were drawn, a track point nested in
// another, a segment nested in the segment. Each construct is put just
// before, at and just after the end of the first and the second polyline.
TEST(StreamingImport, WhatASegmentHoldsAroundItsPolylineEndsGivesTheCallsOfTheWholeTree) {
  struct Construct {
    const char* what;
    const char* bytes;
  };
  const Construct constructs[] = {
      {"a waypoint", "<wpt lat='5' lon='6'><name>w</name><ele>3</ele></wpt>"},
      {"an ele around track points, its number after them",
       "<ele>7<trkpt lat='1' lon='1'/><trkpt lat='1.5' lon='1'/><trkpt lat='2' lon='1'/>.25</ele>"},
      {"an ele around a waypoint and a track point",
       "<ele>4<wpt lat='3' lon='3'/><trkpt lat='2' lon='2'/>2</ele>"},
      {"a track point inside a track point",
       "<trkpt lat='1' lon='2'><trkpt lat='3' lon='4'><ele>7</ele></trkpt></trkpt>"},
      {"a segment inside the segment", "<trkseg><trkpt lat='9' lon='9'/></trkseg>"},
  };
  const std::string head = "<gpx><trk><trkseg>\n";
  auto point = [](std::uint32_t k) {
    return "<trkpt lat=\"" + std::to_string(46.5 + k * 1e-5) + "\" lon=\"" +
           std::to_string(7.5 + k * 1e-5) + "\"><ele>" + std::to_string(k % 1000) +
           "</ele></trkpt>\n";
  };
  const std::uint32_t full = gpx::kMaxPolylineVertices;
  const std::uint32_t ends[] = {full - 2, full - 1, full, 2 * full - 3, 2 * full - 2};
  const std::uint32_t points = 2 * full + 10;
  for (const Construct& c : constructs) {
    std::string bytes = head;
    std::size_t next = 0;
    for (std::uint32_t k = 0; k < points; ++k) {
      if (next != std::size(ends) && k == ends[next]) {
        bytes += c.bytes;
        ++next;
      }
      bytes += point(k);
    }
    bytes += "<wpt lat='1' lon='1'/></trkseg></trk></gpx>\n";
    for (const std::size_t k : {0, 1, 2})
      ExpectSameCallsForBytes(bytes, c.what, NullAnswerTable()[k]);
  }
  // An ele around nearly two polylines' points, none of them with an ele
  // of its own: they take its number, which comes when the first polyline
  // has long been drawn and its blocks given back.
  std::string bytes = head;
  for (std::uint32_t k = 0; k < points; ++k) {
    if (k == 10) bytes += "<ele>7";
    if (k == 2 * full - 5) bytes += ".25</ele>";
    bytes += k >= 10 && k < 2 * full - 5 ? "<trkpt lat='47' lon='8'/>" : point(k);
  }
  bytes += "</trkseg></trk></gpx>\n";
  ExpectSameCallsForBytes(bytes, "an ele around two polylines' ends");
}

// A file that is not read makes no call and leaves the walker's state as the
// last import left it, although the walk ran while the file was read.
TEST(StreamingImport, AFileNotReadLeavesTheCoreAndTheWalkerAlone) {
  CallRecorder core;
  const std::string first = "<gpx><wpt lat='1' lon='1'/><name>kept</name><ele>8</ele></gpx>";
  ASSERT_EQ(plugin::ImportGpxBytes(reinterpret_cast<const unsigned char*>(first.data()),
                                   first.size(), u"a.gpx", kDrawing),
            1);
  const GpxState before = gpxState;
  core.Clear();
  const std::string broken =
      "<gpx><name>lost</name><ele>99</ele><trkseg><trkpt lat='1' lon='1'/><trkpt lat='2' "
      "lon='2'/></trkseg>"
      "<wpt lat='1' lon='1'/><trkseg><trkpt/>";
  EXPECT_EQ(plugin::ImportGpxBytes(reinterpret_cast<const unsigned char*>(broken.data()),
                                   broken.size(), u"b.gpx", kDrawing),
            0);
  EXPECT_TRUE(core.calls().empty());
  EXPECT_EQ(std::memcmp(gpxState.label, before.label, sizeof before.label), 0);
  EXPECT_EQ(gpxState.elevation, 8.0);
  EXPECT_EQ(gpxState.modelBlock, before.modelBlock);
  EXPECT_EQ(gpxState.points, nullptr);
  EXPECT_EQ(gpxState.pointCount, 0u);
}

}  // namespace
