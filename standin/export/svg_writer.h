// The drawing as an SVG picture (UTF-8) for a look in a browser: scaled so
// that its larger side spans 1000 pixels, north up, tracks as polylines
// (thinned: every vertex within a quarter pixel of the line drawn),
// waypoints as dots with their labels, a scale bar and a north arrow, all
// inside the picture. The scale depends on the drawing's extents only.
// Each dot carries its label as its title; the label is also written beside
// it (right, left, above or below) where it covers no other label, dot,
// the scale bar or the arrow and stays inside the picture, and is left out
// elsewhere. Positions with a non-finite coordinate are left out.
#pragma once

#include <string>
#include <string_view>

#include "standin/core/drawing.h"
#include "standin/export/text_out.h"

namespace standin {

// Its description (desc) names the coordinate system of notes.zones; the
// picture's text does not depend on notes.textHeight.
void WriteSvg(const Drawing& drawing, const DrawingNotes& notes, TextSink& sink);
void WriteSvg(const Drawing& drawing, TextSink& sink);

// `text` as XML character data or attribute text in UTF-8: & < > " escaped,
// characters that XML does not allow (most control characters, U+FFFE,
// U+FFFF, unpaired surrogates) as U+FFFD; tabs and line ends as blanks, since
// a label is one line.
std::string XmlText(std::u16string_view text);

// The width in pixels that the writer reserves for `text` in its 12-pixel
// sans-serif font: 12 for a wide (CJK, emoji) character, 11 for the
// broadest Latin letters, 9 for capitals, 7 for others, 0 for combining
// marks.
double LabelWidth(std::u16string_view text);

}  // namespace standin
