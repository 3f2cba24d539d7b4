// The host's survey of a GPX file: the UTM zones of the positions the
// plug-in draws, routes, positions lacking a coordinate, prefixed GPX
// elements; the same results however the bytes are cut into pieces.
#include "standin/host/gpx_survey.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "plugin/import_driver.h"
#include "tests/support/fake_core.h"
#include "tests/support/stream_constructs.h"

namespace {

struct SurveyCase {
  SurveyCase(const char* what_, std::string document_, std::vector<std::string> zones_,
             std::int64_t routes_ = 0, std::int64_t lacking_ = 0, std::int64_t prefixed_ = 0,
             std::string firstPrefixed_ = "")
      : what(what_),
        document(std::move(document_)),
        zones(std::move(zones_)),
        routes(routes_),
        lacking(lacking_),
        prefixed(prefixed_),
        firstPrefixed(std::move(firstPrefixed_)) {}

  const char* what;
  std::string document;
  std::vector<std::string> zones;  // in zone order
  std::int64_t routes;
  std::int64_t lacking;  // drawn positions without a readable lat or lon
  std::int64_t prefixed;
  std::string firstPrefixed;
};

std::string Track(const std::string& points) {
  return "<gpx><trk><trkseg>" + points + "</trkseg></trk></gpx>";
}

const std::string kLat64(64, '4');
const std::string kLat63 = "47." + std::string(60, '5');

const SurveyCase kCases[] = {
    {"a waypoint in one zone",
     R"(<gpx><wpt lat="47.5" lon="8.5"><name>a</name></wpt></gpx>)",
     {"32N"}},
    {"a track across the line at 12 degrees east",
     Track(R"(<trkpt lat="47.3" lon="11.99"/><trkpt lat="47.3" lon="12.01"/>)"),
     {"32N", "33N"}},
    {"southern Norway takes zone 32 west of 6 degrees", R"(<wpt lat="60" lon="5"/>)", {"32N"}},
    {"Svalbard: 8 E is zone 31, 10 E zone 33",
     R"(<wpt lat="78" lon="8"/><wpt lat="78" lon="10"/>)",
     {"31N", "33N"}},
    {"the southern hemisphere is a zone of its own",
     R"(<wpt lat="-33.9" lon="18.4"/><wpt lat="0.1" lon="18.4"/>)",
     {"34N", "34S"}},
    {"a segment of one point is not drawn",
     R"(<gpx><wpt lat="47.5" lon="8.5"/><trk><trkseg><trkpt lat="47" lon="20"/></trkseg></trk></gpx>)",
     {"32N"}},
    {"a track point outside a segment is not drawn",
     R"(<gpx><wpt lat="47.5" lon="8.5"/><trk><trkpt lat="47" lon="20"/></trk></gpx>)",
     {"32N"}},
    {"an empty segment element draws nothing",
     R"(<trk><trkseg/><trkpt lat="47" lon="20"/><trkpt lat="47" lon="21"/></trk>)",
     {}},
    {"comments and CDATA hide their markup",
     R"(<gpx><!-- <wpt lat="1" lon="100"/> --->)"
     R"(<![CDATA[<wpt lat="1" lon="130"/>]]]><wpt lat="47.5" lon="8.5"/></gpx>)",
     {"32N"}},
    {"a processing instruction and a doctype are no elements",
     R"(<?xml version="1.0"?><!DOCTYPE gpx><?wpt lat="1" lon="100"?><wpt lat="47.5" lon="8.5"/>)",
     {"32N"}},
    {"single quotes", R"(<wpt lat='47.5' lon='8.5'/>)", {"32N"}},
    {"a '>' ends the attribute text also inside quotation marks, as in the plug-in",
     R"(<wpt note="a>b" lat='47.5' lon='8.5'/></wpt>)",
     {"31N"},
     0,
     1},
    // Late attributes: a '<' inside a start tag's attribute text begins a
    // tag, and the text up to the next '>' goes to the element innermost then.
    {"a trkpt's attribute text that an element with an end tag interrupts: its coordinates come "
     "late",
     Track(
         R"(<trkpt <x a='1' </x> lat="47.3" lon="8.5"><ele>3</ele></trkpt><trkpt lat="47.3" lon="14.5"/>)"),
     {"32N", "33N"}},
    {"the text of an element inside attribute text joins it: \"5 lon\" is no lon",
     Track(R"(<trkpt lat="47.3" <ele>5</ele> lon="14.5"></trkpt><trkpt lat="47.3" lon="14.5"/>)"),
     {"31N", "33N"},
     0,
     1},
    {"late attributes ended by \"/>\" end the track point too",
     Track(R"(<trkpt><x a='1' </x> lat="47.3" lon="20.5"/><trkpt lat="47.3" lon="8.5"/>)"),
     {"32N", "34N"}},
    {"a wpt's attribute text interrupted by a name",
     R"(<gpx><wpt lat='47.3' <name>q</name> lon='8.5'></wpt></gpx>)",
     {"31N"},
     0,
     1},
    {"a track point inside a track point takes the outer one's slot: the outer is drawn at 0, 0",
     Track(
         R"(<trkpt><trkpt lat='10' lon='8.5'><x q='1' </x></trkpt> lat='47.3' lon='14.5'></trkpt>)"),
     {"31N", "32N"},
     0,
     1},
    {"an end tag that is not the innermost element's closes nothing",
     Track(R"(<trkpt lat="47.3" lon="8.5"></trkseg></trkpt><trkpt lat="47.3" lon="14.5"/>)"),
     {"32N", "33N"}},
    {"an attribute whose name ends in lat is not lat",
     R"(<wpt xlat="1" lat="47.5" lon="8.5"/>)",
     {"32N"}},
    {"missing lat is latitude 0, missing lon longitude 0",
     R"(<wpt lon="8.5"/><wpt lat="47"/>)",
     {"31N", "32N"},
     0,
     2},
    {"a value of 64 characters is not found",
     "<wpt lat=\"" + kLat64 + "\" lon=\"8.5\"/><wpt lat=\"" + kLat63 + "\" lon=\"8.5\"/>",
     {"32N"},
     0,
     1},
    {"a track point lacking lon counts when its segment is drawn",
     Track(R"(<trkpt lat="47.3"/><trkpt lat="47.3" lon="0.5"/>)"),
     {"31N"},
     0,
     1},
    {"routes are counted, their points not drawn",
     R"(<gpx><rte><rtept lat="1" lon="100"/></rte><rte/></gpx>)",
     {},
     2},
    {"prefixed GPX elements",
     R"(<gpx:gpx xmlns:gpx="http://www.topografix.com/GPX/1/1"><gpx:wpt lat="1" lon="2"/>)"
     R"(<ext:colour/></gpx:gpx>)",
     {},
     0,
     0,
     2,
     "gpx:gpx"},
    {"a Ctrl-Z byte ends the file",
     std::string(R"(<wpt lat="47.5" lon="8.5"/>)") + '\x1a' + R"(<wpt lat="1" lon="100"/><rte/>)",
     {"32N"}},
    {"a text that is no XML", "a list of places\nwritten by hand\n", {}},
    {"a longitude too far out for any zone", R"(<wpt lat="1" lon="1e300"/>)", {"none"}},
    {"a quoted '>' in a doctype",
     R"(<!DOCTYPE gpx SYSTEM "a>b"><wpt lat="47.5" lon="8.5"/>)",
     {"32N"}},
    {"an end tag with blanks before its '>'",
     "<trk><trkseg><trkpt lat=\"47.3\" lon=\"11.99\"/><trkpt lat=\"47.3\" lon=\"12.01\"/></trkseg "
     "\n>"
     "<trkseg><trkpt lat=\"47.3\" lon=\"20\"/></trkseg></trk>",
     {"32N", "33N"}},
};

std::vector<std::string> ZoneTexts(const host::GpxSurvey& survey) {
  std::vector<std::string> texts;
  for (const host::UtmZoneName& zone : survey.Zones()) texts.push_back(host::ZoneText(zone));
  return texts;
}

void ExpectFigures(const SurveyCase& c, const host::GpxSurvey& survey, const std::string& how) {
  SCOPED_TRACE(std::string(c.what) + ", " + how);
  EXPECT_EQ(ZoneTexts(survey), c.zones);
  EXPECT_EQ(survey.routes(), c.routes);
  EXPECT_EQ(survey.positionsLackingCoordinate(), c.lacking);
  EXPECT_EQ(survey.prefixedElements(), c.prefixed);
  EXPECT_EQ(survey.firstPrefixedName(), c.firstPrefixed);
}

TEST(GpxSurvey, FiguresOfEachDocumentInOnePiece) {
  for (const SurveyCase& c : kCases) {
    host::GpxSurvey survey;
    survey.Feed(c.document.data(), c.document.size());
    ExpectFigures(c, survey, "one piece");
  }
}

// The feeder hands the survey whatever a read of a pipe gave: every tag,
// comment and CDATA end may fall across two pieces.
TEST(GpxSurvey, TheSameFiguresWhereverThePiecesAreCut) {
  for (const SurveyCase& c : kCases) {
    for (std::size_t cut = 1; cut < c.document.size(); ++cut) {
      host::GpxSurvey survey;
      survey.Feed(c.document.data(), cut);
      survey.Feed(c.document.data() + cut, c.document.size() - cut);
      ExpectFigures(c, survey, "cut at " + std::to_string(cut));
    }
    host::GpxSurvey survey;
    for (const char byte : c.document) survey.Feed(&byte, 1);
    ExpectFigures(c, survey, "byte by byte");
  }
}

std::string Points(int count, const char* lon) {
  std::string points;
  for (int i = 0; i < count; ++i)
    points += std::string(R"(<trkpt lat="47.3" lon=")") + lon + R"("/>)";
  return points;
}

// The positions the survey counts are those the plug-in draws: waypoints,
// and the vertices of the polylines it makes.
TEST(GpxSurvey, CountsThePositionsThePluginDraws) {
  const struct {
    const char* what;
    std::string document;
    std::int64_t positions;
    std::vector<std::string> zones;
  } cases[] = {
      {"waypoints and a segment",
       R"(<wpt lat="1" lon="2"/><wpt lat="1" lon="3"/>)" + Track(Points(3, "8.5")),
       5,
       {"31N", "32N"}},
      {"a segment of one point", Track(Points(1, "8.5")), 0, {}},
      {"only the first 50000 points of a segment",
       "<trkseg>" + Points(50000, "8.5") + Points(5, "20") + "</trkseg>",
       50000,
       {"32N"}},
      {"a segment in a segment: the inner end draws what both hold, later points are dropped",
       "<trkseg>" + Points(2, "8.5") + "<trkseg>" + Points(1, "8.5") + "</trkseg>" +
           Points(2, "20") + "</trkseg>",
       3,
       {"32N"}},
      {"a track point around a segment: the inner segment draws the inner points and releases them",
       "<trkseg><trkpt lat=\"1\" lon=\"1\"><trkseg>" + Points(2, "8.5") + "</trkseg></trkpt>" +
           Points(2, "20") + "</trkseg>",
       2,
       {"32N"}},
      {"track points one inside another: each end draws a vertex",
       Track(R"(<trkpt><trkpt lat="10" lon="8.5"></trkpt></trkpt><trkpt lat="20" lon="8.5"/>)"),
       3,
       {"31N", "32N"}},
      {"a segment after a segment starts afresh",
       Track(Points(2, "8.5")) + Track(Points(1, "20")) + Track(Points(2, "14")),
       4,
       {"32N", "33N"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host::GpxSurvey survey;
    survey.Feed(c.document.data(), c.document.size());
    EXPECT_EQ(survey.positions(), c.positions);
    EXPECT_EQ(ZoneTexts(survey), c.zones);
  }
}

// The constructs where the plug-in's reading is at its most unusual (late
// attributes, track points inside track points, segments inside segments):
// of each file the plug-in reads, the survey counts as many positions as the
// plug-in draws waypoints and vertices.
TEST(GpxSurvey, CountsAsManyPositionsAsThePluginDrawsOfEachConstruct) {
  int read = 0;
  for (const stream_constructs::Construct& c : stream_constructs::kConstructs) {
    SCOPED_TRACE(c.guards);
    const std::size_t size = std::strlen(c.bytes);
    test_support::CountingCore core;
    test_support::tally = {};
    const auto* bytes = reinterpret_cast<const unsigned char*>(c.bytes);
    if (ImportGpxBytes(bytes, size, u"t.gpx", test_support::kDrawing) != 1) continue;
    ++read;
    host::GpxSurvey survey;
    survey.Feed(c.bytes, size);
    EXPECT_EQ(survey.positions(),
              static_cast<std::int64_t>(test_support::tally.points + test_support::tally.vertices));
  }
  EXPECT_GT(read, 0);
}

TEST(GpxSurvey, ZoneTexts) {
  EXPECT_EQ(host::ZoneText({1, false}), "1N");
  EXPECT_EQ(host::ZoneText({60, true}), "60S");
}

}  // namespace
