// Saving a stand-in drawing to a file, the format chosen by the extension.
#pragma once

#include <string>

#include "standin/core/drawing.h"

namespace standin {

// Writes `drawing` to `path` as DXF (.dxf) or SVG (.svg), whatever the
// extension's case, whole or not at all. False when the file cannot be
// written or the extension is not known, with `error` set to the reason in
// words ("permission denied", "a folder is in the way", ...).
bool SaveDrawing(const Drawing& drawing, const char16_t* path, std::string& error);

}  // namespace standin
