// SaveDrawing: the format by the target's extension, the file written whole
// or not at all.

#include "standin/export/save_drawing.h"

#include <string_view>

#include "standin/core/path_text.h"
#include "standin/export/atomic_file.h"
#include "standin/export/dxf_writer.h"
#include "standin/export/svg_writer.h"

namespace standin {

namespace {

enum class Format { kUnknown, kDxf, kSvg };

Format FormatOf(std::u16string_view path) {
  if (EndsWithIgnoringCase(path, u".dxf")) return Format::kDxf;
  if (EndsWithIgnoringCase(path, u".svg")) return Format::kSvg;
  return Format::kUnknown;
}

}  // namespace

bool SaveDrawing(const Drawing& drawing, const char16_t* path, std::string& error) {
  const Format format = path != nullptr ? FormatOf(path) : Format::kUnknown;
  if (format == Format::kUnknown) {
    error = "its name does not end in .dxf or .svg";
    return false;
  }
  try {
    AtomicFile file;
    if (file.Open(path)) {
      if (format == Format::kDxf) {
        WriteDxf(drawing, file);
      } else {
        WriteSvg(drawing, file);
      }
      if (file.Commit()) return true;
    }
    error = file.error();
    return false;
  } catch (...) {
    // Out of memory while formatting: the temporary is gone with `file`.
    error = "out of memory";
    return false;
  }
}

}  // namespace standin
