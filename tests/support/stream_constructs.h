// Constructs where a GPX walk that follows the read could part from the walk
// over the finished tree, each with what it guards. Shared by the native
// differential test and the Windows one (written out as files).
#pragma once

namespace stream_constructs {

// Pairs short GPX-like documents with a sentence on the behavior each one exercises, as constant
// data a test can loop over. The table holds inputs but no list of expected calls, so a
// differential test gets its verdict by giving the same bytes to two imports and holding their
// outcomes against each other. The rows run from well-formed documents through mismatched, stray
// and cut tags to an empty input, because the two ways must agree on a refusal as much as on a
// drawing. Everything is a literal in an inline constexpr array: nothing is set up or freed, and
// several source files of one program share a single table.
struct Construct {
  // Prose for the reader of a failure; nothing here ties it to the bytes, so a row's two strings
  // have to be changed together. Where it states an outcome, that outcome can be traced in the
  // document beside it: "mismatched end tag ignored, element closed later" stands next to a name
  // opened, then </nam>, which matches no open element, then </name>, which closes it. Removing
  // the second end tag would leave a name unclosed and turn the row into another case, the one of
  // the unclosed element that is refused with no call at all.
  const char* guards;
  // The whole document as a NUL-terminated string with no length beside it, so a zero byte inside
  // a row would end the document there for a user who measures it with strlen. The empty file is
  // "", a valid pointer with length 0, not null. The bytes are raw and need not be UTF-8: one row
  // has \x80, \x96 and \xE9 standing alone. When written out as files they need binary mode, since
  // Windows text mode would turn the "\r\n" inside a tag into "\r\r\n", and a text-mode read could
  // stop at the \x1A by itself.
  const char* bytes;
};

// Many rows turn on data that arrives late. In <ele>7<trkseg>...</trkseg>.5</ele> a walk over the
// finished tree sees 7.5 on entering the ele, while one that follows the read has met just the 7
// when the segment ends, yet the vertices must take 7.5 both ways. In <trkpt><x lat='7' </x>
// lon='8'> the lat stays with x and the lon goes to the trkpt. When editing, mind that adjacent
// literals join with nothing between them, so a space at a break has to be written, and that a \x
// escape swallows every hex digit after it: \xBFjunk works because j is not one.
inline constexpr Construct kConstructs[] = {
    {"text of name after a child element (mixed content) belongs to the label",
     "<gpx><wpt lat='1' lon='2'><name>Ha<b>x</b>lle</name></wpt></gpx>"},
    {"ele holding a name: the ele's entry reads its whole text, then the name is walked",
     "<gpx><wpt lat='1' lon='2'><ele>12<name>inner</name>.5</ele></wpt></gpx>"},
    {"name holding an ele and a time, nested three deep",
     "<gpx><wpt lat='1' lon='2'><name>a<ele>5<time>t</time></ele>b</name></wpt></gpx>"},
    {"time in a trkpt in a name in a trkseg",
     "<gpx><trk><trkseg><name><trkpt lat='1' lon='1'/><trkpt lat='2' lon='2'><time>x</time></trkpt>"
     "</name></trkseg></trk></gpx>"},
    {"an ele around a whole segment: the vertices take the ele's number",
     "<gpx><ele>7<trkseg><trkpt lat='1' lon='1'/><trkpt lat='1.1' lon='1'/></trkseg></ele></gpx>"},
    {"a wpt inside a held name: made when the name ends",
     "<gpx><name>n<wpt lat='3' lon='4'><ele>9</ele></wpt>m</name><wpt lat='5' lon='6'/></gpx>"},
    {"nested trkseg share one buffer; the outer's later points are ignored",
     "<gpx><trkseg><trkpt lat='1' lon='1'/><trkseg><trkpt lat='2' lon='2'/></trkseg>"
     "<trkpt lat='3' lon='3'/></trkseg></gpx>"},
    {"trkpt attributes split by a line break and indentation",
     "<gpx><trkseg><trkpt\n   lat='1'\r\n   lon='2'><ele>3</ele></trkpt><trkpt lat='1' "
     "lon='3'/></trkseg></gpx>"},
    {"tags written one attribute per line: a tab or line break after a start tag's name ends it",
     "<?xml\nversion='1.0'?><gpx\nversion='1.1'><wpt\nlat='1'\nlon='2'\n/"
     "><trk><trkseg><trkpt\nlat='48.1' lon='16.1'/>"
     "<trkpt\tlat='48.2'\r\nlon='16.2'><ele>5</ele></trkpt\n><trkpt\r\n/></trkseg></trk></gpx>"},
    {"a line break inside a start tag's name cuts it; inside an end tag's it is passed over",
     "<gpx><wp\nt lat='1' lon='2'></wpt><wpt lat='3' lon='4'><name>n</na\nme></wpt></wp></gpx>"},
    {"'<' inside a trkpt's attribute text: its coordinates come from a later '>'",
     "<gpx><trkseg><trkpt lat='1' <ele>5</ele> lon='2'><ele>6</ele></trkpt><trkpt lat='9' lon='9'/>"
     "</trkseg></gpx>"},
    {"an end tag inside attribute text hands the rest of that text to the parent trkpt",
     "<gpx><trkseg><trkpt><x lat='7' </x> lon='8'></trkpt><trkpt lat='1' lon='1'/></trkseg></gpx>"},
    {"late attributes of an outer trkpt after an inner one ended: its coordinates come at its end",
     "<gpx><trkseg><trkpt><trkpt lat='2' lon='3'><x q='1' </x></trkpt> lat='5' lon='6'></trkpt>"
     "<trkpt lat='1' lon='1'><ele>4</ele></trkpt></trkseg></gpx>"},
    {"text of an ele after a whole segment: the vertices drawn inside it take the number of all "
     "its text",
     "<gpx><ele>7<trkseg><trkpt lat='1' lon='1'/><trkpt lat='1.1' lon='1'/></trkseg>.5</ele>"
     "<trkseg><trkpt lat='2' lon='2'/><trkpt lat='2.1' lon='2'/></trkseg></gpx>"},
    {"track points ending inside an ele whose segment ends after it",
     "<gpx><trkseg><ele>3<trkpt lat='1' lon='1'/><trkpt lat='2' lon='2'/>9</ele><trkpt lat='3' "
     "lon='3'/>"
     "</trkseg></gpx>"},
    {"nested ele elements with track points ending between them",
     "<gpx><trkseg><ele>1<trkpt lat='1' lon='1'/><ele>2<trkpt lat='2' lon='2'/></ele><trkpt "
     "lat='3' lon='3'/>"
     "0</ele><trkpt lat='4' lon='4'/><ele>8<x/>5</ele><trkpt lat='5' lon='5'/></trkseg></gpx>"},
    {"an ele around a waypoint: the waypoint starts from 0, what follows it does too",
     "<gpx><ele>5<wpt lat='1' lon='1'/>.5<trkseg><trkpt lat='1' lon='1'/><trkpt lat='2' "
     "lon='2'/></trkseg>"
     "</ele><wpt lat='3' lon='3'><ele>4<b/>2</ele></wpt></gpx>"},
    {"a name around a whole segment and a waypoint, text before and after",
     "<gpx><name>a<trkseg><trkpt lat='1' lon='1'/><trkpt lat='2' lon='2'/></trkseg><wpt lat='1' "
     "lon='1'>"
     "<name>w</name></wpt>b</name><wpt lat='2' "
     "lon='2'><time>t<x>y</x>u</time><name>n<time>in</time>m</name>"
     "</wpt></gpx>"},
    {"a track point around a segment: the inner segment draws and releases the buffer",
     "<gpx><trkseg><trkpt lat='1' lon='1'><trkseg><trkpt lat='2' lon='2'/><trkpt lat='3' "
     "lon='3'/></trkseg>"
     "</trkpt><trkpt lat='4' lon='4'/><trkpt lat='5' lon='5'/></trkseg></gpx>"},
    {"late attributes of a track point around a segment and of one around a track point",
     "<gpx><trkseg><trkpt><x a='1' </x> lat='9' lon='9'><trkseg><trkpt lat='2' lon='2'/>"
     "<trkpt lat='3' lon='3'/></trkseg></trkpt><trkpt><trkpt lat='6' lon='6'/><y q='1' </y> "
     "lat='7' "
     "lon='7'></trkpt><trkpt lat='8' lon='8'/></trkseg></gpx>"},
    {"late attributes after an inner ele: the point's elevation and coordinates both come late",
     "<gpx><trkseg><trkpt><ele>4<z a='1' </z> lat='5' lon='6'>1</ele></trkpt><trkpt lat='1' "
     "lon='1'/>"
     "</trkseg></gpx>"},
    {"'<' inside a wpt's attribute text: the attributes go to the child",
     "<gpx><wpt lat='1' <name>q</name> lon='2'></wpt></gpx>"},
    {"mismatched end tag ignored, element closed later",
     "<gpx><wpt lat='1' lon='2'><name>a</nam></name></wpt></gpx>"},
    {"unclosed element: refused, no call at all", "<gpx><wpt lat='1' lon='2'><name>a</name></gpx>"},
    {"cut inside a segment", "<gpx><trk><trkseg><trkpt lat='1' lon='2'/><trkpt lat='3' lon='4'/"},
    {"CDATA in name and ele",
     "<gpx><wpt><ele><![CDATA[ 42 ]]></ele><name>a<![CDATA[<&amp;>]]>b</name></wpt></gpx>"},
    {"comment and processing instruction between the points",
     "<gpx><trkseg><trkpt lat='1' lon='1'/><!-- x -- --><?p ?? ?><trkpt lat='2' "
     "lon='2'/></trkseg></gpx>"},
    {"empty-element tags with and without a space before the slash",
     "<gpx><wpt/><wpt /><wpt lat='1' lon='2'/><name/><name /></gpx>"},
    {"several top-level elements, each its own walk",
     "<a><trkseg><trkpt lat='1' lon='1'/><trkpt lat='2' "
     "lon='2'/></trkseg></a><name>top</name><wpt/><b><wpt/></b>"},
    {"a label and an elevation carried from a top-level name and ele to a later wpt",
     "<name>carried</name><ele>3</ele><gpx><wpt lat='1' lon='1'/></gpx>"},
    {"stray end tags at the top and inside", "</x><gpx></y><wpt lat='1' lon='1'></wpt></gpx></z>"},
    {"text outside the elements and a byte order mark", "\xEF\xBB\xBFjunk<gpx><wpt/></gpx>junk"},
    {"a slash pair inside attribute text",
     "<gpx><wpt lat='1/>' lon='2'/><wpt lat='1' a/b lon='3'/></gpx>"},
    {"Ctrl-Z ends the file with an element open", "<gpx><wpt/>\x1A</gpx>"},
    {"routes only", "<gpx><rte><rtept lat='1' lon='1'><name>r</name></rtept></rte></gpx>"},
    {"empty file", ""},
    {"elements named like the six in capitals or with a prefix",
     "<gpx><WPT lat='1' lon='1'/><gpx:wpt lat='1' lon='1'><ele>4</ele></gpx:wpt><wpt lat='2' "
     "lon='2'/></gpx>"},
    {"a nested track point without lon takes its outer one's slot: neither is kept",
     "<gpx><trkseg><trkpt lat='1' lon='1'><ele>4</ele><trkpt lat='2'/></trkpt><trkpt lat='3' "
     "lon='3'/><trkpt lat='4' lon='4'/></trkseg></gpx>"},
    {"late attributes that give a position to a point without one, and take it from another",
     "<gpx><trkseg><trkpt lat='x'><q a='1' </q> lat='1' lon='1'></trkpt><trkpt lat='2' "
     "lon='2'><q a='1' </q> lat='200' lon='y'></trkpt><trkpt lat='3' lon='3'/></trkseg>"
     "<wpt><q a='1' </q> lat='5' lon='5'></wpt><wpt lat='6'><q a='1' </q> lon='6'></wpt></gpx>"},
    {"points without a position ending inside an ele whose number comes later",
     "<gpx><trkseg><ele>3<trkpt lat='1' lon='1'/><trkpt lat='100' lon='200'/><trkpt/><trkpt "
     "lat='2' lon='2'/>9</ele><trkpt lat='95' lon='3'/><trkpt lat='3' lon='3'/></trkseg></gpx>"},
    {"a name held open around a time, and a time held open around a name",
     "<gpx><wpt lat='1' lon='2'><name>a<time>t</time>b</name></wpt><wpt lat='3' "
     "lon='4'><time>a<name>n</name>b</time><time>u</time></wpt></gpx>"},
    {"a name held open around track points read whole, with times and names of their own",
     "<gpx><wpt lat='1' lon='2'><name>N<trkseg><trkpt lat='1' lon='1'><time>t</time></trkpt>"
     "<trkpt lat='2' lon='2'/></trkseg>M</name></wpt><wpt lat='3' lon='4'><time>T<trkseg>"
     "<trkpt lat='1' lon='1'><name>n</name></trkpt><trkpt lat='2' lon='2'><time>u</time>"
     "</trkpt></trkseg>U</time></wpt></gpx>"},
    {"a waypoint without a position keeps its name from the next one",
     "<gpx><wpt lat='91' lon='2'><name>lost</name></wpt><wpt lat='1' lon='2'><time>t</time>"
     "</wpt></gpx>"},
    {"label bytes in Windows text, read whole with a track point and tag by tag",
     "<gpx><wpt lat='1' lon='2'><trkseg><trkpt lat='1' lon='1'><name>\x80\x96</name></trkpt>"
     "<trkpt lat='2' lon='2'/></trkseg></wpt><wpt lat='3' lon='4'><name>Caf\xE9 \x85"
     "<![CDATA[\x93]]></name></wpt></gpx>"},
};

}  // namespace stream_constructs
