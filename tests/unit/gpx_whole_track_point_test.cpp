// The usual track point, read whole from the input's buffer: for every form
// in the table, the import must make the calls of the whole-tree import (and
// leave the same label and elevation behind), wherever the input's blocks
// cut the file; and the forms that are usual track points must really be
// read whole, or the comparison would only test the tag-by-tag walk.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gpx/drawing_record.h"
#include "gpx/gpx_stream.h"
#include "gpx/gpx_walker.h"
#include "gpx/whole_track_point.h"
#include "platform/text_file.h"
#include "plugin/import_driver.h"
#include "tests/support/call_recorder.h"
#include "tests/support/import_outcome.h"
#include "tests/support/random_gpx.h"
#include "tests/support/reference_import.h"
#include "xml/xml_parser.h"

namespace {

using test_support::CallRecorder;
using test_support::FirstDifference;
using test_support::kDrawing;

struct Form {
  const char* what;
  const char* point;  // one trkpt element, as in a file
  bool readWhole;     // as a usual track point
};

const std::vector<Form>& Forms() {
  static const std::vector<Form> table = {
      // Taken whole.
      {"the usual point",
       "<trkpt lat=\"46.5\" "
       "lon=\"7.25\"><ele>1500.5</ele><time>2023-06-01T08:00:01Z</time></trkpt>",
       true},
      {"lon before lat", "<trkpt lon=\"7.25\" lat=\"46.5\"><ele>12</ele></trkpt>", true},
      {"single quotes, split by the tokenizer", "<trkpt lat='46.5' lon='7.25'><ele>3</ele></trkpt>",
       true},
      {"spaces around the equals signs", "<trkpt  lat = \"1.5\"   lon =\"2.5\"  ></trkpt>", true},
      {"no space between the pairs", "<trkpt lat=\"1.5\"lon=\"2.5\"/>", true},
      {"another attribute", "<trkpt lat=\"1.5\" hdop=\"3\" lon=\"2.5\"/>", true},
      {"two lat: the first counts", "<trkpt lat=\"1\" lat=\"2\" lon=\"3\"/>", true},
      {"a lat of 64 characters gives no coordinate",
       "<trkpt lat=\"1.000000000000000000000000000000000000000000000000000000000000001\" "
       "lon=\"2\"/>",
       true},
      {"a lat of 63 characters is read",
       "<trkpt lat=\"1.00000000000000000000000000000000000000000000000000000000000001\" "
       "lon=\"2\"/>",
       true},
      {"no lat", "<trkpt lon=\"2\"></trkpt>", true},
      {"no attributes at all but a space", "<trkpt ></trkpt>", true},
      {"a lat that is no number", "<trkpt lat=\"north\" lon=\"x1\"/>", true},
      {"a value with '>' in another attribute ends the tag early",
       "<trkpt lat=\"1\" lon=\"2\" x=\">\"></trkpt>", true},
      {"no ele: the elevation read last", "<trkpt lat=\"1\" lon=\"2\"><time>t</time></trkpt>",
       true},
      {"two ele: the last counts", "<trkpt lat=\"1\" lon=\"2\"><ele>5</ele><ele>6.25</ele></trkpt>",
       true},
      {"ele with spaces", "<trkpt lat=\"1\" lon=\"2\"><ele>  -12.5  </ele></trkpt>", true},
      {"empty ele", "<trkpt lat=\"1\" lon=\"2\"><ele></ele></trkpt>", true},
      {"ele that is no number, or with an exponent",
       "<trkpt lat=\"1\" lon=\"2\"><ele>abc</ele></trkpt><trkpt lat=\"3\" "
       "lon=\"4\"><ele>1e3</ele></trkpt>",
       true},
      {"ele with '&' and '>'", "<trkpt lat=\"1\" lon=\"2\"><ele>7&amp;>8</ele></trkpt>", true},
      {"ele with line breaks, as a file with lone carriage returns has them",
       "<trkpt lat=\"1\" lon=\"2\">\r<time>\rt</time>\r<ele>\r1499.313</ele>\r</trkpt>", true},
      {"a line break inside an ele's number ends it",
       "<trkpt lat=\"1\" lon=\"2\"><ele>12\n5</ele></trkpt>", true},
      {"ele of 40 bytes",
       "<trkpt lat=\"1\" lon=\"2\"><ele>1.00000000000000000000000000000000000001</ele></trkpt>",
       true},
      {"a name with references, UTF-8, a tab and line breaks",
       "<trkpt lat=\"1\" lon=\"2\"><name> Caf\xC3\xA9 &amp;\tx\r\ny&#65;</name></trkpt>", true},
      {"time then name: the name labels",
       "<trkpt lat=\"1\" lon=\"2\"><time>t</time><name>n</name></trkpt>", true},
      {"name then time: the name labels",
       "<trkpt lat=\"1\" lon=\"2\"><name>n</name><time>t</time></trkpt>", true},
      {"an empty name then a time: the empty name labels",
       "<trkpt lat=\"1\" lon=\"2\"><name></name><time>t</time></trkpt>", true},
      {"a name deeper than a time, both in other elements",
       "<trkpt lat=\"1\" lon=\"2\"><time>t</time><a><b><name>n</name></b></a><time>u</time>"
       "</trkpt>",
       true},
      {"a name in Windows text", "<trkpt lat=\"1\" lon=\"2\"><name>\x80 \x96 \xE9</name></trkpt>",
       true},
      {"a pause marker off the globe is not kept", "<trkpt lat=\"100\" lon=\"200\"></trkpt>", true},
      {"a lat too large to be finite, and a lon that is not a number",
       "<trkpt lat=\"1e400\" lon=\"nan\"><ele>7</ele></trkpt>", true},
      {"the bounds of the globe are kept", "<trkpt lat=\"-90\" lon=\"180\"></trkpt>", true},
      {"extensions three deep, an ele among them",
       "<trkpt lat=\"1\" lon=\"2\">\n <ele>9</ele>\n "
       "<extensions><gpxtpx:TrackPointExtension><gpxtpx:hr>120</gpxtpx:hr>"
       "<ele>10</ele></gpxtpx:TrackPointExtension></extensions>\n</trkpt>",
       true},
      {"text between the children", "<trkpt lat=\"1\" lon=\"2\">a<ele>4</ele>b<x>c</x>d</trkpt>",
       true},
      {"CDATA sections in other elements and in the point, with markup and brackets in them",
       "<trkpt lat=\"1\" lon=\"2\"><cmt><![CDATA[a <b> ]] ]>]]]></cmt><![CDATA[x]]>\r\n "
       "<sym>Dot</sym></trkpt>",
       true},
      {"eight levels of other elements",
       "<trkpt lat=\"1\" "
       "lon=\"2\"><a><b><c><d><e><f><g><h><ele>8</ele></h></g></f></e></d></c></b></a></trkpt>",
       true},
      // Left to the tag-by-tag walk, whose result the import must still give.
      {"nine levels of other elements",
       "<trkpt lat=\"1\" "
       "lon=\"2\"><a><b><c><d><e><f><g><h><i><ele>8</ele></i></h></g></f></e></d></c></b></a></"
       "trkpt>",
       false},
      {"a tab in the attribute text is dropped", "<trkpt lat=\"4\t6.5\" lon=\"2\"/>", false},
      {"a line break after the name", "<trkpt\nlat=\"1\" lon=\"2\"/>", false},
      {"non-ASCII in the attribute text", "<trkpt lat=\"1\" lon=\"2\" name=\"\xC3\xA9\"/>", false},
      {"a slash in a value", "<trkpt lat=\"1/2\" lon=\"2\"/>", false},
      {"'<' in the attribute text", "<trkpt lat=\"1\" <ele>5</ele> lon=\"2\"></trkpt>", false},
      {"a comment inside", "<trkpt lat=\"1\" lon=\"2\"><!-- c --><ele>5</ele></trkpt>", false},
      {"CDATA in a name", "<trkpt lat=\"1\" lon=\"2\"><name>a<![CDATA[<b>]]></name></trkpt>",
       false},
      {"a CDATA section never closed", "<trkpt lat=\"1\" lon=\"2\"><cmt><![CDATA[a]]</cmt></trkpt>",
       false},
      {"CDATA in the ele", "<trkpt lat=\"1\" lon=\"2\"><ele><![CDATA[5]]></ele></trkpt>", false},
      {"an empty-element ele leaves no trace", "<trkpt lat=\"1\" lon=\"2\"><ele/></trkpt>", false},
      {"an ele with a child", "<trkpt lat=\"1\" lon=\"2\"><ele>1<b/>2</ele></trkpt>", false},
      {"an ele of 41 bytes",
       "<trkpt lat=\"1\" lon=\"2\"><ele>1.000000000000000000000000000000000000001</ele></trkpt>",
       false},
      {"a tab in the ele is dropped", "<trkpt lat=\"1\" lon=\"2\"><ele>1\t2</ele></trkpt>", false},
      {"a mismatched end tag stays without effect",
       "<trkpt lat=\"1\" lon=\"2\"><x><ele>3</ele></y></x></trkpt>", false},
      {"a mismatched end tag of the same length, differing in its first byte",
       "<trkpt lat=\"1\" lon=\"2\"><ab><ele>3</ele></xb></trkpt>", false},
      {"a child with attribute text",
       "<trkpt lat=\"1\" lon=\"2\"><speed unit=\"m/s\">3</speed></trkpt>", false},
      {"a point inside the point",
       "<trkpt lat=\"1\" lon=\"2\"><trkpt lat=\"3\" lon=\"4\"/></trkpt>", false},
      {"a waypoint inside the point",
       "<trkpt lat=\"1\" lon=\"2\"><wpt lat=\"3\" "
       "lon=\"4\"><name>w</name></wpt><time>t</time></trkpt>",
       false},
      {"a name inside a name", "<trkpt lat=\"1\" lon=\"2\"><name>a<time>b</time>c</name></trkpt>",
       false},
      {"an end tag with a space fails the file",
       "<trkpt lat=\"1\" lon=\"2\"></trkpt ></trkseg></trk></gpx>", false},
      {"the file ends inside the point", "<trkpt lat=\"1\" lon=\"2\"><ele>5</ele>", false},
  };
  return table;
}

// A file with the form between two usual points, inside a waypoint's reach
// (a label or elevation read wrong from a usual track point would show in the waypoint
// after the segment's end is drawn, and in the state afterwards).
std::string FileWith(const char* point) {
  return std::string(
             "<?xml version=\"1.0\"?>\n<gpx><metadata><time>m</time></metadata><trk><trkseg>\n  ") +
         "<trkpt lat=\"46.1\" lon=\"7.1\"><ele>100</ele><time>first</time></trkpt>\n  " + point +
         "\n  <trkpt lat=\"46.2\" lon=\"7.2\"></trkpt>\n</trkseg></trk>"
         "<wpt lat=\"46.3\" lon=\"7.3\"><trkseg><trkpt lat=\"1\" lon=\"1\"><time>in a "
         "waypoint</time></trkpt>" +
         point + "</trkseg></wpt></gpx>\n";
}

using Outcome = test_support::ImportOutcome;

// The streaming import with blocks of `blockSize` bytes.
Outcome Streamed(const std::string& bytes, std::size_t blockSize) {
  CallRecorder core;
  return test_support::RecordImport(core, [&] {
    gpx::DrawingRecord record;
    bool read = false;
    {
      CXmlParser parser;
      platform::TextModeFile input(blockSize);
      if (input.OpenMemory(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size())) {
        read = gpx::StreamGpx(input, parser, record);
      }
    }
    if (read) {
      record.Replay(PrepareGpxDrawing(u"t.gpx", kDrawing));
    }
    return read ? 1 : 0;
  });
}

Outcome WholeTree(const std::string& bytes) {
  CallRecorder core;
  return test_support::RecordImport(core, [&] {
    return ImportGpxBytesWholeTree(reinterpret_cast<const unsigned char*>(bytes.data()),
                                   bytes.size(), u"t.gpx", kDrawing);
  });
}

TEST(WholeTrackPoint, TakesTheFormsItIsMeantForAndNoOther) {
  for (const Form& form : Forms()) {
    const auto* begin = reinterpret_cast<const unsigned char*>(form.point) + 1;  // after '<'
    const auto* const limit = begin + std::strlen(form.point) - 1;
    gpx::WholeTrackPoint point;
    const unsigned char* const end = gpx::MatchWholeTrackPoint(begin, limit, point);
    EXPECT_EQ(end != nullptr, form.readWhole) << form.what;
    // The match for a position alone takes the same points, to the same end.
    gpx::WholeTrackPoint position;
    EXPECT_EQ(gpx::MatchWholeTrackPointPosition(begin, limit, position), end) << form.what;
    if (end == nullptr || !form.readWhole) continue;
    // Taken: it ends where the first point does (none of the forms holds a
    // "/>" other than its own end), and only with all of it.
    const std::string text(form.point);
    const std::size_t endTag = text.find("</trkpt>");
    const std::size_t first = endTag != std::string::npos ? endTag + 8 : text.find("/>") + 2;
    EXPECT_EQ(end - begin + 1, static_cast<std::ptrdiff_t>(first)) << form.what;
    for (const unsigned char* cut = begin; cut != end; ++cut) {
      gpx::WholeTrackPoint part;
      ASSERT_EQ(gpx::MatchWholeTrackPoint(begin, cut, part), nullptr)
          << form.what << ", cut after " << (cut - begin) << " bytes";
    }
  }
}

// What is read of a usual track point: a coordinate the point does not give
// as a NaN (the walk keeps no point without a valid position), and its names
// and times apart, with the text of the last of each.
TEST(WholeTrackPoint, ReadsTheCoordinatesAndLabelsThePointGives) {
  struct Case {
    const char* point;
    bool latitudeGiven, longitudeGiven;
    double latitude, longitude;  // when given
    std::uint32_t names, times;
    const char* lastName;  // null: none
    const char* lastTime;
  };
  const Case cases[] = {
      {"<trkpt lat=\"46.5\" lon=\"7.25\"></trkpt>", true, true, 46.5, 7.25, 0, 0, nullptr, nullptr},
      {"<trkpt lat=\"100\" lon=\"-200\"/>", true, true, 100, -200, 0, 0, nullptr, nullptr},
      {"<trkpt lon=\"2\"></trkpt>", false, true, 0, 2, 0, 0, nullptr, nullptr},
      {"<trkpt lat=\"1\"></trkpt>", true, false, 1, 0, 0, 0, nullptr, nullptr},
      {"<trkpt lat=\"\" lon=\"abc\"></trkpt>", false, false, 0, 0, 0, 0, nullptr, nullptr},
      {"<trkpt lat=\"1e400\" lon=\"inf\"></trkpt>", false, false, 0, 0, 0, 0, nullptr, nullptr},
      {"<trkpt hdop=\"2\" lat=\" 3.5x\" lon=\"1e-400\"/>", true, true, 3.5, 0, 0, 0, nullptr,
       nullptr},
      {"<trkpt lat=\"1.000000000000000000000000000000000000000000000000000000000000001\" "
       "lon=\"2\"/>",
       false, true, 0, 2, 0, 0, nullptr, nullptr},
      {"<trkpt lat=\"1\" lon=\"2\"><time>t</time><name>a</name><x><name>b</name></x><time>u</time>"
       "</trkpt>",
       true, true, 1, 2, 2, 2, "b", "u"},
      {"<trkpt lat=\"1\" lon=\"2\"><name></name></trkpt>", true, true, 1, 2, 1, 0, "", nullptr},
      {"<trkpt lat=\"1\" lon=\"2\"><ele>12.5</ele><x><ele>7</ele></x></trkpt>", true, true, 1, 2, 0,
       0, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.point);
    const auto* begin = reinterpret_cast<const unsigned char*>(c.point) + 1;  // after '<'
    gpx::WholeTrackPoint point;
    ASSERT_NE(gpx::MatchWholeTrackPoint(begin, begin + std::strlen(c.point) - 1, point), nullptr);
    EXPECT_EQ(!std::isnan(point.latitude), c.latitudeGiven);
    EXPECT_EQ(!std::isnan(point.longitude), c.longitudeGiven);
    if (c.latitudeGiven) {
      EXPECT_EQ(point.latitude, c.latitude);
    }
    if (c.longitudeGiven) {
      EXPECT_EQ(point.longitude, c.longitude);
    }
    EXPECT_EQ(point.names, c.names);
    EXPECT_EQ(point.times, c.times);
    const auto text = [](const unsigned char* b, const unsigned char* e) {
      return std::string(reinterpret_cast<const char*>(b), reinterpret_cast<const char*>(e));
    };
    EXPECT_EQ(point.nameBegin != nullptr, c.lastName != nullptr);
    if (c.lastName != nullptr && point.nameBegin != nullptr) {
      EXPECT_EQ(text(point.nameBegin, point.nameEnd), c.lastName);
    }
    EXPECT_EQ(point.timeBegin != nullptr, c.lastTime != nullptr);
    if (c.lastTime != nullptr && point.timeBegin != nullptr) {
      EXPECT_EQ(text(point.timeBegin, point.timeEnd), c.lastTime);
    }
    // The match for a position alone reads the same coordinates and labels.
    gpx::WholeTrackPoint position;
    ASSERT_NE(gpx::MatchWholeTrackPointPosition(begin, begin + std::strlen(c.point) - 1, position),
              nullptr);
    EXPECT_EQ(std::isnan(position.latitude), std::isnan(point.latitude));
    EXPECT_EQ(std::isnan(position.longitude), std::isnan(point.longitude));
    if (!std::isnan(point.latitude)) {
      EXPECT_EQ(position.latitude, point.latitude);
    }
    if (!std::isnan(point.longitude)) {
      EXPECT_EQ(position.longitude, point.longitude);
    }
    EXPECT_EQ(position.hasElevation, point.hasElevation);
    EXPECT_EQ(position.names, point.names);
    EXPECT_EQ(position.times, point.times);
    EXPECT_EQ(position.nameBegin, point.nameBegin);
    EXPECT_EQ(position.timeEnd, point.timeEnd);
  }
}

TEST(WholeTrackPoint, EveryFormGivesTheCallsOfTheWholeTreeAtEveryBlockSize) {
  for (const Form& form : Forms()) {
    const std::string bytes = FileWith(form.point);
    const Outcome whole = WholeTree(bytes);
    for (std::size_t blockSize = 1; blockSize <= bytes.size() + 1; ++blockSize) {
      const Outcome streamed = Streamed(bytes, blockSize);
      ASSERT_TRUE(streamed == whole)
          << form.what << ", blocks of " << blockSize << ": " << FirstDifference(streamed, whole);
    }
  }
}

// A waypoint around a segment reads the label its track points left: the
// last one read whole is stored before anything else is walked.
TEST(WholeTrackPoint, TheLastLabelOfTheTakenPointsReachesAnEnclosingWaypoint) {
  const std::string bytes =
      "<gpx><wpt lat=\"1\" lon=\"2\"><trkseg><trkpt lat=\"1\" lon=\"1\"><time>a</time></trkpt>"
      "<trkpt lat=\"1\" lon=\"1\"><name>Caf\xC3\xA9 &lt;b&gt;</name><ele>4</ele></trkpt>"
      "<trkpt lat=\"1\" lon=\"1\"></trkpt></trkseg></wpt></gpx>";
  const Outcome streamed = Streamed(bytes, platform::TextModeFile::kDefaultBlockSize);
  ASSERT_EQ(streamed.result, 1);
  EXPECT_EQ(streamed, WholeTree(bytes));
  EXPECT_NE(std::find(streamed.calls.begin(), streamed.calls.end(),
                      "PropPutStr(P1, 5110, \"Caf\\u00E9 <b>\")"),
            streamed.calls.end());
}

// Random track points near the usual track point: numbers of every shape,
// both kinds of quotation mark, extra and repeated attributes, children a
// usual track point may have and children it may not, line breaks, tabs and CDATA here and
// there. Each segment is imported with a random block size as well.
class RandomPoints {
 public:
  explicit RandomPoints(std::uint64_t seed) : rng_(seed) {}

  std::string Point() {
    std::string out = "<trkpt";
    out += rng_.OneIn(30) ? "\t" : " ";
    // From none to three attributes. None at all gives "<trkpt >", a form the shortcut takes.
    const std::uint32_t attrs = rng_.Below(4);
    for (std::uint32_t k = 0; k < attrs; ++k) {
      // The plain lat and lon are listed twice, so they make up four picks in seven. Picks are
      // independent, so a point may lack one of them or repeat it. "lat " puts a space before the
      // equals sign, and "LAT" differs from the real name in case only.
      static constexpr const char* kNames[] = {"lat", "lon", "lat", "lon", "hdop", "lat ", "LAT"};
      // The first attribute already has the space or tab written above, so it gets more only now
      // and then. Later ones are always set apart.
      if (k != 0 || rng_.OneIn(4)) out += rng_.OneIn(15) ? "  " : " ";
      out += kNames[rng_.Below(7)];
      out += rng_.OneIn(10) ? " = " : "=";
      const char quote = rng_.OneIn(4) ? '\'' : '"';
      // Lengths up to 70 reach past the 63 characters that are still read as a number; the usual
      // 24 stays well below.
      out += quote + NumberText(rng_.OneIn(25) ? 70 : 24) + quote;
    }
    if (rng_.OneIn(40)) out += " a/b";
    if (rng_.OneIn(6)) return out + (rng_.OneIn(2) ? "/>" : " />");
    out += ">";
    const std::uint32_t children = rng_.Below(5);
    for (std::uint32_t k = 0; k < children; ++k) out += Child(0);
    // The end tag with a space makes the import fail, so some of the files compare two failures.
    return out + (rng_.OneIn(60) ? "</trkpt >" : "</trkpt>");
  }

 private:
  std::string NumberText(std::uint32_t longest) {
    static constexpr char kChars[] = "0123456789012345678901234567890123456789..--+eE \r\nx,";
    std::string text;
    const std::uint32_t length = rng_.Below(longest + 1);
    for (std::uint32_t k = 0; k < length; ++k) text += kChars[rng_.Below(sizeof kChars - 1)];
    if (rng_.OneIn(40))
      text.insert(rng_.Below(static_cast<std::uint32_t>(text.size()) + 1), 1, '\t');
    return text;
  }

  std::string Child(int depth) {
    switch (rng_.Below(depth < 3 ? 10 : 7)) {
      case 0:
      case 1:
        return "<ele>" + NumberText(rng_.OneIn(20) ? 45 : 12) + "</ele>";
      case 2:
        return "<time>2024-06-01T08:00:0" + std::to_string(rng_.Below(10)) + "Z</time>";
      case 3: {
        static constexpr const char* kLabels[] = {
            "n", "Caf\xC3\xA9 &amp; Bar", " a\r\nb\tc", "&lt;&#233;&bogus;", "x<![CDATA[y]]>", ""};
        return std::string("<name>") + kLabels[rng_.Below(6)] + "</name>";
      }
      case 4:
        return rng_.OneIn(3) ? "\r\n  " : " ";
      case 5: {
        static constexpr const char* kOthers[] = {
            "<sym>Dot</sym>", "<cmt><![CDATA[a <b> ]]]></cmt>", "<ele/>",
            "<!-- c -->",     "<speed unit=\"m/s\">3</speed>",  "<sat>7</sat>"};
        return kOthers[rng_.Below(6)];
      }
      case 6:
        return rng_.OneIn(20) ? "<trkpt lat=\"3\" lon=\"4\"/>" : "<hdop>1.2</hdop>";
      default: {
        std::string out = "<extensions>";
        const std::uint32_t inner = rng_.Below(4);
        for (std::uint32_t k = 0; k < inner; ++k) out += Child(depth + 1);
        return out + "</extensions>";
      }
    }
  }

  random_gpx::Rng rng_;
};

TEST(WholeTrackPoint, RandomPointsGiveTheCallsOfTheWholeTree) {
  std::size_t points = 0;
  std::size_t readWhole = 0;
  for (std::uint64_t seed = 1; seed <= 800; ++seed) {
    RandomPoints random(seed);
    std::string segment;
    const std::uint32_t count = 1 + static_cast<std::uint32_t>(seed % 6);
    for (std::uint32_t k = 0; k < count; ++k) {
      const std::string point = random.Point();
      segment += point + (seed % 3 == 0 ? "\n  " : "");
      gpx::WholeTrackPoint match;
      const auto* begin = reinterpret_cast<const unsigned char*>(point.data()) + 1;
      ++points;
      if (gpx::MatchWholeTrackPoint(begin, begin + point.size() - 1, match) != nullptr) ++readWhole;
    }
    const std::string bytes = FileWith(segment.c_str());
    const Outcome whole = WholeTree(bytes);
    for (const std::size_t blockSize : {platform::TextModeFile::kDefaultBlockSize, 7 + seed % 90}) {
      const Outcome streamed = Streamed(bytes, blockSize);
      ASSERT_TRUE(streamed == whole) << "seed " << seed << ", blocks of " << blockSize << ": "
                                     << FirstDifference(streamed, whole) << "\n"
                                     << bytes;
    }
  }
  // Both ways are taken often: a generator whose points were all read whole,
  // or none, would test one of them only.
  std::printf("%zu of %zu random points read whole\n", readWhole, points);
  EXPECT_GT(readWhole, points / 5);
  EXPECT_LT(readWhole, points * 4 / 5);
}

// Points laid out as most files lay them out, `<trkpt lat="A" lon="B">` with
// an ele at once, and near that layout: numbers of every short shape and
// some that are no plain number or hold markup, another spacing or order,
// an empty element, children after the ele or instead of it, a point cut
// short.
class UsualLayoutPoints {
 public:
  explicit UsualLayoutPoints(std::uint64_t seed) : rng_(seed) {}

  std::string Point() {
    std::string out = rng_.OneIn(12) ? "<trkpt  " : "<trkpt ";
    const bool latFirst = !rng_.OneIn(10);
    out += std::string(latFirst ? "lat" : "lon") + "=\"" + Number() + "\"";
    out += rng_.OneIn(12) ? "  " : " ";
    out += std::string(latFirst ? "lon" : "lat") + "=\"" + Number() + "\"";
    if (rng_.OneIn(15)) return out + "/>";
    out += rng_.OneIn(15) ? " >" : ">";
    if (!rng_.OneIn(5)) out += "<ele>" + Number() + (rng_.OneIn(20) ? "</el>" : "</ele>");
    static constexpr const char* kTails[] = {"</trkpt>",
                                             "</trkpt>",
                                             "</trkpt>",
                                             "</trkpt>",
                                             "<time>2024-06-01T08:00:00Z</time></trkpt>",
                                             "\n  <ele>7</ele></trkpt>",
                                             "<name>n</name></trkpt>",
                                             "</trkpt >",
                                             "<ele>5",
                                             "<x></x></trkpt>",
                                             "</trkseg>"};
    return out + kTails[rng_.Below(sizeof kTails / sizeof kTails[0])];
  }

 private:
  std::string Number() {
    static constexpr char kDigits[] = "0123456789";
    static constexpr char kOthers[] = ".-+e x<>/\"\t";
    std::string text;
    const std::uint32_t length = rng_.Below(18);
    for (std::uint32_t k = 0; k < length; ++k) {
      text += rng_.OneIn(12) ? kOthers[rng_.Below(sizeof kOthers - 1)] : kDigits[rng_.Below(10)];
    }
    if (rng_.OneIn(2) && length > 2) text[rng_.Below(length - 1) + 1] = '.';
    if (rng_.OneIn(6) && length > 0) text[0] = '-';
    return text;
  }

  random_gpx::Rng rng_;
};

// The same reading of a point, whether its bytes end the buffer (every
// bound of the match is near) or are followed by more: the match that reads
// the usual layout at once, where it has room for it, must give what the
// match step by step gives. The point starts its buffer, so that a read
// before its '<' is out of bounds (the sanitizer build sees it).
TEST(WholeTrackPoint, TheUsualLayoutIsReadAsWithEveryBoundNear) {
  for (std::uint64_t seed = 1; seed <= 40000; ++seed) {
    UsualLayoutPoints random(seed);
    const std::string point = random.Point();
    std::vector<unsigned char> alone(point.begin(), point.end());
    std::vector<unsigned char> followed(point.begin(), point.end());
    followed.insert(followed.end(), 200, ' ');
    gpx::WholeTrackPoint near;
    gpx::WholeTrackPoint far;
    const unsigned char* const nearEnd =
        gpx::MatchWholeTrackPoint(alone.data() + 1, alone.data() + alone.size(), near);
    const unsigned char* const farEnd =
        gpx::MatchWholeTrackPoint(followed.data() + 1, followed.data() + followed.size(), far);
    SCOPED_TRACE(point);
    ASSERT_EQ(farEnd != nullptr, nearEnd != nullptr);
    if (nearEnd == nullptr) continue;
    EXPECT_EQ(farEnd - followed.data(), nearEnd - alone.data());
    const auto bits = [](double value) {
      std::uint64_t out = 0;
      std::memcpy(&out, &value, sizeof out);
      return out;
    };
    EXPECT_EQ(bits(far.latitude), bits(near.latitude));
    EXPECT_EQ(bits(far.longitude), bits(near.longitude));
    EXPECT_EQ(far.hasElevation, near.hasElevation);
    EXPECT_EQ(bits(far.elevation), bits(near.elevation));
    EXPECT_EQ(far.names, near.names);
    EXPECT_EQ(far.times, near.times);
    ASSERT_FALSE(HasFailure()) << "seed " << seed;
  }
}

// The same points in a file, one after another as in a dense file, give the
// calls of the whole tree, with the file in one block and in small ones.
TEST(WholeTrackPoint, UsualLayoutPointsGiveTheCallsOfTheWholeTree) {
  for (std::uint64_t seed = 1; seed <= 300; ++seed) {
    UsualLayoutPoints random(seed);
    std::string segment;
    for (std::uint32_t k = 0; k < 1 + seed % 12; ++k) segment += random.Point() + "\n";
    const std::string bytes = FileWith(segment.c_str());
    const Outcome whole = WholeTree(bytes);
    for (const std::size_t blockSize :
         {platform::TextModeFile::kDefaultBlockSize, 7 + seed % 150}) {
      const Outcome streamed = Streamed(bytes, blockSize);
      ASSERT_TRUE(streamed == whole) << "seed " << seed << ", blocks of " << blockSize << ": "
                                     << FirstDifference(streamed, whole) << "\n"
                                     << bytes;
    }
  }
}

}  // namespace
