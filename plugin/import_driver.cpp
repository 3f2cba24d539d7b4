#include "plugin/import_driver.h"

#include "core/core_binding.h"
#include "gpx/gpx_walker.h"
#include "xml/xml_element.h"
#include "plugin/pdhost.h"
#include "xml/xml_parser.h"

void DrawGpxTree(const CXmlElemList& rootList, const char16_t* fileName, void* drawing) {
  ResetGpxState();
  core::DrwNew(drawing, fileName, 0);
  gpxState.modelBlock = core::DrwGetFirstObject(drawing, kModelBlockKind);
  for (CZoObject* top = rootList.items.head; top != nullptr; top = top->next) {
    WalkGpxElement(static_cast<CXmlElement*>(top));
  }
}

std::int32_t ImportGpxFile(const char16_t* fileName, void* drawing) {
  if (fileName == nullptr) return 0;
  // The parser owns the tree and frees it, on every way out.
  CXmlParser parser;
  if (!parser.IsReady()) return 0;  // out of memory: the file is not even opened
  if (!parser.ParseFile(fileName)) return 0;

  DrawGpxTree(*parser.rootList, fileName, drawing);
  return 1;
}
