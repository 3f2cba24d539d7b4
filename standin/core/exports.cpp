// The stand-in core's exported functions: the eight operations, the host's
// listed names, and the pdsi extras; the save, which needs the writers, is
// standin/library/drawing_save.cpp. A build that omits a listed name (a
// variant for the binding tests) defines PDSI_OMIT_<name>.

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/process_attach.h"
#include "standin/core/core_state.h"
#include "standin/core/pandrel_core.h"

namespace {

// Nothing to prepare; the entry notification is there so that a freed
// library gives its C++ runtime's memory back (platform/process_attach.h):
// the plug-in loads and frees this library once per import.
void NothingToPrepare() {}

}  // namespace

PDGPX_ON_PROCESS_ATTACH(NothingToPrepare);

namespace {

using standin::CoreState;
using standin::Operation;
using standin::State;

// Runs `body`; an exception (only out of memory can occur) answers `fallback`
// instead of crossing the library's boundary.
template <typename Body, typename Result>
Result Guarded(Body body, Result fallback) noexcept {
  // Result is deduced from `fallback` alone, so callers pass a typed null: a bare nullptr would
  // make it std::nullptr_t, to which the body's pointer does not convert.
  try {
    return body();
  } catch (...) {
    return fallback;
  }
}

// Copies as much of `text` as fits and answers its full length without the terminator, so an
// answer of `size` or more means the copy was cut. A text of 5 units with `size` 4 leaves 3 units
// and a terminator in the buffer and answers 5. A null buffer or a `size` of 0 or less writes
// nothing and only asks for the length.
template <typename Char>
std::int32_t CopyText(const std::basic_string<Char>& text, Char* buffer, std::int32_t size) {
  if (buffer != nullptr && size > 0) {
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
    std::copy_n(text.data(), n, buffer);
    buffer[n] = 0;
  }
  return static_cast<std::int32_t>(text.size());
}

// The reading functions below have no guard of their own around the lookup, so it is guarded here;
// an exception then looks like an unknown drawing to them.
const standin::Drawing* FindDrawing(void* drawing) {
  return Guarded([&] { return State().FindDrawing(drawing); },
                 static_cast<const standin::Drawing*>(nullptr));
}

// Finds a polyline by its position in the drawing's vector; a bad drawing and a bad index both
// give null. The pointer leads into that vector, which may move its elements when a polyline is
// added, so use it within the one call and do not keep it.
const standin::Polyline* FindPolyline(void* drawing, std::int32_t polyline) {
  const standin::Drawing* d = FindDrawing(drawing);
  if (d == nullptr || polyline < 0 || static_cast<std::size_t>(polyline) >= d->polylines.size()) {
    return nullptr;
  }
  return &d->polylines[static_cast<std::size_t>(polyline)];
}

// With 3 points in the drawing, indexes 0 to 2 are found; -1 and 3 give null, as does a bad
// drawing.
const standin::Point* FindPoint(void* drawing, std::int32_t index) {
  const standin::Drawing* d = FindDrawing(drawing);
  if (d == nullptr || index < 0 || static_cast<std::size_t>(index) >= d->points.size()) {
    return nullptr;
  }
  return &d->points[static_cast<std::size_t>(index)];
}

}  // namespace

extern "C" {

// ---- the eight operations ----

#if !defined(PDSI_OMIT_pdDrwNew)
std::int32_t PD_STDCALL pdDrwNew(void* drawing, const char16_t* fileName, std::int32_t zero) {
  // Like the other operations, this passes its arguments on as they come: nothing is checked,
  // counted or recorded at this level, so a change to those rules belongs in CoreState.
  return Guarded([&] { return State().DrwNew(drawing, fileName, zero); }, 0);
}
#endif

#if !defined(PDSI_OMIT_pdDrwGetFirstObject)
// The handles form a chain: the block from here goes to pdBlockAddPoint and pdBlockAddPolyline,
// and the polyline from the latter to pdPlineAddVer and pdPlineEnd.
void* PD_STDCALL pdDrwGetFirstObject(void* drawing, std::int32_t kind) {
  return Guarded([&] { return State().DrwGetFirstObject(drawing, kind); },
                 static_cast<void*>(nullptr));
}
#endif

#if !defined(PDSI_OMIT_pdBlockAddPoint)
void* PD_STDCALL pdBlockAddPoint(void* block, double x, double y) {
  return Guarded([&] { return State().BlockAddPoint(block, x, y); }, static_cast<void*>(nullptr));
}
#endif

#if !defined(PDSI_OMIT_pdBlockAddPolyline)
void* PD_STDCALL pdBlockAddPolyline(void* block, std::int32_t a, std::int32_t b, std::int32_t c) {
  return Guarded([&] { return State().BlockAddPolyline(block, a, b, c); },
                 static_cast<void*>(nullptr));
}
#endif

#if !defined(PDSI_OMIT_pdPlineAddVer)
// The answer is the new vertex's own handle, not the polyline's; pdPropPutFloat needs it to give
// that vertex an elevation.
void* PD_STDCALL pdPlineAddVer(void* pline, std::int32_t zero, double x, double y) {
  return Guarded([&] { return State().PlineAddVer(pline, zero, x, y); },
                 static_cast<void*>(nullptr));
}
#endif

#if !defined(PDSI_OMIT_pdPlineEnd)
std::int32_t PD_STDCALL pdPlineEnd(void* pline) {
  return Guarded([&] { return State().PlineEnd(pline); }, 0);
}
#endif

#if !defined(PDSI_OMIT_pdPropPutFloat)
std::int32_t PD_STDCALL pdPropPutFloat(void* object, std::int32_t id, double value) {
  // The fallback equals the answer for a misuse, so the result alone does not tell a caller which
  // of the two happened.
  return Guarded([&] { return State().PropPutFloat(object, id, value); }, 0);
}
#endif

#if !defined(PDSI_OMIT_pdPropPutStr)
std::int32_t PD_STDCALL pdPropPutStr(void* object, std::int32_t id, const char16_t* text) {
  return Guarded([&] { return State().PropPutStr(object, id, text); }, 0);
}
#endif

// ---- the host's listed names ----

#if !defined(PDSI_OMIT_pdCreateDrawing)
void* PD_STDCALL pdCreateDrawing() {
  return Guarded([] { return State().CreateDrawing(); }, static_cast<void*>(nullptr));
}
#endif

#if !defined(PDSI_OMIT_pdDeleteDrawing)
std::int32_t PD_STDCALL pdDeleteDrawing(void* drawing) {
  return Guarded([&] { return State().DeleteDrawing(drawing) ? 1 : 0; }, 0);
}
#endif

// ---- extras ----

void PD_STDCALL pdsiSetRecording(std::int32_t on) { State().SetRecording(on != 0); }

void PD_STDCALL pdsiClearRecords() { State().ClearRecords(); }

std::int32_t PD_STDCALL pdsiRecordCount() {
  return static_cast<std::int32_t>(State().records().size());
}

// To read a record of unknown length, call first with a null buffer, then with a buffer one byte
// larger than the answer, for the terminator. -1 stays distinct from every length.
std::int32_t PD_STDCALL pdsiGetRecord(std::int32_t index, char* buffer, std::int32_t size) {
  const auto& records = State().records();
  if (index < 0 || static_cast<std::size_t>(index) >= records.size()) return -1;
  return CopyText(records[static_cast<std::size_t>(index)], buffer, size);
}

std::int32_t PD_STDCALL pdsiCallCount(const char* operation) {
  // Null is dealt with before the name lookup, since here it asks for the total and is not an
  // unknown name.
  if (operation == nullptr) return State().CallCount();
  // `op` holds no value until FindOperation succeeds, so the -1 return has to come before its use.
  Operation op;
  if (!standin::FindOperation(operation, op)) return -1;
  return State().CallCount(op);
}

std::int32_t PD_STDCALL pdsiMisuseCount() { return State().misuseCount(); }

std::int32_t PD_STDCALL pdsiOutOfMemoryCount() { return State().outOfMemoryCount(); }

void PD_STDCALL pdsiResetCounters() { State().ResetCounters(); }

// An unknown name returns before any injection is changed. With `nth` 2, the next call of the
// operation goes through and the one after it fails.
std::int32_t PD_STDCALL pdsiFailCalls(const char* operation, std::int32_t nth) {
  Operation op;
  if (!standin::FindOperation(operation, op)) return 0;
  State().FailCalls(op, nth);
  return 1;
}

void PD_STDCALL pdsiReset() { State().Reset(); }

// Lends the library's own object, not a copy: the caller must not free it, and it is gone once the
// drawing is deleted.
const void* PD_STDCALL pdsiDrawing(void* drawing) { return FindDrawing(drawing); }

// -1 keeps a bad handle apart from an empty drawing, which answers 0.
std::int32_t PD_STDCALL pdsiPointCount(void* drawing) {
  const standin::Drawing* d = FindDrawing(drawing);
  return d != nullptr ? static_cast<std::int32_t>(d->points.size()) : -1;
}

std::int32_t PD_STDCALL pdsiPolylineCount(void* drawing) {
  const standin::Drawing* d = FindDrawing(drawing);
  return d != nullptr ? static_cast<std::int32_t>(d->polylines.size()) : -1;
}

std::int32_t PD_STDCALL pdsiVertexCount(void* drawing, std::int32_t polyline) {
  const standin::Polyline* p = FindPolyline(drawing, polyline);
  return p != nullptr ? static_cast<std::int32_t>(p->vertices.size()) : -1;
}

std::int32_t PD_STDCALL pdsiPolylineEnded(void* drawing, std::int32_t polyline) {
  const standin::Polyline* p = FindPolyline(drawing, polyline);
  if (p == nullptr) return -1;
  return p->ended ? 1 : 0;
}

// On 0, `out` is left untouched. The flags matter because an elevation of 0 may be real or merely
// the default; the label's text is fetched separately with pdsiGetPointLabel.
std::int32_t PD_STDCALL pdsiGetPoint(void* drawing, std::int32_t index, PdsiPoint* out) {
  const standin::Point* p = FindPoint(drawing, index);
  if (p == nullptr || out == nullptr) return 0;
  *out = PdsiPoint{p->x, p->y, p->elevation, p->hasElevation ? 1 : 0, p->hasLabel ? 1 : 0};
  return 1;
}

std::int32_t PD_STDCALL pdsiGetVertex(void* drawing, std::int32_t polyline, std::int32_t index,
                                      PdsiVertex* out) {
  const standin::Polyline* p = FindPolyline(drawing, polyline);
  // `p` is tested first because the index is compared with the size of its vertex array.
  if (p == nullptr || out == nullptr || index < 0 ||
      static_cast<std::size_t>(index) >= p->vertices.size()) {
    return 0;
  }
  const standin::Vertex& v = p->vertices[static_cast<std::size_t>(index)];
  *out = PdsiVertex{v.x, v.y, v.elevation, v.hasElevation ? 1 : 0};
  return 1;
}

std::int32_t PD_STDCALL pdsiGetVertices(void* drawing, std::int32_t polyline, std::int32_t first,
                                        std::int32_t count, PdsiVertex* out) {
  const standin::Polyline* p = FindPolyline(drawing, polyline);
  if (p == nullptr || out == nullptr || first < 0 || count < 0) return -1;
  // Clamping the start to the size keeps the subtraction below from wrapping around. Of 10
  // vertices, `first` 8 and `count` 5 give `from` 8 and `n` 2; `first` 12 gives `from` 10 and `n`
  // 0.
  const std::size_t from = std::min(static_cast<std::size_t>(first), p->vertices.size());
  const std::size_t n = std::min(static_cast<std::size_t>(count), p->vertices.size() - from);
  for (std::size_t i = 0; i < n; ++i) {
    const standin::Vertex& v = p->vertices[from + i];
    out[i] = PdsiVertex{v.x, v.y, v.elevation, v.hasElevation ? 1 : 0};
  }
  return static_cast<std::int32_t>(n);
}

// A point without a label and one with an empty label both answer 0; hasLabel from pdsiGetPoint
// tells them apart. `size` counts 16-bit units, not bytes.
std::int32_t PD_STDCALL pdsiGetPointLabel(void* drawing, std::int32_t index, char16_t* buffer,
                                          std::int32_t size) {
  const standin::Point* p = FindPoint(drawing, index);
  return p != nullptr ? CopyText(p->label, buffer, size) : -1;
}

std::int32_t PD_STDCALL pdsiGetDrawingName(void* drawing, char16_t* buffer, std::int32_t size) {
  const standin::Drawing* d = FindDrawing(drawing);
  return d != nullptr ? CopyText(d->name, buffer, size) : -1;
}

std::int32_t PD_STDCALL pdsiSetDrawingName(void* drawing, const char16_t* name) {
  if (name == nullptr) return 0;
  // Answers 0 both when the rename is refused and when it throws.
  return Guarded([&] { return State().RenameDrawing(drawing, name) ? 1 : 0; }, 0);
}

}  // extern "C"
