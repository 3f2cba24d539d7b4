// The usual track point, read whole from the input's buffer, for the reader
// that walks the file as it reads it (gpx/gpx_stream).
//
// Most of a GPX file is usual track points:
//
//   <trkpt lat="46.5200271" lon="7.9100428"><ele>1034.3</ele>
//     <time>2023-06-01T08:00:01Z</time></trkpt>
//
// For such a point the walk does nothing but store two coordinates, an
// elevation and a label, so the element need not be entered, given its
// attributes and text, and left, tag by tag. The match below recognises the
// usual track point in the bytes and reads the same values the tag-by-tag
// walk would read: the attribute text is split by the attribute tokenizer
// itself and the numbers are read by the walk's own number reader. Whatever it does not recognise
// at once (a character below 32 or above 126 where it matters, a comment, a slash, an end tag that
// does not close the innermost element, a tag name ended by a space in a child, a point not wholly
// in the buffer, ...) is left to the tag-by-tag walk, which then reads the whole element as before:
// the match changes nothing until it has the whole element.
#pragma once

#include <cstdint>
#include <limits>

namespace gpx {

// What the walk takes from one track point.
struct WholeTrackPoint {
  // A NaN unless a lat shorter than 64 characters gives a finite number.
  double latitude = std::numeric_limits<double>::quiet_NaN();
  double longitude = std::numeric_limits<double>::quiet_NaN();  // the same for lon
  bool hasElevation = false;
  double elevation = 0.0;   // the number of its last ele, at any depth
  std::uint32_t names = 0;  // name elements in it, at any depth
  std::uint32_t times = 0;  // time elements in it, at any depth
  // The text of the last name and of the last time, as in the file (not
  // decoded).
  const unsigned char* nameBegin = nullptr;
  const unsigned char* nameEnd = nullptr;
  const unsigned char* timeBegin = nullptr;
  const unsigned char* timeEnd = nullptr;
};

// `pos` is just after a '<' in content (not in attribute text). When the
// element there is a usual track point and all of it lies in
// [pos, limit), fills `point` and returns the position just after its end;
// null otherwise, with `point` to be ignored.
//
// The usual track point: the name `trkpt` and a space; attribute text of bytes 32 to
// 126 without '<', ended by '>' or "/>"; then, unless it ended with "/>",
// children up to "</trkpt>", and any text between them. A child is
//  - `ele` with text of at most 40 bytes from 32 to 126 (no '<') or line
//    breaks, then "</ele>";
//  - `name` or `time` with any text without '<', then its end tag;
//  - any other element (not `trkpt`, `trkseg` or `wpt`) without attribute
//    text, with children of the same kinds, eight levels deep at most, and
//    its exact end tag;
//  - a CDATA section "<![CDATA[" ... "]]>" in the text of the point or of
//    such an element.
// Each start tag's name is one to 40 bytes from 33 to 126, none of
// ! " & ' / < = > ?, ended by '>'.
const unsigned char* MatchWholeTrackPoint(const unsigned char* pos, const unsigned char* limit,
                                          WholeTrackPoint& point) noexcept;

// The same match, for a reader that needs the position only: the elevation's
// number is not read (`elevation` stays 0; `hasElevation` is set as above).
const unsigned char* MatchWholeTrackPointPosition(const unsigned char* pos,
                                                  const unsigned char* limit,
                                                  WholeTrackPoint& point) noexcept;

}  // namespace gpx
