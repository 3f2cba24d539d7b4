// Core functions of a test's own in the plug-in's entry-point table, so that
// the driver and the walker run without any core library: the one place that
// puts functions into their slots, and a set of counting functions that
// allocate nothing, for timings and for allocation-failure runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/core_binding.h"

namespace test_support {

// The eight operations, as the core library exports them.
struct CoreFunctions {
  core::DrwNewFn drwNew;
  core::DrwGetFirstObjectFn drwGetFirstObject;
  core::BlockAddPointFn blockAddPoint;
  core::BlockAddPolylineFn blockAddPolyline;
  core::PlineAddVerFn plineAddVer;
  core::PlineEndFn plineEnd;
  core::PropPutFloatFn propPutFloat;
  core::PropPutStrFn propPutStr;
};

// The static member functions DrwNew ... PropPutStr of `Calls`.
template <typename Calls>
constexpr CoreFunctions FunctionsOf() {
  CoreFunctions functions{};
  functions.drwNew = &Calls::DrwNew;
  functions.drwGetFirstObject = &Calls::DrwGetFirstObject;
  functions.blockAddPoint = &Calls::BlockAddPoint;
  functions.blockAddPolyline = &Calls::BlockAddPolyline;
  functions.plineAddVer = &Calls::PlineAddVer;
  functions.plineEnd = &Calls::PlineEnd;
  functions.propPutFloat = &Calls::PropPutFloat;
  functions.propPutStr = &Calls::PropPutStr;
  return functions;
}

// Puts `functions` into their slots of coreEntryPoints, found by name, for
// as long as it lives; then the table is as it was before.
class FakeCore {
 public:
  explicit FakeCore(const CoreFunctions& functions) {
    std::memcpy(saved_, coreEntryPoints, sizeof saved_);
    Install("pdDrwNew", reinterpret_cast<void*>(functions.drwNew));
    Install("pdDrwGetFirstObject", reinterpret_cast<void*>(functions.drwGetFirstObject));
    Install("pdBlockAddPoint", reinterpret_cast<void*>(functions.blockAddPoint));
    Install("pdBlockAddPolyline", reinterpret_cast<void*>(functions.blockAddPolyline));
    Install("pdPlineAddVer", reinterpret_cast<void*>(functions.plineAddVer));
    Install("pdPlineEnd", reinterpret_cast<void*>(functions.plineEnd));
    Install("pdPropPutFloat", reinterpret_cast<void*>(functions.propPutFloat));
    Install("pdPropPutStr", reinterpret_cast<void*>(functions.propPutStr));
  }
  ~FakeCore() { std::memcpy(coreEntryPoints, saved_, sizeof saved_); }
  FakeCore(const FakeCore&) = delete;
  FakeCore& operator=(const FakeCore&) = delete;

 private:
  static void Install(const char* name, void* function) {
    for (std::size_t i = 0; i < kCoreEntryPointCount; ++i) {
      if (std::strcmp(coreEntryPointNames[i], name) == 0) coreEntryPoints[i] = function;
    }
  }

  void* saved_[kCoreEntryPointCount];
};

// The drawing handle that tests pass to the driver and the walker; never
// dereferenced.
inline char drawingObject;
inline void* const kDrawing = &drawingObject;

// ---- Counting core functions --------------------------------------------------

// What the counting functions were asked to make, and the sum of every
// coordinate and elevation, which keeps all that the walk computes alive.
struct Tally {
  std::uint64_t points = 0;
  std::uint64_t polylines = 0;
  std::uint64_t vertices = 0;
  double checksum = 0;
};
inline Tally tally;

// Distinct non-null handles for what the counting functions make.
inline char countingHandles[4];

// Every call succeeds and allocates nothing; only `tally` changes.
struct CountingCalls {
  static std::int32_t PD_STDCALL DrwNew(void*, const char16_t*, std::int32_t) { return 1; }
  static void* PD_STDCALL DrwGetFirstObject(void*, std::int32_t) { return &countingHandles[0]; }
  static void* PD_STDCALL BlockAddPoint(void*, double x, double y) {
    ++tally.points;
    tally.checksum += x + y;
    return &countingHandles[1];
  }
  static void* PD_STDCALL BlockAddPolyline(void*, std::int32_t, std::int32_t, std::int32_t) {
    ++tally.polylines;
    return &countingHandles[2];
  }
  static void* PD_STDCALL PlineAddVer(void*, std::int32_t, double x, double y) {
    ++tally.vertices;
    tally.checksum += x + y;
    return &countingHandles[3];
  }
  static std::int32_t PD_STDCALL PlineEnd(void*) { return 1; }
  static std::int32_t PD_STDCALL PropPutFloat(void*, std::int32_t, double value) {
    tally.checksum += value;
    return 1;
  }
  static std::int32_t PD_STDCALL PropPutStr(void*, std::int32_t, const char16_t*) { return 1; }
};

// The counting functions in the table for as long as it lives.
class CountingCore : public FakeCore {
 public:
  CountingCore() : FakeCore(FunctionsOf<CountingCalls>()) {}
};

}  // namespace test_support
