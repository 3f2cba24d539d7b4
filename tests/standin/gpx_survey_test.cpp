// The host's survey of a GPX file: the UTM zones of the positions the
// plug-in draws, routes, positions not drawn for want of a valid position, prefixed GPX
// elements; the same results however the bytes are cut into pieces; and the
// positions it finds are those the plug-in draws, for every file of the
// corpus, every construct and hostile file of the differential tests and
// random documents.
#include "standin/host/gpx_survey.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "gpx/gpx_walker.h"
#include "gpx/utm.h"
#include "platform/text_file.h"
#include "plugin/import_driver.h"
#include "tests/hostile/hostile_cases.h"
#include "tests/support/fake_core.h"
#include "tests/support/random_gpx.h"
#include "tests/support/stream_constructs.h"
#include "tests/unit/corpus_files.h"

namespace {

struct SurveyCase {
  SurveyCase(const char* what_, std::string document_, std::vector<std::string> zones_,
             std::int64_t routes_ = 0, std::int64_t notDrawn_ = 0, std::int64_t prefixed_ = 0,
             std::string firstPrefixed_ = "")
      : what(what_),
        document(std::move(document_)),
        zones(std::move(zones_)),
        routes(routes_),
        notDrawn(notDrawn_),
        prefixed(prefixed_),
        firstPrefixed(std::move(firstPrefixed_)) {}

  const char* what;
  std::string document;
  std::vector<std::string> zones;  // in zone order
  std::int64_t routes;
  std::int64_t notDrawn;  // positions without a valid lat and lon
  // The gpx:gpx and gpx:wpt start tags make 2; their end tags and ext:colour add nothing. The
  // prefixed waypoint is not drawn either, so that row expects no zones.
  std::int64_t prefixed;
  std::string firstPrefixed;
};

std::string Track(const std::string& points) {
  return "<gpx><trk><trkseg>" + points + "</trkseg></trk></gpx>";
}

// One character more than a value may have, while kLat63 is the longest still read. Both waypoints
// that use them fall in 32N, so only the lacking count of 1 tells them apart. The two strings must
// stay above kCases, which copies them while it is initialised, in the order of definition.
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
     R"(<gpx><!-- <wpt lat="1" lon="100"/> -->)"
     R"(<![CDATA[<wpt lat="1" lon="130"/>]]]><wpt lat="47.5" lon="8.5"/></gpx>)",
     {"32N"}},
    // Guards a survey that ended a comment at "--->", where the reader goes
    // on to a '>' after exactly two hyphens: it saw a waypoint in zone 47.
    {"\"--->\" does not end a comment",
     R"(<gpx><!-- a ---> <wpt lat="1" lon="100"/> --><wpt lat="47.5" lon="8.5"/></gpx>)",
     {"32N"}},
    {"a processing instruction and a doctype are no elements",
     R"(<?xml version="1.0"?><!DOCTYPE gpx><?wpt lat="1" lon="100"?><wpt lat="47.5" lon="8.5"/>)",
     {"32N"}},
    {"single quotes", R"(<wpt lat='47.5' lon='8.5'/>)", {"32N"}},
    {"a '>' ends the attribute text also inside quotation marks, as in the plug-in",
     R"(<wpt note="a>b" lat='47.5' lon='8.5'/></wpt>)",
     {},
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
     {},
     0,
     1},
    {"late attributes ended by \"/>\" end the track point too",
     Track(R"(<trkpt><x a='1' </x> lat="47.3" lon="20.5"/><trkpt lat="47.3" lon="8.5"/>)"),
     {"32N", "34N"}},
    {"a wpt's attribute text interrupted by a name",
     R"(<gpx><wpt lat='47.3' <name>q</name> lon='8.5'></wpt></gpx>)",
     {},
     0,
     1},
    {"a track point inside a track point takes the outer one's slot: the outer is not drawn",
     Track(
         R"(<trkpt><trkpt lat='10' lon='8.5'><x q='1' </x></trkpt> lat='47.3' lon='14.5'></trkpt>)"),
     {},
     0,
     1},
    {"an end tag that is not the innermost element's closes nothing",
     Track(R"(<trkpt lat="47.3" lon="8.5"></trkseg></trkpt><trkpt lat="47.3" lon="14.5"/>)"),
     {"32N", "33N"}},
    {"an attribute whose name ends in lat is not lat",
     R"(<wpt xlat="1" lat="47.5" lon="8.5"/>)",
     {"32N"}},
    {"a waypoint without lat or lon is not drawn", R"(<wpt lon="8.5"/><wpt lat="47"/>)", {}, 0, 2},
    {"a value of 64 characters is not found",
     "<wpt lat=\"" + kLat64 + "\" lon=\"8.5\"/><wpt lat=\"" + kLat63 + "\" lon=\"8.5\"/>",
     {"32N"},
     0,
     1},
    {"a track point lacking lon is not drawn, and its segment of one point neither",
     Track(R"(<trkpt lat="47.3"/><trkpt lat="47.3" lon="0.5"/>)"),
     {},
     0,
     1},
    // "<rte/>" leaves no element in the reader, so nothing of it is counted.
    {"routes are counted, their points not drawn",
     R"(<gpx><rte><rtept lat="1" lon="100"/></rte><rte/><rte></rte></gpx>)",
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
    {"a longitude off the globe is not drawn", R"(<wpt lat="1" lon="1e300"/>)", {}, 0, 1},
    {"the corners of the globe are drawn",
     R"(<wpt lat="90" lon="-180"/><wpt lat="-90" lon="180"/>)",
     {"1N", "1S"}},
    {"a quoted '>' in a doctype",
     R"(<!DOCTYPE gpx SYSTEM "a>b"><wpt lat="47.5" lon="8.5"/>)",
     {"32N"}},
    {"longitude 180 is zone 1, whose coordinates it has", R"(<wpt lat="10" lon="180"/>)", {"1N"}},
};

// Keeps the order Zones() gives and does not sort, so that a wrong order fails the comparison.
std::vector<std::string> ZoneTexts(const host::GpxSurvey& survey) {
  std::vector<std::string> texts;
  for (const host::UtmZoneName& zone : survey.Zones()) texts.push_back(host::ZoneText(zone));
  return texts;
}

void ExpectFigures(const SurveyCase& c, const host::GpxSurvey& survey, const std::string& how) {
  SCOPED_TRACE(std::string(c.what) + ", " + how);
  EXPECT_EQ(ZoneTexts(survey), c.zones);
  EXPECT_EQ(survey.routes(), c.routes);
  EXPECT_EQ(survey.positionsNotDrawn(), c.notDrawn);
  EXPECT_EQ(survey.prefixedElements(), c.prefixed);
  EXPECT_EQ(survey.firstPrefixedName(), c.firstPrefixed);
}

TEST(GpxSurvey, FiguresOfEachDocumentInOnePiece) {
  for (const SurveyCase& c : kCases) {
    host::GpxSurvey survey;
    survey.ReadBytes(c.document.data(), c.document.size());
    ExpectFigures(c, survey, "one piece");
  }
}

// A source that hands out a document in two pieces, cut where it is told,
// as a read of a pipe may.
struct TwoPieces {
  const std::string& document;
  std::size_t cut;
  std::size_t at = 0;

  static std::size_t Read(void* context, unsigned char* into, std::size_t room) noexcept {
    auto& self = *static_cast<TwoPieces*>(context);
    const std::size_t end = self.at < self.cut ? self.cut : self.document.size();
    const std::size_t size = std::min(room, end - self.at);
    std::memcpy(into, self.document.data() + self.at, size);
    self.at += size;
    return size;
  }
};

// The feeder hands the survey whatever a read of a pipe gave: every tag,
// comment and CDATA end may fall across two pieces, or across every byte.
TEST(GpxSurvey, TheSameFiguresWhereverThePiecesAreCut) {
  for (const SurveyCase& c : kCases) {
    for (std::size_t cut = 1; cut < c.document.size(); ++cut) {
      TwoPieces pieces{c.document, cut};
      host::GpxSurvey survey;
      survey.Read(&TwoPieces::Read, &pieces);
      ExpectFigures(c, survey, "cut at " + std::to_string(cut));
    }
    host::GpxSurvey survey;
    survey.ReadBytes(c.document.data(), c.document.size(), 1);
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
      // Guards a survey that still dropped the points past the 50000th
      // while the plug-in draws them as a second polyline, which starts
      // with the first one's last vertex.
      {"a segment past one polyline draws every point",
       "<trkseg>" + Points(50000, "8.5") + Points(5, "20") + "</trkseg>",
       50006,
       {"32N", "34N"}},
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
      {"track points one inside another: the inner one's end takes the slot, the outer is not "
       "drawn",
       Track(R"(<trkpt><trkpt lat="10" lon="8.5"></trkpt></trkpt><trkpt lat="20" lon="8.5"/>)"),
       2,
       {"32N"}},
      {"a segment after a segment starts afresh",
       Track(Points(2, "8.5")) + Track(Points(1, "20")) + Track(Points(2, "14")),
       4,
       {"32N", "33N"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host::GpxSurvey survey;
    survey.ReadBytes(c.document.data(), c.document.size());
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
    if (plugin::ImportGpxBytes(bytes, size, u"t.gpx", test_support::kDrawing) != 1) continue;
    ++read;
    host::GpxSurvey survey;
    survey.ReadBytes(c.bytes, size);
    EXPECT_EQ(survey.positions(),
              static_cast<std::int64_t>(test_support::tally.points + test_support::tally.vertices));
  }
  EXPECT_GT(read, 0);
}

// The lowest and the highest zone number: no leading zero, and true in the second field means
// south.
TEST(GpxSurvey, ZoneTexts) {
  EXPECT_EQ(host::ZoneText({1, false}), "1N");
  EXPECT_EQ(host::ZoneText({60, true}), "60S");
}

// ---- The survey against the plug-in's drawing ---------------------------

// What the plug-in drew: every point's and vertex's coordinates, in the order
// the core received them.
struct Drawn {
  std::vector<std::pair<double, double>> positions;
  std::uint64_t points = 0;
  std::uint64_t polylines = 0;
};
Drawn drawn;
char drawnHandles[3];

struct DrawnCalls : test_support::CountingCalls {
  static void* PD_STDCALL BlockAddPoint(void*, double x, double y) {
    drawn.positions.emplace_back(x, y);
    ++drawn.points;
    return &drawnHandles[0];
  }
  static void* PD_STDCALL BlockAddPolyline(void*, std::int32_t, std::int32_t, std::int32_t) {
    ++drawn.polylines;
    return &drawnHandles[1];
  }
  static void* PD_STDCALL PlineAddVer(void*, std::int32_t, double x, double y) {
    drawn.positions.emplace_back(x, y);
    return &drawnHandles[2];
  }
};

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The plug-in imports `bytes`; the survey reads them. The reader's verdict is
// the same; of a file read, each position the survey found, projected, is
// the point or vertex the plug-in drew at that place in the drawing, and the
// counts and zones are those of the drawing.
void ExpectTheSurveyOfWhatThePluginDrew(const std::string& bytes, const std::string& what,
                                        int& read) {
  SCOPED_TRACE(what);
  drawn = {};
  std::int32_t imported = 0;
  {
    test_support::FakeCore core(test_support::FunctionsOf<DrawnCalls>());
    imported = plugin::ImportGpxBytes(reinterpret_cast<const unsigned char*>(bytes.data()),
                                      bytes.size(), u"t.gpx", test_support::kDrawing);
  }
  host::GpxSurvey survey;
  survey.KeepPositions();
  const bool surveyed = survey.ReadBytes(bytes.data(), bytes.size());
  ASSERT_EQ(surveyed, imported == 1);
  if (!surveyed) return;
  ++read;
  const std::vector<host::SurveyedPosition>& found = survey.drawnPositions();
  ASSERT_EQ(found.size(), drawn.positions.size());
  EXPECT_EQ(survey.positions(), static_cast<std::int64_t>(drawn.positions.size()));
  EXPECT_EQ(survey.waypoints(), static_cast<std::int64_t>(drawn.points));
  EXPECT_EQ(survey.polylines(), static_cast<std::int64_t>(drawn.polylines));
  std::vector<host::UtmZoneName> zones;
  for (std::size_t k = 0; k != found.size(); ++k) {
    double easting = 0, northing = 0;
    LatLonToUtm(found[k].latitude, found[k].longitude, easting, northing);
    if (!SameBits(easting, drawn.positions[k].first) ||
        !SameBits(northing, drawn.positions[k].second)) {
      ADD_FAILURE() << "position " << k << ": the survey has " << found[k].latitude << ", "
                    << found[k].longitude << " (" << easting << ", " << northing
                    << "), the plug-in drew " << drawn.positions[k].first << ", "
                    << drawn.positions[k].second;
      return;
    }
    int number = gpx::UtmZone(found[k].latitude, found[k].longitude);
    if (number == 61 && found[k].longitude == 180.0) number = 1;
    zones.push_back({number, found[k].latitude < 0.0});
  }
  std::sort(zones.begin(), zones.end());
  zones.erase(std::unique(zones.begin(), zones.end()), zones.end());
  EXPECT_EQ(survey.Zones(), zones);
}

std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(GpxSurvey, OfEveryCorpusFileIsWhatThePluginDrew) {
  PDGPX_SKIP_WITHOUT_CORPUS();
  int files = 0, read = 0;
  for (const auto& entry : std::filesystem::directory_iterator(PDGPX_CORPUS_DIR)) {
    if (entry.path().extension() != ".gpx") continue;
    ++files;
    ExpectTheSurveyOfWhatThePluginDrew(FileBytes(entry.path()), entry.path().filename(), read);
  }
  EXPECT_GT(files, 50);
  EXPECT_GT(read, 50);
}

// The constructs where the plug-in's reading is at its most unusual, the
// hostile files, the survey's own cases and a segment of three polylines.
TEST(GpxSurvey, OfEveryConstructAndHostileFileIsWhatThePluginDrew) {
  int read = 0;
  for (const stream_constructs::Construct& c : stream_constructs::kConstructs) {
    ExpectTheSurveyOfWhatThePluginDrew(c.bytes, c.guards, read);
  }
  for (const hostile::Case& c : hostile::Cases()) {
    if (c.large) continue;
    hostile::StringSink sink;
    c.generate(sink);
    ExpectTheSurveyOfWhatThePluginDrew(sink.bytes, c.name, read);
  }
  for (const SurveyCase& c : kCases) ExpectTheSurveyOfWhatThePluginDrew(c.document, c.what, read);
  ExpectTheSurveyOfWhatThePluginDrew(random_gpx::LongSegment(2 * gpx::kMaxPolylineVertices),
                                     "100000 points", read);
  EXPECT_GT(read, 20);
}

TEST(GpxSurvey, OfRandomDocumentsIsWhatThePluginDrew) {
  int read = 0;
  for (std::uint64_t seed = 1; seed <= 1500; ++seed) {
    ExpectTheSurveyOfWhatThePluginDrew(random_gpx::Writer(seed).Document(),
                                       "seed " + std::to_string(seed), read);
  }
  // Both verdicts are common, so both paths are tested.
  EXPECT_GT(read, 300);
  EXPECT_LT(read, 1200);
}

// The survey refuses what the plug-in refuses, for its reasons.
TEST(GpxSurvey, RefusesWhatTheReaderRefuses) {
  const struct {
    const char* what;
    std::string document;
  } cases[] = {
      {"an end tag with blanks before its '>'",
       Track(R"(<trkpt lat="47.3" lon="11.99"/><trkpt lat="47.3" lon="12.01"/>)") + "</trkseg \n>"},
      {"an element left open", "<gpx><wpt lat='1' lon='2'>"},
      {"a comment never ended", "<gpx><!-- a ---> </gpx>"},
      {"a tag name of 62 characters",
       "<" + std::string(62, 'a') + "></" + std::string(62, 'a') + ">"},
      {"attribute text of 250000 characters",
       "<gpx><wpt lat='1' lon='2' d='" + std::string(250000, 'x') + "'/></gpx>"},
  };
  for (const auto& c : cases) {
    host::GpxSurvey survey;
    EXPECT_FALSE(survey.ReadBytes(c.document.data(), c.document.size())) << c.what;
    const auto* bytes = reinterpret_cast<const unsigned char*>(c.document.data());
    test_support::CountingCore core;
    EXPECT_EQ(plugin::ImportGpxBytes(bytes, c.document.size(), u"t.gpx", test_support::kDrawing), 0)
        << c.what;
  }
}

// The walk's blocks for a segment's points come from the import's source;
// this one answers null at the request it is told to (0: never).
int blockRequests = 0;
int failBlockRequest = 0;
gpx::TrackPointBlock* FailingBlocks() noexcept {
  return ++blockRequests == failBlockRequest ? nullptr : gpx::AllocatePointBlock();
}

// Points the walk cannot keep make the import fail; a survey that went on
// would describe a drawing without them (no segment, or one cut short) as
// the file's. It says it ran out of memory instead.
TEST(GpxSurvey, SaysSoWhenTheWalkCannotKeepPoints) {
  struct Restore {
    ~Restore() { gpx::gpxWalk.pointBlockSource = gpx::AllocatePointBlock; }
  } restore;
  gpx::gpxWalk.pointBlockSource = FailingBlocks;
  const std::string longSegment = Track(Points(static_cast<int>(gpx::kPointBlockSlots) + 2, "8.5"));
  const struct {
    const char* what;
    std::string document;
    int failAt;
  } cases[] = {
      {"a segment's first block", Track(Points(3, "8.5")), 1},
      {"the second block of a long segment", longSegment, 2},
      {"no failure", longSegment, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    blockRequests = 0;
    failBlockRequest = c.failAt;
    host::GpxSurvey survey;
    const bool accepted = survey.ReadBytes(c.document.data(), c.document.size());
    EXPECT_EQ(accepted, c.failAt == 0);
    EXPECT_EQ(survey.ranOutOfMemory(), c.failAt != 0);
    EXPECT_EQ(survey.stopReason(), c.failAt == 0 ? "" : host::GpxSurvey::kOutOfMemory);
    EXPECT_EQ(blockRequests, c.failAt == 0 ? 2 : c.failAt);
  }
}

// The walk holds a long segment's points only until each polyline of them
// is drawn, in the survey as in the import: both ask for as many blocks. A
// walk without a record once held every point of a segment to its end.
TEST(GpxSurvey, HoldsTheBlocksOfPointsTheImportHolds) {
  struct Restore {
    ~Restore() { gpx::gpxWalk.pointBlockSource = gpx::AllocatePointBlock; }
  } restore;
  gpx::gpxWalk.pointBlockSource = FailingBlocks;
  failBlockRequest = 0;
  const std::string document = "<trkseg>" + Points(150000, "8.5") + Points(150000, "9.5") +
                               "</trkseg>" + Track(Points(3, "8.5"));
  blockRequests = 0;
  {
    test_support::CountingCore core;
    const auto* bytes = reinterpret_cast<const unsigned char*>(document.data());
    ASSERT_EQ(plugin::ImportGpxBytes(bytes, document.size(), u"t.gpx", test_support::kDrawing), 1);
  }
  const int imported = blockRequests;
  blockRequests = 0;
  host::GpxSurvey survey;
  EXPECT_TRUE(survey.ReadBytes(document.data(), document.size()));
  EXPECT_EQ(blockRequests, imported);
  EXPECT_EQ(survey.polylines(), 8);
}

TEST(GpxSurvey, TellsAFileWithoutAGpxElementAndAnEmptyOne) {
  const struct {
    std::string bytes;
    bool gpx, any;
  } cases[] = {
      {"", false, false},
      {"\xff\xd8\xff\xe0 JFIF", false, true},
      {"a list of places\n", false, true},
      {"<kml><Placemark/></kml>", false, true},
      {"<gpx><rte/></gpx>", true, true},
      {"<?xml version='1.0'?>\n<gpx version='1.1'></gpx>", true, true},
  };
  for (const auto& c : cases) {
    host::GpxSurvey survey;
    survey.ReadBytes(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(survey.sawGpxElement(), c.gpx) << c.bytes;
    EXPECT_EQ(survey.sawAnyByte(), c.any) << c.bytes;
  }
}

TEST(GpxSurvey, CountsSegmentsTooShortToDraw) {
  const struct {
    std::string document;
    std::int64_t segments, shortSegments;
  } cases[] = {
      {Track(Points(1, "8.5")), 0, 1},
      {"<trkseg></trkseg>" + Track(Points(2, "8.5")), 1, 1},
      {Track(Points(2, "8.5")) + Track(Points(3, "8.5")), 2, 0},
  };
  for (const auto& c : cases) {
    host::GpxSurvey survey;
    survey.ReadBytes(c.document.data(), c.document.size());
    EXPECT_EQ(survey.segments(), c.segments) << c.document;
    EXPECT_EQ(survey.shortSegments(), c.shortSegments) << c.document;
  }
}

// Where and why the reader stopped, the same wherever the blocks are cut,
// with CR LF pairs counted as one line break.
TEST(GpxSurvey, TellsTheLineAndColumnWhereTheReaderStopped) {
  const struct {
    std::string document;
    std::uint64_t line, column;
    const char* reason;
  } cases[] = {
      {"<gpx>\n<trk>\n  <trkseg>\n", 4, 1, "the file ends with trkseg from line 3 still open"},
      {"<gpx><wpt lat='1' lon='2'>", 1, 26, "the file ends with wpt from line 1 still open"},
      {"<gpx>\n<trk\n>\n<trkseg></trkseg>\n</trkseg>", 5, 9,
       "the file ends with trk from line 2 still open"},
      {"<gpx>\r\n  <wpt/ >\r\n</gpx>", 2, 8,
       "a '/' in a tag is not followed by '>', or '/>' has no name before it"},
      {"<gpx>\n\n\n</gpx >", 4, 6, "an end tag has a space after its name"},
      {"<!-- a comment never ended", 1, 26,
       "the file ends inside a tag, a comment, a processing instruction or a CDATA section"},
      {"<gpx>\n<" + std::string(62, 'n') + ">", 2, 63, "a tag name reaches 62 characters"},
      {"<gpx><wpt a='" + std::string(250000, 'x') + "'/></gpx>", 1, 250010,
       "a start tag's attribute text reaches 250000 characters"},
  };
  for (const auto& c : cases) {
    for (const std::size_t block : {std::size_t{1}, std::size_t{5}, std::size_t{1} << 16}) {
      SCOPED_TRACE(c.document + ", blocks of " + std::to_string(block));
      host::GpxSurvey survey;
      survey.CountLines();
      EXPECT_FALSE(survey.ReadBytes(c.document.data(), c.document.size(), block));
      EXPECT_EQ(survey.stopLine(), c.line);
      EXPECT_EQ(survey.stopColumn(), c.column);
      EXPECT_EQ(survey.stopReason(), c.reason);
    }
  }
}

// The line of the first position not drawn, for each way a position is
// read: a waypoint (its start tag's line), a track point read whole, one read
// the long way, one whose slot a track point inside it took.
TEST(GpxSurvey, TellsTheLineOfTheFirstPositionNotDrawn) {
  const struct {
    std::string document;
    std::int64_t notDrawn;
    std::uint64_t line;
  } cases[] = {
      {"<gpx>\n<wpt lat='1' lon='2'/>\n<wpt\nlat='91' lon='2'>\n</wpt>\n<wpt/></gpx>", 1, 3},
      {"<gpx>\r\n<trk><trkseg>\r\n<trkpt lat=\"1\" lon=\"2\"/>\r\n<trkpt lat=\"1\" lon=\"200\"/>"
       "\r\n<trkpt lat=\"1\" lon=\"3\"/>\r\n</trkseg></trk></gpx>",
       1, 4},
      {"<gpx><trk><trkseg>\n<trkpt lat='1' lon='2'><!-- long way --></trkpt>\n\n<trkpt lat='x' "
       "lon='2'><!-- c --></trkpt>\n<trkpt lat='1' lon='3'/></trkseg></trk></gpx>",
       1, 4},
      {"<gpx><trk><trkseg>\n<trkpt>\n<trkpt lat='1' lon='2'></trkpt>\n</trkpt>"
       "<trkpt lat='1' lon='3'/></trkseg></trk></gpx>",
       1, 2},
      {"<gpx><wpt lat='1' lon='2'/></gpx>", 0, 0},
  };
  for (const auto& c : cases) {
    for (const std::size_t block : {std::size_t{1}, std::size_t{5}, std::size_t{1} << 16}) {
      SCOPED_TRACE(c.document + ", blocks of " + std::to_string(block));
      host::GpxSurvey survey;
      survey.CountLines();
      EXPECT_TRUE(survey.ReadBytes(c.document.data(), c.document.size(), block));
      EXPECT_EQ(survey.positionsNotDrawn(), c.notDrawn);
      EXPECT_EQ(survey.firstNotDrawnLine(), c.line);
    }
  }
}

}  // namespace

// The survey holds of each open element what the import's walk holds: its
// name compactly and, of a trkpt or wpt, its first lat and lon. It once
// kept an entry of some 40 bytes for every open element and every attribute
// of an open trkpt, so that these files took hundreds of megabytes (the
// plug-in a few). With the address space limited to what the process uses
// now and a margin more, each is surveyed as without a limit; with almost
// no margin the survey says that it ran out of memory itself.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PDGPX_SURVEY_SANITIZED 1
#endif
#endif

#if !defined(PDGPX_SURVEY_SANITIZED)
namespace {

double VmSizeKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmSize:", 0) == 0) return std::stod(line.substr(7));
  }
  return 0;
}

std::string Repeated(const std::string& piece, std::size_t times) {
  std::string text;
  text.reserve(piece.size() * times);
  for (std::size_t k = 0; k != times; ++k) text += piece;
  return text;
}

std::string ManyAttributes(std::size_t count) {
  std::string text;
  for (std::size_t k = 0; k != count; ++k) text += " a" + std::to_string(k) + "=\"1\"";
  return text;
}

struct Figures {
  bool accepted = false;
  bool ranOutOfMemory = false;
  std::string stopReason;
  std::vector<host::UtmZoneName> zones;
  std::int64_t positions = 0, waypoints = 0, segments = 0, polylines = 0, shortSegments = 0,
               notDrawn = 0;
  friend bool operator==(const Figures&, const Figures&) = default;
  friend void PrintTo(const Figures& f, std::ostream* out) {
    *out << (f.accepted ? "accepted" : "refused") << (f.ranOutOfMemory ? ", out of memory" : "")
         << " '" << f.stopReason << "', " << f.zones.size() << " zones, " << f.positions
         << " positions, " << f.waypoints << " waypoints, " << f.segments << " segments, "
         << f.polylines << " polylines, " << f.shortSegments << " short, " << f.notDrawn
         << " not drawn";
  }
};

Figures Survey(const std::string& document) {
  host::GpxSurvey survey;
  Figures f;
  f.accepted = survey.ReadBytes(document.data(), document.size());
  f.ranOutOfMemory = survey.ranOutOfMemory();
  f.stopReason = survey.stopReason();
  f.zones = survey.Zones();
  f.positions = survey.positions();
  f.waypoints = survey.waypoints();
  f.segments = survey.segments();
  f.polylines = survey.polylines();
  f.shortSegments = survey.shortSegments();
  f.notDrawn = survey.positionsNotDrawn();
  return f;
}

// The survey of `document` with the address space `marginMb` above what
// the process uses now.
Figures SurveyLimited(const std::string& document, rlim_t marginMb) {
  rlimit previous{};
  EXPECT_EQ(getrlimit(RLIMIT_AS, &previous), 0);
  rlimit limited = previous;
  limited.rlim_cur = static_cast<rlim_t>(VmSizeKb() * 1024) + (marginMb << 20);
  EXPECT_EQ(setrlimit(RLIMIT_AS, &limited), 0);
  Figures f = Survey(document);
  EXPECT_EQ(setrlimit(RLIMIT_AS, &previous), 0);
  return f;
}

}  // namespace
#endif

TEST(GpxSurvey, OpenElementsHoldWhatTheWalkHoldsAndNoMore) {
#if defined(PDGPX_SURVEY_SANITIZED)
  GTEST_SKIP() << "the sanitizers need an unlimited address space";
#else
  struct Row {
    const char* what;
    std::string document;
  };
  const std::string attributes = ManyAttributes(5000);
  std::string nestedPoints = "<gpx><trk><trkseg>\n";
  for (int k = 0; k != 200; ++k) {
    nestedPoints += "<trkpt lat=\"47." + std::to_string(k) + "\" lon=\"8.5\"" + attributes + ">\n";
  }
  nestedPoints += Repeated("</trkpt>", 200) + "</trkseg></trk></gpx>\n";
  const Row rows[] = {
      {"2 million nested elements, never ended", "<gpx>" + Repeated("<a>", 2000000)},
      {"200 nested open trkpt, 5000 attributes each", nestedPoints},
      {"one trkpt receiving 300 000 late attribute sets",
       "<gpx><trk><trkseg><trkpt lat=\"46.5\" lon=\"7.9\"/><trkpt " +
           Repeated("<y </y> lat=\"46.6\" lon=\"7.8\">", 300000) + "</trkpt></trkseg></trk></gpx>"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const Figures unlimited = Survey(row.document);
    EXPECT_FALSE(unlimited.ranOutOfMemory);
    // A few megabytes: the document's names, a few bytes each.
    const Figures limited = SurveyLimited(row.document, 32);
    EXPECT_EQ(limited, unlimited);
    // Too little for the survey's own buffers: it says so.
    const Figures starved = SurveyLimited(row.document, 0);
    EXPECT_FALSE(starved.accepted);
    EXPECT_TRUE(starved.ranOutOfMemory);
    EXPECT_EQ(starved.stopReason, host::GpxSurvey::kOutOfMemory);
  }
#endif
}
