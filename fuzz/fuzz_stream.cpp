// Fuzz target for the import that walks as it reads: each input is imported
// that way and by reading the whole tree first, and the core calls of the
// two, written down as text with every argument, must be the same (traps
// on the first difference). Every fifth handle-making call answers null, in
// both imports alike, so that the replay's null paths are compared too.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/core_binding.h"
#include "plugin/import_driver.h"

namespace {

char objects[1];
void* const kDrawing = &objects[0];

struct Recorder {
  std::string calls;
  std::uintptr_t made = 0;  // handles made so far

  void* Make() {
    ++made;
    if (made % 5 == 0) return nullptr;
    return reinterpret_cast<void*>(0x1000 + made * 16);
  }
  void Add(const char* operation, const void* handle, double x, double y, std::int32_t n) {
    char line[160];
    std::snprintf(line, sizeof line, "%s %p %a %a %d\n", operation, handle, x, y, static_cast<int>(n));
    calls += line;
  }
};

Recorder* recorder = nullptr;

std::int32_t PD_STDCALL DrwNew(void* drawing, const char16_t*, std::int32_t zero) {
  recorder->Add("DrwNew", drawing, 0, 0, zero);
  return 1;
}
void* PD_STDCALL DrwGetFirstObject(void* drawing, std::int32_t kind) {
  void* block = recorder->Make();
  recorder->Add("DrwGetFirstObject", drawing, 0, 0, kind);
  recorder->Add("->", block, 0, 0, 0);
  return block;
}
void* PD_STDCALL BlockAddPoint(void* block, double x, double y) {
  void* point = recorder->Make();
  recorder->Add("BlockAddPoint", block, x, y, 0);
  recorder->Add("->", point, 0, 0, 0);
  return point;
}
void* PD_STDCALL BlockAddPolyline(void* block, std::int32_t a, std::int32_t b, std::int32_t c) {
  void* polyline = recorder->Make();
  recorder->Add("BlockAddPolyline", block, a, b, c);
  recorder->Add("->", polyline, 0, 0, 0);
  return polyline;
}
void* PD_STDCALL PlineAddVer(void* polyline, std::int32_t zero, double x, double y) {
  void* vertex = recorder->Make();
  recorder->Add("PlineAddVer", polyline, x, y, zero);
  recorder->Add("->", vertex, 0, 0, 0);
  return vertex;
}
std::int32_t PD_STDCALL PlineEnd(void* polyline) {
  recorder->Add("PlineEnd", polyline, 0, 0, 0);
  return 1;
}
std::int32_t PD_STDCALL PropPutFloat(void* object, std::int32_t id, double value) {
  recorder->Add("PropPutFloat", object, value, 0, id);
  return 1;
}
std::int32_t PD_STDCALL PropPutStr(void* object, std::int32_t id, const char16_t* text) {
  recorder->Add("PropPutStr", object, 0, 0, id);
  for (; *text != 0; ++text) recorder->calls += std::to_string(*text) + ",";
  recorder->calls += "\n";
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool installed = (InstallFakes(), true);
  (void)installed;
  Recorder streamed;
  recorder = &streamed;
  const std::int32_t streamedResult = ImportGpxBytes(data, size, u"fuzz.gpx", kDrawing);
  Recorder whole;
  recorder = &whole;
  const std::int32_t wholeResult = ImportGpxBytesWholeTree(data, size, u"fuzz.gpx", kDrawing);
  recorder = nullptr;
  if (streamedResult != wholeResult || streamed.calls != whole.calls) __builtin_trap();
  return 0;
}
