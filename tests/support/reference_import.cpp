#include "tests/support/reference_import.h"

#include "gpx/drawing_record.h"
#include "gpx/gpx_walker.h"
#include "plugin/import_driver.h"
#include "xml/xml_element.h"
#include "xml/xml_parser.h"

namespace {

// `path` names a file; without one, `data` and `size` are the bytes.
std::int32_t ImportWholeTree(const char16_t* path, const unsigned char* data, std::size_t size,
                             const char16_t* fileName, void* drawing) {
  // The parser owns the tree and frees it, on every way out.
  CXmlParser parser;
  if (!parser.IsReady()) return 0;  // out of memory: the file is not even opened
  const bool read = path != nullptr ? parser.ParseFile(path) : parser.ParseMemory(data, size);
  if (!read) return 0;
  return DrawGpxTree(*parser.rootList, fileName, drawing) ? 1 : 0;
}

}  // namespace

bool DrawGpxTree(const CXmlElemList& rootList, const char16_t* fileName, void* drawing) {
  gpx::DrawingRecord record;
  gpx::StartGpxWalk(gpx::gpxWalk, &record);
  for (CZoObject* top = rootList.items.head; top != nullptr; top = top->next) {
    WalkGpxElement(static_cast<CXmlElement*>(top));
  }
  gpx::EndGpxWalk(gpx::gpxWalk);
  if (record.failed()) return false;
  record.Replay(plugin::PrepareGpxDrawing(fileName, drawing));
  return true;
}

std::int32_t ImportGpxFileWholeTree(const char16_t* fileName, void* drawing) {
  if (fileName == nullptr) return 0;
  return ImportWholeTree(fileName, nullptr, 0, fileName, drawing);
}

std::int32_t ImportGpxBytesWholeTree(const unsigned char* data, std::size_t size,
                                     const char16_t* fileName, void* drawing) {
  return ImportWholeTree(nullptr, data, size, fileName, drawing);
}
