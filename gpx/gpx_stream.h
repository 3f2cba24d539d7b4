// The import's read: the GPX walk follows the XML reader, element by element,
// so that memory holds only the elements still open, never the whole tree.
//
// Each element is entered (GpxEnterElement) as soon as its start tag is
// complete and left (GpxLeaveElement) at its end tag; the slot that held it
// serves the next element at that depth. The elements whose entry reads
// their own text (ele, name and time) are held with their subtree until
// their end tag, when their text is complete (including text after child
// elements), and walked then. The walk's entities go into a DrawingRecord,
// which the driver replays into the core only if the whole file was read.
//
// The calls the core receives are exactly those of reading the whole tree and
// walking it afterwards, on every input. One malformed construct cannot be
// followed this way: a '<' inside a start tag's attribute text can make the
// rest of that text the attributes of an element entered long before (a
// track point whose coordinates were already taken). The read then stops
// with kReadHoldingTrackPoints, and the driver reads the file again holding
// every track point with its subtree as well, until its end tag, when its
// attributes are final: entered then, its entry sees what it would see in
// the whole tree. A track point's subtree is small, so that read stays in
// bounded memory too.
#pragma once

#include <cstdint>

class CXmlParser;

namespace platform {
class TextModeFile;
}

namespace gpx {

class DrawingRecord;

enum class StreamRead {
  kRead,            // read to its end: `record` holds the drawing
  kRefused,         // not read (or out of memory): nothing recorded, the walker's state as it was
  kReadHoldingTrackPoints,  // as kRefused; read it again with holdTrackPoints
};

// Resets the walker's state and reads `input` with `parser`'s buffers,
// walking as it reads into `record`. With `holdTrackPoints`, trkpt elements
// are held like ele, name and time (and kReadHoldingTrackPoints never comes).
// On any result but kRead, the walker's state is put back as it was before.
StreamRead StreamGpx(CXmlParser& parser, platform::TextModeFile& input, DrawingRecord& record,
                     bool holdTrackPoints = false) noexcept;

}  // namespace gpx
