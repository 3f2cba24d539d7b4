// Files whose open elements hold more than the walk reads of them: long
// numbers, long labels, many and late attributes, deep nesting. The import
// that walks as it reads keeps only what the walk can use of each open
// element; each file here guards one way in which that could part from the
// walk over the whole tree. Shared by the native differential test and the
// Windows one (written out as files).
#pragma once

#include <string>
#include <vector>

namespace held_content {

struct Case {
  std::string guards;
  std::string bytes;
};

inline std::string Repeat(const std::string& text, std::size_t count) {
  std::string out;
  out.reserve(text.size() * count);
  for (std::size_t k = 0; k != count; ++k) out += text;
  return out;
}

// A segment of two points, the second with an ele of `text`, and a waypoint
// with the same ele: the number reaches a vertex and a point's property.
inline std::string EleText(const std::string& text) {
  return "<gpx><trk><trkseg><trkpt lat='46.5' lon='7.5'/><trkpt lat='46.6' lon='7.6'><ele>" + text +
         "</ele></trkpt></trkseg></trk><wpt lat='1' lon='2'><ele>" + text + "</ele></wpt></gpx>";
}

// A waypoint named `text`.
inline std::string NameText(const std::string& text) {
  return "<gpx><wpt lat='1' lon='2'><name>" + text + "</name></wpt></gpx>";
}

// A segment whose second point has the start tag `tag` (without '<').
inline std::string PointTag(const std::string& tag) {
  return "<gpx><trk><trkseg><trkpt lat='46.5' lon='7.5'/><" + tag +
         "</trkpt><trkpt lat='46.7' lon='7.7'/></trkseg></trk></gpx>";
}

inline std::vector<Case> Cases() {
  const std::string zeros = std::string(1000, '0');
  // An element opened and ended in attribute text: what follows up to the
  // next '>' is a later attribute set of the element around it.
  const std::string late = "<y </y> ";
  std::vector<Case> cases = {
      {"a number of 1100 digits: its magnitude counts every digit",
       EleText("1" + std::string(1099, '2') + "e-1000")},
      {"a halfway number decided by a digit 2000 places on: it rounds up",
       EleText("9007199254740993." + std::string(2000, '0') + "1")},
      {"the same halfway number with only zeros after it: it rounds to even",
       EleText("9007199254740993." + std::string(2000, '0'))},
      {"zeros after the point beyond what is held as written",
       EleText("0." + std::string(1500, '0') + "15e1505")},
      {"leading zeros of the integer beyond what is held as written",
       EleText(std::string(1500, '0') + "12.5")},
      {"a negative number with 1100 leading zeros", EleText("-" + std::string(1100, '0') + "3.25")},
      {"an exponent with 1500 leading zeros", EleText("1.5e" + std::string(1500, '0') + "2")},
      {"a number ended within what is held, words after it",
       EleText("12.5 " + Repeat("metres ", 300))},
      {"a number ended after what is held, words after it",
       EleText("0." + std::string(1100, '1') + "e5 " + Repeat("x", 300))},
      {"an exponent letter and sign with no digit after a long number",
       EleText("0." + std::string(1100, '5') + "e+x")},
      {"no number in a long text", EleText(Repeat("abc", 500))},
      {"a long number whose text goes on after a child element",
       EleText(std::string(600, '1') + "<x/>" + std::string(600, '1') + "e-1195")},
      {"a long number in a CDATA section, its exponent after it",
       EleText("<![CDATA[" + std::string(1100, '1') + "]]>e-1098")},
      {"a number too large for a double, long", EleText(std::string(1200, '9'))},
      {"a number too small for a double, long", EleText("0." + std::string(1200, '0') + "1")},
      {"a character reference with 1000 leading zeros is one character",
       NameText("A&#" + zeros + "66;C")},
      {"the same, hexadecimal", NameText("A&#x" + zeros + "42;C")},
      {"zeros of a reference that never ends: the label is the zeros as written",
       NameText("&#" + zeros + "x")},
      {"zeros of a reference cut by a CDATA section",
       NameText("&#" + std::string(300, '0') + "<![CDATA[0]]>" + std::string(300, '0') + "66;")},
      {"a long reference as the last character of a full label",
       NameText(std::string(255, 'a') + "&#" + std::string(500, '0') + "66;")},
      {"a name of 100000 two-byte characters: the first 256", NameText(Repeat("\xC3\xA9", 50000))},
      {"references past the held text", NameText(Repeat("&amp;", 20000))},
      {"CDATA sections and references alternating past the held text",
       NameText(Repeat("<![CDATA[&amp;]]>&amp;", 10000))},
      {"a long name's text after a child element", NameText(std::string(70000, 'n') + "<b/>m")},
      {"a label whose text is only after a child element, long", NameText("<b/>" + zeros + "q")},
      {"late attribute sets: the first lat and the first lon count",
       PointTag("trkpt " + late + "lat='1'>" + late + "lat='2' lon='3'>")},
      {"a lat of 64 characters first and a short one later: unreadable",
       PointTag("trkpt lat='" + std::string(64, '1') + "'>" + late + "lat='5' lon='6'>")},
      {"a lat of 63 characters is read",
       PointTag("trkpt lat='46." + std::string(60, '0') + "' lon='6'>")},
      {"20000 attributes before lat and lon",
       PointTag("trkpt " + Repeat("a='1' ", 20000) + "lat='47' lon='8'>")},
      {"a name that decodes to lat (a stray byte dropped)", PointTag("trkpt l\xFF"
                                                                     "at='7' lon='8'>")},
      {"a name that reads as lat up to a decoded NUL", PointTag("trkpt lat\xC0\x80x='7' lon='8'>")},
      {"a lat value of two-byte characters", PointTag("trkpt lat='4\xC3\xA9"
                                                      "5' lon='8'>")},
      {"a waypoint's late attribute sets",
       "<gpx><wpt " + late + "lat='1'>" + late + "lat='2' lon='3'><name>w</name></wpt></gpx>"},
      {"2000 late attribute sets on one track point",
       PointTag("trkpt " + Repeat(late + "lat='1' lon='2'>", 2000))},
  };
  // Deep nesting of every kind of element, closed in order.
  std::string nested = "<gpx><trk><trkseg><trkpt lat='1' lon='1'/>";
  for (int k = 0; k != 40; ++k) {
    nested += "<a><ele>" + std::to_string(k) + std::string(1100, '1') + "e-1100<trkpt lat='" +
              std::to_string(k) + "' lon='2'><name>" + std::string(300, 'n') + "<time>t";
  }
  for (int k = 0; k != 40; ++k) nested += "</time></name></trkpt></ele></a>";
  nested += "</trkseg></trk></gpx>";
  cases.push_back({"40 levels of a, ele, trkpt, name and time, each with long text", nested});
  cases.push_back({"end tags match the open names exactly, bytes above 127 too",
                   "<gpx><\xC3\xA9><trkp><wpt lat='1' lon='2'/></trkpt></trkp></\xC3\xA8>"
                   "<wpt lat='3' lon='4'/></\xC3\xA9></gpx>"});
  return cases;
}

}  // namespace held_content
