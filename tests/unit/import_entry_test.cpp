// Whole imports through PdPlug_Import with the stand-in core library: the
// library is loaded and bound, the file read, the entities made in a real
// drawing, and the library freed again.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/core_binding.h"
#include "gpx/gpx_walker.h"
#include "gpx/utm.h"
#include "platform/dynlib.h"
#include "platform/text16.h"
#include "plugin/core_dll_name.h"
#include "plugin/pdplug.h"
#include "standin/core/drawing.h"
#include "tests/unit/core_test_support.h"
#include "tests/unit/corpus_files.h"
#include "tests/unit/fixture_files.h"

namespace {

constexpr const char16_t* kStandin = u"./libPandrel.so";

// The test's own reference to the stand-in, so that its drawings outlive the
// plug-in's load and free of the library in each import.
class ImportThroughStandin : public core_test::InStandinFolder {
 protected:
  void SetUp() override {
    InStandinFolder::SetUp();
    // The name is relative, so the base SetUp has to run first: it is resolved against the working
    // folder.
    module_ = platform::OpenLibrary(kStandin);
    // A failure ends SetUp before a symbol is looked up. TearDown still runs then, with no
    // drawings and a null module_.
    ASSERT_NE(module_, nullptr);
    Fn<void (*)()>("pdsiReset")();
    PdPlug_SetCoreDLL(kStandin);
  }
  void TearDown() override {
    files_.RemoveAll();  // before leaving the folder they were written in
    // Deleting a drawing calls into the library, so this loop must come before CloseLibrary.
    for (void* drawing : drawings_) Fn<std::int32_t (*)(void*)>("pdDeleteDrawing")(drawing);
    if (module_ != nullptr) platform::CloseLibrary(module_);
    // Undoes the name set in SetUp, which would otherwise stay in force for later tests in the
    // same process.
    plugin::ResetCoreDllName();
    InStandinFolder::TearDown();
  }

  // F must match the symbol's real signature exactly, because the cast checks nothing. The lookup
  // result is not tested either, so a misspelt name shows up as a call through null.
  template <typename F>
  F Fn(const char* name) const {
    return reinterpret_cast<F>(platform::LookupSymbol(module_, name));
  }
  void* NewDrawing() {
    void* drawing = Fn<void* (*)()>("pdCreateDrawing")();
    drawings_.push_back(drawing);
    return drawing;
  }
  const standin::Drawing& DrawingOf(void* drawing) const {
    return *static_cast<const standin::Drawing*>(
        Fn<const void* (*)(void*)>("pdsiDrawing")(drawing));
  }
  std::int32_t Misuses() const { return Fn<std::int32_t (*)()>("pdsiMisuseCount")(); }
  std::int32_t CallCount(const char* operation) const {
    return Fn<std::int32_t (*)(const char*)>("pdsiCallCount")(operation);
  }

  // A file in the working folder (the stand-in's), by a short relative name.
  std::u16string Write(const std::string& name, const std::string& bytes) {
    return files_.Write("pdgpx-import-" + name, bytes);
  }

  std::int32_t Import(void* drawing, const std::u16string& path) {
    return PdPlug_Import(0, drawing, path.c_str(), 0, 0);
  }

 private:
  platform::ModuleHandle module_ = nullptr;
  std::vector<void*> drawings_;
  unit_test::FixtureFiles files_;
};

struct Position {
  double x, y;
};
// Expected positions come from LatLonToUtm itself, so the tests check which coordinates reach the
// drawing, not whether the projection is accurate.
Position Project(double lat, double lon) {
  Position p{};
  LatLonToUtm(lat, lon, p.x, p.y);
  return p;
}

TEST_F(ImportThroughStandin, ImportsWaypointsAndTracksIntoTheDrawing) {
  const std::u16string path =
      Write("full.gpx",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<gpx version=\"1.1\">\n"
            "  <wpt lat=\"46.5\" lon=\"7.25\">\n    <ele>1520.5</ele>\n    <name>Caf\xC3\xA9 &amp; "
            "Hut</name>\n"
            "  </wpt>\n"
            "  <wpt lat=\"-33.9\" lon=\"151.2\"/>\n"
            "  <trk><name>T</name><trkseg>\n"
            "    <trkpt lat=\"46.5\" lon=\"7.25\"><ele>1500</ele></trkpt>\n"
            "    <trkpt lat=\"46.51\" lon=\"7.26\"><ele>1510</ele></trkpt>\n"
            "    <trkpt lat=\"46.52\" lon=\"7.27\"></trkpt>\n"
            "  </trkseg></trk>\n"
            "</gpx>\n");
  void* drawing = NewDrawing();
  ASSERT_EQ(Import(drawing, path), 1);
  // The plug-in has let go of its library handle by now; the drawing can still be read because the
  // fixture holds another.
  EXPECT_EQ(coreModule, nullptr);
  EXPECT_EQ(Misuses(), 0);

  const standin::Drawing& d = DrawingOf(drawing);
  EXPECT_EQ(d.name, path);
  ASSERT_EQ(d.points.size(), 2u);
  const Position p1 = Project(46.5, 7.25);
  EXPECT_EQ(d.points[0].x, p1.x);
  EXPECT_EQ(d.points[0].y, p1.y);
  EXPECT_TRUE(d.points[0].hasElevation);
  EXPECT_EQ(d.points[0].elevation, 1520.5);
  EXPECT_TRUE(d.points[0].hasLabel);
  // The two UTF-8 bytes C3 A9 arrive as the single unit U+00E9, and the entity as a plain
  // ampersand.
  EXPECT_EQ(d.points[0].label, u"Caf\u00E9 & Hut");
  const Position p2 = Project(-33.9, 151.2);
  EXPECT_EQ(d.points[1].x, p2.x);
  EXPECT_EQ(d.points[1].y, p2.y);
  EXPECT_FALSE(d.points[1].hasElevation);
  EXPECT_FALSE(d.points[1].hasLabel);

  ASSERT_EQ(d.polylines.size(), 1u);
  const standin::Polyline& line = d.polylines[0];
  EXPECT_TRUE(line.ended);
  ASSERT_EQ(line.vertices.size(), 3u);
  const double lats[] = {46.5, 46.51, 46.52};
  const double lons[] = {7.25, 7.26, 7.27};
  // A track point without an elevation takes the one before it, so the third vertex repeats 1510.
  const double elevations[] = {1500, 1510, 1510};  // the last point has none of its own
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const Position p = Project(lats[i], lons[i]);
    EXPECT_EQ(line.vertices[i].x, p.x);
    EXPECT_EQ(line.vertices[i].y, p.y);
    EXPECT_TRUE(line.vertices[i].hasElevation);
    EXPECT_EQ(line.vertices[i].elevation, elevations[i]);
  }
}

// The first file's waypoint uses up elevation 5; the 8 and the T that follow it belong to no
// waypoint and stay in gpxState. The refused file never closes its outermost element, so its 9 and
// N must not replace them.
TEST_F(ImportThroughStandin, TwoImportsInARowStartFromAResetState) {
  const std::u16string first =
      Write("first.gpx",
            "<gpx><wpt lat=\"1\" lon=\"1\"><ele>5</ele></wpt><ele>8</ele><time>T</time></gpx>");
  const std::u16string refused = Write("refused.gpx", "<gpx><ele>9</ele><name>N</name>");
  const std::u16string second = Write("second.gpx", "<gpx><wpt lat=\"2\" lon=\"2\"/></gpx>");

  void* one = NewDrawing();
  ASSERT_EQ(Import(one, first), 1);
  ASSERT_EQ(DrawingOf(one).points.size(), 1u);
  EXPECT_EQ(DrawingOf(one).points[0].elevation, 5.0);

  void* untouched = NewDrawing();
  EXPECT_EQ(Import(untouched, refused), 0);
  EXPECT_EQ(coreModule, nullptr);
  EXPECT_EQ(DrawingOf(untouched).name, u"");
  EXPECT_EQ(std::u16string(gpxState.label), u"T");  // as the first import left it
  EXPECT_EQ(gpxState.elevation, 8.0);

  void* two = NewDrawing();
  ASSERT_EQ(Import(two, second), 1);
  const standin::Drawing& d = DrawingOf(two);
  ASSERT_EQ(d.points.size(), 1u);
  // Had the state not been reset, this waypoint could have picked up the leftover 8 and T.
  EXPECT_FALSE(d.points[0].hasElevation);
  EXPECT_FALSE(d.points[0].hasLabel);
  // Three imports but two calls: the refused one never got as far as pdDrwNew.
  EXPECT_EQ(CallCount("pdDrwNew"), 2);
  EXPECT_EQ(Misuses(), 0);
}

// Zero bytes count as a valid document, so the drawing is still named and its first object
// fetched, but no entity follows.
TEST_F(ImportThroughStandin, AnEmptyFileIsReadAndAddsNothing) {
  const std::u16string path = Write("empty.gpx", "");
  void* drawing = NewDrawing();
  EXPECT_EQ(Import(drawing, path), 1);
  EXPECT_EQ(CallCount("pdDrwNew"), 1);
  EXPECT_EQ(CallCount("pdDrwGetFirstObject"), 1);
  EXPECT_EQ(CallCount("pdBlockAddPoint"), 0);
  EXPECT_EQ(CallCount("pdBlockAddPolyline"), 0);
  EXPECT_EQ(DrawingOf(drawing).name, path);
}

struct SampleCase {
  const char* file;
  std::size_t points, polylines, vertices;  // counted in the files themselves
};

TEST_F(ImportThroughStandin, ImportsRealFiles) {
  PDGPX_SKIP_WITHOUT_CORPUS();
  const SampleCase cases[] = {
      {"tkrajina__gpxpy__cerknicko-jezero.gpx", 7, 7, 296},  // one of its 8 segments is empty
      {"tkrajina__gpxgo__visnjan.gpx", 2, 1, 413},
      {"georust__gpx__garmin_with_extensions.gpx", 0, 2, 3540},
      {"tkrajina__gpxgo__iso8859-1encoded.gpx", 8, 0, 0},
      {"georust__gpx__strava_route_example.gpx", 0, 1, 113},
  };
  for (const SampleCase& c : cases) {
    SCOPED_TRACE(c.file);
    const std::u16string path = platform::Utf8ToUtf16(std::string(PDGPX_CORPUS_DIR) + "/" + c.file);
    // A fresh drawing for each file keeps the counts separate.
    void* drawing = NewDrawing();
    ASSERT_EQ(Import(drawing, path), 1);
    EXPECT_EQ(coreModule, nullptr);
    const standin::Drawing& d = DrawingOf(drawing);
    EXPECT_EQ(d.points.size(), c.points);
    EXPECT_EQ(d.polylines.size(), c.polylines);
    // The expected figure is a total over all polylines, such as 296 spread over 7 lines, not a
    // length per line.
    std::size_t vertices = 0;
    for (const standin::Polyline& line : d.polylines) {
      EXPECT_TRUE(line.ended);
      vertices += line.vertices.size();
    }
    EXPECT_EQ(vertices, c.vertices);
  }
  EXPECT_EQ(Misuses(), 0);
}

}  // namespace
