// The walk's rules on what is drawn and how a waypoint is labelled
// (tests/support/walk_rule_cases.h), on every path of the native build: the
// whole-tree walk, and the streaming walk with each document
// as written, tag by tag and with late attributes. The same tables run
// through pdgpx.dll under Wine (tests/wine/core_wine_test.cpp, walk-rules).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gpx/utm.h"
#include "plugin/import_driver.h"
#include "tests/support/call_recorder.h"
#include "tests/support/call_text.h"
#include "tests/support/reference_import.h"
#include "tests/support/walk_rule_cases.h"

namespace {

using test_support::ArgumentText;
using test_support::CallRecorder;
using test_support::Calls;
using test_support::CallText;
using test_support::kDrawing;
using walk_rules::Drawn;
using walk_rules::Form;
using walk_rules::RuleCase;

// The calls that draw `drawn`, with the recording core's handle names.
Calls ExpectedCalls(const std::vector<Drawn>& drawn) {
  Calls calls;
  int points = 0, polylines = 0, vertices = 0;
  for (const Drawn& d : drawn) {
    if (d.IsPolyline()) {
      const std::string line = "L" + std::to_string(++polylines);
      calls.push_back("BlockAddPolyline(B, 0, 0, 0) -> " + line);
      for (const walk_rules::Vertex& v : d.vertices) {
        const std::string vertex = "V" + std::to_string(++vertices);
        double x = 0, y = 0;
        LatLonToUtm(v.latitude, v.longitude, x, y);
        calls.push_back(CallText("PlineAddVer", line, 0, x, y) + " -> " + vertex);
        calls.push_back(CallText("PropPutFloat", vertex, 10003, v.elevation));
      }
      calls.push_back(CallText("PlineEnd", line));
      continue;
    }
    const std::string point = "P" + std::to_string(++points);
    double x = 0, y = 0;
    LatLonToUtm(d.latitude, d.longitude, x, y);
    calls.push_back(CallText("BlockAddPoint", std::string("B"), x, y) + " -> " + point);
    if (d.elevation != 0) calls.push_back(CallText("PropPutFloat", point, 5051, d.elevation));
    if (!d.label.empty()) {
      calls.push_back(CallText("PropPutStr", point, 5110, d.label.c_str()));
    }
  }
  return calls;
}

// The calls after the drawing's preparation, or a note that the file was
// not read.
template <typename Import>
Calls WalkCalls(Import import) {
  CallRecorder core;
  if (import() != 1) return {"the file was not read"};
  const Calls calls = core.calls();
  if (calls.size() < 2) return {"the drawing was not prepared"};
  return Calls(calls.begin() + 2, calls.end());
}

Calls WholeTreeCalls(const std::string& gpx) {
  return WalkCalls([&] {
    return ImportGpxBytesWholeTree(reinterpret_cast<const unsigned char*>(gpx.data()), gpx.size(),
                                   u"r.gpx", kDrawing);
  });
}

Calls StreamedCalls(const std::string& gpx) {
  return WalkCalls([&] {
    return plugin::ImportGpxBytes(reinterpret_cast<const unsigned char*>(gpx.data()), gpx.size(),
                                  u"r.gpx", kDrawing);
  });
}

void ExpectOnEveryPath(const std::vector<RuleCase>& cases) {
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Calls expected = ExpectedCalls(c.drawn);
    for (const Form form : walk_rules::kForms) {
      const std::string gpx = walk_rules::InForm(c.gpx, form);
      EXPECT_EQ(WholeTreeCalls(gpx), expected) << "the whole tree, " << FormName(form);
      EXPECT_EQ(StreamedCalls(gpx), expected) << "walked as read, " << FormName(form);
    }
  }
}

TEST(WalkRules, APositionIsDrawnOnlyWhereTheFileGivesAValidOne) {
  ExpectOnEveryPath(walk_rules::PositionCases());
}

TEST(WalkRules, AWaypointIsLabelledByItsNameAndByItsTimeOnlyWithoutOne) {
  ExpectOnEveryPath(walk_rules::LabelCases());
}

TEST(WalkRules, LabelBytesThatAreNotUtf8AreWindowsText) {
  ExpectOnEveryPath(walk_rules::WindowsTextCases());
}

// The forms really differ where they are meant to, or the paths would be one.
TEST(WalkRules, TheFormsChangeOnlyTheStartTagsOfPointsAndWaypoints) {
  const std::string gpx = "<gpx><wpt lat=\"1\" lon=\"2\"></wpt><trkpt lat=\"3\"></trkpt></gpx>";
  EXPECT_EQ(walk_rules::InForm(gpx, Form::kAsWritten), gpx);
  EXPECT_EQ(walk_rules::InForm(gpx, Form::kTagByTag),
            "<gpx><wpt\nlat=\"1\" lon=\"2\"></wpt><trkpt\nlat=\"3\"></trkpt></gpx>");
  EXPECT_EQ(walk_rules::InForm(gpx, Form::kLateAttributes),
            "<gpx><wpt><late q='1' </late> lat=\"1\" lon=\"2\"></wpt><trkpt><late q='1' </late> "
            "lat=\"3\"></trkpt></gpx>");
}

}  // namespace
