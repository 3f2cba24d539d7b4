// The drawing as an ASCII DXF file of release 12 (AC1009), the version that
// every CAD program reads:
//   waypoints  POINT at (easting, northing, elevation), layer WAYPOINTS, and
//              its label as TEXT beside it, layer LABELS;
//   tracks     one 3D POLYLINE (flag 8) per polyline, each VERTEX (flag 32) at
//              its elevation, closed by SEQEND, layer TRACKS.
// Elevations not set are 0. Positions with a non-finite coordinate cannot be
// drawn and are left out, as are polylines without any vertex.
#pragma once

#include <string>
#include <string_view>

#include "standin/core/drawing.h"
#include "standin/export/text_out.h"

namespace standin {

void WriteDxf(const Drawing& drawing, TextSink& sink);

// A label as DXF R12 text, which is 8-bit: printable ASCII stays, every other
// character becomes \U+XXXX (its UTF-16 units, upper-case hex), the backslash
// too so that it cannot start a false escape, control characters become
// blanks; cut to 255 bytes (the release's limit) without splitting an escape.
std::string DxfText(std::u16string_view label);

}  // namespace standin
