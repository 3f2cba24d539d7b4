// Saving a stand-in drawing to a file, the format chosen by the extension,
// or to standard output in a format given.
#pragma once

#include <string>

#include "standin/core/drawing.h"

namespace standin {

enum class DrawingFormat { kDxf, kSvg };

// Writes `drawing` to `path` as DXF (.dxf) or SVG (.svg), whatever the
// extension's case, whole or not at all, with `notes` (zones, text height).
// False when the file cannot be written or the extension is not known, with
// `error` set to the reason in words ("permission denied", "a folder is in
// the way", ...).
bool SaveDrawing(const Drawing& drawing, const char16_t* path, const DrawingNotes& notes,
                 std::string& error);
bool SaveDrawing(const Drawing& drawing, const char16_t* path, std::string& error);

// Writes `drawing` to standard output in `format`. False with `error` set
// when the output cannot take it all ("broken pipe", ...): what was written
// before stays written.
bool WriteDrawingToStandardOutput(const Drawing& drawing, DrawingFormat format,
                                  const DrawingNotes& notes, std::string& error);

}  // namespace standin
