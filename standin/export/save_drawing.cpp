// SaveDrawing: the format by the target's extension, the file written whole
// or not at all.

#include "standin/export/save_drawing.h"

#include <optional>
#include <string_view>

#include "standin/core/path_text.h"
#include "standin/export/atomic_file.h"
#include "standin/export/dxf_writer.h"
#include "standin/export/standard_output.h"
#include "standin/export/svg_writer.h"

namespace standin {

namespace {

std::optional<DrawingFormat> FormatOf(std::u16string_view path) {
  if (EndsWithIgnoringCase(path, u".dxf")) return DrawingFormat::kDxf;
  if (EndsWithIgnoringCase(path, u".svg")) return DrawingFormat::kSvg;
  return std::nullopt;
}

// The writers return nothing: a failed write shows only in the state of the sink, which both
// callers ask for once this returns.
void Write(const Drawing& drawing, DrawingFormat format, const DrawingNotes& notes,
           TextSink& sink) {
  if (format == DrawingFormat::kDxf) {
    WriteDxf(drawing, notes, sink);
  } else {
    WriteSvg(drawing, notes, sink);
  }
}

}  // namespace

bool SaveDrawing(const Drawing& drawing, const char16_t* path, const DrawingNotes& notes,
                 std::string& error) {
  // A null path counts as an unknown extension. Either is refused before a file is opened, so the
  // target is not touched.
  const std::optional<DrawingFormat> format =
      path != nullptr ? FormatOf(path) : std::optional<DrawingFormat>();
  if (!format) {
    error = "its name does not end in .dxf or .svg";
    return false;
  }
  try {
    AtomicFile file;
    if (file.Open(path)) {
      // Must come before Commit, which is what makes the file count as saved; an exception thrown
      // here skips it and ends in the handler below.
      Write(drawing, *format, notes, file);
      if (file.Commit()) return true;
    }
    // Reached when Open or Commit fails; both leave their reason in `file`.
    error = file.error();
    return false;
  } catch (...) {
    // Out of memory while formatting: the temporary is gone with `file`.
    error = "out of memory";
    return false;
  }
}

bool SaveDrawing(const Drawing& drawing, const char16_t* path, std::string& error) {
  return SaveDrawing(drawing, path, DrawingNotes{}, error);
}

bool WriteDrawingToStandardOutput(const Drawing& drawing, DrawingFormat format,
                                  const DrawingNotes& notes, std::string& error) {
  try {
    StandardOutput output;
    Write(drawing, format, notes, output);
    // Asked once, after the whole drawing: there is no commit step here, and an output that failed
    // midway is noticed only now.
    if (!output.failed()) return true;
    error = output.error();
    return false;
  } catch (...) {
    error = "out of memory";
    return false;
  }
}

}  // namespace standin
