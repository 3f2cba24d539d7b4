// Fuzz target for a whole import after the file: the reader, the walk, the
// number and label decoding and the projection, with counting core functions
// in the entry-point slots (no library needed). Besides the sanitizers, it
// checks what the walk promises: no call on a null handle, at most 50000
// vertices per polyline, every polyline ended, no buffer left over, and
// every element back at RoleNone.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/core_binding.h"
#include "gpx/gpx_walker.h"
#include "plugin/import_driver.h"
#include "xml/xml_element.h"
#include "xml/xml_parser.h"

namespace {

char objects[4];  // distinct non-null handles: drawing, block, point/polyline/vertex
void* const kDrawing = &objects[0];
void* const kBlock = &objects[1];

struct Counters {
  std::uint32_t calls = 0;
  std::uint32_t openPolylines = 0;
  std::uint32_t vertices = 0;
} counters;

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// Every seventh handle-making call fails, so the null paths are fuzzed too.
void* Make(int slot) {
  return ++counters.calls % 7 == 0 ? nullptr : &objects[slot];
}

std::int32_t PD_STDCALL DrwNew(void* drawing, const char16_t* name, std::int32_t zero) {
  Check(drawing == kDrawing && name != nullptr && zero == 0);
  return 1;
}
void* PD_STDCALL DrwGetFirstObject(void* drawing, std::int32_t kind) {
  Check(drawing == kDrawing && kind == 10);
  return kBlock;
}
void* PD_STDCALL BlockAddPoint(void* block, double, double) {
  Check(block == kBlock);
  return Make(2);
}
void* PD_STDCALL BlockAddPolyline(void* block, std::int32_t a, std::int32_t b, std::int32_t c) {
  Check(block == kBlock && a == 0 && b == 0 && c == 0 && counters.openPolylines == 0);
  void* polyline = Make(3);
  if (polyline != nullptr) {
    counters.openPolylines = 1;
    counters.vertices = 0;
  }
  return polyline;
}
void* PD_STDCALL PlineAddVer(void* polyline, std::int32_t zero, double, double) {
  Check(polyline == &objects[3] && zero == 0 && counters.openPolylines == 1);
  Check(++counters.vertices <= kMaxSegmentPoints);
  return Make(2);
}
std::int32_t PD_STDCALL PlineEnd(void* polyline) {
  Check(polyline == &objects[3] && counters.openPolylines == 1 && counters.vertices >= 2);
  counters.openPolylines = 0;
  return 1;
}
std::int32_t PD_STDCALL PropPutFloat(void* object, std::int32_t id, double) {
  Check(object == &objects[2] && (id == kPropPointElevation || id == kPropVertexElevation));
  return 1;
}
std::int32_t PD_STDCALL PropPutStr(void* object, std::int32_t id, const char16_t* text) {
  Check(object == &objects[2] && id == kPropPointLabel && text != nullptr && text[0] != 0);
  std::size_t length = 0;
  while (text[length] != 0) ++length;
  Check(length <= 256);
  return 1;
}

void Install(const char* name, void* function) {
  for (std::size_t i = 0; i < kCoreEntryPointCount; ++i) {
    if (std::strcmp(coreEntryPointNames[i], name) == 0) coreEntryPoints[i] = function;
  }
}

void InstallFakes() {
  Install("pdDrwNew", reinterpret_cast<void*>(&DrwNew));
  Install("pdDrwGetFirstObject", reinterpret_cast<void*>(&DrwGetFirstObject));
  Install("pdBlockAddPoint", reinterpret_cast<void*>(&BlockAddPoint));
  Install("pdBlockAddPolyline", reinterpret_cast<void*>(&BlockAddPolyline));
  Install("pdPlineAddVer", reinterpret_cast<void*>(&PlineAddVer));
  Install("pdPlineEnd", reinterpret_cast<void*>(&PlineEnd));
  Install("pdPropPutFloat", reinterpret_cast<void*>(&PropPutFloat));
  Install("pdPropPutStr", reinterpret_cast<void*>(&PropPutStr));
}

// Every element of the tree has its role cleared; walked with the tree's
// own links, like the walker, so deep inputs need no stack.
void CheckRolesCleared(const CXmlElemList& root) {
  for (CZoObject* top = root.items.head; top != nullptr; top = top->next) {
    auto* element = static_cast<CXmlElement*>(top);
    for (;;) {
      Check(element->userCode == RoleNone);
      if (element->children != nullptr && element->children->items.head != nullptr) {
        element = static_cast<CXmlElement*>(element->children->items.head);
        continue;
      }
      while (element != top && element->next == nullptr) element = element->parentList->owner;
      if (element == top) break;
      element = static_cast<CXmlElement*>(element->next);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool installed = (InstallFakes(), true);
  (void)installed;
  counters = Counters{};
  CXmlParser parser;
  if (!parser.IsReady() || !parser.ParseMemory(data, size)) return 0;
  DrawGpxTree(*parser.rootList, u"fuzz.gpx", kDrawing);
  Check(counters.openPolylines == 0);
  Check(gpxState.points == nullptr && gpxState.curPoint == nullptr && gpxState.pointCount == 0);
  CheckRolesCleared(*parser.rootList);
  return 0;
}
