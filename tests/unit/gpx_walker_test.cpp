// The GPX walk, checked call by call against recording core functions.

#include "gpx/gpx_walker.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "gpx/label_text.h"
#include "gpx/number_text.h"
#include "plugin/import_driver.h"
#include "tests/support/call_recorder.h"
#include "tests/support/reference_import.h"
#include "xml/xml_element.h"
#include "xml/xml_parser.h"

namespace {

using test_support::ArgumentText;
using test_support::At;
using test_support::CallRecorder;
using test_support::Calls;
using test_support::kDrawing;

// Reads `gpx` (the file's bytes) into `parser`.
void Parse(CXmlParser& parser, const std::string& gpx) {
  // A fatal assertion in a helper returns from the helper alone. The calling test carries on with
  // whatever the parser holds, so a document that failed to parse may be followed by further
  // failures; read the first one.
  ASSERT_TRUE(parser.IsReady());
  ASSERT_TRUE(parser.ParseMemory(reinterpret_cast<const unsigned char*>(gpx.data()), gpx.size()))
      << gpx.substr(0, 200);
}

// Every element of a tree, for checks after the walk (small trees only).
void ForEachElement(const CXmlElemList* list, const std::function<void(CXmlElement&)>& visit) {
  // A null list is an element without children and ends the recursion. There is one stack frame
  // per level here, which is why the million-element test follows its chain in a loop instead.
  if (list == nullptr) return;
  for (CZoObject* o = list->items.head; o != nullptr; o = o->next) {
    auto& element = *static_cast<CXmlElement*>(o);
    visit(element);
    ForEachElement(element.children, visit);
  }
}

// Walks `gpx` as an import does and returns the calls after the drawing's
// preparation (which is checked here).
Calls WalkCalls(CallRecorder& core, const std::string& gpx) {
  CXmlParser parser;
  Parse(parser, gpx);
  DrawGpxTree(*parser.rootList, u"w.gpx", kDrawing);
  Calls calls = core.calls();
  EXPECT_GE(calls.size(), 2u);
  if (calls.size() < 2) return {};
  EXPECT_EQ(calls[0], "DrwNew(D, \"w.gpx\", 0)");
  EXPECT_EQ(calls[1], "DrwGetFirstObject(D, 10) -> B");
  ForEachElement(parser.rootList, [](CXmlElement& element) {
    EXPECT_EQ(element.userCode, kRoleNone) << "element left with a role";
  });
  EXPECT_EQ(gpxState.points, nullptr);
  EXPECT_EQ(gpxState.curPoint, nullptr);
  EXPECT_EQ(gpxState.pointCount, 0u);
  return Calls(calls.begin() + 2, calls.end());
}

// Builds the expected text for a waypoint. Handles are numbered by kind in the order in which they
// are handed out, so P1 is the first point that was really made; a call that answers null uses up
// no number.
std::string Point(const std::string& handle, double lat, double lon) {
  return "BlockAddPoint(B, " + At(lat, lon) + ") -> " + handle;
}
// Builds the expected text for one vertex. Vertex numbers run on across polylines: when L1 has V1
// and V2, the first vertex of L2 is V3.
std::string Vertex(const std::string& line, const std::string& vertex, double lat, double lon) {
  return "PlineAddVer(" + line + ", 0, " + At(lat, lon) + ") -> " + vertex;
}
// Used for both kinds of elevation, told apart by the id: 5051 on a waypoint's point and 10003 on
// a polyline's vertex.
std::string Float(const std::string& handle, int id, double value) {
  return "PropPutFloat(" + handle + ", " + std::to_string(id) + ", " + ArgumentText(value) + ")";
}
std::string Str(const std::string& handle, const std::string& quoted) {
  return "PropPutStr(" + handle + ", 5110, " + quoted + ")";
}
const std::string kNewLine1 = "BlockAddPolyline(B, 0, 0, 0) -> L1";
const std::string kNewLine2 = "BlockAddPolyline(B, 0, 0, 0) -> L2";

// One document with the calls its elements should cause, in order. The comparison is of whole
// lists, so an extra, missing or swapped call fails the case just as a wrong argument does.
struct WalkCase {
  const char* what;
  std::string gpx;
  Calls expected;
};

std::vector<WalkCase> WalkCases() {
  const std::string name300(300, 'n');
  const std::string lat63 = "47.5" + std::string(59, '0');  // 63 characters
  const std::string lat64 = lat63 + "0";
  return {
      {"waypoint with elevation and name",
       "<gpx><wpt lat=\"47.5\" lon=\"8.25\"><ele>12.5</ele><name>Top</name></wpt></gpx>",
       {Point("P1", 47.5, 8.25), Float("P1", 5051, 12.5), Str("P1", "\"Top\"")}},
      // An elevation below sea level was once dropped as if the waypoint had none.
      {"elevation 0 is not written, an elevation below sea level is",
       "<gpx><wpt lat=\"1\" lon=\"2\"><ele>0</ele></wpt>"
       "<wpt lat=\"3\" lon=\"4\"><ele>-3</ele></wpt><wpt lat=\"5\" lon=\"6\"><ele>-0</ele></wpt>"
       "<wpt lat=\"7\" lon=\"8\"><ele>-14.6</ele></wpt><wpt lat=\"9\" "
       "lon=\"1\"><ele>-430</ele></wpt>"
       "</gpx>",
       {Point("P1", 1, 2), Point("P2", 3, 4), Float("P2", 5051, -3), Point("P3", 5, 6),
        Point("P4", 7, 8), Float("P4", 5051, -14.6), Point("P5", 9, 1), Float("P5", 5051, -430)}},
      // A time after the name once took the label, and the name was lost.
      {"a waypoint's name labels it, before or after its time",
       "<gpx><wpt lat=\"1\" lon=\"2\"><time>T1</time><name>N1</name></wpt>"
       "<wpt lat=\"3\" lon=\"4\"><name>N2</name><time>T2</time></wpt></gpx>",
       {Point("P1", 1, 2), Str("P1", "\"N1\""), Point("P2", 3, 4), Str("P2", "\"N2\"")}},
      {"a label keeps its first 256 characters",
       "<gpx><wpt lat=\"1\" lon=\"2\"><name>" + name300 + "</name></wpt></gpx>",
       {Point("P1", 1, 2), Str("P1", "\"" + std::string(256, 'n') + "\"")}},
      {"a one-point segment draws nothing and does not reach the next",
       "<trk><trkseg><trkpt lat=\"1\" lon=\"1\"/></trkseg>"
       "<trkseg><trkpt lat=\"2\" lon=\"2\"><ele>5</ele></trkpt>"
       "<trkpt lat=\"3\" lon=\"3\"><ele>6</ele></trkpt></trkseg></trk>",
       {kNewLine1, Vertex("L1", "V1", 2, 2), Float("V1", 10003, 5), Vertex("L1", "V2", 3, 3),
        Float("V2", 10003, 6), "PlineEnd(L1)"}},
      {"every vertex gets its elevation, also 0 and below",
       "<trkseg><trkpt lat=\"1\" lon=\"1\"><ele>0</ele></trkpt>"
       "<trkpt lat=\"-1\" lon=\"-1\"><ele>-4.5</ele></trkpt></trkseg>",
       {kNewLine1, Vertex("L1", "V1", 1, 1), Float("V1", 10003, 0), Vertex("L1", "V2", -1, -1),
        Float("V2", 10003, -4.5), "PlineEnd(L1)"}},
      {"a track point without ele takes the elevation read last",
       "<trkseg><trkpt lat=\"1\" lon=\"1\"><ele>100</ele></trkpt>"
       "<trkpt lat=\"2\" lon=\"2\"></trkpt></trkseg>",
       {kNewLine1, Vertex("L1", "V1", 1, 1), Float("V1", 10003, 100), Vertex("L1", "V2", 2, 2),
        Float("V2", 10003, 100), "PlineEnd(L1)"}},
      // Such waypoints were once drawn at latitude or longitude 0.
      {"missing, overlong or unreadable coordinates make no point",
       "<gpx><wpt lon=\"8\"/><wpt lat=\"" + lat64 +
           "\" lon=\"9\"/>"
           "<wpt lat=\"" +
           lat63 + "\" lon=\"10\"/><wpt lat=\"5\"/><wpt lat=\"x\" lon=\"-\"/></gpx>",
       {Point("P1", 47.5, 10)}},
      {"names are matched exactly; other elements' children still count",
       "<gpx><wpt lat=\"2\" lon=\"2\"><WPT lat=\"1\" lon=\"1\"><ele>7</ele><name>n</name></WPT>"
       "<gpx:wpt lat=\"1\" lon=\"1\"></gpx:wpt><Trkseg><trkpt lat=\"1\" lon=\"1\"/></Trkseg>"
       "</wpt></gpx>",
       {Point("P1", 2, 2), Float("P1", 5051, 7), Str("P1", "\"n\"")}},
      {"a nested segment shares the buffer and ends it",
       "<trkseg><trkpt lat=\"1\" lon=\"1\"><ele>1</ele></trkpt>"
       "<trkseg><trkpt lat=\"2\" lon=\"2\"><ele>2</ele></trkpt></trkseg>"
       "<trkpt lat=\"3\" lon=\"3\"><ele>3</ele></trkpt>"
       "<trkpt lat=\"4\" lon=\"4\"><ele>4</ele></trkpt></trkseg>",
       {kNewLine1, Vertex("L1", "V1", 1, 1), Float("V1", 10003, 1), Vertex("L1", "V2", 2, 2),
        Float("V2", 10003, 2), "PlineEnd(L1)"}},
      {"routes make nothing",
       "<gpx><rte><name>R</name><rtept lat=\"1\" lon=\"1\"><ele>3</ele></rtept>"
       "<rtept lat=\"2\" lon=\"2\"/></rte></gpx>",
       {}},
      // A waypoint without name or ele of its own once took the text or the
      // elevation read last anywhere before it (the file's time, a track's name).
      {"a waypoint takes neither the metadata time nor a track point's elevation",
       "<gpx><metadata><time>2020-01-01T00:00:00Z</time></metadata>"
       "<trk><trkseg><trkpt lat=\"9\" lon=\"9\"><ele>50</ele></trkpt></trkseg></trk>"
       "<wpt lat=\"1\" lon=\"1\"/><wpt lat=\"2\" lon=\"2\"/></gpx>",
       {Point("P1", 1, 1), Point("P2", 2, 2)}},
      {"a waypoint takes neither a track's name nor a track point's time",
       "<gpx><trk><name>Morning ride</name><trkseg><trkpt lat=\"9\" lon=\"9\">"
       "<time>2014-05-01T10:00:00Z</time><ele>7</ele></trkpt></trkseg></trk>"
       "<wpt lat=\"1\" lon=\"1\"><name>Hut</name></wpt><wpt lat=\"2\" lon=\"2\"><ele>3</ele></wpt>"
       "</gpx>",
       {Point("P1", 1, 1), Str("P1", "\"Hut\""), Point("P2", 2, 2), Float("P2", 5051, 3)}},
      {"what a waypoint's children write reaches it, also when an earlier text stood",
       "<gpx><name>before</name><ele>9</ele><wpt lat=\"1\" lon=\"1\"><x><time>T</time>"
       "<ele>-2</ele></x></wpt></gpx>",
       {Point("P1", 1, 1), Float("P1", 5051, -2), Str("P1", "\"T\"")}},
      {"a track point outside a segment is ignored",
       "<gpx><trkpt lat=\"1\" lon=\"1\"><ele>9</ele></trkpt>"
       "<trkseg><trkpt lat=\"2\" lon=\"2\"/><trkpt lat=\"3\" lon=\"3\"/></trkseg></gpx>",
       {kNewLine1, Vertex("L1", "V1", 2, 2), Float("V1", 10003, 9), Vertex("L1", "V2", 3, 3),
        Float("V2", 10003, 9), "PlineEnd(L1)"}},
      {"nested waypoints: the inner one ends first",
       "<wpt lat=\"1\" lon=\"1\"><name>outer</name><wpt lat=\"2\" lon=\"2\"><name>inner</name>"
       "</wpt><ele>5</ele></wpt>",
       {Point("P1", 2, 2), Str("P1", "\"inner\""), Point("P2", 1, 1), Float("P2", 5051, 5)}},
      {"a waypoint inside a track point: it clears the point's elevation and does not take it",
       "<trkseg><trkpt lat=\"1\" lon=\"1\"><ele>3</ele><wpt lat=\"5\" lon=\"5\"/></trkpt>"
       "<trkpt lat=\"2\" lon=\"2\"/></trkseg>",
       {Point("P1", 5, 5), kNewLine1, Vertex("L1", "V1", 1, 1), Float("V1", 10003, 0),
        Vertex("L1", "V2", 2, 2), Float("V2", 10003, 0), "PlineEnd(L1)"}},
      // The outer one was once drawn at latitude 0, longitude 0.
      {"nested track points: the outer one ends on a slot that got no coordinates, and is not "
       "kept",
       "<trkseg><trkpt lat=\"1\" lon=\"1\"><trkpt lat=\"2\" lon=\"2\"><ele>5</ele></trkpt>"
       "</trkpt><trkpt lat=\"3\" lon=\"3\"/></trkseg>",
       {kNewLine1, Vertex("L1", "V1", 2, 2), Float("V1", 10003, 5), Vertex("L1", "V2", 3, 3),
        Float("V2", 10003, 5), "PlineEnd(L1)"}},
      {"two segments make two polylines",
       "<trk><trkseg><trkpt lat=\"1\" lon=\"1\"/><trkpt lat=\"2\" lon=\"2\"/></trkseg>"
       "<trkseg><trkpt lat=\"3\" lon=\"3\"/><trkpt lat=\"4\" lon=\"4\"/></trkseg></trk>",
       {kNewLine1, Vertex("L1", "V1", 1, 1), Float("V1", 10003, 0), Vertex("L1", "V2", 2, 2),
        Float("V2", 10003, 0), "PlineEnd(L1)", kNewLine2, Vertex("L2", "V3", 3, 3),
        Float("V3", 10003, 0), Vertex("L2", "V4", 4, 4), Float("V4", 10003, 0), "PlineEnd(L2)"}},
      {"an empty ele is elevation 0; an empty name empties the label",
       "<gpx><metadata><name>Doc</name></metadata>"
       "<wpt lat=\"1\" lon=\"1\"><ele>5</ele><ele></ele><name></name></wpt></gpx>",
       {Point("P1", 1, 1)}},
      {"an empty-element name clears the label too",
       "<gpx><name>Doc</name><wpt lat=\"1\" lon=\"1\"><name /></wpt></gpx>",
       {Point("P1", 1, 1)}},
      {"numbers end at the first character that cannot continue them",
       "<gpx><wpt lat=\"  1.5e1x\" lon=\"2,5\"><ele>1e3m</ele></wpt></gpx>",
       {Point("P1", 15, 2), Float("P1", 5051, 1000)}},
      {"labels are the decoded character data",
       "<gpx><wpt lat=\"1\" lon=\"1\"><name>Caf\xC3\xA9 &amp; Fish &#x1F41F;</name></wpt>"
       "<wpt lat=\"2\" lon=\"2\"><name>Caf\xE9</name></wpt>"
       "<wpt lat=\"3\" lon=\"3\"><name>&lt;b&gt; &unknown; &#0;</name></wpt></gpx>",
       {Point("P1", 1, 1), Str("P1", "\"Caf\\u00E9 & Fish \\uD83D\\uDC1F\""), Point("P2", 2, 2),
        Str("P2", "\"Caf\\u00E9\""), Point("P3", 3, 3), Str("P3", "\"<b> &unknown; &#0;\"")}},
      // A line break right after a start tag's name once ran the name on into
      // the attribute, so the element was not recognised.
      {"track points and a waypoint written one attribute per line",
       "<gpx\nversion=\"1.1\"><wpt\nlat=\"5\" "
       "lon=\"6\"\n><ele>9</ele></wpt\n><trkseg><trkpt\nlat=\"1\"\nlon=\"1\"/>"
       "<trkpt\r\nlat=\"2\" lon=\"2\"\n/><trkpt\tlat=\"3\" "
       "lon=\"3\"><ele>4</ele></trkpt\n></trkseg></gpx>",
       {Point("P1", 5, 6), Float("P1", 5051, 9), kNewLine1, Vertex("L1", "V1", 1, 1),
        Float("V1", 10003, 0), Vertex("L1", "V2", 2, 2), Float("V2", 10003, 0),
        Vertex("L1", "V3", 3, 3), Float("V3", 10003, 4), "PlineEnd(L1)"}},
      {"line breaks and leading spaces as the reader stores them",
       "<gpx><wpt lat=\"1\" lon=\"1\"><name>\n   Two\nLines  </name></wpt></gpx>",
       {Point("P1", 1, 1), Str("P1", "\"Two Lines  \"")}},
      {"CDATA content is literal",
       "<gpx><wpt lat=\"1\" lon=\"1\"><name>x &amp; <![CDATA[a &amp; <b> \xC3\xA9]]> &lt;</name>"
       "</wpt></gpx>",
       {Point("P1", 1, 1), Str("P1", "\"x & a &amp; <b> \\u00E9 <\"")}},
  };
}

// The calls after the drawing's preparation when `gpx` is imported the way
// the product imports, walking as it reads.
Calls StreamedCalls(const std::string& gpx) {
  CallRecorder core;
  EXPECT_EQ(plugin::ImportGpxBytes(reinterpret_cast<const unsigned char*>(gpx.data()), gpx.size(),
                                   u"w.gpx", kDrawing),
            1);
  const Calls calls = core.calls();
  if (calls.size() < 2) return {};
  return Calls(calls.begin() + 2, calls.end());
}

// Holds both roads, the walk over a finished tree and the walk during reading, to one list of
// expected calls, so a rule changed on one road alone fails here.
TEST(GpxWalker, TurnsElementsIntoTheExpectedCalls) {
  // The cases run one after another over the same gpxState, so they also check that a walk starts
  // afresh. The nested track points leave an elevation of 5, yet the two segments that follow
  // expect 0 on their vertices.
  for (const WalkCase& c : WalkCases()) {
    SCOPED_TRACE(c.what);
    CallRecorder core;
    EXPECT_EQ(WalkCalls(core, c.gpx), c.expected) << "the whole tree walked";
    EXPECT_EQ(StreamedCalls(c.gpx), c.expected) << "walked as it is read";
  }
}

// The names the walk acts on are matched whole and exactly: a name that
// merely begins like one, or differs in case or by a prefix, is not taken for
// it (the classification compares the first character before the whole name).
TEST(GpxWalker, ClassifiesOnlyTheExactNamesOfItsRules) {
  struct Case {
    std::u16string name;
    gpx::GpxName kind;
  };
  const Case cases[] = {
      {u"trkpt", gpx::GpxName::kTrackPoint}, {u"ele", gpx::GpxName::kElevation},
      {u"trkseg", gpx::GpxName::kSegment},   {u"wpt", gpx::GpxName::kWaypoint},
      {u"time", gpx::GpxName::kTime},        {u"name", gpx::GpxName::kName},
      {u"trk", gpx::GpxName::kOther},        {u"trkpts", gpx::GpxName::kOther},
      {u"trkse", gpx::GpxName::kOther},      {u"TRKPT", gpx::GpxName::kOther},
      {u"gpx:wpt", gpx::GpxName::kOther},    {u"elevation", gpx::GpxName::kOther},
      {u"nam", gpx::GpxName::kOther},        {u"times", gpx::GpxName::kOther},
      {u"e", gpx::GpxName::kOther},          {u"", gpx::GpxName::kOther},
      {u"rtept", gpx::GpxName::kOther},      {u"wpt ", gpx::GpxName::kOther},
  };
  for (const Case& c : cases) {
    std::u16string name = c.name;
    CXmlElement element(nullptr);
    element.name = name.data();
    EXPECT_EQ(gpx::ClassifyGpxName(element), c.kind) << std::string(name.begin(), name.end());
    element.name = nullptr;  // the name is this test's, not the element's
  }
  CXmlElement unnamed(nullptr);
  EXPECT_EQ(gpx::ClassifyGpxName(unnamed), gpx::GpxName::kOther);
}

// What the walk reads of each kind: attributes of track points and
// waypoints, the own text of ele, name and time, and nothing of any other
// element (the streaming reader does not even keep it).
TEST(GpxWalker, ReadsOnlyWhatItsRulesName) {
  struct Case {
    gpx::GpxName kind;
    bool attributes;
    bool ownText;
    bool atEntry;
  };
  const Case cases[] = {
      {gpx::GpxName::kTrackPoint, true, false, true}, {gpx::GpxName::kElevation, false, true, true},
      {gpx::GpxName::kSegment, false, false, false},  {gpx::GpxName::kWaypoint, true, false, false},
      {gpx::GpxName::kName, false, true, true},       {gpx::GpxName::kTime, false, true, true},
      {gpx::GpxName::kOther, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    EXPECT_EQ(gpx::GpxReadsAttributes(c.kind), c.attributes);
    EXPECT_EQ(gpx::GpxReadsOwnText(c.kind), c.ownText);
    EXPECT_EQ(gpx::GpxReadsAtEntry(c.kind), c.atEntry);
  }
}

// Tells clearing at a waypoint's end from clearing at the end of the walk. In the first document
// both values belong to the waypoint and must be gone; in the second they come after it and must
// still stand.
TEST(GpxWalker, LabelAndElevationAreClearedAtTheEndOfAWaypoint) {
  CallRecorder core;
  WalkCalls(core, "<gpx><wpt lat=\"1\" lon=\"1\"><ele>4</ele><name>A</name></wpt></gpx>");
  EXPECT_EQ(gpxState.elevation, 0.0);
  EXPECT_EQ(gpxState.label[0], u'\0');
  // The waypoint has already ended when these two elements are read, so nothing clears them: the
  // elevation stays 4 and the label stays A after the walk.
  WalkCalls(core, "<gpx><wpt lat=\"1\" lon=\"1\"/><ele>4</ele><name>A</name></gpx>");
  EXPECT_EQ(gpxState.elevation, 4.0);
  EXPECT_EQ(std::u16string(gpxState.label), u"A");
}

// ---- Null handles from the core library ----

struct NullCase {
  // A walk in which one call to the core library answers null. The calls of the named operation
  // are counted from 1, and the expected list contains the null answer itself as well as what
  // follows it.
  const char* what;
  const char* operation;
  int nth;  // which call answers null
  std::string gpx;
  Calls expected;
};

TEST(GpxWalker, NeverUsesANullHandle) {
  const std::string twoWaypoints =
      "<gpx><wpt lat=\"1\" lon=\"1\"><ele>4</ele><name>A</name></wpt>"
      "<wpt lat=\"2\" lon=\"2\"/></gpx>";
  const std::string twoSegments =
      "<trk><trkseg><trkpt lat=\"1\" lon=\"1\"/><trkpt lat=\"2\" lon=\"2\"/></trkseg>"
      "<trkseg><trkpt lat=\"3\" lon=\"3\"><ele>1</ele></trkpt>"
      "<trkpt lat=\"4\" lon=\"4\"><ele>2</ele></trkpt></trkseg></trk>";
  const NullCase cases[] = {
      {"a null point gets no properties, and its label and elevation are dropped",
       "BlockAddPoint",
       1,
       twoWaypoints,
       {"BlockAddPoint(B, " + At(1, 1) + ") -> null", Point("P1", 2, 2)}},
      {"a null polyline gets no vertices and no end; its points are released",
       "BlockAddPolyline",
       1,
       twoSegments,
       {"BlockAddPolyline(B, 0, 0, 0) -> null", "BlockAddPolyline(B, 0, 0, 0) -> L1",
        Vertex("L1", "V1", 3, 3), Float("V1", 10003, 1), Vertex("L1", "V2", 4, 4),
        Float("V2", 10003, 2), "PlineEnd(L1)"}},
      {"a null vertex gets no elevation; the others go on",
       "PlineAddVer",
       1,
       twoSegments,
       {kNewLine1, "PlineAddVer(L1, 0, " + At(1, 1) + ") -> null", Vertex("L1", "V1", 2, 2),
        Float("V1", 10003, 0), "PlineEnd(L1)", kNewLine2, Vertex("L2", "V2", 3, 3),
        Float("V2", 10003, 1), Vertex("L2", "V3", 4, 4), Float("V3", 10003, 2), "PlineEnd(L2)"}},
  };
  for (const NullCase& c : cases) {
    SCOPED_TRACE(c.what);
    CallRecorder core;
    core.FailCall(c.operation, c.nth);
    EXPECT_EQ(WalkCalls(core, c.gpx), c.expected);
  }
}

TEST(GpxWalker, ANullBlockIsPassedOnUntested) {
  CallRecorder core;
  core.FailAll("DrwGetFirstObject");
  CXmlParser parser;
  Parse(parser,
        "<gpx><wpt lat=\"1\" lon=\"1\"/><trkseg><trkpt lat=\"1\" lon=\"1\"/>"
        "<trkpt lat=\"2\" lon=\"2\"/></trkseg></gpx>");
  DrawGpxTree(*parser.rootList, u"n.gpx", kDrawing);
  const Calls expected = {"DrwNew(D, \"n.gpx\", 0)",
                          "DrwGetFirstObject(D, 10) -> null",
                          "BlockAddPoint(null, " + At(1, 1) + ") -> P1",
                          "BlockAddPolyline(null, 0, 0, 0) -> L1",
                          Vertex("L1", "V1", 1, 1),
                          Float("V1", 10003, 0),
                          Vertex("L1", "V2", 2, 2),
                          Float("V2", 10003, 0),
                          "PlineEnd(L1)"};
  EXPECT_EQ(core.calls(), expected);
}

// ---- Out of memory for a segment's points ----

int blockRequests = 0;
int failBlockRequest = 0;  // which request answers null; 0: none
gpx::TrackPointBlock* FailingBlocks() noexcept {
  // The count goes up before the comparison, so the first request is number 1 and a
  // failBlockRequest of 0 matches none. Requests that are not meant to fail get a real block from
  // the usual source.
  return ++blockRequests == failBlockRequest ? nullptr : gpx::AllocatePointBlock();
}

// Declared ahead of its definition because the memory cases below need tracks that are longer than
// one or two blocks.
std::string TrackOf(int points);

// Points that cannot be kept used to leave their segment without a polyline
// (or cut short) while the import still answered 1. Now the walk's record
// fails: no call reaches the core, in either walk, and nothing is left over.
TEST(GpxWalker, PointsThatCannotBeKeptFailTheImport) {
  struct Case {
    const char* what;
    int failAt;
    std::string gpx;
    int requests;  // blocks asked for in all
  };
  const std::string twoSegments =
      "<gpx><trkseg><trkpt lat=\"1\" lon=\"1\"/><trkpt lat=\"2\" lon=\"2\"/></trkseg>"
      "<trkseg><trkpt lat=\"3\" lon=\"3\"/><trkpt lat=\"4\" lon=\"4\"/></trkseg>"
      "<wpt lat=\"5\" lon=\"5\"/></gpx>";
  const Case cases[] = {
      {"no failure: the first block serves both segments", 0, twoSegments, 1},
      {"the first segment's first block", 1, twoSegments, 2},
      {"a segment nested in one without a block", 1,
       "<trkseg><trkpt lat=\"1\" lon=\"1\"/><trkseg><trkpt lat=\"2\" lon=\"2\"/>"
       "<trkpt lat=\"3\" lon=\"3\"/></trkseg><trkpt lat=\"4\" lon=\"4\"/></trkseg>",
       2},
      {"the second block of a long segment", 2,
       TrackOf(static_cast<int>(gpx::kPointBlockSlots) + 1), 2},
      {"the third block of a long segment", 3,
       TrackOf(2 * static_cast<int>(gpx::kPointBlockSlots) + 5), 3},
      {"no failure in a long segment", 0, TrackOf(2 * static_cast<int>(gpx::kPointBlockSlots) + 5),
       3},
  };
  struct Restore {
    ~Restore() { gpx::gpxWalk.pointBlockSource = gpx::AllocatePointBlock; }
  } restore;
  gpx::gpxWalk.pointBlockSource = FailingBlocks;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    failBlockRequest = c.failAt;
    const bool fails = c.failAt != 0;
    {
      blockRequests = 0;
      CallRecorder core;
      CXmlParser parser;
      Parse(parser, c.gpx);
      EXPECT_EQ(DrawGpxTree(*parser.rootList, u"m.gpx", kDrawing), !fails);
      EXPECT_EQ(core.calls().empty(), fails);
      EXPECT_EQ(blockRequests, c.requests);
      EXPECT_EQ(gpxState.points, nullptr);
    }
    {
      blockRequests = 0;
      CallRecorder core;
      const auto* data = reinterpret_cast<const unsigned char*>(c.gpx.data());
      EXPECT_EQ(plugin::ImportGpxBytes(data, c.gpx.size(), u"m.gpx", kDrawing), fails ? 0 : 1);
      EXPECT_EQ(core.calls().empty(), fails);
      EXPECT_GE(blockRequests, fails ? c.failAt : c.requests);
      EXPECT_EQ(gpxState.points, nullptr);
    }
  }
}

// ---- Long segments: joined polylines of at most 50000 vertices ----

std::string TrackOf(int points) {
  // Point i has a latitude of i % 80 with i as its decimals, a longitude of i % 170 and an
  // elevation of i. Point 4097 is thus lat 17.4097, lon 17, ele 4097. The elevation differs from
  // point to point, so a lost, repeated or misplaced point can be told from the calls.
  std::string gpx = "<gpx><trk><trkseg>";
  for (int i = 1; i <= points; ++i) {
    gpx += "<trkpt lat=\"" + std::to_string(i % 80) + "." + std::to_string(i) + "\" lon=\"" +
           std::to_string(i % 170) + "\"><ele>" + std::to_string(i) + "</ele></trkpt>";
  }
  // The test of block and polyline ends cuts exactly this closing text off again to append more
  // points. Change both together.
  return gpx + "</trkseg></trk></gpx>";
}

// The latitude TrackOf writes for point i, as read from its text.
double LatOf(int i) {
  // The text is rebuilt and read with the walker's own number reader instead of being computed, so
  // the expected latitude is the same double to the last bit. Plain widening is enough because the
  // text is ASCII.
  const std::string text = std::to_string(i % 80) + "." + std::to_string(i);
  return gpx::ReadNumber(std::u16string(text.begin(), text.end()).c_str());
}

// The calls for polylines over TrackOf's points: each piece the points
// `first` to `last` (counted from 1), both included.
struct Piece {
  int first;
  int last;
};
// Writes out the calls for the given pieces. A point shared by two pieces is listed in both and
// gets a vertex in each: for 1 to 50000 and 50000 to 50001, point 50000 is V50000 on L1 and V50001
// on L2.
Calls PolylineCalls(const std::vector<Piece>& pieces) {
  Calls calls;
  int line = 0;
  int vertex = 0;
  for (const Piece& piece : pieces) {
    const std::string handle = "L" + std::to_string(++line);
    calls.push_back("BlockAddPolyline(B, 0, 0, 0) -> " + handle);
    for (int i = piece.first; i <= piece.last; ++i) {
      const std::string v = "V" + std::to_string(++vertex);
      calls.push_back(Vertex(handle, v, LatOf(i), i % 170));
      calls.push_back(Float(v, 10003, i));
    }
    calls.push_back("PlineEnd(" + handle + ")");
  }
  return calls;
}

// The points of a segment after its 50000th were once dropped without a word.
TEST(GpxWalker, ALongSegmentIsDrawnAsJoinedPolylinesOfAtMost50000Vertices) {
  struct Case {
    int points;
    std::vector<Piece> pieces;
  };
  const Case cases[] = {
      {4095, {{1, 4095}}},  // around the ends of the blocks that hold the points
      {4096, {{1, 4096}}},
      {4097, {{1, 4097}}},
      {8193, {{1, 8193}}},
      {50000, {{1, 50000}}},
      {50001, {{1, 50000}, {50000, 50001}}},
      {99999, {{1, 50000}, {50000, 99999}}},
      {100000, {{1, 50000}, {50000, 99999}, {99999, 100000}}},
      {100001, {{1, 50000}, {50000, 99999}, {99999, 100001}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.points);
    CallRecorder core;
    const Calls calls = WalkCalls(core, TrackOf(c.points));
    const Calls expected = PolylineCalls(c.pieces);
    ASSERT_EQ(calls.size(), expected.size());
    for (std::size_t k = 0; k != calls.size(); ++k)
      ASSERT_EQ(calls[k], expected[k]) << "call " << k;
  }
}

// ---- Iteration: the same order as a recursive walk, at any depth ----

// A coordinate the file does not give (missing, 64 characters or more, no
// finite number) is a NaN.
void ReadPair(CXmlElement& e, double& lat, double& lon) {
  const double none = std::numeric_limits<double>::quiet_NaN();
  lat = none;
  lon = none;
  if (e.GetAttr(u"lat")) gpx::ReadFiniteNumber(attrValueBuffer, lat);
  if (e.GetAttr(u"lon")) gpx::ReadFiniteNumber(attrValueBuffer, lon);
}

// Drawn only on the globe; a NaN compares false.
bool OnTheGlobe(double lat, double lon) { return std::fabs(lat) <= 90 && std::fabs(lon) <= 180; }

// The walk as a plain recursion, written from its description, for comparing
// call orders on generated documents.
struct SlotState {
  double elevation = 0;
  char16_t label[gpx::kGpxLabelSize] = {};
  bool labelIsName = false;  // a name wrote the label since the last waypoint began or ended
  bool inSegment = false;
  std::vector<gpx::TrackPoint> buffer;  // the slots reached so far
  std::size_t cur = 0;
  std::size_t count = 0;
  // The slot at the cursor, holding no position when first reached.
  gpx::TrackPoint& Slot() {
    const double none = std::numeric_limits<double>::quiet_NaN();
    if (buffer.size() <= cur) buffer.resize(cur + 1, gpx::TrackPoint{none, none, 0});
    return buffer[cur];
  }
  void* block = nullptr;
};

void RecursiveWalk(CXmlElement& e, SlotState& s) {
  enum { kNone, kSegment, kPoint, kWaypoint } role = kNone;
  if (e.IsName(u"trkpt")) {
    if (s.inSegment) ReadPair(e, s.Slot().latitude, s.Slot().longitude);
    role = kPoint;
  } else if (e.IsName(u"ele")) {
    s.elevation = gpx::ReadNumber(e.text);
  } else if (e.IsName(u"trkseg")) {
    if (!s.inSegment) {
      s.inSegment = true;
      s.buffer.clear();
      s.cur = 0;
      s.count = 0;
    }
    role = kSegment;
  } else if (e.IsName(u"wpt")) {
    s.elevation = 0;
    s.label[0] = 0;
    s.labelIsName = false;
    role = kWaypoint;
  } else if (e.IsName(u"name")) {
    gpx::DecodeLabel(e.text, e.textLen, s.label);
    s.labelIsName = true;
  } else if (e.IsName(u"time")) {
    if (!s.labelIsName) gpx::DecodeLabel(e.text, e.textLen, s.label);
  }
  if (e.children != nullptr) {
    for (CZoObject* c = e.children->items.head; c != nullptr; c = c->next) {
      RecursiveWalk(*static_cast<CXmlElement*>(c), s);
    }
  }
  switch (role) {
    case kSegment:
      // Pieces of at most 50000 vertices, each after the first beginning
      // with the point that ended the one before.
      for (std::size_t first = 0; s.count >= 2;) {
        const std::size_t end = std::min<std::size_t>(first + 50000, s.count);
        void* line = core::BlockAddPolyline(s.block, 0, 0, 0);
        if (line != nullptr) {
          for (std::size_t i = first; i < end; ++i) {
            double x = 0, y = 0;
            LatLonToUtm(s.buffer[i].latitude, s.buffer[i].longitude, x, y);
            void* v = core::PlineAddVer(line, 0, x, y);
            if (v != nullptr) core::PropPutFloat(v, 10003, s.buffer[i].elevation);
          }
          core::PlineEnd(line);
        }
        if (end == s.count) break;
        first = end - 1;
      }
      s.inSegment = false;
      s.buffer.clear();
      s.cur = 0;
      s.count = 0;
      break;
    case kPoint:
      if (s.inSegment && OnTheGlobe(s.Slot().latitude, s.Slot().longitude)) {
        s.Slot().elevation = s.elevation;
        ++s.cur;
        ++s.count;
      }
      break;
    case kWaypoint: {
      double lat = 0, lon = 0, x = 0, y = 0;
      ReadPair(e, lat, lon);
      if (OnTheGlobe(lat, lon)) {
        LatLonToUtm(lat, lon, x, y);
        void* p = core::BlockAddPoint(s.block, x, y);
        if (p != nullptr) {
          if (s.elevation != 0) core::PropPutFloat(p, 5051, s.elevation);
          if (s.label[0] != 0) core::PropPutStr(p, 5110, s.label);
        }
      }
      s.elevation = 0;
      s.label[0] = 0;
      s.labelIsName = false;
      break;
    }
    case kNone:
      break;
  }
}

// The calls of the plain recursive walk over the parsed document, drawn as
// the import prepares a drawing.
Calls RecursiveWalkCalls(const CXmlParser& parser) {
  // The same two preparation calls are made first, so this list can be compared with DrawGpxTree's
  // from the very first call. One state serves all top-level elements, just as elevation and label
  // carry over from one to the next.
  return test_support::RecordCalls([&] {
    core::DrwNew(kDrawing, u"r.gpx", 0);
    SlotState state;
    state.block = core::DrwGetFirstObject(kDrawing, 10);
    for (CZoObject* o = parser.rootList->items.head; o != nullptr; o = o->next) {
      RecursiveWalk(*static_cast<CXmlElement*>(o), state);
    }
  });
}

// A random document over the names the walk knows and a few it does not.
std::string RandomDocument(std::mt19937& random, int depth) {
  static const char* const kNames[] = {"trkseg", "trkpt", "wpt", "ele", "name",
                                       "time",   "trk",   "gpx", "rte", "extensions"};
  std::string out;
  const int children = static_cast<int>(random() % 4);
  for (int i = 0; i < children; ++i) {
    const char* name = kNames[random() % 10];
    out += "<";
    out += name;
    // Points and waypoints mostly with a position, as they are drawn only then.
    const bool point = std::string(name) == "trkpt" || std::string(name) == "wpt";
    const auto given = [&] { return point ? random() % 16 != 0 : random() % 2 != 0; };
    if (given())
      out += " lat=\"" + std::to_string(int(random() % 170) - 85) + "." +
             std::to_string(random() % 1000) + "\"";
    if (given()) out += " lon=\"" + std::to_string(int(random() % 360) - 180) + "\"";
    // Now and then a value that gives no position, or one off the globe.
    static const char* const kOdd[] = {" lat=\"91\"", " lon=\"200\"", " lat=\"x\"",
                                       " lon=\"1e400\""};
    if (random() % 16 == 0) out += kOdd[random() % 4];
    out += ">";
    if (random() % 2 == 0) out += std::to_string(int(random() % 2000) - 500) + ".5";
    if (random() % 4 == 0) out += "t&amp;x";
    if (depth > 0) out += RandomDocument(random, depth - 1);
    out += "</";
    out += name;
    out += ">";
  }
  return out;
}

TEST(GpxWalker, MatchesARecursiveWalkOnGeneratedDocuments) {
  std::mt19937 random(20240611);
  int labelled = 0;
  int polylines = 0;
  for (int round = 0; round < 1000; ++round) {
    const std::string gpx = "<gpx>" + RandomDocument(random, 7) + "</gpx>";
    SCOPED_TRACE(gpx);
    CXmlParser parser;
    Parse(parser, gpx);
    const Calls iterative =
        test_support::RecordCalls([&] { DrawGpxTree(*parser.rootList, u"r.gpx", kDrawing); });
    const Calls recursive = RecursiveWalkCalls(parser);
    ASSERT_EQ(iterative, recursive);
    for (const std::string& call : iterative) {
      if (call.rfind("PropPutStr", 0) == 0) ++labelled;
      if (call.rfind("PlineEnd", 0) == 0) ++polylines;
    }
  }
  // The documents exercise labels and polylines, not only empty walks.
  EXPECT_GT(labelled, 100);
  EXPECT_GT(polylines, 100);
}

// Long segments with the walk's odd cases where the points' blocks and the
// polylines end: a track point nested in another (its outer one ends on a
// slot that got no coordinates), a waypoint inside the segment, a point
// without ele, a nested segment. Guards against a point lost, drawn twice or
// given another's values where one block of points or one polyline ends.
TEST(GpxWalker, MatchesARecursiveWalkWhereBlocksAndPolylinesEnd) {
  const int block = static_cast<int>(gpx::kPointBlockSlots);
  for (const int before :
       {block - 2, block - 1, block, 2 * block - 1, 49998, 49999, 50000, 99997, 99998}) {
    SCOPED_TRACE(before);
    std::string gpx = TrackOf(before);
    gpx.erase(gpx.size() - std::string("</trkseg></trk></gpx>").size());
    gpx +=
        "<trkpt lat=\"1\" lon=\"2\"><trkpt lat=\"3\" lon=\"4\"><ele>7</ele></trkpt></trkpt>"
        "<wpt lat=\"5\" lon=\"6\"/><trkpt lat=\"7\" lon=\"8\"/>"
        "<trkseg><trkpt lat=\"9\" lon=\"9\"/></trkseg><trkpt lat=\"8\" lon=\"8\"/>"
        "</trkseg></trk><trkseg><trkpt lat=\"1\" lon=\"1\"/><trkpt lat=\"2\" "
        "lon=\"2\"/></trkseg></gpx>";
    CXmlParser parser;
    Parse(parser, gpx);
    const Calls iterative =
        test_support::RecordCalls([&] { DrawGpxTree(*parser.rootList, u"r.gpx", kDrawing); });
    const Calls recursive = RecursiveWalkCalls(parser);
    ASSERT_EQ(iterative.size(), recursive.size());
    for (std::size_t k = 0; k != iterative.size(); ++k)
      ASSERT_EQ(iterative[k], recursive[k]) << "call " << k;
    EXPECT_GE(std::count(iterative.begin(), iterative.end(), std::string("PlineEnd(L2)")), 1);
  }
}

// Runs `body` on a thread whose stack is `bytes` large.
void RunOnStack(std::size_t bytes, const std::function<void()>& body) {
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, bytes), 0);
  pthread_t thread;
  // A lambda without captures converts to the plain function pointer that pthread_create expects.
  // The body is therefore passed by address through the void pointer argument.
  auto run = [](void* argument) -> void* {
    (*static_cast<const std::function<void()>*>(argument))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&body)),
            0);
  // The thread uses the body, and whatever it captured, by reference. Joining before the return
  // keeps those alive long enough and lets the caller read the results without further locking.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

TEST(GpxWalker, WalksAMillionNestedElementsOnAOneMegabyteStack) {
  constexpr int kDepth = 500000;  // wrappers above the waypoint, and as many inside it
  std::string gpx;
  gpx.reserve(kDepth * 16 + 512);
  for (int i = 0; i < kDepth; ++i) gpx += "<a>";
  gpx += "<wpt lat=\"1\" lon=\"2\">";
  for (int i = 0; i < kDepth; ++i) gpx += "<b>";
  gpx += "<ele>5</ele><name>deep</name>";
  for (int i = 0; i < kDepth; ++i) gpx += "</b>";
  gpx += "</wpt><trkseg><trkpt lat=\"3\" lon=\"4\"/><trkpt lat=\"5\" lon=\"6\"/></trkseg>";
  for (int i = 0; i < kDepth; ++i) gpx += "</a>";

  CXmlParser parser;
  Parse(parser, gpx);
  CallRecorder core;
  RunOnStack(1 << 20, [&] { DrawGpxTree(*parser.rootList, u"deep.gpx", kDrawing); });
  const Calls expected = {"DrwNew(D, \"deep.gpx\", 0)",
                          "DrwGetFirstObject(D, 10) -> B",
                          Point("P1", 1, 2),
                          Float("P1", 5051, 5),
                          Str("P1", "\"deep\""),
                          kNewLine1,
                          Vertex("L1", "V1", 3, 4),
                          Float("V1", 10003, 0),
                          Vertex("L1", "V2", 5, 6),
                          Float("V2", 10003, 0),
                          "PlineEnd(L1)"};
  EXPECT_EQ(core.calls(), expected);
  // Every element is back at kRoleNone: follow the single chain down.
  std::size_t checked = 0;
  for (CZoObject* o = parser.rootList->items.head; o != nullptr;) {
    auto* element = static_cast<CXmlElement*>(o);
    ASSERT_EQ(element->userCode, kRoleNone);
    ++checked;
    o = element->children != nullptr ? element->children->items.head : nullptr;
  }
  EXPECT_EQ(checked, static_cast<std::size_t>(2 * kDepth + 2));  // down to <ele>
}

TEST(GpxWalker, AWalkOfNothingDoesNothing) {
  CallRecorder core;
  // A null element must be accepted and end the walk at once, without a call to the core.
  WalkGpxElement(nullptr);
  EXPECT_TRUE(core.calls().empty());
}

}  // namespace
