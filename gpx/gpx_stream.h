// The import's read: the GPX walk follows the XML reader, element by element,
// so that memory holds only the elements still open, never the whole tree.
//
// A track point is read one of three ways, and the plug-in runs two of them
// together: this walk, tag by tag, and inside it the usual track point, read
// whole from the input's buffer (gpx/whole_track_point.h). The third, the
// whole-tree walk (WalkGpxElement over a tree read first,
// tests/support/reference_import.h), is the tests' reference, which the
// other two must match call for call.
//
// Each element is entered (GpxEnterFollowing) as soon as its start tag is
// read and left (GpxLeaveFollowing) at its end tag; the slot that held it
// serves the next element at that depth. What the walk reads of an element
// is taken at its end, when it is complete: the attributes of trkpt and wpt
// (also those that arrive after a '<' inside the start tag's attribute
// text), the own text of ele, name and time (also text after a child
// element). An open element keeps only what the walk can use of those,
// never its children: its name (as bytes, for matching its end tag); of a
// trkpt or wpt, the first lat and the first lon of all its attribute text,
// each cut to 64 characters; of an ele, its text up to 1024 characters and,
// past that, its number as read on (gpx::NumberInPieces: 800 significant
// digits and what decides its rounding and magnitude); of a name or time,
// what its first 256 decoded characters can come from (at most 68619
// characters). At the element's end the walk reads that where it is held
// (gpx::HeldElement), asking it as it asks an element of the tree. How the
// walk gets the calls of the whole-tree walk that way is told in
// gpx/gpx_walker.h.
// The walk's entities go into a DrawingRecord, which the driver replays
// into the core only if the whole input was read.
//
// The calls the core receives are exactly those of reading the whole tree and
// walking it afterwards, on every input. The evidence: the differential tests
// StreamingImport.* (tests/unit/gpx_stream_test.cpp: the corpus, the
// hostile files, the constructs of tests/support/stream_constructs.h, random
// documents, with the core answering null here and there), the same through
// pdgpx.dll under Wine (wine.stream.differential), and the fuzz target
// fuzz_stream, which stops at the first difference.
//
// The input is read once, from its beginning to its end, and never again:
// a pipe, a FIFO or a terminal reads as a file does.
#pragma once

#include <cstdint>

class CXmlParser;

namespace platform {
class TextModeFile;
}

namespace gpx {

class DrawingRecord;

// Reads `input` to its end with `parser`'s buffers, a walk from a reset
// state walking it as it reads, into `record`.
// True when the whole input was read, and gpxState then holds what the walk
// left; false when it was not (or memory ran out, or the file changed while
// it was read: platform::TextModeFile::ReadWhole), with nothing recorded and
// gpxState as it was before.
bool StreamGpx(platform::TextModeFile& input, CXmlParser& parser, DrawingRecord& record) noexcept;

}  // namespace gpx
