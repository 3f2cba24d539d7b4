// A recording stand-in for the eight core operations, installed directly in
// their coreEntryPoints slots, so that the walker and the driver can be tested
// without loading any library.
//
// Every call becomes one line of text, for example
//   BlockAddPoint(B, 500000, 0) -> P1
//   PropPutStr(P1, 5110, "Caf\u00e9")
// Handles are named by what made them: D for the test's drawing, B for the
// model block, P1, P2... for points, L1... for polylines, V1... for vertices,
// null for a null handle. Doubles are printed with 17 significant digits, so
// equal text means equal values.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/core_binding.h"
#include "gpx/utm.h"

namespace fake_core {

// The drawing handle tests pass to the driver.
inline char drawingObject;
inline void* const kDrawing = &drawingObject;

inline std::string Num(double value) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.17g", value);
  return buffer;
}

// "easting, northing" of a position, as the walker must pass them.
inline std::string At(double latitude, double longitude) {
  double easting = 0;
  double northing = 0;
  LatLonToUtm(latitude, longitude, easting, northing);
  return Num(easting) + ", " + Num(northing);
}

inline std::string Quote(const char16_t* text) {
  if (text == nullptr) return "null";
  std::string out = "\"";
  for (; *text != 0; ++text) {
    const char16_t c = *text;
    if (c >= 0x20 && c < 0x7F && c != u'"' && c != u'\\') {
      out.push_back(static_cast<char>(c));
    } else {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(c));
      out += buffer;
    }
  }
  return out + "\"";
}

class FakeCore;
inline FakeCore* active = nullptr;

class FakeCore {
 public:
  FakeCore() {
    for (std::size_t i = 0; i < kCoreEntryPointCount; ++i) saved_[i] = coreEntryPoints[i];
    Install("pdDrwNew", reinterpret_cast<void*>(&DrwNew));
    Install("pdDrwGetFirstObject", reinterpret_cast<void*>(&DrwGetFirstObject));
    Install("pdBlockAddPoint", reinterpret_cast<void*>(&BlockAddPoint));
    Install("pdBlockAddPolyline", reinterpret_cast<void*>(&BlockAddPolyline));
    Install("pdPlineAddVer", reinterpret_cast<void*>(&PlineAddVer));
    Install("pdPlineEnd", reinterpret_cast<void*>(&PlineEnd));
    Install("pdPropPutFloat", reinterpret_cast<void*>(&PropPutFloat));
    Install("pdPropPutStr", reinterpret_cast<void*>(&PropPutStr));
    names_[nullptr] = "null";
    names_[kDrawing] = "D";
    active = this;
  }
  ~FakeCore() {
    for (std::size_t i = 0; i < kCoreEntryPointCount; ++i) coreEntryPoints[i] = saved_[i];
    active = nullptr;
  }
  FakeCore(const FakeCore&) = delete;
  FakeCore& operator=(const FakeCore&) = delete;

  // The nth call (1-based, counted from the installation) of `operation`
  // ("BlockAddPoint", ...) answers null; it is still recorded.
  void FailCall(const std::string& operation, int nth) { failures_[operation].push_back(nth); }
  // Every call of `operation` answers null.
  void FailAll(const std::string& operation) { failures_[operation].push_back(-1); }
  // Stop keeping call texts (for very large walks); calls are still counted.
  void KeepText(bool keep) { keepText_ = keep; }

  const std::vector<std::string>& calls() const { return calls_; }
  int CountOf(const std::string& operation) const {
    auto it = counts_.find(operation);
    return it == counts_.end() ? 0 : it->second;
  }
  void Clear() { calls_.clear(); }
  // Calls of the given operation, in order, for checks on large walks.
  std::vector<std::string> CallsOf(const std::string& operation) const {
    std::vector<std::string> out;
    for (const std::string& call : calls_) {
      if (call.compare(0, operation.size() + 1, operation + "(") == 0) out.push_back(call);
    }
    return out;
  }

 private:
  static void Install(const char* name, void* function) {
    for (std::size_t i = 0; i < kCoreEntryPointCount; ++i) {
      if (std::string(coreEntryPointNames[i]) == name) coreEntryPoints[i] = function;
    }
  }

  std::string NameOf(void* handle) {
    auto it = names_.find(handle);
    return it == names_.end() ? "?" : it->second;
  }

  // Counts the call; true when it is to fail.
  bool Count(const std::string& operation) {
    const int n = ++counts_[operation];
    for (int nth : failures_[operation]) {
      if (nth == -1 || nth == n) return true;
    }
    return false;
  }

  // A new handle named `prefix` + number (B alone for the block), or null
  // when failing. Handles are never dereferenced, only told apart.
  void* NewHandle(const std::string& prefix, bool fail) {
    if (fail) return nullptr;
    void* handle = reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x10000 + 16 * ++serial_));
    const int n = ++made_[prefix];
    names_[handle] = prefix == "B" ? "B" : prefix + std::to_string(n);
    return handle;
  }

  void Record(const std::string& text) {
    if (keepText_) calls_.push_back(text);
  }

  static std::int32_t PD_STDCALL DrwNew(void* drawing, const char16_t* fileName,
                                        std::int32_t zero) {
    active->Count("DrwNew");
    active->Record("DrwNew(" + active->NameOf(drawing) + ", " + Quote(fileName) + ", " +
                   std::to_string(zero) + ")");
    return 1;
  }
  static void* PD_STDCALL DrwGetFirstObject(void* drawing, std::int32_t kind) {
    const bool fail = active->Count("DrwGetFirstObject");
    void* block = active->NewHandle("B", fail);
    active->Record("DrwGetFirstObject(" + active->NameOf(drawing) + ", " +
                   std::to_string(kind) + ") -> " + active->NameOf(block));
    return block;
  }
  static void* PD_STDCALL BlockAddPoint(void* block, double x, double y) {
    const bool fail = active->Count("BlockAddPoint");
    void* point = active->NewHandle("P", fail);
    active->Record("BlockAddPoint(" + active->NameOf(block) + ", " + Num(x) + ", " + Num(y) +
                   ") -> " + active->NameOf(point));
    return point;
  }
  static void* PD_STDCALL BlockAddPolyline(void* block, std::int32_t a, std::int32_t b,
                                           std::int32_t c) {
    const bool fail = active->Count("BlockAddPolyline");
    void* polyline = active->NewHandle("L", fail);
    active->Record("BlockAddPolyline(" + active->NameOf(block) + ", " + std::to_string(a) +
                   ", " + std::to_string(b) + ", " + std::to_string(c) + ") -> " +
                   active->NameOf(polyline));
    return polyline;
  }
  static void* PD_STDCALL PlineAddVer(void* polyline, std::int32_t zero, double x, double y) {
    const bool fail = active->Count("PlineAddVer");
    void* vertex = active->NewHandle("V", fail);
    active->Record("PlineAddVer(" + active->NameOf(polyline) + ", " + std::to_string(zero) +
                   ", " + Num(x) + ", " + Num(y) + ") -> " + active->NameOf(vertex));
    return vertex;
  }
  static std::int32_t PD_STDCALL PlineEnd(void* polyline) {
    active->Count("PlineEnd");
    active->Record("PlineEnd(" + active->NameOf(polyline) + ")");
    return 1;
  }
  static std::int32_t PD_STDCALL PropPutFloat(void* object, std::int32_t id, double value) {
    active->Count("PropPutFloat");
    active->Record("PropPutFloat(" + active->NameOf(object) + ", " + std::to_string(id) +
                   ", " + Num(value) + ")");
    return 1;
  }
  static std::int32_t PD_STDCALL PropPutStr(void* object, std::int32_t id,
                                            const char16_t* text) {
    active->Count("PropPutStr");
    active->Record("PropPutStr(" + active->NameOf(object) + ", " + std::to_string(id) + ", " +
                   Quote(text) + ")");
    return 1;
  }

  void* saved_[kCoreEntryPointCount];
  std::vector<std::string> calls_;
  std::map<std::string, int> counts_;
  std::map<std::string, std::vector<int>> failures_;
  std::map<std::string, int> made_;
  std::map<void*, std::string> names_;
  std::uintptr_t serial_ = 0;
  bool keepText_ = true;
};

}  // namespace fake_core
