// The walk's rules on what is drawn and how a waypoint is labelled, as tables
// of documents with what each must draw. Shared by the native test, which
// imports every document on every path of the walk (the whole-tree walk, the
// streaming walk with its usual track points read whole, the same tag by
// tag, and with the attributes arriving late), and the Wine test, which
// imports them through pdgpx.dll.
//
// Every expectation follows from the rules, not from a run:
//  - a position is drawn only when both lat and lon are there, each shorter
//    than 64 characters and beginning with a finite number, with
//    -90 <= lat <= 90 and -180 <= lon <= 180. A track point without one is
//    not kept (its ele still sets the elevation later points take; a segment
//    left with fewer than two points draws nothing); a waypoint without one
//    makes no point.
//  - a waypoint is labelled by its last name element, by its last time only
//    when it has no name element; an empty name counts as its name.
//  - label bytes that are not UTF-8 are windows-1252; the five bytes that
//    code page leaves unassigned keep their value.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace walk_rules {

struct Vertex {
  double latitude, longitude, elevation;
};

// One entity, in the order the core receives them: a point (no vertices)
// or a polyline (its vertices).
struct Drawn {
  double latitude = 0.0, longitude = 0.0;
  double elevation = 0.0;  // a point's; 0 sets none
  std::u16string label;    // a point's; empty sets none
  std::vector<Vertex> vertices;
  bool IsPolyline() const { return !vertices.empty(); }
};

inline Drawn Point(double latitude, double longitude, double elevation = 0.0,
                   std::u16string label = {}) {
  return Drawn{latitude, longitude, elevation, std::move(label), {}};
}
inline Drawn Polyline(std::vector<Vertex> vertices) {
  Drawn line;
  line.vertices = std::move(vertices);
  return line;
}

struct RuleCase {
  std::string what;
  std::string gpx;  // every trkpt and wpt start tag ends with '>', not "/>"
  std::vector<Drawn> drawn;
};

// ---- valid positions ----------------------------------------------------------

// A lat and a lon as written (none: the attribute is missing), whether they
// are a valid position, and which.
struct PositionRow {
  std::optional<std::string> lat, lon;
  bool valid;
  double latitude, longitude;  // when valid
  const char* why;
};

inline std::vector<PositionRow> PositionRows() {
  const std::string digits63 = "47.5" + std::string(59, '0');
  return {
      {"46.25", "7.5", true, 46.25, 7.5, "an ordinary position"},
      {" 46.25x", "7.5", true, 46.25, 7.5, "the number at the start of the value"},
      {"90", "-180", true, 90, -180, "the bounds are on the globe"},
      {"-90", "180", true, -90, 180, "the other bounds"},
      {"0", "0", true, 0, 0, "latitude and longitude 0, written"},
      {"+4.5e1", "-0", true, 45, 0, "sign and exponent"},
      {"1e-400", "3", true, 0, 3, "too small to tell from zero is zero"},
      {digits63, "8", true, 47.5, 8, "a value of 63 characters"},
      {std::nullopt, "7.5", false, 0, 0, "no lat"},
      {"46.25", std::nullopt, false, 0, 0, "no lon"},
      {std::nullopt, std::nullopt, false, 0, 0, "neither"},
      {"abc", "7.5", false, 0, 0, "a lat that is no number"},
      {"46.25", "", false, 0, 0, "an empty lon"},
      {"nan", "7.5", false, 0, 0, "not a number"},
      {"46.25", "inf", false, 0, 0, "infinity"},
      {"1e400", "7.5", false, 0, 0, "too large to be finite"},
      {"100", "200", false, 0, 0, "a recorder's pause marker"},
      {"91", "0", false, 0, 0, "north of the pole"},
      {"1.5e303", "0", false, 0, 0, "far north of the pole"},
      {"-90.000001", "0", false, 0, 0, "just south of the pole"},
      {"0", "180.5", false, 0, 0, "east of the antimeridian"},
      {"0", "-180.0001", false, 0, 0, "west of the antimeridian"},
      {digits63 + "0", "8", false, 0, 0, "a value of 64 characters is not looked up"},
  };
}

inline std::string Attributes(const PositionRow& row) {
  std::string text;
  if (row.lat) text += " lat=\"" + *row.lat + "\"";
  if (row.lon) text += " lon=\"" + *row.lon + "\"";
  return text;
}

// Each row as a waypoint, as the middle point of a segment of three and as
// the last point of a segment of two.
inline std::vector<RuleCase> PositionCases() {
  std::vector<RuleCase> cases;
  for (const PositionRow& row : PositionRows()) {
    const std::string position = Attributes(row);
    RuleCase c;
    c.what = std::string("position: ") + row.why + " (" + position + ")";
    c.gpx = "<gpx><wpt" + position +
            "><ele>5</ele><name>W</name></wpt>"
            "<trk><trkseg><trkpt lat=\"10\" lon=\"20\"><ele>1</ele></trkpt>"
            "<trkpt" +
            position +
            "><ele>2</ele></trkpt><trkpt lat=\"11\" lon=\"21\"></trkpt></trkseg>"
            "<trkseg><trkpt lat=\"12\" lon=\"22\"></trkpt><trkpt" +
            position + "></trkpt></trkseg></trk></gpx>";
    if (row.valid) {
      c.drawn = {Point(row.latitude, row.longitude, 5, u"W"),
                 Polyline({{10, 20, 1}, {row.latitude, row.longitude, 2}, {11, 21, 2}}),
                 Polyline({{12, 22, 2}, {row.latitude, row.longitude, 2}})};
    } else {
      // The dropped point's ele still sets the elevation of the next one.
      c.drawn = {Polyline({{10, 20, 1}, {11, 21, 2}})};
    }
    cases.push_back(std::move(c));
  }
  cases.push_back(
      {"position: a nested track point without lon takes its outer point's slot, and neither is "
       "kept",
       "<gpx><trkseg><trkpt lat=\"1\" lon=\"1\"><ele>4</ele><trkpt lat=\"2\"></trkpt></trkpt>"
       "<trkpt lat=\"3\" lon=\"3\"></trkpt><trkpt lat=\"4\" lon=\"4\"><ele>6</ele></trkpt>"
       "</trkseg></gpx>",
       {Polyline({{3, 3, 4}, {4, 4, 6}})}});
  cases.push_back({"position: a segment whose every point lacks a position draws nothing",
                   "<gpx><trkseg><trkpt lat=\"100\" lon=\"200\"></trkpt><trkpt lat=\"100\" "
                   "lon=\"200\"></trkpt></trkseg><wpt lat=\"1\" lon=\"2\"></wpt></gpx>",
                   {Point(1, 2)}});
  cases.push_back(
      {"position: pause markers between recorded points join the points around them",
       "<gpx><trkseg><trkpt lat=\"1\" lon=\"1\"><ele>1</ele></trkpt><trkpt lat=\"100\" "
       "lon=\"200\"><ele>9</ele></trkpt><trkpt lat=\"100\" lon=\"200\"></trkpt><trkpt lat=\"2\" "
       "lon=\"2\"><ele>3</ele></trkpt></trkseg></gpx>",
       {Polyline({{1, 1, 1}, {2, 2, 3}})}});
  return cases;
}

// ---- a waypoint's label --------------------------------------------------------

inline std::vector<RuleCase> LabelCases() {
  const std::string long300(300, 'n');
  return {
      {"label: the name, though a time follows it",
       "<gpx><wpt lat=\"1\" lon=\"2\"><name>Summit</name><time>2020-01-01T00:00:00Z</time>"
       "</wpt></gpx>",
       {Point(1, 2, 0, u"Summit")}},
      {"label: the name, after a time",
       "<gpx><wpt lat=\"1\" lon=\"2\"><time>T</time><name>Summit</name></wpt></gpx>",
       {Point(1, 2, 0, u"Summit")}},
      {"label: the time when there is no name",
       "<gpx><wpt lat=\"1\" lon=\"2\"><time>T</time></wpt></gpx>",
       {Point(1, 2, 0, u"T")}},
      {"label: an empty name is the name, and the time does not replace it",
       "<gpx><wpt lat=\"1\" lon=\"2\"><name></name><time>T</time></wpt></gpx>",
       {Point(1, 2)}},
      {"label: an empty-element name is the name too",
       "<gpx><wpt lat=\"1\" lon=\"2\"><time>T</time><name /><time>U</time></wpt></gpx>",
       {Point(1, 2)}},
      {"label: \"<name/>\", without a space, is no element to the reader: the time labels",
       "<gpx><wpt lat=\"1\" lon=\"2\"><time>T</time><name/><time>U</time></wpt></gpx>",
       {Point(1, 2, 0, u"U")}},
      {"label: the last of the names, however the times lie between them",
       "<gpx><wpt lat=\"1\" lon=\"2\"><time>T</time><name>A</name><time>U</time><name>B</name>"
       "<time>V</time></wpt></gpx>",
       {Point(1, 2, 0, u"B")}},
      {"label: the last of the times, without a name",
       "<gpx><wpt lat=\"1\" lon=\"2\"><time>T</time><time>U</time></wpt></gpx>",
       {Point(1, 2, 0, u"U")}},
      {"label: a name deeper in the waypoint is its name",
       "<gpx><wpt lat=\"1\" lon=\"2\"><time>T</time><extensions><x><name>Deep</name></x>"
       "</extensions><time>U</time></wpt></gpx>",
       {Point(1, 2, 0, u"Deep")}},
      {"label: a name in a track point in the waypoint, read with the point",
       "<gpx><wpt lat=\"1\" lon=\"2\"><time>T</time><trkseg><trkpt lat=\"3\" lon=\"4\">"
       "<time>U</time></trkpt><trkpt lat=\"5\" lon=\"6\"><name>Inner</name><time>V</time>"
       "</trkpt><trkpt lat=\"7\" lon=\"8\"><time>W</time></trkpt></trkseg><time>X</time>"
       "</wpt></gpx>",
       {Polyline({{3, 4, 0}, {5, 6, 0}, {7, 8, 0}}), Point(1, 2, 0, u"Inner")}},
      {"label: the times of track points in the waypoint, without a name",
       "<gpx><wpt lat=\"1\" lon=\"2\"><trkseg><trkpt lat=\"3\" lon=\"4\"><time>U</time>"
       "</trkpt><trkpt lat=\"5\" lon=\"6\"><time>V</time></trkpt></trkseg></wpt></gpx>",
       {Polyline({{3, 4, 0}, {5, 6, 0}}), Point(1, 2, 0, u"V")}},
      {"label: the name before the waypoint does not keep its time out",
       "<gpx><metadata><name>Doc</name></metadata><trk><name>Ride</name></trk>"
       "<wpt lat=\"1\" lon=\"2\"><time>T</time></wpt></gpx>",
       {Point(1, 2, 0, u"T")}},
      {"label: a waypoint's name does not keep the next waypoint's time out",
       "<gpx><wpt lat=\"1\" lon=\"2\"><name>A</name></wpt><wpt lat=\"3\" lon=\"4\"><time>T</time>"
       "</wpt></gpx>",
       {Point(1, 2, 0, u"A"), Point(3, 4, 0, u"T")}},
      {"label: a waypoint without a position still takes its name with it",
       "<gpx><wpt lat=\"x\" lon=\"2\"><name>Lost</name></wpt><wpt lat=\"3\" lon=\"4\">"
       "<time>T</time></wpt></gpx>",
       {Point(3, 4, 0, u"T")}},
      {"label: a long name is cut to 256 characters, and the time does not replace it",
       "<gpx><wpt lat=\"1\" lon=\"2\"><name>" + long300 + "</name><time>T</time></wpt></gpx>",
       {Point(1, 2, 0, std::u16string(256, u'n'))}},
  };
}

// ---- Windows text in labels ----------------------------------------------------

inline std::vector<RuleCase> WindowsTextCases() {
  return {
      {"windows text: a file written by a Windows program",
       "<gpx><wpt lat=\"1\" lon=\"2\"><name>Caf\xE9 \x80 5 \x96</name></wpt></gpx>",
       {Point(1, 2, 0, u"Caf\u00E9 \u20AC 5 \u2013")}},
      {"windows text: every byte from 0x80 to 0x9F, the five unassigned kept",
       "<gpx><wpt lat=\"1\" lon=\"2\"><name>\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C"
       "\x8D\x8E\x8F\x90\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A\x9B\x9C\x9D\x9E\x9F</name></wpt>"
       "</gpx>",
       {Point(1, 2, 0,
              u"\u20AC\u0081\u201A\u0192\u201E\u2026\u2020\u2021\u02C6\u2030\u0160\u2039\u0152"
              u"\u008D\u017D\u008F\u0090\u2018\u2019\u201C\u201D\u2022\u2013\u2014\u02DC\u2122"
              u"\u0161\u203A\u0153\u009D\u017E\u0178")}},
      {"windows text: in a time, and in a CDATA section",
       "<gpx><wpt lat=\"1\" lon=\"2\"><time>\x93q\x94 <![CDATA[\x85&amp;]]></time></wpt></gpx>",
       {Point(1, 2, 0, u"\u201Cq\u201D \u2026&amp;")}},
      {"windows text: in a track point's name, read with the point",
       "<gpx><wpt lat=\"1\" lon=\"2\"><trkseg><trkpt lat=\"3\" lon=\"4\"><name>\x99\x8A</name>"
       "</trkpt><trkpt lat=\"5\" lon=\"6\"></trkpt></trkseg></wpt></gpx>",
       {Polyline({{3, 4, 0}, {5, 6, 0}}), Point(1, 2, 0, u"\u2122\u0160")}},
      {"windows text: valid UTF-8 and references stay as they are",
       "<gpx><wpt lat=\"1\" lon=\"2\"><name>\xE2\x82\xAC \xC2\x80 &#x80;&#150;</name></wpt>"
       "</gpx>",
       {Point(1, 2, 0, u"\u20AC \u0080 \u0080\u0096")}},
  };
}

// Every table, in one list.
inline std::vector<RuleCase> AllCases() {
  std::vector<RuleCase> all = PositionCases();
  for (auto* table : {LabelCases, WindowsTextCases}) {
    for (RuleCase& c : table()) all.push_back(std::move(c));
  }
  return all;
}

// The same document in a form that takes another path of the streaming
// walk: as written (its usual track points read whole from the input), tag
// by tag (a line break after the start tag's name, which the read of whole
// track points leaves to the long way), or with every track point's and
// waypoint's attributes arriving late, after a '<' in its start tag.
enum class Form { kAsWritten, kTagByTag, kLateAttributes };
inline constexpr Form kForms[] = {Form::kAsWritten, Form::kTagByTag, Form::kLateAttributes};

inline const char* FormName(Form form) {
  switch (form) {
    case Form::kAsWritten:
      return "as written";
    case Form::kTagByTag:
      return "tag by tag";
    case Form::kLateAttributes:
      return "late attributes";
  }
  return "";
}

inline std::string InForm(const std::string& gpx, Form form) {
  if (form == Form::kAsWritten) return gpx;
  std::string out;
  for (std::size_t at = 0; at < gpx.size();) {
    const bool point = gpx.compare(at, 7, "<trkpt ") == 0;
    const bool waypoint = gpx.compare(at, 5, "<wpt ") == 0;
    if (!point && !waypoint) {
      out += gpx[at++];
      continue;
    }
    const char* name = point ? "<trkpt" : "<wpt";
    out += name;
    out += form == Form::kTagByTag ? "\n" : "><late q='1' </late> ";
    at += point ? 7 : 5;
  }
  return out;
}

}  // namespace walk_rules
