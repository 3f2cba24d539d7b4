// The drawing as an ASCII DXF file of release 2007 (AC1021), whose strings
// are UTF-8, in metres ($INSUNITS 6):
//   waypoints  POINT at (easting, northing, elevation) and a small CIRCLE
//              around it (for programs that ignore $PDMODE), layer
//              WAYPOINTS, and its label as MTEXT beside it, layer LABELS;
//   tracks     one 3D POLYLINE (flag 8) per polyline, each VERTEX (flag 32) at
//              its elevation, closed by SEQEND, layer TRACKS.
// Labels and marks are notes.textHeight high, or else about a sixtieth of
// the drawing's larger side. The coordinate system (notes.zones) is the
// drawing's project name ($PROJECTNAME), two custom properties, and the
// title and comments of its summary information.
// Elevations not set are 0. Positions with a non-finite coordinate cannot be
// drawn and are left out, as are polylines without any vertex.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "standin/core/drawing.h"
#include "standin/export/text_out.h"

namespace standin {

void WriteDxf(const Drawing& drawing, const DrawingNotes& notes, TextSink& sink);
// Without notes: no zones known, labels sized by the drawing.
void WriteDxf(const Drawing& drawing, TextSink& sink);

// A label as the text of a DXF multi-line text: UTF-8, with \ { } escaped
// by a backslash, ^ followed by a blank (a caret before a character stands
// for a control character), and control characters as blanks (a string is
// one line);
// cut to 4096 bytes at a character's end.
std::string DxfText(std::u16string_view label);

// `text` in the pieces of at most 250 bytes that a multi-line text is
// written in, cut neither inside a character nor inside an escape.
std::vector<std::string> DxfTextPieces(std::string_view text);

}  // namespace standin
