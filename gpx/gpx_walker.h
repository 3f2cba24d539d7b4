// The walk over a GPX element tree that turns waypoints into point entities
// and track segments into polylines, recorded for the core library's
// operations (gpx/drawing_record.h replays them).
#pragma once

#include <cstddef>
#include <cstdint>

#include "gpx/label_text.h"

class CXmlElement;

namespace gpx {
class DrawingRecord;
}

// One stored track point, unprojected.
struct TrackPoint {
  double longitude;  // degrees
  double latitude;   // degrees
  double elevation;
};

// The most vertices the core receives in one polyline: a longer segment is
// drawn as several polylines, each after the first starting at the last
// vertex of the one before, so that the line stays continuous.
inline constexpr std::uint32_t kMaxPolylineVertices = 50000;

// A segment's points are kept in a chain of blocks of this many points, as
// many as the segment needs.
inline constexpr std::size_t kPointBlockSlots = 4096;
struct TrackPointBlock {
  TrackPointBlock* next;
  TrackPoint points[kPointBlockSlots];
};

// The walker's role for one element, kept in its userCode from the start of
// its handling to its end.
enum GpxRole : std::int32_t {
  RoleNone = 0,  // every element at creation and after the walk
  RoleSegment = 1,
  RolePoint = 2,
  RoleWaypoint = 3,
};

// State shared by the whole walk of one import. Elevation and label are
// document-wide: every ele, name and time element writes them wherever it
// stands; only the end of a waypoint and a reset clear them.
struct GpxState {
  void* modelBlock;                // block that receives the entities (at the replay)
  double elevation;                // the last ele read
  char16_t label[kGpxLabelSize];   // the last name or time text, decoded
  TrackPointBlock* points;         // the current segment's first block, or null
  std::size_t pointCount;          // points counted in the segment
  TrackPoint* curPoint;            // the slot the next track point fills (the end of
                                   // the last block when the next one is still to
                                   // come), or null when points are not kept
};

extern GpxState gpxState;

// Clears the state for a new import: label all NUL, elevation 0, no buffer.
// The model block is left for the caller to set.
void ResetGpxState() noexcept;

// Handles `element` and its whole subtree, in document order. Iterative: any
// depth of nesting walks in constant stack space. Calls no core function.
void WalkGpxElement(CXmlElement* element);

// The walk's entities go into a record, replayed into the core library once
// the file has been read (gpx/drawing_record.h); while this lives, into
// `record`. Without one, the walk keeps none.
class GpxRecording {
 public:
  explicit GpxRecording(gpx::DrawingRecord& record) noexcept;
  ~GpxRecording();
  GpxRecording(const GpxRecording&) = delete;
  GpxRecording& operator=(const GpxRecording&) = delete;
};

// The element names the walk acts on.
enum class GpxName { Other, TrackPoint, Elevation, Segment, Waypoint, Label };
GpxName ClassifyGpxName(const CXmlElement& element);

// The walk in its pieces, for a driver that walks the elements as the file is
// read: each element is entered when its start tag is complete and left at
// its end, its children in between. WalkGpxElement is Enter, the children,
// Leave, recursively, and then EndGpxTopLevelWalk.
void GpxEnterElement(CXmlElement& element);
// The same, for an element whose name the caller has classified already.
void GpxEnterElement(CXmlElement& element, GpxName name);
void GpxLeaveElement(CXmlElement& element);
// WalkGpxElement for an element that is not top-level: the walk goes on after it.
void WalkGpxSubtree(CXmlElement* root);
// The end of the walk of one top-level element: the kept segment buffer goes.
void EndGpxTopLevelWalk() noexcept;

// Where a segment's blocks come from: one block from std::malloc (released
// with std::free), or null when out of memory. Points that cannot be kept
// are not dropped quietly: the walk's record fails, so the import fails.
// The walk clears each slot as its cursor reaches it, so the blocks behave
// as zero-filled. A segment's blocks are handed on to the next segments of
// the same top-level element's walk instead of being freed and allocated
// again, as many as hold one polyline's points (the others are freed at the
// segment's end); they are freed when that walk ends. Tests may swap in a
// source that fails.
using PointBlockSource = TrackPointBlock* (*)() noexcept;
TrackPointBlock* AllocatePointBlock() noexcept;
extern PointBlockSource pointBlockSource;
