// The drawing as an SVG picture (UTF-8) for a look in a browser: scaled so
// that its larger side spans 1000 pixels, north up, tracks as polylines,
// waypoints as dots with their labels, and a scale bar. Positions with a
// non-finite coordinate are left out.
#pragma once

#include <string>
#include <string_view>

#include "standin/core/drawing.h"
#include "standin/export/text_out.h"

namespace standin {

void WriteSvg(const Drawing& drawing, TextSink& sink);

// `text` as XML character data or attribute text in UTF-8: & < > " escaped,
// characters that XML does not allow (most control characters, U+FFFE,
// U+FFFF, unpaired surrogates) as U+FFFD; tabs and line ends as blanks, since
// a label is one line.
std::string XmlText(std::u16string_view text);

}  // namespace standin
