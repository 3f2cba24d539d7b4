// A recording core for the walker's and the driver's tests: installed in the
// entry-point table for as long as it lives, it answers every call and keeps
// it as one line of text, for example
//   BlockAddPoint(B, 500000, 0) -> P1
//   PropPutStr(P1, 5110, "Caf\u00E9")
// Handles are named by what made them: D for kDrawing, B for the model
// block, P1, P2... for points, L1... for polylines, V1... for vertices, null
// for a null handle, ? for one it never gave. Numbers and texts are spelled
// by call_text.h, so equal text means equal values. Two runs of the same
// calls give the same text: RecordCalls compares imports call by call.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "gpx/utm.h"
#include "tests/support/call_text.h"
#include "tests/support/fake_core.h"

namespace test_support {

using Calls = std::vector<std::string>;

// "easting, northing" of a position, as the walk must pass them on.
inline std::string At(double latitude, double longitude) {
  double easting = 0;
  double northing = 0;
  LatLonToUtm(latitude, longitude, easting, northing);
  return ArgumentText(easting) + ", " + ArgumentText(northing);
}

class CallRecorder : public FakeCore {
 public:
  CallRecorder() : FakeCore(FunctionsOf<Answers>()), outer_(active) {
    names_[nullptr] = "null";
    names_[kDrawing] = "D";
    active = this;
  }
  ~CallRecorder() { active = outer_; }

  // The nth call (1-based, counted from the installation) of `operation`
  // ("BlockAddPoint", ...) answers null; it is still recorded.
  void FailCall(const std::string& operation, int nth) { failures_[operation].push_back(nth); }
  // Every call of `operation` answers null.
  void FailAll(const std::string& operation) { failures_[operation].push_back(-1); }
  // Stop keeping call texts (for very large walks); calls are still counted.
  void KeepText(bool keep) { keepText_ = keep; }

  const Calls& calls() const { return calls_; }
  int CountOf(const std::string& operation) const {
    auto it = counts_.find(operation);
    return it == counts_.end() ? 0 : it->second;
  }
  void Clear() { calls_.clear(); }
  // Calls of the given operation, in order, for checks on large walks.
  Calls CallsOf(const std::string& operation) const {
    Calls out;
    for (const std::string& call : calls_) {
      if (call.compare(0, operation.size() + 1, operation + "(") == 0) out.push_back(call);
    }
    return out;
  }

 private:
  // The recorder whose functions are in the table; an inner one hides an
  // outer one until it goes.
  static inline CallRecorder* active = nullptr;

  std::string NameOf(void* handle) const {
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
  void Record(const std::string& text, void* result) { Record(text + " -> " + NameOf(result)); }

  struct Answers {
    static std::int32_t PD_STDCALL DrwNew(void* drawing, const char16_t* fileName,
                                          std::int32_t zero) {
      active->Count("DrwNew");
      active->Record(CallText("DrwNew", active->NameOf(drawing), fileName, zero));
      return 1;
    }
    static void* PD_STDCALL DrwGetFirstObject(void* drawing, std::int32_t kind) {
      void* block = active->NewHandle("B", active->Count("DrwGetFirstObject"));
      active->Record(CallText("DrwGetFirstObject", active->NameOf(drawing), kind), block);
      return block;
    }
    static void* PD_STDCALL BlockAddPoint(void* block, double x, double y) {
      void* point = active->NewHandle("P", active->Count("BlockAddPoint"));
      active->Record(CallText("BlockAddPoint", active->NameOf(block), x, y), point);
      return point;
    }
    static void* PD_STDCALL BlockAddPolyline(void* block, std::int32_t a, std::int32_t b,
                                             std::int32_t c) {
      void* polyline = active->NewHandle("L", active->Count("BlockAddPolyline"));
      active->Record(CallText("BlockAddPolyline", active->NameOf(block), a, b, c), polyline);
      return polyline;
    }
    static void* PD_STDCALL PlineAddVer(void* polyline, std::int32_t zero, double x, double y) {
      void* vertex = active->NewHandle("V", active->Count("PlineAddVer"));
      active->Record(CallText("PlineAddVer", active->NameOf(polyline), zero, x, y), vertex);
      return vertex;
    }
    static std::int32_t PD_STDCALL PlineEnd(void* polyline) {
      active->Count("PlineEnd");
      active->Record(CallText("PlineEnd", active->NameOf(polyline)));
      return 1;
    }
    static std::int32_t PD_STDCALL PropPutFloat(void* object, std::int32_t id, double value) {
      active->Count("PropPutFloat");
      active->Record(CallText("PropPutFloat", active->NameOf(object), id, value));
      return 1;
    }
    static std::int32_t PD_STDCALL PropPutStr(void* object, std::int32_t id, const char16_t* text) {
      active->Count("PropPutStr");
      active->Record(CallText("PropPutStr", active->NameOf(object), id, text));
      return 1;
    }
  };

  CallRecorder* outer_;
  Calls calls_;
  std::map<std::string, int> counts_;
  std::map<std::string, std::vector<int>> failures_;
  std::map<std::string, int> made_;
  std::map<void*, std::string> names_;
  std::uintptr_t serial_ = 0;
  bool keepText_ = true;
};

// The calls that `run` makes, recorded by a recorder of their own: two
// imports of the same content give equal lists, whatever ran before.
template <typename Run>
Calls RecordCalls(Run run) {
  CallRecorder recorder;
  run();
  return recorder.calls();
}

}  // namespace test_support
