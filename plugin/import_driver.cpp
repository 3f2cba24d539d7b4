#include "plugin/import_driver.h"

#include "core/core_binding.h"
#include "core/core_ids.h"
#include "gpx/drawing_record.h"
#include "gpx/gpx_stream.h"
#include "gpx/gpx_walker.h"
#include "platform/text_file.h"
#include "plugin/pdhost.h"
#include "xml/xml_element.h"
#include "xml/xml_parser.h"

namespace {

// Where an import reads from: a file by name, or bytes in memory.
struct Source {
  const char16_t* path;
  const unsigned char* data;
  std::size_t size;

  bool Open(platform::TextModeFile& input) const noexcept {
    return path != nullptr ? input.Open(path) : input.OpenMemory(data, size);
  }
};

void PrepareDrawing(const char16_t* fileName, void* drawing) {
  core::DrwNew(drawing, fileName, 0);
  gpxState.modelBlock = core::DrwGetFirstObject(drawing, kModelBlockKind);
}

std::int32_t ImportWholeTree(const Source& source, const char16_t* fileName, void* drawing) {
  // The parser owns the tree and frees it, on every way out.
  CXmlParser parser;
  if (!parser.IsReady()) return 0;  // out of memory: the file is not even opened
  const bool read = source.path != nullptr ? parser.ParseFile(source.path)
                                           : parser.ParseMemory(source.data, source.size);
  if (!read) return 0;
  return DrawGpxTree(*parser.rootList, fileName, drawing) ? 1 : 0;
}

std::int32_t ImportStreaming(const Source& source, const char16_t* fileName, void* drawing) {
  gpx::DrawingRecord record;
  {
    // The reader's buffers go before the drawing is made.
    CXmlParser parser;
    if (!parser.IsReady()) return 0;  // out of memory: the file is not even opened
    platform::TextModeFile input;
    if (!source.Open(input)) return 0;
    if (!gpx::StreamGpx(input, parser, record)) return 0;
  }
  PrepareDrawing(fileName, drawing);
  record.Replay(gpxState.modelBlock);
  return 1;
}

}  // namespace

bool DrawGpxTree(const CXmlElemList& rootList, const char16_t* fileName, void* drawing) {
  ResetGpxState();
  gpx::DrawingRecord record;
  {
    GpxRecording recording(record);
    for (CZoObject* top = rootList.items.head; top != nullptr; top = top->next) {
      WalkGpxElement(static_cast<CXmlElement*>(top));
    }
  }
  if (record.failed()) return false;
  PrepareDrawing(fileName, drawing);
  record.Replay(gpxState.modelBlock);
  return true;
}

std::int32_t ImportGpxFile(const char16_t* fileName, void* drawing) {
  if (fileName == nullptr) return 0;
  return ImportStreaming(Source{fileName, nullptr, 0}, fileName, drawing);
}

std::int32_t ImportGpxBytes(const unsigned char* data, std::size_t size, const char16_t* fileName,
                            void* drawing) {
  return ImportStreaming(Source{nullptr, data, size}, fileName, drawing);
}

std::int32_t ImportGpxFileWholeTree(const char16_t* fileName, void* drawing) {
  if (fileName == nullptr) return 0;
  return ImportWholeTree(Source{fileName, nullptr, 0}, fileName, drawing);
}

std::int32_t ImportGpxBytesWholeTree(const unsigned char* data, std::size_t size,
                                     const char16_t* fileName, void* drawing) {
  return ImportWholeTree(Source{nullptr, data, size}, fileName, drawing);
}
