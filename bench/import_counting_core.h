// Counting core functions for the import's timings, native and under Wine:
// installed directly in the core entry-point slots, so that the import runs
// without any core library and its cost is the plug-in's alone. They count
// what was made and sum the coordinates and elevations, so that nothing the
// walk computes can be optimised away.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/core_binding.h"

namespace counting_core {

struct Tally {
  std::uint64_t points = 0;
  std::uint64_t polylines = 0;
  std::uint64_t vertices = 0;
  double checksum = 0;  // keeps the coordinates alive
};
inline Tally tally;

// Distinct handles for the drawing, the block, the polylines and the rest.
inline char handles[4];
inline void* const kDrawing = &handles[0];

inline std::int32_t PD_STDCALL DrwNew(void*, const char16_t*, std::int32_t) { return 1; }
inline void* PD_STDCALL FirstObject(void*, std::int32_t) { return &handles[0]; }
inline void* PD_STDCALL AddPoint(void*, double x, double y) {
  ++tally.points;
  tally.checksum += x + y;
  return &handles[1];
}
inline void* PD_STDCALL AddPolyline(void*, std::int32_t, std::int32_t, std::int32_t) {
  ++tally.polylines;
  return &handles[2];
}
inline void* PD_STDCALL AddVer(void*, std::int32_t, double x, double y) {
  ++tally.vertices;
  tally.checksum += x + y;
  return &handles[3];
}
inline std::int32_t PD_STDCALL PlineEnd(void*) { return 1; }
inline std::int32_t PD_STDCALL PutFloat(void*, std::int32_t, double v) {
  tally.checksum += v;
  return 1;
}
inline std::int32_t PD_STDCALL PutStr(void*, std::int32_t, const char16_t*) { return 1; }

inline void Install() {
  struct Slot {
    const char* name;
    void* function;
  };
  const Slot slots[] = {
      {"pdDrwNew", reinterpret_cast<void*>(&DrwNew)},
      {"pdDrwGetFirstObject", reinterpret_cast<void*>(&FirstObject)},
      {"pdBlockAddPoint", reinterpret_cast<void*>(&AddPoint)},
      {"pdBlockAddPolyline", reinterpret_cast<void*>(&AddPolyline)},
      {"pdPlineAddVer", reinterpret_cast<void*>(&AddVer)},
      {"pdPlineEnd", reinterpret_cast<void*>(&PlineEnd)},
      {"pdPropPutFloat", reinterpret_cast<void*>(&PutFloat)},
      {"pdPropPutStr", reinterpret_cast<void*>(&PutStr)},
  };
  for (const Slot& slot : slots) {
    for (std::size_t i = 0; i < kCoreEntryPointCount; ++i) {
      if (std::strcmp(coreEntryPointNames[i], slot.name) == 0) coreEntryPoints[i] = slot.function;
    }
  }
}

}  // namespace counting_core
