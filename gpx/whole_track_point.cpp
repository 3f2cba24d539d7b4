#include "gpx/whole_track_point.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "gpx/gpx_walker.h"
#include "gpx/number_text.h"
#include "gpx/valid_position.h"
#include "platform/byte_scan.h"
#include "platform/simd.h"
#include "xml/char_scan.h"
#include "xml/xml_element.h"
#include "xml/xml_parser.h"

namespace gpx {

namespace {

using Byte = unsigned char;

constexpr std::size_t kAttrTextMax = 200;   // bytes of a track point's attribute text
constexpr std::size_t kNumberTextMax = 40;  // bytes of an ele's text
constexpr std::size_t kNameMax = 40;        // bytes of a child's tag name
constexpr std::size_t kDepthMax = 8;        // levels of other elements inside the point

// The bytes [begin, end) widened and terminated at `out`, which has room for
// end - begin + 1 characters.
void WidenTerminated(const Byte* begin, const Byte* end, char16_t* out) {
  xml::scan::Widen(begin, end, out);
  out[end - begin] = 0;
}

// The literal's bytes (its terminator not counted) at `pos`. Eight of them
// as one number: the 32-bit build would call the runtime's memcmp for that
// size (under Wine a loop of single bytes), once for every track point's
// end tag; 64-bit builds compare so anyway.
template <std::size_t kSize>
bool Is(const Byte* pos, const Byte* limit, const char (&literal)[kSize]) {
  if (static_cast<std::size_t>(limit - pos) < kSize - 1) return false;
  if constexpr (kSize - 1 == 8) {
    std::uint64_t bytes, expected;
    std::memcpy(&bytes, pos, sizeof bytes);
    std::memcpy(&expected, literal, sizeof expected);
    return bytes == expected;
  } else {
    return std::memcmp(pos, literal, kSize - 1) == 0;
  }
}

using xml::scan::kNameByte;
using xml::scan::kNumberTextByte;
using xml::scan::kValueByte;

bool Has(Byte c, xml::scan::ByteClass byteClass) { return xml::scan::Is(c, byteClass); }

// Where a scan of a short text (a value, an ele's number) from `pos` stops:
// kNumberTextMax bytes on, or the buffer's end.
const Byte* ShortTextStop(const Byte* pos, const Byte* limit) {
  return static_cast<std::size_t>(limit - pos) > kNumberTextMax ? pos + kNumberTextMax + 1 : limit;
}

// The end of the name at `pos` (at its '>'), or null when it is not a name of
// a usual track point's child ended by '>'.
const Byte* PlainNameEnd(const Byte* pos, const Byte* limit) {
  const Byte* end = pos;
  while (end != limit && Has(*end, kNameByte)) ++end;
  if (end == pos || end == limit || *end != '>') return nullptr;
  if (static_cast<std::size_t>(end - pos) > kNameMax) return nullptr;
  return end;
}

// The coordinate of a value the tokenizer found, as the walk reads it; left
// as it is when the value gives no finite number.
void ReadValue(const AttrSpan& span, double& coordinate) {
  char16_t value[CXmlElement::kLookupValueLimit];
  std::memcpy(value, span.value, static_cast<std::size_t>(span.valueLen) * sizeof(char16_t));
  value[span.valueLen] = 0;
  ReadCoordinate(value, coordinate);
}

// The attribute text [begin, end) split as the element's attributes would be,
// and lat and lon looked up as the walk looks them up: the first attribute of
// the name, when its value is shorter than 64 characters. False for a text
// the tokenizer would not take as plain ASCII.
bool ReadCoordinates(const Byte* begin, const Byte* end, WholeTrackPoint& point) {
  char16_t text[kAttrTextMax + 1];
  WidenTerminated(begin, end, text);
  bool latSeen = false;
  bool lonSeen = false;
  for (const char16_t* position = text;;) {
    AttrSpan span;
    const std::int32_t consumed = CXmlParser::FindAttr(position, span);
    if (consumed == 0) return true;
    if (!span.plain) return false;
    if (span.nameLen == 3 && span.name[0] == u'l') {
      const bool lat = span.name[1] == u'a' && span.name[2] == u't';
      const bool lon = span.name[1] == u'o' && span.name[2] == u'n';
      const bool readable =
          span.valueLen < static_cast<std::int32_t>(CXmlElement::kLookupValueLimit);
      if (lat && !latSeen) {
        latSeen = true;
        if (readable) ReadValue(span, point.latitude);
      } else if (lon && !lonSeen) {
        lonSeen = true;
        if (readable) ReadValue(span, point.longitude);
      }
    }
    position += consumed;
  }
}

const Byte* SkipSpaces(const Byte* pos, const Byte* limit) {
  while (pos != limit && *pos == ' ') ++pos;
  return pos;
}

// The end of the value at `value` (at its closing mark), or null.
const Byte* PlainValueEnd(const Byte* value, const Byte* limit) {
  // A value shorter than sixteen bytes (a coordinate) in one step, when the
  // bytes lie in the buffer.
  if (limit - value >= 16) {
    if (const unsigned mask = xml::scan::NonValueMask(platform::simd::Load16(value))) {
      const Byte* const end = value + __builtin_ctz(mask);
      return *end == '"' ? end : nullptr;
    }
  }
  const Byte* const stop = ShortTextStop(value, limit);
  const Byte* end = value;
  while (end != stop && Has(*end, kValueByte)) ++end;
  return end != stop && *end == '"' ? end : nullptr;
}

// Where a number's text lies, read once the whole point is known to be taken.
struct TextSpan {
  const Byte* begin = nullptr;
  const Byte* end = nullptr;
};
struct NumberTexts {
  TextSpan latitude;
  TextSpan longitude;
  TextSpan elevation;
};

// The number of at most kNumberTextMax bytes. Line breaks need no care: the
// element's text would hold spaces in their place, and the number reader
// takes both alike (passed over before the number, ending it after). The
// usual number is read in place: a short one that fills its span in vector
// steps, when the sixteen bytes before its end lie in the buffer (from
// `readable` on), any other plain one up to its end (a quotation mark or '<'
// ends every span); any other as 16-bit text. The value is stored, not
// returned: the 32-bit Windows build returns a double on the x87 stack even
// from a function of this file alone, through memory on both sides of the
// return.
bool ReadInPlace(const TextSpan& span, const Byte* readable, double& value) {
  if (span.end - readable >= 16 && ReadShortPlainNumber(span.begin, span.end, value)) return true;
  return ReadPlainNumber(span.begin, value);
}

void ReadNumberText(const TextSpan& span, const Byte* readable, double& value) {
  if (ReadInPlace(span, readable, value)) return;
  char16_t text[kNumberTextMax + 1];
  WidenTerminated(span.begin, span.end, text);
  value = ReadNumber(text);
}

// The same for a coordinate: left as it is (no coordinate) when its text
// gives no finite number.
void ReadCoordinateText(const TextSpan& span, const Byte* readable, double& value) {
  if (ReadInPlace(span, readable, value)) return;
  char16_t text[kNumberTextMax + 1];
  WidenTerminated(span.begin, span.end, text);
  ReadCoordinate(text, value);
}

// The usual attribute text, ` lat="..." lon="..."` in either order with
// spaces around the pairs and short values, and the tag's end: taken as the
// tokenizer takes it (the first mark opens the value and the same one closes
// it; the names stop at '='), without splitting it in general. The position
// after the tag, or null for any other text.
const Byte* ReadUsualStartTag(const Byte* pos, const Byte* limit, NumberTexts& texts, bool& empty) {
  pos = SkipSpaces(pos, limit);
  const bool latFirst = Is(pos, limit, "lat=\"");
  if (!latFirst && !Is(pos, limit, "lon=\"")) return nullptr;
  const Byte* const first = PlainValueEnd(pos + 5, limit);
  if (first == nullptr) return nullptr;
  const Byte* const second = SkipSpaces(first + 1, limit);
  if (!(latFirst ? Is(second, limit, "lon=\"") : Is(second, limit, "lat=\""))) return nullptr;
  const Byte* const secondEnd = PlainValueEnd(second + 5, limit);
  if (secondEnd == nullptr) return nullptr;
  const Byte* const end = SkipSpaces(secondEnd + 1, limit);
  if (end == limit) return nullptr;
  if (*end == '/') {
    if (end + 1 == limit || end[1] != '>') return nullptr;
    empty = true;
  } else if (*end != '>') {
    return nullptr;
  }
  const TextSpan firstText{pos + 5, first};
  const TextSpan secondText{second + 5, secondEnd};
  texts.latitude = latFirst ? firstText : secondText;
  texts.longitude = latFirst ? secondText : firstText;
  return end + (empty ? 2 : 1);
}

// The start tag's attribute text from `pos` (after "trkpt "): its coordinates
// found (the usual text's in `texts`, any other's read into `point`), and
// `empty` set when it ends with "/>". Returns the position after the tag, or
// null.
const Byte* ReadStartTag(const Byte* pos, const Byte* limit, WholeTrackPoint& point,
                         NumberTexts& texts, bool& empty) {
  if (const Byte* after = ReadUsualStartTag(pos, limit, texts, empty)) return after;
  empty = false;
  const Byte* end = pos;
  for (;; ++end) {
    if (end == limit || static_cast<std::size_t>(end - pos) == kAttrTextMax) return nullptr;
    const Byte c = *end;
    if (c == '>') break;
    if (c < 32 || c > 126 || c == '<') return nullptr;
    if (c == '/') {
      // Only "/>" here: a slash before anything else is kept with the
      // character after it, below 32 or not.
      if (end + 1 == limit || end[1] != '>') return nullptr;
      empty = true;
      break;
    }
  }
  if (!ReadCoordinates(pos, end, point)) return nullptr;
  return end + (empty ? 2 : 1);
}

// An ele's text from `pos` up to "</ele>", to be read as its number.
const Byte* ReadElevation(const Byte* pos, const Byte* limit, NumberTexts& texts) {
  const Byte* end = pos;
  const Byte* const stop = ShortTextStop(pos, limit);
  // A text shorter than sixteen bytes (the usual number) in one step.
  const unsigned mask =
      limit - pos >= 16 ? xml::scan::NonNumberTextMask(platform::simd::Load16(pos)) : 0;
  if (mask != 0) {
    end += __builtin_ctz(mask);
  } else {
    while (end != stop && Has(*end, kNumberTextByte)) ++end;
  }
  if (end == stop || !Is(end, limit, "</ele>")) return nullptr;
  // Leading spaces, which the element's text would not keep, are passed
  // over by the number reader as well.
  texts.elevation = TextSpan{pos, end};
  return end + 6;
}

// An end tag "</name>" for the name [name, nameEnd), at `pos`.
const Byte* EndTag(const Byte* pos, const Byte* limit, const Byte* name, const Byte* nameEnd) {
  const auto length = static_cast<std::size_t>(nameEnd - name);
  if (static_cast<std::size_t>(limit - pos) < length + 3) return nullptr;
  if (pos[0] != '<' || pos[1] != '/') return nullptr;
  // Byte by byte: names are short, and the 32-bit build's call of the
  // runtime's memcmp costs more than the loop.
  for (std::size_t i = 0; i < length; ++i) {
    if (pos[2 + i] != name[i]) return nullptr;
  }
  return pos[length + 2] == '>' ? pos + length + 3 : nullptr;
}

// The text of a name or time from `pos` up to the next '<', noted as the
// point's last of its kind; the position of that '<', where its end tag must
// be (the caller checks: a point not taken notes nothing).
const Byte* NoteLabel(const Byte* pos, const Byte* limit, GpxName kind, WholeTrackPoint& point) {
  const Byte* const end = platform::Find(pos, limit, '<');
  if (kind == GpxName::kName) {
    ++point.names;
    point.nameBegin = pos;
    point.nameEnd = end;
  } else {
    ++point.times;
    point.timeBegin = pos;
    point.timeEnd = end;
  }
  return end;
}

// After "<![CDATA[" at `pos`: the position after the section's first "]]>",
// or null. Its text is not read here: no element whose text is read is open.
const Byte* SkipCdata(const Byte* pos, const Byte* limit) {
  for (pos += 9;; ++pos) {
    pos = platform::Find(pos, limit, ']');
    if (limit - pos < 3) return nullptr;
    if (pos[1] == ']' && pos[2] == '>') return pos + 3;
  }
}

struct OpenName {
  const Byte* begin;
  const Byte* end;
};

// The children of the point from `pos` (after its start tag), up to and
// after "</trkpt>".
const Byte* ReadChildren(const Byte* pos, const Byte* limit, WholeTrackPoint& point,
                         NumberTexts& texts) {
  OpenName open[kDepthMax];
  std::size_t depth = 0;
  for (;;) {
    pos = platform::Find(pos, limit, '<');  // text between tags is not read
    if (limit - pos < 2) return nullptr;
    if (pos[1] == '/') {
      if (depth == 0) return Is(pos, limit, "</trkpt>") ? pos + 8 : nullptr;
      pos = EndTag(pos, limit, open[depth - 1].begin, open[depth - 1].end);
      if (pos == nullptr) return nullptr;
      --depth;
      continue;
    }
    if (pos[1] == '!') {
      // A CDATA section in text that is not read; any other markup is left
      // to the tag-by-tag walk.
      if (!Is(pos, limit, "<![CDATA[")) return nullptr;
      pos = SkipCdata(pos, limit);
      if (pos == nullptr) return nullptr;
      continue;
    }
    // The usual children first, by their literal tags.
    if (Is(pos, limit, "<ele>")) {
      pos = ReadElevation(pos + 5, limit, texts);
      if (pos == nullptr) return nullptr;
      continue;
    }
    if (Is(pos, limit, "<time>")) {
      pos = NoteLabel(pos + 6, limit, GpxName::kTime, point);
      if (!Is(pos, limit, "</time>")) return nullptr;
      pos += 7;
      continue;
    }
    const Byte* const name = pos + 1;
    const Byte* const nameEnd = PlainNameEnd(name, limit);
    if (nameEnd == nullptr) return nullptr;
    const GpxName kind = ClassifyGpxName(name, static_cast<std::size_t>(nameEnd - name));
    switch (kind) {
      case GpxName::kElevation:
        pos = ReadElevation(nameEnd + 1, limit, texts);
        break;
      case GpxName::kName:
      case GpxName::kTime:
        pos = EndTag(NoteLabel(nameEnd + 1, limit, kind, point), limit, name, nameEnd);
        break;
      case GpxName::kOther:
        if (depth == kDepthMax) return nullptr;
        open[depth++] = OpenName{name, nameEnd};
        pos = nameEnd + 1;
        break;
      default:
        return nullptr;  // a point, segment or waypoint inside a point
    }
    if (pos == nullptr) return nullptr;
  }
}

// The bytes of a literal of four to eight bytes (its terminator not
// counted) at `pos`, as two 4-byte numbers that may overlap: no call of the
// runtime's memcmp in the 32-bit build, one test.
template <std::size_t kSize>
bool SameBytes(const Byte* pos, const char (&literal)[kSize]) {
  constexpr std::size_t kLength = kSize - 1;
  static_assert(kLength >= 4 && kLength <= 8);
  std::uint32_t head, tail, literalHead, literalTail;
  std::memcpy(&head, pos, 4);
  std::memcpy(&tail, pos + kLength - 4, 4);
  std::memcpy(&literalHead, literal, 4);
  std::memcpy(&literalTail, literal + kLength - 4, 4);
  return ((head ^ literalHead) | (tail ^ literalTail)) == 0;
}

// The lane of the first `c` in the sixteen bytes at `pos`; 16 when there is
// none.
unsigned FirstLaneOf(const Byte* pos, Byte c) {
  return static_cast<unsigned>(__builtin_ctz(
      platform::simd::Mask(platform::simd::Equal(platform::simd::Load16(pos), c)) | 0x10000u));
}

// How far from its start the usual layout's scan reads: the start tag with
// two values of at most 15 bytes, an ele of as many and the end tag.
constexpr std::ptrdiff_t kUsualReach = 96;

// What the scan of the usual layout read: its numbers, and where the ele
// it read begins (null when it read none).
struct UsualValues {
  bool read = false;
  double latitude = 0.0;
  double longitude = 0.0;
  double elevation = 0.0;
  const Byte* ele = nullptr;
};

// The start tag at `pos` (after "trkpt ") in the usual layout, read at once:
// `lat="A" lon="B">` with A and B short plain numbers and, when one follows
// at once, `<ele>C</ele>` with C one too. Each step is one the general match
// takes the same way for these bytes, and the numbers are those it reads.
// The position after them, with their spans in `texts` and their values in
// `values` (`read` set); null for any other bytes, with `texts` untouched
// and `read` not set.
template <bool kReadElevation>
const Byte* ReadUsualStart(const Byte* pos, const Byte* limit, NumberTexts& texts,
                           UsualValues& values) {
  if (limit - pos < kUsualReach || !SameBytes(pos + 6, "lat=\"")) return nullptr;
  // A short number is read where the sixteen bytes before its end lie in
  // the buffer, from the '<' before `pos` on.
  const Byte* const lat = pos + 11;
  const unsigned latLength = FirstLaneOf(lat, '"');
  if (lat + latLength - (pos - 1) < 16 ||
      !ReadShortPlainNumber(lat, lat + latLength, values.latitude)) {
    return nullptr;
  }
  if (!SameBytes(lat + latLength, "\" lon=\"")) return nullptr;
  const Byte* const lon = lat + latLength + 7;
  const unsigned lonLength = FirstLaneOf(lon, '"');
  if (!ReadShortPlainNumber(lon, lon + lonLength, values.longitude)) return nullptr;
  const Byte* after = lon + lonLength;
  if (after[0] != '"' || after[1] != '>') return nullptr;
  values.read = true;
  texts.latitude = TextSpan{lat, lat + latLength};
  texts.longitude = TextSpan{lon, lon + lonLength};
  after += 2;
  if constexpr (kReadElevation) {
    if (SameBytes(after, "<ele>")) {
      const Byte* const ele = after + 5;
      const unsigned eleLength = FirstLaneOf(ele, '<');
      if (ReadShortPlainNumber(ele, ele + eleLength, values.elevation) &&
          SameBytes(ele + eleLength, "</ele>")) {
        values.ele = ele;
        texts.elevation = TextSpan{ele, ele + eleLength};
        after = ele + eleLength + 6;
      }
    }
  }
  return after;
}

// The match of both entry points; the elevation's number is read only when
// asked for (its text is matched all the same). Inlined into each, so that
// each is compiled as one function of its own.
template <bool kReadElevation>
[[gnu::always_inline]] inline const Byte* MatchPoint(const Byte* pos, const Byte* limit,
                                                     WholeTrackPoint& point) {
  if (!Is(pos, limit, "trkpt ")) return nullptr;
  bool empty = false;
  NumberTexts texts;
  UsualValues usual;
  const Byte* end = ReadUsualStart<kReadElevation>(pos, limit, texts, usual);
  if (end == nullptr) {
    end = ReadStartTag(pos + 6, limit, point, texts, empty);
  } else if (usual.ele != nullptr && SameBytes(end, "</trkpt>")) {
    empty = true;  // no children left to read: the usual point's end
    end += 8;
  }
  if (end != nullptr && !empty) end = ReadChildren(end, limit, point, texts);
  if (end == nullptr) return nullptr;
  // The numbers are read only now: a point left to the tag-by-tag walk costs no
  // reading of them here (but for the usual layout's, read as it was found).
  // Read into variables of their own, then stored side by side: the 32-bit
  // build takes the two as one 16-byte value, which must not be loaded from
  // two separate 8-byte stores (the processor cannot forward it: a stall).
  // The '<' before `pos` is in the buffer too.
  const Byte* const readable = pos - 1;
  double latitude = point.latitude, longitude = point.longitude;
  if (usual.read) {
    latitude = usual.latitude;
    longitude = usual.longitude;
  } else {
    if (texts.latitude.begin != nullptr) ReadCoordinateText(texts.latitude, readable, latitude);
    if (texts.longitude.begin != nullptr) ReadCoordinateText(texts.longitude, readable, longitude);
  }
  point.latitude = latitude;
  point.longitude = longitude;
  point.hasElevation = texts.elevation.begin != nullptr;
  if (kReadElevation && point.hasElevation) {
    // A later ele's number is the one kept.
    if (texts.elevation.begin == usual.ele) {
      point.elevation = usual.elevation;
    } else {
      ReadNumberText(texts.elevation, readable, point.elevation);
    }
  }
  return end;
}

}  // namespace

[[gnu::flatten]] const unsigned char* MatchWholeTrackPoint(const unsigned char* pos,
                                                           const unsigned char* limit,
                                                           WholeTrackPoint& point) noexcept {
  return MatchPoint<true>(pos, limit, point);
}

[[gnu::flatten]] const unsigned char* MatchWholeTrackPointPosition(
    const unsigned char* pos, const unsigned char* limit, WholeTrackPoint& point) noexcept {
  return MatchPoint<false>(pos, limit, point);
}

}  // namespace gpx
