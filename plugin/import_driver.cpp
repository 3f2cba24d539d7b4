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

namespace plugin {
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
  record.Replay(PrepareGpxDrawing(fileName, drawing));
  return 1;
}

}  // namespace

void* PrepareGpxDrawing(const char16_t* fileName, void* drawing) {
  core::DrwNew(drawing, fileName, 0);
  void* const block = core::DrwGetFirstObject(drawing, core::kModelBlockKind);
  gpxState.modelBlock = block;  // the host record names the block that takes the entities
  return block;
}

std::int32_t ImportGpxBytes(const unsigned char* data, std::size_t size, const char16_t* fileName,
                            void* drawing) {
  return ImportStreaming(Source{nullptr, data, size}, fileName, drawing);
}

}  // namespace plugin

std::int32_t ImportGpxFile(const char16_t* fileName, void* drawing) {
  if (fileName == nullptr) return 0;
  return plugin::ImportStreaming(plugin::Source{fileName, nullptr, 0}, fileName, drawing);
}
