// Fuzz target for a whole import after the file: the reader, the walk, the
// number and label decoding and the projection, with checking core functions
// in the entry-point slots (no library needed). Besides the sanitizers, it
// checks what the walk promises: no call on a null handle, at most 50000
// vertices per polyline, every polyline ended, no buffer left over, and
// every element back at kRoleNone.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/core_binding.h"
#include "core/core_ids.h"
#include "gpx/gpx_walker.h"
#include "plugin/import_driver.h"
#include "tests/support/call_text.h"
#include "tests/support/fake_core.h"
#include "tests/support/reference_import.h"
#include "xml/xml_element.h"
#include "xml/xml_parser.h"

namespace {

using test_support::CallText;

char objects[4];  // distinct non-null handles: drawing, block, point/polyline/vertex
void* const kDrawing = &objects[0];
void* const kBlock = &objects[1];

struct Counters {
  std::uint32_t calls = 0;
  std::uint32_t openPolylines = 0;
  std::uint32_t vertices = 0;
} counters;

// Which of the handles above `handle` is, for the text of a broken call.
std::string NameOf(void* handle) {
  if (handle == nullptr) return "null";
  if (handle == kDrawing) return "drawing";
  if (handle == kBlock) return "block";
  if (handle == &objects[2]) return "point/vertex";
  if (handle == &objects[3]) return "polyline";
  return "?";
}

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// The same for a check on one call to the core: the call, as text, goes to
// stderr first. `call` makes the text only then, so that the fuzzing does
// not pay for it.
template <typename CallText>
void CheckCall(bool condition, CallText call) {
  if (condition) return;
  std::fprintf(stderr, "broken at %s\n", call().c_str());
  __builtin_trap();
}

// Every seventh handle-making call fails, so the null paths are fuzzed too.
void* Make(int slot) { return ++counters.calls % 7 == 0 ? nullptr : &objects[slot]; }

struct CheckingCalls {
  static std::int32_t PD_STDCALL DrwNew(void* drawing, const char16_t* name, std::int32_t zero) {
    CheckCall(drawing == kDrawing && name != nullptr && zero == 0,
              [&] { return CallText("DrwNew", NameOf(drawing), name, zero); });
    return 1;
  }
  static void* PD_STDCALL DrwGetFirstObject(void* drawing, std::int32_t kind) {
    CheckCall(drawing == kDrawing && kind == 10,
              [&] { return CallText("DrwGetFirstObject", NameOf(drawing), kind); });
    return kBlock;
  }
  static void* PD_STDCALL BlockAddPoint(void* block, double x, double y) {
    CheckCall(block == kBlock, [&] { return CallText("BlockAddPoint", NameOf(block), x, y); });
    return Make(2);
  }
  static void* PD_STDCALL BlockAddPolyline(void* block, std::int32_t a, std::int32_t b,
                                           std::int32_t c) {
    CheckCall(block == kBlock && a == 0 && b == 0 && c == 0 && counters.openPolylines == 0,
              [&] { return CallText("BlockAddPolyline", NameOf(block), a, b, c); });
    void* polyline = Make(3);
    if (polyline != nullptr) {
      counters.openPolylines = 1;
      counters.vertices = 0;
    }
    return polyline;
  }
  static void* PD_STDCALL PlineAddVer(void* polyline, std::int32_t zero, double x, double y) {
    const auto call = [&] { return CallText("PlineAddVer", NameOf(polyline), zero, x, y); };
    CheckCall(polyline == &objects[3] && zero == 0 && counters.openPolylines == 1, call);
    CheckCall(++counters.vertices <= gpx::kMaxPolylineVertices, call);
    return Make(2);
  }
  static std::int32_t PD_STDCALL PlineEnd(void* polyline) {
    CheckCall(polyline == &objects[3] && counters.openPolylines == 1 && counters.vertices >= 2,
              [&] { return CallText("PlineEnd", NameOf(polyline)); });
    counters.openPolylines = 0;
    return 1;
  }
  static std::int32_t PD_STDCALL PropPutFloat(void* object, std::int32_t id, double value) {
    CheckCall(object == &objects[2] &&
                  (id == core::kPropPointElevation || id == core::kPropVertexElevation),
              [&] { return CallText("PropPutFloat", NameOf(object), id, value); });
    return 1;
  }
  static std::int32_t PD_STDCALL PropPutStr(void* object, std::int32_t id, const char16_t* text) {
    const auto call = [&] { return CallText("PropPutStr", NameOf(object), id, text); };
    CheckCall(
        object == &objects[2] && id == core::kPropPointLabel && text != nullptr && text[0] != 0,
        call);
    std::size_t length = 0;
    while (text[length] != 0) ++length;
    CheckCall(length <= 256, call);
    return 1;
  }
};

// Every element of the tree has its role cleared; walked with the tree's
// own links, like the walker, so deep inputs need no stack.
void CheckRolesCleared(const CXmlElemList& root) {
  for (CZoObject* top = root.items.head; top != nullptr; top = top->next) {
    auto* element = static_cast<CXmlElement*>(top);
    for (;;) {
      Check(element->userCode == kRoleNone);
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
  static const test_support::FakeCore core(test_support::FunctionsOf<CheckingCalls>());
  counters = Counters{};
  CXmlParser parser;
  if (!parser.IsReady() || !parser.ParseMemory(data, size)) return 0;
  DrawGpxTree(*parser.rootList, u"fuzz.gpx", kDrawing);
  Check(counters.openPolylines == 0);
  Check(gpxState.points == nullptr && gpxState.curPoint == nullptr && gpxState.pointCount == 0);
  CheckRolesCleared(*parser.rootList);
  return 0;
}
