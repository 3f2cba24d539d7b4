// SaveDrawing: the format by the target's extension, the file written whole
// or not at all.

#include <cstddef>
#include <string_view>

#include "standin/core/drawing.h"
#include "standin/export/atomic_file.h"
#include "standin/export/dxf_writer.h"
#include "standin/export/svg_writer.h"

namespace standin {

namespace {

enum class Format { kUnknown, kDxf, kSvg };

bool EndsWithIgnoringCase(std::u16string_view text, std::u16string_view suffix) {
  if (text.size() < suffix.size()) return false;
  const std::u16string_view tail = text.substr(text.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    char16_t c = tail[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

Format FormatOf(std::u16string_view path) {
  if (EndsWithIgnoringCase(path, u".dxf")) return Format::kDxf;
  if (EndsWithIgnoringCase(path, u".svg")) return Format::kSvg;
  return Format::kUnknown;
}

}  // namespace

bool SaveDrawing(const Drawing& drawing, const char16_t* path) {
  if (path == nullptr) return false;
  const Format format = FormatOf(path);
  if (format == Format::kUnknown) return false;
  try {
    AtomicFile file;
    if (!file.Open(path)) return false;
    if (format == Format::kDxf) {
      WriteDxf(drawing, file);
    } else {
      WriteSvg(drawing, file);
    }
    return file.Commit();
  } catch (...) {
    // Out of memory while formatting: the temporary is gone with `file`.
    return false;
  }
}

}  // namespace standin
