#include "standin/core/core_state.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "standin/core/record_text.h"

namespace standin {

namespace {

// In the order of the Operation enumerators: OperationName and FindOperation convert between
// position and enumerator by a plain cast.
constexpr std::array<const char*, kOperationCount> kOperationNames = {
    "pdDrwNew",      "pdDrwGetFirstObject", "pdBlockAddPoint", "pdBlockAddPolyline",
    "pdPlineAddVer", "pdPlineEnd",          "pdPropPutFloat",  "pdPropPutStr",
};

constexpr unsigned kKindBits = kHandleKindBits;
constexpr std::uintptr_t kKindMask = (std::uintptr_t{1} << kKindBits) - 1;

// Whether the handle `serial` for `entry` continues `run`: the next serial,
// the same list, the next object of it.
template <typename Run, typename Entry>
bool ExtendsRun(const Run& run, std::uintptr_t serial, const Entry& entry) {
  const Entry& first = run.first;
  // Serials are shared by all drawings and kinds, so a handle made for something else in between
  // leaves a gap here and ends the run.
  if (serial != run.firstSerial + run.count || entry.kind != first.kind ||
      entry.drawing != first.drawing || entry.generation != first.generation) {
    return false;
  }
  // For a vertex, `index` names the polyline and has to stay the same while `vertex` advances.
  // With a run that starts at vertex 0 and has a count of 3, only vertex 3 of that polyline
  // continues it.
  if (entry.kind == HandleKind::kVertex) {
    return entry.index == first.index && entry.vertex == first.vertex + run.count;
  }
  return entry.index == first.index + run.count;
}

// The entry of the handle `offset` places into `run`.
template <typename Run>
auto RunEntry(const Run& run, std::uintptr_t offset) {
  auto entry = run.first;
  // The reverse of ExtendsRun, and it must advance the same field. In a run whose first point has
  // index 4, offset 2 gives the point of index 6.
  if (entry.kind == HandleKind::kVertex) {
    entry.vertex += offset;
  } else {
    entry.index += offset;
  }
  return entry;
}

std::size_t Index(Operation operation) { return static_cast<std::size_t>(operation); }

std::string IntText(std::int64_t value) { return std::to_string(value); }

// Joins the parts in order (a braced list is evaluated left to right, so
// handles are named in the order they are written).
std::string Join(std::initializer_list<std::string_view> parts) {
  // The views may point into temporary strings of the caller, such as those from NameOf. These
  // live until the caller's whole expression ends, and the text is copied before that.
  std::string line;
  for (std::string_view part : parts) line.append(part);
  return line;
}

}  // namespace

// Gives a new polyline's empty array room for `length` vertices: a spare
// array of at least that room (of any room for the first polyline of a
// drawing, whose length is not guessed), or else room of its own. Growing
// an array moves what it holds, and under some heaps (Wine's, for blocks of
// half a megabyte and more) every move is a block mapped afresh, touched
// page by page. Only a guess: without the room the array grows as usual.
void CoreState::StartWithRoom(std::vector<Vertex>& vertices, std::size_t length) {
  if (vertices.capacity() != 0) return;
  for (std::size_t i = spareVertices_.size(); i-- > 0;) {
    if (spareVertices_[i].capacity() < length) continue;
    vertices.swap(spareVertices_[i]);
    spareVertices_.erase(spareVertices_.begin() + static_cast<std::ptrdiff_t>(i));
    spareVertexBytes_ -= vertices.capacity() * sizeof(Vertex);
    return;
  }
  if (length == 0) return;
  try {
    vertices.reserve(length);
  } catch (const std::bad_alloc&) {
  }
}

void CoreState::KeepSpare(std::vector<Vertex>& vertices) {
  const std::size_t bytes = vertices.capacity() * sizeof(Vertex);
  if (bytes == 0 || spareVertexBytes_ + bytes > kSpareVertexBytes) return;
  try {
    spareVertices_.emplace_back();
  } catch (const std::bad_alloc&) {
    return;  // given back to the heap instead
  }
  vertices.clear();
  spareVertices_.back().swap(vertices);
  spareVertexBytes_ += bytes;
}

void CoreState::KeepVertexArrays(Drawing& drawing) {
  for (Polyline& polyline : drawing.polylines) KeepSpare(polyline.vertices);
}

const char* OperationName(Operation operation) {
  const std::size_t i = Index(operation);
  return i < kOperationCount ? kOperationNames[i] : nullptr;
}

// On false, `operation` keeps the value it had.
bool FindOperation(const char* name, Operation& operation) {
  if (name == nullptr) return false;
  for (std::size_t i = 0; i < kOperationCount; ++i) {
    if (std::strcmp(name, kOperationNames[i]) == 0) {
      operation = static_cast<Operation>(i);
      return true;
    }
  }
  return false;
}

CoreState& StartState() {
  static CoreState state;
  madeState.store(&state, std::memory_order_release);
  return state;
}

// ---- handles ----

void* CoreState::NewHandle(HandleKind kind, std::uint64_t drawing, std::uint32_t generation,
                           std::size_t index, std::size_t vertex) {
  const auto serial = static_cast<std::uintptr_t>(nextSerial_++);
  const std::uintptr_t value = (serial << kKindBits) | static_cast<std::uintptr_t>(kind);
  const Entry entry{kind, drawing, generation, index, vertex};
  if (kind == HandleKind::kDrawing || kind == HandleKind::kBlock) {
    drawingHandles_.emplace(value, entry);
  } else if (!runs_.empty() && ExtendsRun(runs_.back(), serial, entry)) {
    ++runs_.back().count;
  } else {
    runs_.push_back(Run{serial, 1, entry});
  }
  return reinterpret_cast<void*>(value);
}

void* CoreState::NewEntityHandle(DrawingSlot& slot, HandleKind kind, std::uint64_t drawing,
                                 std::size_t index, std::size_t vertex) {
  // The handle comes first because it may throw. The two counts rise only afterwards and so stay
  // in step: `liveEntities_` is the sum of the slots' counts.
  void* handle = NewHandle(kind, drawing, slot.generation, index, vertex);
  ++slot.liveEntities;
  ++liveEntities_;
  return handle;
}

bool CoreState::FindEntry(std::uintptr_t handle, HandleKind kind, Entry& entry) const {
  if (kind == HandleKind::kDrawing || kind == HandleKind::kBlock) {
    const auto found = drawingHandles_.find(handle);
    if (found == drawingHandles_.end()) return false;
    entry = found->second;
    return true;
  }
  const std::uintptr_t serial = handle >> kKindBits;
  // The newest runs first: the plug-in mostly sets a property of the object
  // it has just made, or adds a vertex to the polyline made just before.
  const Run* run = nullptr;
  const std::size_t runs = runs_.size();
  if (runs != 0 && serial >= runs_[runs - 1].firstSerial) {
    run = &runs_[runs - 1];
  } else if (runs > 1 && serial >= runs_[runs - 2].firstSerial) {
    run = &runs_[runs - 2];
  } else {
    const auto after =
        std::upper_bound(runs_.begin(), runs_.end(), serial,
                         [](std::uintptr_t s, const Run& r) { return s < r.firstSerial; });
    if (after == runs_.begin()) return false;
    run = &*(after - 1);
  }
  const std::uintptr_t offset = serial - run->firstSerial;
  if (offset >= run->count || run->first.kind != kind) return false;
  entry = RunEntry(*run, offset);
  return true;
}

void CoreState::ForgetEntities(DrawingSlot& slot) {
  ForgetCache();
  liveEntities_ -= slot.liveEntities;
  slot.liveEntities = 0;
  // Every run left is stale: no handle can resolve through them any more,
  // and serials are never given again, so they can all go, with their memory.
  if (liveEntities_ == 0) std::vector<Run>().swap(runs_);
}

CoreState::DrawingSlot* CoreState::FindSlot(std::uint64_t drawing) {
  // Successive calls mostly concern one drawing, so the map search is usually skipped. The kept
  // pointer must be cleared before its slot is erased, as DeleteDrawing does.
  if (lastSlot_ != nullptr && lastSlotSerial_ == drawing) return lastSlot_;
  const auto found = drawings_.find(drawing);
  if (found == drawings_.end()) return nullptr;
  lastSlotSerial_ = drawing;
  lastSlot_ = &found->second;
  return lastSlot_;
}

// Gives an empty result at the first test that fails: the kind bits, the entry, the drawing, and
// for entities the generation.
CoreState::Resolved CoreState::Peek(void* handle, HandleKind kind) {
  const auto value = reinterpret_cast<std::uintptr_t>(handle);
  if ((value & kKindMask) != static_cast<std::uintptr_t>(kind)) return {};
  Entry entry;
  if (!FindEntry(value, kind, entry)) return {};
  DrawingSlot* slot = FindSlot(entry.drawing);
  if (slot == nullptr) return {};
  const bool isEntity = kind != HandleKind::kDrawing && kind != HandleKind::kBlock;
  // Only entities are compared. Drawing and block handles are made with generation 0 and remain
  // good after DrwNew has raised the slot's generation.
  if (isEntity && entry.generation != slot->generation) return {};
  return {slot, entry};
}

// For operations that accept a single kind of handle. Where more than one kind is possible, Peek
// is used, so that a failed first guess is not counted.
CoreState::Resolved CoreState::Resolve(void* handle, HandleKind kind) {
  const Resolved resolved = Peek(handle, kind);
  if (!resolved) Misuse();
  return resolved;
}

void* CoreState::CreateDrawing() {
  // Read before NewHandle advances it, so the drawing's key in `drawings_` equals the serial in
  // its handle. In a fresh state the drawing takes serial 1 and handle 9 (1 * 8 + 1), and its
  // block serial 2 and handle 18 (2 * 8 + 2).
  const std::uint64_t serial = nextSerial_;
  void* handle = NewHandle(HandleKind::kDrawing, serial, 0, 0, 0);
  try {
    DrawingSlot& slot = drawings_[serial];
    slot.block = NewHandle(HandleKind::kBlock, serial, 0, 0, 0);
  } catch (const std::bad_alloc&) {
    // All or nothing: no drawing handle without its drawing and block.
    drawings_.erase(serial);
    // Making the block handle is the last step that can throw, so there is never a block entry to
    // take back.
    drawingHandles_.erase(reinterpret_cast<std::uintptr_t>(handle));
    throw;
  }
  return handle;
}

bool CoreState::DeleteDrawing(void* drawing) {
  const Resolved resolved = Resolve(drawing, HandleKind::kDrawing);
  if (!resolved) return false;
  // Its handles no longer resolve: the drawing and block handles find no
  // drawing, and its entity runs go once nothing else holds live ones.
  ForgetEntities(*resolved.slot);
  KeepVertexArrays(resolved.slot->drawing);
  lastSlot_ = nullptr;
  drawings_.erase(resolved.entry.drawing);
  return true;
}

// The pointer stays valid until the drawing is deleted, since map nodes do not move. What it shows
// changes with later operations.
const Drawing* CoreState::FindDrawing(void* drawing) {
  const Resolved resolved = Peek(drawing, HandleKind::kDrawing);
  return resolved.slot != nullptr ? &resolved.slot->drawing : nullptr;
}

// Unlike DrwNew, this keeps the contents and the generation, so entity handles remain good. It is
// neither counted nor recorded.
bool CoreState::RenameDrawing(void* drawing, const char16_t* name) {
  const Resolved resolved = Peek(drawing, HandleKind::kDrawing);
  if (resolved.slot == nullptr) return false;
  resolved.slot->drawing.name = name;
  return true;
}

// ---- calls ----

bool CoreState::StartCall(Operation operation) {
  const std::size_t i = Index(operation);
  // Counted before the injection is looked at, so a call failed on purpose still shows in
  // CallCount.
  ++calls_[i];
  Injection& injection = injections_[i];
  if (injection.always) return true;
  // With a countdown of 3, two calls pass (3 to 2, 2 to 1) and the third fails on reaching 0.
  // Later calls pass again, because 0 no longer counts down.
  if (injection.countdown > 0 && --injection.countdown == 0) return true;
  return false;
}

// Names handles h1, h2 and so on in the order they first appear in the records, so that records do
// not depend on the handle values. The handle is not checked: a stale or foreign one gets a name
// too.
std::string CoreState::NameOf(void* handle) {
  if (handle == nullptr) return "null";
  const auto value = reinterpret_cast<std::uintptr_t>(handle);
  // The next number is worked out before the insertion and is dropped if the handle already has a
  // name.
  const auto [it, added] =
      handleNames_.emplace(value, static_cast<std::uint32_t>(handleNames_.size() + 1));
  std::string name = "h";
  name += std::to_string(it->second);
  return name;
}

// When the change is skipped or runs out of memory, the caller's `result` keeps its initial 0 or
// null, provided the change sets it last. Exceptions other than std::bad_alloc pass through.
template <typename Change>
bool CoreState::Carry(Operation operation, Change change) {
  if (StartCall(operation)) return true;  // failed by injection, not for memory
  try {
    change();
    return true;
  } catch (const std::bad_alloc&) {
    ++outOfMemory_;
    return false;
  }
}

template <typename Objects, typename MakeHandle>
void* CoreState::AddedOrUndone(Objects& objects, MakeHandle makeHandle) {
  try {
    return makeHandle();
  } catch (const std::bad_alloc&) {
    objects.pop_back();  // the object without a handle would be out of reach
    // Goes on to the enclosing Carry, which counts the failure.
    throw;
  }
}

template <typename MakeLine>
void CoreState::KeepRecord(bool carried, const MakeLine& makeLine) {
  try {
    records_.push_back(makeLine());
  } catch (const std::bad_alloc&) {
    // The record of the run is incomplete: the call counts as one that could
    // not be carried out whole, once.
    if (carried) ++outOfMemory_;
  }
}

std::int32_t CoreState::DrwNew(void* drawing, const char16_t* fileName, std::int32_t zero) {
  std::int32_t result = 0;
  const bool carried = Carry(Operation::kDrwNew, [&] {
    const Resolved resolved = Resolve(drawing, HandleKind::kDrawing);
    if (resolved.slot != nullptr && fileName != nullptr) {
      DrawingSlot& slot = *resolved.slot;
      slot.drawing.name = fileName;  // the one step that allocates: first
      slot.drawing.points.clear();
      KeepVertexArrays(slot.drawing);
      slot.drawing.polylines.clear();
      ForgetEntities(slot);
      ++slot.generation;
      result = 1;
    } else if (resolved.slot != nullptr) {
      Misuse();
    }
  });
  RecordCall(carried, [=, this] {
    return Join({"pdDrwNew(", NameOf(drawing), ", ", QuotedText(fileName), ", ", IntText(zero),
                 ") -> ", IntText(result)});
  });
  return result;
}

void* CoreState::DrwGetFirstObject(void* drawing, std::int32_t kind) {
  void* result = nullptr;
  const bool carried = Carry(Operation::kDrwGetFirstObject, [&] {
    const Resolved resolved = Resolve(drawing, HandleKind::kDrawing);
    if (resolved.slot != nullptr && kind == kModelBlockKind) result = resolved.slot->block;
  });
  RecordCall(carried, [=, this] {
    return Join(
        {"pdDrwGetFirstObject(", NameOf(drawing), ", ", IntText(kind), ") -> ", NameOf(result)});
  });
  return result;
}

void* CoreState::BlockAddPoint(void* block, double x, double y) {
  void* result = nullptr;
  const bool carried = Carry(Operation::kBlockAddPoint, [&] {
    const Resolved resolved = Resolve(block, HandleKind::kBlock);
    if (resolved.slot != nullptr) {
      DrawingSlot& slot = *resolved.slot;
      std::deque<Point>& points = slot.drawing.points;
      points.push_back(Point{x, y, 0, false, {}, false});
      result = AddedOrUndone(points, [&] {
        return NewEntityHandle(slot, HandleKind::kPoint, resolved.entry.drawing, points.size() - 1,
                               0);
      });
    }
  });
  RecordCall(carried, [=, this] {
    return Join({"pdBlockAddPoint(", NameOf(block), ", ", DoubleText(x), ", ", DoubleText(y),
                 ") -> ", NameOf(result)});
  });
  return result;
}

void* CoreState::BlockAddPolyline(void* block, std::int32_t a, std::int32_t b, std::int32_t c) {
  void* result = nullptr;
  const bool carried = Carry(Operation::kBlockAddPolyline, [&] {
    const Resolved resolved = Resolve(block, HandleKind::kBlock);
    if (resolved.slot != nullptr) {
      DrawingSlot& slot = *resolved.slot;
      std::vector<Polyline>& polylines = slot.drawing.polylines;
      polylines.emplace_back();
      result = AddedOrUndone(polylines, [&] {
        return NewEntityHandle(slot, HandleKind::kPolyline, resolved.entry.drawing,
                               polylines.size() - 1, 0);
      });
    }
  });
  RecordCall(carried, [=, this] {
    return Join({"pdBlockAddPolyline(", NameOf(block), ", ", IntText(a), ", ", IntText(b), ", ",
                 IntText(c), ") -> ", NameOf(result)});
  });
  return result;
}

CoreState::OpenPolyline* CoreState::OpenPolylineAnew(void* pline) {
  const Resolved resolved = Resolve(pline, HandleKind::kPolyline);
  if (!resolved) return nullptr;
  openPolyline_ = OpenPolyline{pline, resolved.slot, resolved.entry.drawing, resolved.entry.index};
  return &openPolyline_;
}

void* CoreState::StartVertexRun(OpenPolyline& open, std::size_t vertex) {
  void* handle = NewEntityHandle(*open.slot, HandleKind::kVertex, open.drawing, open.index, vertex);
  open.runOpen = true;
  open.run = runs_.size() - 1;
  open.nextSerial = static_cast<std::uintptr_t>(nextSerial_);
  return handle;
}

void* CoreState::PlineAddVer(void* pline, std::int32_t zero, double x, double y) {
  void* result = nullptr;
  const bool carried = Carry(Operation::kPlineAddVer, [&] {
    OpenPolyline* const open = OpenedPolyline(pline);
    if (open != nullptr) {
      DrawingSlot& slot = *open->slot;
      Polyline& polyline = slot.drawing.polylines[open->index];
      if (polyline.ended) {
        Misuse();
      } else {
        if (polyline.vertices.capacity() == 0)
          StartWithRoom(polyline.vertices, slot.lastPolylineLength);
        lastVertex_ = LastVertex{};  // the array may move, also when undone
        polyline.vertices.push_back(Vertex{x, y});
        result = AddedOrUndone(polyline.vertices, [&] {
          return NewVertexHandle(*open, polyline.vertices.size() - 1);
        });
        lastVertex_ = LastVertex{result, &polyline.vertices.back()};
      }
    }
  });
  RecordCall(carried, [=, this] {
    return Join({"pdPlineAddVer(", NameOf(pline), ", ", IntText(zero), ", ", DoubleText(x), ", ",
                 DoubleText(y), ") -> ", NameOf(result)});
  });
  return result;
}

std::int32_t CoreState::PlineEnd(void* pline) {
  std::int32_t result = 0;
  const bool carried = Carry(Operation::kPlineEnd, [&] {
    const Resolved resolved = Resolve(pline, HandleKind::kPolyline);
    if (resolved.slot != nullptr) {
      Polyline& polyline = resolved.slot->drawing.polylines[resolved.entry.index];
      if (polyline.ended) {
        Misuse();
      } else {
        polyline.ended = true;
        lastVertex_ = LastVertex{};  // its array moves when it shrinks
        resolved.slot->lastPolylineLength = polyline.vertices.size();
        // A polyline takes no vertex after its end: the room its vertices'
        // array kept for growing (up to half of it) is given back. Nothing
        // is lost if that cannot be done.
        polyline.vertices.shrink_to_fit();
        result = 1;
      }
    }
  });
  RecordCall(carried, [=, this] {
    return Join({"pdPlineEnd(", NameOf(pline), ") -> ", IntText(result)});
  });
  return result;
}

Vertex* CoreState::FindVertexForElevationAnew(void* object, std::int32_t id) {
  if (id != kPropVertexElevation) return nullptr;
  const Resolved vertex = Peek(object, HandleKind::kVertex);
  if (!vertex) return nullptr;
  return &vertex.slot->drawing.polylines[vertex.entry.index].vertices[vertex.entry.vertex];
}

std::int32_t CoreState::PropPutFloat(void* object, std::int32_t id, double value) {
  std::int32_t result = 0;
  const bool carried = Carry(Operation::kPropPutFloat, [&] {
    Vertex* const vertex = FindVertexForElevation(object, id);
    if (vertex != nullptr) {
      vertex->elevation = value;
      vertex->hasElevation = true;
      result = 1;
      return;
    }
    // One lookup, of the kind the handle was made as.
    const Resolved point =
        id == kPropPointElevation ? Peek(object, HandleKind::kPoint) : Resolved{};
    if (point.slot != nullptr) {
      Point& p = point.slot->drawing.points[point.entry.index];
      p.elevation = value;
      p.hasElevation = true;
      result = 1;
    } else {
      Misuse();
    }
  });
  RecordCall(carried, [=, this] {
    return Join({"pdPropPutFloat(", NameOf(object), ", ", IntText(id), ", ", DoubleText(value),
                 ") -> ", IntText(result)});
  });
  return result;
}

std::int32_t CoreState::PropPutStr(void* object, std::int32_t id, const char16_t* text) {
  std::int32_t result = 0;
  const bool carried = Carry(Operation::kPropPutStr, [&] {
    const Resolved point = Peek(object, HandleKind::kPoint);
    if (point.slot != nullptr && id == kPropPointLabel && text != nullptr) {
      Point& p = point.slot->drawing.points[point.entry.index];
      p.label = text;  // keeps the old label if it cannot be copied
      p.hasLabel = true;
      result = 1;
    } else {
      Misuse();
    }
  });
  RecordCall(carried, [=, this] {
    return Join({"pdPropPutStr(", NameOf(object), ", ", IntText(id), ", ", QuotedText(text),
                 ") -> ", IntText(result)});
  });
  return result;
}

// ---- watching and steering ----

void CoreState::ClearRecords() {
  records_.clear();
  // Names go together with the records that use them, so the numbering starts again at h1.
  handleNames_.clear();
}

std::int32_t CoreState::CallCount(Operation operation) const { return calls_[Index(operation)]; }

std::int32_t CoreState::CallCount() const {
  std::int32_t total = 0;
  for (const std::int32_t calls : calls_) total += calls;
  return total;
}

// Pending injections are kept: a countdown runs from the FailCalls that set it, not from these
// counts.
void CoreState::ResetCounters() {
  calls_.fill(0);
  misuses_ = 0;
  outOfMemory_ = 0;
}

// A negative `nth` fails every call from now on, a positive one only the nth from now, and 0
// cancels what was set. Each use replaces the earlier setting for that operation.
void CoreState::FailCalls(Operation operation, std::int32_t nth) {
  Injection& injection = injections_[Index(operation)];
  injection.always = nth < 0;
  injection.countdown = nth > 0 ? nth : 0;
}

void CoreState::Reset() {
  recording_ = false;
  ClearRecords();
  ResetCounters();
  injections_.fill(Injection{});
  spareVertices_ = {};
  spareVertexBytes_ = 0;
}

}  // namespace standin
