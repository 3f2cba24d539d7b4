// The stand-in core's process-wide state: the drawings, the handle table,
// the records of calls, the counters and the failure injection.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/core_ids.h"
#include "standin/core/drawing.h"

namespace standin {

// The eight operations the plug-in calls, for counting and failure injection.
enum class Operation : std::size_t {
  kDrwNew,
  kDrwGetFirstObject,
  kBlockAddPoint,
  kBlockAddPolyline,
  kPlineAddVer,
  kPlineEnd,
  kPropPutFloat,
  kPropPutStr,
};
inline constexpr std::size_t kOperationCount = 8;

// The exported name of an operation; null for an out-of-range value.
const char* OperationName(Operation operation);
// The operation of that exported name; false if there is none.
bool FindOperation(const char* name, Operation& operation);

// A handle is its serial shifted past the kind's bits, and the kind.
inline constexpr unsigned kHandleKindBits = 3;
enum class HandleKind : std::uintptr_t {
  kDrawing = 1,
  kBlock = 2,
  kPoint = 3,
  kPolyline = 4,
  kVertex = 5,
};

class CoreState {
 public:
  // ---- the host's side ----
  void* CreateDrawing();
  bool DeleteDrawing(void* drawing);
  // The drawing behind a drawing handle, or null (not counted as a misuse:
  // this is how the host and the tests read drawings back).
  const Drawing* FindDrawing(void* drawing);
  // Renames the drawing behind a drawing handle; false for any other handle.
  bool RenameDrawing(void* drawing, const char16_t* name);

  // ---- the eight operations; each counts, may fail by injection, records ----
  std::int32_t DrwNew(void* drawing, const char16_t* fileName, std::int32_t zero);
  void* DrwGetFirstObject(void* drawing, std::int32_t kind);
  void* BlockAddPoint(void* block, double x, double y);
  void* BlockAddPolyline(void* block, std::int32_t a, std::int32_t b, std::int32_t c);
  void* PlineAddVer(void* pline, std::int32_t zero, double x, double y);
  std::int32_t PlineEnd(void* pline);
  std::int32_t PropPutFloat(void* object, std::int32_t id, double value);
  std::int32_t PropPutStr(void* object, std::int32_t id, const char16_t* text);

  // ---- watching and steering ----
  void SetRecording(bool on) { recording_ = on; }
  void ClearRecords();
  const std::vector<std::string>& records() const { return records_; }
  std::int32_t CallCount(Operation operation) const;
  // Calls of all eight together.
  std::int32_t CallCount() const;
  std::int32_t misuseCount() const { return misuses_; }
  std::int32_t outOfMemoryCount() const { return outOfMemory_; }
  void ResetCounters();
  void FailCalls(Operation operation, std::int32_t nth);
  void Reset();

 private:
  struct DrawingSlot {
    Drawing drawing;
    std::uint32_t generation = 0;  // raised by pdDrwNew: entity handles go stale
    void* block = nullptr;
    std::size_t liveEntities = 0;  // entity handles made in this generation
    // Vertices of the polyline ended last: the room a new polyline's array
    // starts with, so that a run of similar polylines (the pieces of a long
    // track) fills its arrays without moving them while growing.
    std::size_t lastPolylineLength = 0;
  };
  // What a handle stands for.
  struct Entry {
    HandleKind kind;
    std::uint64_t drawing;  // serial of the drawing the object belongs to
    std::uint32_t generation;
    std::size_t index;   // point or polyline index
    std::size_t vertex;  // vertex index within the polyline
  };
  // Entity handles made one after another for consecutive objects of one
  // list (the points of a drawing, the vertices of one polyline, ...) share
  // one run: the handle of serial `firstSerial + k` stands for the k-th
  // object after the run's first. The plug-in makes its handles in that
  // order, so a drawing of a million vertices needs a handful of runs rather
  // than a table entry per handle.
  struct Run {
    std::uintptr_t firstSerial;
    std::size_t count;
    Entry first;  // the run's first handle
  };
  struct Resolved {
    DrawingSlot* slot = nullptr;
    Entry entry{};
    explicit operator bool() const { return slot != nullptr; }
  };

  void* NewHandle(HandleKind kind, std::uint64_t drawing, std::uint32_t generation,
                  std::size_t index, std::size_t vertex);
  void* NewEntityHandle(DrawingSlot& slot, HandleKind kind, std::uint64_t drawing,
                        std::size_t index, std::size_t vertex);
  // The drawing of that serial, or null.
  DrawingSlot* FindSlot(std::uint64_t drawing);
  // The entry of `handle` if it was made as a handle of `kind`.
  bool FindEntry(std::uintptr_t handle, HandleKind kind, Entry& entry) const;
  // The entity handles of `slot` went stale (new generation, or deleted).
  void ForgetEntities(DrawingSlot& slot);
  // The live object of `handle`, if it is of `kind`; else a misuse.
  Resolved Resolve(void* handle, HandleKind kind);
  // Whether any kind matches, without counting a misuse.
  Resolved Peek(void* handle, HandleKind kind);
  // Counts the call and answers whether it is to fail by injection.
  bool StartCall(Operation operation);
  // Counts the call and makes the change unless it is to fail by injection.
  // A change that runs out of memory leaves the drawing as it was and is
  // counted as failed; answers false then.
  template <typename Change>
  bool Carry(Operation operation, Change change);
  // The handle of the object just appended to `objects`; if no handle can be
  // made, the object is taken out again and the failure passed on.
  template <typename Objects, typename MakeHandle>
  void* AddedOrUndone(Objects& objects, MakeHandle makeHandle);
  // Keeps the call's record when recording. A record that cannot be kept
  // counts the call as failed for want of memory, unless it already is
  // (`carried` false).
  template <typename MakeLine>
  void RecordCall(bool carried, const MakeLine& makeLine) {
    if (recording_) [[unlikely]]
      KeepRecord(carried, makeLine);
  }
  // Out of line: the calls stay short while nothing is recorded.
  template <typename MakeLine>
  [[gnu::noinline]] void KeepRecord(bool carried, const MakeLine& makeLine);
  void Misuse() { ++misuses_; }

  std::string NameOf(void* handle);

  // The polyline vertices are being added to, resolved once: the plug-in
  // adds vertex after vertex to the polyline it has just made and sets the
  // elevation of the vertex it has just added. Handles are never given
  // again, so an equal handle is the same object; the whole cache is dropped
  // with the entities it points into (ForgetEntities).
  struct OpenPolyline {
    void* handle = nullptr;  // null: nothing cached
    DrawingSlot* slot = nullptr;
    std::uint64_t drawing = 0;
    std::size_t index = 0;
    // While the handles made last are this polyline's vertices, the run
    // that holds them (in runs_) and the serial that continues it.
    bool runOpen = false;
    std::size_t run = 0;
    std::uintptr_t nextSerial = 0;
  };
  // The vertex added last, until its array may move (the next vertex of
  // any polyline, or the end of its own).
  struct LastVertex {
    void* handle = nullptr;  // null: nothing cached
    Vertex* vertex = nullptr;
  };
  // The cached polyline of `pline`, resolved now if it is another one; null
  // (a misuse counted) for a handle that is no live polyline.
  OpenPolyline* OpenedPolyline(void* pline) {
    if (pline != nullptr && pline == openPolyline_.handle) return &openPolyline_;
    return OpenPolylineAnew(pline);
  }
  OpenPolyline* OpenPolylineAnew(void* pline);
  // The new vertex handle for the vertex just appended to `open`'s
  // polyline: continues its run without a lookup, or starts one.
  void* NewVertexHandle(OpenPolyline& open, std::size_t vertex) {
    if (!open.runOpen || open.nextSerial != nextSerial_) return StartVertexRun(open, vertex);
    const auto serial = static_cast<std::uintptr_t>(nextSerial_++);
    ++runs_[open.run].count;
    ++open.nextSerial;
    ++open.slot->liveEntities;
    ++liveEntities_;
    return reinterpret_cast<void*>((serial << kHandleKindBits) |
                                   static_cast<std::uintptr_t>(HandleKind::kVertex));
  }
  void* StartVertexRun(OpenPolyline& open, std::size_t vertex);
  // The vertex behind `object` when `id` is the vertex elevation, or null.
  Vertex* FindVertexForElevation(void* object, std::int32_t id) {
    if (object != nullptr && object == lastVertex_.handle && id == kPropVertexElevation) {
      return lastVertex_.vertex;
    }
    return FindVertexForElevationAnew(object, id);
  }
  Vertex* FindVertexForElevationAnew(void* object, std::int32_t id);
  // The vertex arrays of a drawing's polylines, emptied, kept for the
  // polylines of the next drawing (up to kSpareVertexBytes of them).
  void KeepVertexArrays(Drawing& drawing);
  void KeepSpare(std::vector<Vertex>& vertices);  // left empty, without room
  void StartWithRoom(std::vector<Vertex>& vertices, std::size_t length);
  void ForgetCache() {
    openPolyline_ = OpenPolyline{};
    lastVertex_ = LastVertex{};
  }
  OpenPolyline openPolyline_;
  LastVertex lastVertex_;

  std::uint64_t nextSerial_ = 1;
  std::map<std::uint64_t, DrawingSlot> drawings_;
  // The drawing found last (nodes of the map stay where they are until erased).
  std::uint64_t lastSlotSerial_ = 0;
  DrawingSlot* lastSlot_ = nullptr;
  // Drawing and block handles, a few per drawing, kept for good.
  std::unordered_map<std::uintptr_t, Entry> drawingHandles_;
  // Entity handles, in runs by ascending serial. Stale runs are dropped
  // together once no entity handle of any drawing is live any more.
  std::vector<Run> runs_;
  std::size_t liveEntities_ = 0;
  // Vertex arrays of drawings deleted or begun anew, empty with their room:
  // a new drawing's polylines take them instead of fresh memory, which some
  // heaps (Wine's, for blocks of half a megabyte and more) map and the
  // kernel then faults in page by page at every import.
  static constexpr std::size_t kSpareVertexBytes = std::size_t{32} << 20;
  std::vector<std::vector<Vertex>> spareVertices_;
  std::size_t spareVertexBytes_ = 0;

  bool recording_ = false;
  std::vector<std::string> records_;
  std::unordered_map<std::uintptr_t, std::uint32_t> handleNames_;

  std::array<std::int32_t, kOperationCount> calls_{};
  struct Injection {
    std::int32_t countdown = 0;  // the call that brings it to 0 fails
    bool always = false;
  };
  std::array<Injection, kOperationCount> injections_{};
  std::int32_t misuses_ = 0;
  // Calls that could not be carried out for want of memory.
  std::int32_t outOfMemory_ = 0;
};

// The one state of the loaded library, made at its first use.
CoreState& StartState();
// Where it is once made. An export reaches it with one load and no call, so
// that the doubles it was given stay in their registers (in the 32-bit
// build a call makes it keep them in memory across the call).
inline std::atomic<CoreState*> madeState{nullptr};

inline CoreState& State() {
  CoreState* const state = madeState.load(std::memory_order_acquire);
  if (state != nullptr) [[likely]]
    return *state;
  return StartState();
}

}  // namespace standin
