// The walk over a GPX element tree that turns waypoints into point entities
// and track segments into polylines, recorded for the core library's
// operations (gpx/drawing_record.h replays them).
#pragma once

#include <cstddef>
#include <cstdint>

#include "plugin/pdhost.h"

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

inline constexpr std::uint32_t kMaxSegmentPoints = 50000;
// Room in a segment's buffer: a few slots more than are ever counted, so the
// point after the last counted one has a slot to write its coordinates to.
inline constexpr std::size_t kSegmentBufferSlots = 50008;
// A label of at most 256 characters, its terminator and one spare.
inline constexpr std::size_t kGpxLabelSize = 258;

// The walker's role for one element, kept in its userCode from the start of
// its handling to its end.
enum GpxRole : std::int32_t {
  RoleNone = 0,  // every element at creation and after the walk
  RoleSegment = 1,
  RolePoint = 2,
  RoleWaypoint = 3,
};

// State shared by the whole walk of one import. Every ele, name and time
// element writes elevation and label wherever it stands; the start and the
// end of a waypoint and a reset clear them, so a waypoint carries only what
// its own children wrote.
struct GpxState {
  void* modelBlock;                // block that receives the entities (at the replay)
  double elevation;                // the last ele read
  char16_t label[kGpxLabelSize];   // the last name or time text, decoded
  TrackPoint* points;              // the current segment's buffer, or null
  std::uint32_t pointCount;        // points counted in it, 0 to 50000
  TrackPoint* curPoint;            // the slot the next track point fills, or null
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

// Where a segment's buffer comes from: room for kSegmentBufferSlots points
// from std::malloc (released with std::free), or null when out of memory,
// which leaves that segment without points. The walk clears each slot as its
// cursor reaches it, so the buffer behaves as zero-filled from the start. A
// segment's buffer is handed on to the next segment of the same top-level
// element's walk instead of being freed and allocated again; the last one is
// freed when that walk ends. Tests may swap in a source that fails.
using SegmentBufferSource = TrackPoint* (*)() noexcept;
TrackPoint* AllocateSegmentBuffer() noexcept;
extern SegmentBufferSource segmentBufferSource;
