// The stand-in core library (Pandrel.dll / libPandrel.so): a core library of
// our own with which the plug-in is tested and run outside the host.
//
// It exports all 595 names that the plug-in binds. The eight that the plug-in
// calls build a real in-memory drawing (standin/core/drawing.h); a few more
// listed names have meanings of our own for the host's side; every other
// listed name is a stub that returns 0. Names with the prefix `pdsi` are not
// in the binding list: they let tests and the host watch and steer the
// library.
//
// Handles are tagged by kind (drawing, block, point, polyline, vertex) and
// never reused: an unknown, stale or wrong-kind handle is counted as a misuse
// (pdsiMisuseCount) and the call does nothing and answers 0 or null.
//
// pdDrwNew starts the drawing anew: it records the file name and drops every
// point and polyline (their handles become stale); the model block keeps its
// handle. The host creates the drawing with pdCreateDrawing, the plug-in calls
// pdDrwNew on it, and the host saves it with pdDrwSave.
#pragma once

#include <cstdint>

#include "platform/abi.h"

#if defined(PDSI_BUILDING_CORE)
#define PDSI_API PD_EXPORT
#else
#define PDSI_API
#endif

extern "C" {

// ---- The eight operations the plug-in calls ----

// Starts the drawing anew under `fileName`; 1, or 0 on misuse.
PDSI_API std::int32_t PD_STDCALL pdDrwNew(void* drawing, const char16_t* fileName,
                                          std::int32_t zero);
// Kind 10: the drawing's model block; any other kind: null.
PDSI_API void* PD_STDCALL pdDrwGetFirstObject(void* drawing, std::int32_t kind);
PDSI_API void* PD_STDCALL pdBlockAddPoint(void* block, double x, double y);
PDSI_API void* PD_STDCALL pdBlockAddPolyline(void* block, std::int32_t, std::int32_t, std::int32_t);
// Adds a vertex to a polyline not yet ended.
PDSI_API void* PD_STDCALL pdPlineAddVer(void* pline, std::int32_t zero, double x, double y);
// Marks the polyline ended; ending it twice is a misuse.
PDSI_API std::int32_t PD_STDCALL pdPlineEnd(void* pline);
// 5051 on a point and 10003 on a vertex set the elevation; 1, else 0 (misuse).
PDSI_API std::int32_t PD_STDCALL pdPropPutFloat(void* object, std::int32_t id, double value);
// 5110 on a point sets the label; 1, else 0 (misuse).
PDSI_API std::int32_t PD_STDCALL pdPropPutStr(void* object, std::int32_t id, const char16_t* text);

// ---- Listed names with meanings of our own, for the host ----

// A new, empty drawing; null only when memory runs out.
PDSI_API void* PD_STDCALL pdCreateDrawing();
// Deletes the drawing; its handles and those of its entities become stale. 1/0.
PDSI_API std::int32_t PD_STDCALL pdDeleteDrawing(void* drawing);
// Writes the drawing to `fileName` (.dxf or .svg, by the extension). 1, or 0
// when the file cannot be written (pdsiLastSaveError says why).
PDSI_API std::int32_t PD_STDCALL pdDrwSave(void* drawing, const char16_t* fileName);

// ---- Extras for tests and the host (not in the binding list) ----

// Recording of the eight operations' calls (off when the library is loaded).
PDSI_API void PD_STDCALL pdsiSetRecording(std::int32_t on);
// Drops the records; handle names (h1, h2, ...) start again at h1.
PDSI_API void PD_STDCALL pdsiClearRecords();
PDSI_API std::int32_t PD_STDCALL pdsiRecordCount();
// Copies record `index` (0-based) as one line of text, NUL-terminated and cut
// to `size` bytes, and returns its full length; -1 if there is no such record.
// Form: "pdBlockAddPoint(h2, 500000, 4649776.2247399995) -> h3". Handles are
// named h1, h2, ... in the order of their first appearance in the records,
// null handles "null"; doubles in the shortest form that reads back exactly;
// texts in double quotes with \" \\ and \uXXXX (UTF-16 units outside
// U+0020..U+007E) escapes; a null text pointer "null".
PDSI_API std::int32_t PD_STDCALL pdsiGetRecord(std::int32_t index, char* buffer, std::int32_t size);

// Calls of `operation` (one of the eight names) since the last
// pdsiResetCounters, whether recording or not; -1 for an unknown name. A null
// name: the calls of all eight together.
PDSI_API std::int32_t PD_STDCALL pdsiCallCount(const char* operation);
// Calls with an unknown, stale or wrong-kind handle, or otherwise invalid.
PDSI_API std::int32_t PD_STDCALL pdsiMisuseCount();
// Calls of the eight operations since the last pdsiResetCounters that could
// not be carried out for want of memory. Such a call changes nothing and
// answers null or 0, like a failure by injection. While recording, a call
// whose record cannot be kept counts too (once): the record of the run is
// incomplete. Calls the plug-in leaves out because an earlier one answered
// null (the properties of a point it could not add) are never made and so
// not counted: the host compares this with pdsiCallCount(nullptr).
PDSI_API std::int32_t PD_STDCALL pdsiOutOfMemoryCount();
// Call, misuse and out-of-memory counts back to 0.
PDSI_API void PD_STDCALL pdsiResetCounters();

// Failure injection for one of the eight: `nth` > 0 makes the nth call from
// now fail, -1 makes every call fail, 0 ends the injection. A failing call
// changes nothing and answers null or 0 (and is still recorded and counted).
// 1, or 0 for an unknown operation name.
PDSI_API std::int32_t PD_STDCALL pdsiFailCalls(const char* operation, std::int32_t nth);

// Records, counters and failure injection back to their initial state, and
// the vertex arrays kept from drawings deleted or begun anew given back; the
// drawings stay.
PDSI_API void PD_STDCALL pdsiReset();

// Why the last pdDrwSave failed, in words ("permission denied", "no space
// left on the device", ...; "" after a save that worked): copied
// NUL-terminated, cut to `size` bytes; answers its full length.
PDSI_API std::int32_t PD_STDCALL pdsiLastSaveError(char* buffer, std::int32_t size);

// ---- Saving with what the host knows of a drawing ----

// A UTM zone of the drawing's positions; numbered 0 for a longitude too far
// out of range for a zone number.
struct PdsiZone {
  std::int32_t number, south, numbered;
};
struct PdsiSaveSettings {
  double textHeight;      // of labels and point marks in metres; 0: by the drawing's size
  const PdsiZone* zones;  // the drawing's zones, in zone order
  std::int32_t zoneCount;
  std::int32_t format;  // 0: by the file name's extension; 1: DXF; 2: SVG
};
enum : std::int32_t { kPdsiFormatByName = 0, kPdsiFormatDxf = 1, kPdsiFormatSvg = 2 };

// pdDrwSave with the host's settings (null: none). A null `fileName` writes
// the drawing to standard output, in the format that `settings` names. 1, or
// 0 with pdsiLastSaveError saying why.
PDSI_API std::int32_t PD_STDCALL pdsiDrwSaveWith(void* drawing, const char16_t* fileName,
                                                 const PdsiSaveSettings* settings);

// ---- Reading a drawing back ----

struct PdsiPoint {
  double x, y, elevation;
  std::int32_t hasElevation, hasLabel;
};
struct PdsiVertex {
  double x, y, elevation;
  std::int32_t hasElevation;
};

// The drawing itself (a const standin::Drawing*), or null for a bad handle.
// For callers built with the same compiler and standard library; the others
// use the accessors below.
PDSI_API const void* PD_STDCALL pdsiDrawing(void* drawing);
// Counts; -1 for a bad handle or index.
PDSI_API std::int32_t PD_STDCALL pdsiPointCount(void* drawing);
PDSI_API std::int32_t PD_STDCALL pdsiPolylineCount(void* drawing);
PDSI_API std::int32_t PD_STDCALL pdsiVertexCount(void* drawing, std::int32_t polyline);
// 1 if the polyline was ended, 0 if not, -1 for a bad handle or index.
PDSI_API std::int32_t PD_STDCALL pdsiPolylineEnded(void* drawing, std::int32_t polyline);
// Fill *out and answer 1, or 0 for a bad handle or index.
PDSI_API std::int32_t PD_STDCALL pdsiGetPoint(void* drawing, std::int32_t index, PdsiPoint* out);
PDSI_API std::int32_t PD_STDCALL pdsiGetVertex(void* drawing, std::int32_t polyline,
                                               std::int32_t index, PdsiVertex* out);
// Fill out[0..count) with the vertices of a polyline from `first` on, as far
// as there are any, and answer how many were filled (0 from its end on); -1
// for a bad handle or index, a negative `first` or `count`, or a null `out`.
// One call for a run of vertices where pdsiGetVertex takes one per vertex.
PDSI_API std::int32_t PD_STDCALL pdsiGetVertices(void* drawing, std::int32_t polyline,
                                                 std::int32_t first, std::int32_t count,
                                                 PdsiVertex* out);
// Copy a text NUL-terminated, cut to `size` units; answer its full length, or
// -1 for a bad handle or index.
PDSI_API std::int32_t PD_STDCALL pdsiGetPointLabel(void* drawing, std::int32_t index,
                                                   char16_t* buffer, std::int32_t size);
PDSI_API std::int32_t PD_STDCALL pdsiGetDrawingName(void* drawing, char16_t* buffer,
                                                    std::int32_t size);
// Gives the drawing the name `name` in place of the file name pdDrwNew
// received: the host opens a piped or compressed input for the plug-in under
// a pipe's name, and the saved drawing is to carry the input's own. Not one
// of the eight: neither counted nor recorded. 1, or 0 for a bad handle, a
// null name or want of memory (the name then stays as it was).
PDSI_API std::int32_t PD_STDCALL pdsiSetDrawingName(void* drawing, const char16_t* name);

}  // extern "C"
