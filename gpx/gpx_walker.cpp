#include "gpx/gpx_walker.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>

#include "gpx/drawing_record.h"
#include "gpx/label_text.h"
#include "gpx/number_text.h"
#include "gpx/open_element_hold.h"
#include "gpx/utm.h"
#include "gpx/utm_lanes.h"
#include "gpx/valid_position.h"
#include "xml/xml_element.h"

namespace gpx {
GpxWalk gpxWalk;
}  // namespace gpx

GpxState& gpxState = gpx::gpxWalk.state;

void WalkGpxElement(CXmlElement* root) {
  gpx::WalkGpxSubtree(gpx::gpxWalk, root);
  gpx::EndGpxTopLevelWalk(gpx::gpxWalk);
}

namespace gpx {

TrackPointBlock* AllocatePointBlock() noexcept {
  return static_cast<TrackPointBlock*>(std::malloc(sizeof(TrackPointBlock)));
}

GpxName ClassifyGpxName(const CXmlElement& element) {
  if (element.name == nullptr) return GpxName::kOther;
  return ClassifyGpxName(element.name, detail::RuleNameLength(element.name));
}

namespace {

// A coordinate the file does not give: never part of a valid position.
constexpr double kNoCoordinate = std::numeric_limits<double>::quiet_NaN();

struct LatLon {
  double latitude = kNoCoordinate;
  double longitude = kNoCoordinate;
};

// The tree's element as the walk reads it (ElementContent).
class TreeElement {
 public:
  explicit TreeElement(const CXmlElement& element) noexcept : element_(element) {}
  const char16_t* AttrValue(const char16_t* name) const noexcept {
    return element_.ShortAttrValue(name);  // read in place: the walk needs no copy
  }
  bool Number(double& value) const noexcept { return ReadFiniteNumber(element_.text, value); }
  LabelText<char16_t> Label() const noexcept {
    LabelText<char16_t> label{element_.text, element_.textLen, nullptr, nullptr};
    if (const xml::CdataRuns* runs = element_.cdataRuns()) {
      label.runsBegin = runs->begin();
      label.runsEnd = runs->end();
    }
    return label;
  }

 private:
  const CXmlElement& element_;
};
static_assert(ElementContent<TreeElement> && ElementContent<HeldElement>);

// The element's lat and lon attributes; a missing one, one of 64 or more
// characters, or one that gives no finite number stays kNoCoordinate.
template <ElementContent Element>
LatLon ReadCoordinates(const Element& element) {
  LatLon position;
  ReadCoordinate(element.AttrValue(u"lat"), position.latitude);
  ReadCoordinate(element.AttrValue(u"lon"), position.longitude);
  return position;
}

// ReadNumber of the element's own text.
template <ElementContent Element>
double ReadElevation(const Element& element) {
  double value = 0.0;
  return element.Number(value) ? value : 0.0;
}

// What a slot holds when the cursor reaches it: no position, so that a track
// point whose slot no track point's entry wrote (its own was taken by one
// nested in it) is not kept at an invented place.
constexpr TrackPoint kClearedSlot = {kNoCoordinate, kNoCoordinate, 0.0};

bool HoldsValidPosition(const TrackPoint& slot) {
  return IsValidPosition(slot.latitude, slot.longitude);
}

// The label is the element's character data: references decoded outside
// CDATA sections, UTF-8 decoded everywhere, cut to 256 characters.
template <class Char>
void StoreLabel(GpxWalk& walk, const LabelText<Char>& label) {
  LabelDecoder decoder(walk.state.label);
  const Char* text = label.text;
  if (text != nullptr) {
    const std::uint32_t length = label.length;
    std::uint32_t done = 0;
    if (label.runsBegin != nullptr) {
      for (const xml::CdataRun* at = label.runsBegin; at != label.runsEnd; ++at) {
        const xml::CdataRun& run = *at;
        if (decoder.full()) break;
        const std::uint32_t begin =
            run.begin < done ? done : (run.begin > length ? length : run.begin);
        const std::uint32_t end = run.end < begin ? begin : (run.end > length ? length : run.end);
        decoder.AppendMarkedUp(text + done, text + begin);
        decoder.AppendLiteral(text + begin, text + end);
        done = end;
      }
    }
    decoder.AppendMarkedUp(text + done, text + length);
  }
  decoder.Finish();
  ++walk.labelWrites;
}

// Blocks of the segments that ended, kept for the next segments of the same
// walk, up to the room of one polyline's points: files with many segments
// then allocate (and the system maps) their blocks once, not once per
// segment, and a long segment hands back its other blocks at its end.
// Freed when the walk of the top-level element ends.
constexpr std::size_t kSpareBlocksKept =
    (kMaxPolylineVertices + kPointBlockSlots - 1) / kPointBlockSlots;

void FreeSpareBlocks(GpxWalk& walk) {
  while (walk.spareBlocks != nullptr) {
    TrackPointBlock* next = walk.spareBlocks->next;
    std::free(walk.spareBlocks);
    walk.spareBlocks = next;
  }
  walk.spareBlockCount = 0;
}

// Points that cannot be kept fail the walk's record: an import must not
// report a drawing with points missing. The segment keeps no more points.
void PointsCannotBeKept(GpxWalk& walk) {
  if (walk.record != nullptr) {
    walk.record->MarkFailed();
  } else if (walk.kept != nullptr) {
    walk.kept->OutOfMemory();
  }
  walk.state.curPoint = nullptr;
  walk.blockEnd = nullptr;
}

TrackPointBlock* NewBlock(GpxWalk& walk) {
  TrackPointBlock* block = walk.spareBlocks;
  if (block != nullptr) {
    walk.spareBlocks = block->next;
    --walk.spareBlockCount;
  } else {
    block = walk.pointBlockSource();
  }
  if (block == nullptr) return nullptr;
  block->next = nullptr;
  block->points[0] = kClearedSlot;  // see EndTrackPoint
  return block;
}

// A first block for the segment; a nested segment shares the outer one's.
void StartSegment(GpxWalk& walk) {
  if (walk.state.points != nullptr) return;  // nested: the outer points are shared
  TrackPointBlock* block = NewBlock(walk);
  walk.state.points = block;
  walk.state.pointCount = 0;
  walk.lastBlock = block;
  if (block == nullptr) {
    PointsCannotBeKept(walk);
    return;
  }
  walk.state.curPoint = block->points;
  walk.blockEnd = block->points + kPointBlockSlots;
}

// A block of the segment given back: kept for the next blocks, or freed.
void GiveBack(GpxWalk& walk, TrackPointBlock* block) {
  if (walk.spareBlockCount < kSpareBlocksKept) {
    block->next = walk.spareBlocks;
    walk.spareBlocks = block;
    ++walk.spareBlockCount;
  } else {
    std::free(block);
  }
}

void ReleaseSegment(GpxWalk& walk) {
  for (TrackPointBlock* block = walk.state.points; block != nullptr;) {
    TrackPointBlock* next = block->next;
    GiveBack(walk, block);
    block = next;
  }
  walk.state.points = nullptr;
  walk.state.curPoint = nullptr;
  walk.state.pointCount = 0;
  walk.lastBlock = nullptr;
  walk.blockEnd = nullptr;
  walk.drawing = SegmentDrawing{};
}

// The cursor at the end of the last block: the next block chained on, its
// first slot the cursor's. Null when points are not kept.
[[gnu::noinline]] TrackPoint* ChainBlock(GpxWalk& walk) {
  if (walk.state.curPoint == nullptr) return nullptr;
  TrackPointBlock* block = NewBlock(walk);
  if (block == nullptr) {
    PointsCannotBeKept(walk);
    return nullptr;
  }
  walk.lastBlock->next = block;
  walk.lastBlock = block;
  walk.blockEnd = block->points + kPointBlockSlots;
  walk.state.curPoint = block->points;
  return walk.state.curPoint;
}

// The slot at the cursor (null when points are not kept): one comparison
// for every point but the first of each block.
inline TrackPoint* CursorSlot(GpxWalk& walk) {
  if (walk.state.curPoint != walk.blockEnd) return walk.state.curPoint;
  return ChainBlock(walk);
}

// The stored points in storage order, block after block, from point `first`
// of the segment on.
class StoredPoints {
 public:
  StoredPoints(const GpxWalk& walk, std::size_t first) noexcept {
    const std::size_t slot = first - walk.drawing.firstStored;
    block_ = walk.state.points;
    for (std::size_t skipped = slot / kPointBlockSlots; skipped != 0; --skipped) {
      block_ = block_->next;
    }
    index_ = slot % kPointBlockSlots;
  }
  const TrackPoint& Next() noexcept {
    if (index_ == kPointBlockSlots) {
      block_ = block_->next;
      index_ = 0;
    }
    return block_->points[index_++];
  }

 private:
  const TrackPointBlock* block_;
  std::size_t index_;
};

// Vertices are drawn this many at a time at most.
constexpr std::size_t kVertexBatch = 256;

// Where a segment's polylines go: into the record, projected, ...
struct IntoRecord {
  GpxWalk& walk;

  void Begin(std::uint32_t count, bool repeatsLast) const {
    walk.record->BeginPolyline(count);
    if (repeatsLast)
      walk.record->AddVertex(walk.drawing.easting, walk.drawing.northing, walk.drawing.elevation);
  }
  // `count` stored points, each with its elevation, projected several at a
  // time (gpx/utm_lanes.h).
  void Vertices(const double* latitude, const double* longitude, const double* elevation,
                std::size_t count) const {
    double easting[kVertexBatch], northing[kVertexBatch];
    LatLonToUtmMany(latitude, longitude, count, easting, northing);
    DrawingRecord& record = *walk.record;  // not looked up again for each vertex
    for (std::size_t k = 0; k != count; ++k)
      record.AddVertex(easting[k], northing[k], elevation[k]);
    walk.drawing.easting = easting[count - 1];
    walk.drawing.northing = northing[count - 1];
    walk.drawing.elevation = elevation[count - 1];
  }
};

// ... or, for a walk without a record, told as they are.
struct IntoKept {
  KeptPositions& kept;

  void Begin(std::uint32_t count, bool repeatsLast) const { kept.BeginPiece(count, repeatsLast); }
  void Vertices(const double* latitude, const double* longitude, const double* /*elevation*/,
                std::size_t count) const {
    kept.Vertices(latitude, longitude, count);
  }
};

// `count` stored points as vertices of the polyline begun, several at a time.
template <class Into>
void DrawVertices(StoredPoints& points, std::size_t count, const Into& into) {
  double latitude[kVertexBatch], longitude[kVertexBatch], elevation[kVertexBatch];
  while (count != 0) {
    const std::size_t batch = count < kVertexBatch ? count : kVertexBatch;
    for (std::size_t k = 0; k != batch; ++k) {
      const TrackPoint& point = points.Next();
      latitude[k] = point.latitude;
      longitude[k] = point.longitude;
      elevation[k] = point.elevation;
    }
    into.Vertices(latitude, longitude, elevation, batch);
    count -= batch;
  }
}

// The stored points from the first not drawn up to point `end` (not
// included), drawn now, as polylines of at most kMaxPolylineVertices
// vertices; each polyline after the segment's first begins with the last
// vertex of the one before.
template <class Into>
void DrawPolylines(GpxWalk& walk, std::size_t end, const Into& into) {
  StoredPoints points(walk, walk.drawing.drawn);
  while (walk.drawing.drawn != end) {
    const bool first = walk.drawing.drawn == 0;
    const std::size_t repeated = first ? 0 : 1;
    const std::size_t left = end - walk.drawing.drawn;
    const std::size_t fresh =
        left + repeated < kMaxPolylineVertices ? left : kMaxPolylineVertices - repeated;
    into.Begin(static_cast<std::uint32_t>(fresh + repeated), !first);
    DrawVertices(points, fresh, into);
    walk.drawing.drawn += fresh;
  }
}

// A polyline's worth of points is stored: it is drawn now, and the blocks
// that hold only drawn points are given back (the cursor's stays).
[[gnu::noinline]] void DrawFilledPolyline(GpxWalk& walk) {
  if (walk.record != nullptr) {
    walk.record->BeginLaterPart();
    DrawPolylines(walk, walk.state.pointCount, IntoRecord{walk});
  } else if (walk.kept != nullptr) {
    DrawPolylines(walk, walk.state.pointCount, IntoKept{*walk.kept});
  } else {
    walk.drawing.nextPolylineEnd = 0;  // nothing is drawn: keep the points, count on
    return;
  }
  walk.drawing.nextPolylineEnd = walk.drawing.drawn + (kMaxPolylineVertices - 1);
  while (walk.state.points != walk.lastBlock &&
         walk.drawing.firstStored + kPointBlockSlots <= walk.drawing.drawn) {
    TrackPointBlock* drawn = walk.state.points;
    walk.state.points = drawn->next;
    GiveBack(walk, drawn);
    walk.drawing.firstStored += kPointBlockSlots;
  }
}

// The rest of the segment's points, at its end; its later part joins the
// record.
void DrawSegment(GpxWalk& walk) {
  if (walk.record != nullptr) {
    if (walk.state.pointCount >= 2) DrawPolylines(walk, walk.state.pointCount, IntoRecord{walk});
    walk.record->EndLaterPart();
  } else if (walk.kept != nullptr && walk.state.points != nullptr) {
    // Without points held, a segment nested in it ended and drew them.
    if (walk.state.pointCount >= 2) {
      DrawPolylines(walk, walk.state.pointCount, IntoKept{*walk.kept});
    }
    walk.kept->SegmentEnd(walk.state.pointCount);
  }
}

template <ElementContent Element>
void StartTrackPoint(GpxWalk& walk, const Element& element) {
  TrackPoint* slot = CursorSlot(walk);
  if (slot == nullptr) return;
  const LatLon position = ReadCoordinates(element);
  slot->latitude = position.latitude;
  slot->longitude = position.longitude;
}

// Whether the track point ending now is kept: its slot holds a valid
// position. Otherwise the slot serves the next track point.
bool TrackPointIsKept(GpxWalk& walk) {
  const TrackPoint* slot = CursorSlot(walk);
  return slot != nullptr && HoldsValidPosition(*slot);
}

// The point in `slot`, the cursor's, is kept: the elevation read last goes
// with it, and the cursor moves on.
void KeepTrackPoint(GpxWalk& walk, TrackPoint* slot) {
  slot->elevation = walk.state.elevation;
  ++walk.state.curPoint;
  if (++walk.state.pointCount == walk.drawing.nextPolylineEnd) DrawFilledPolyline(walk);
  // Every slot is cleared as the cursor reaches it, before anything is
  // written to it or read from it (a slot that begins a block, when the
  // block is chained on). Clearing whole blocks for every segment, however
  // short, would cost far more.
  if (walk.state.curPoint != walk.blockEnd) *walk.state.curPoint = kClearedSlot;
}

// A track point of a segment is not kept: told when nothing is recorded.
void TrackPointNotKept(const GpxWalk& walk) {
  if (walk.record == nullptr && walk.kept != nullptr && walk.state.curPoint != nullptr) {
    walk.kept->NotKept();
  }
}

void EndTrackPoint(GpxWalk& walk) {
  if (TrackPointIsKept(walk)) {
    KeepTrackPoint(walk, walk.state.curPoint);
  } else {
    TrackPointNotKept(walk);
  }
}

// A waypoint's label and elevation come from its own children: nothing read
// before it (the file's metadata time, a track's name, a track point's
// elevation) reaches it.
void ClearWaypointState(GpxWalk& walk) {
  walk.state.elevation = 0.0;
  walk.state.label[0] = 0;
  walk.labelIsName = false;
  ++walk.labelWrites;
}

void StartWaypoint(GpxWalk& walk) { ClearWaypointState(walk); }

// The attributes are read now, after the waypoint's children. A waypoint
// without a valid position makes no point.
template <ElementContent Element>
void EndWaypoint(GpxWalk& walk, const Element& element) {
  const LatLon position = ReadCoordinates(element);
  const bool valid = IsValidPosition(position.latitude, position.longitude);
  if (walk.record != nullptr) {
    if (valid) {
      double easting = 0.0;
      double northing = 0.0;
      LatLonToUtm(position.latitude, position.longitude, easting, northing);
      walk.record->AddPoint(easting, northing, walk.state.elevation, walk.state.label);
    }
  } else if (walk.kept != nullptr) {
    if (valid) {
      walk.kept->Waypoint(position.latitude, position.longitude);
    } else {
      walk.kept->NotKept();
    }
  }
  ClearWaypointState(walk);
}

// A name always takes the label; a time only while no name has taken it.
// True when the element takes it.
bool TakesLabel(GpxWalk& walk, GpxName name) {
  if (name == GpxName::kName) {
    walk.labelIsName = true;
    return true;
  }
  return !walk.labelIsName;
}

std::uint64_t NewMark(GpxWalk& walk) {
  const std::uint64_t id = walk.nextMarkId;
  walk.nextMarkId = walk.nextMarkId + 1 < kMarkIds ? walk.nextMarkId + 1 : 1;
  return id;
}

// A track point's coordinates, taken at its end: its slot still carries the
// mark of its entry unless another track point's entry wrote it since.
template <ElementContent Element>
void FillMarkedTrackPoint(GpxWalk& walk, const Element& element, std::uint64_t mark) {
  TrackPoint* slot = walk.state.curPoint;
  // At the end of a block the next slot is still to come, so it holds no mark.
  if (mark == 0 || slot == nullptr || slot == walk.blockEnd) return;
  if (MarkId(slot->latitude) != mark) return;
  const LatLon position = ReadCoordinates(element);
  slot->latitude = position.latitude;
  slot->longitude = position.longitude;
}

// Every counted point from slot `first` on whose elevation is mark `mark`
// takes `value`.
void SetMarkedElevations(GpxWalk& walk, std::size_t first, std::uint64_t mark, double value) {
  if (first < walk.drawing.firstStored) first = walk.drawing.firstStored;  // the others are drawn
  if (first >= walk.state.pointCount) return;
  const std::size_t slot = first - walk.drawing.firstStored;
  TrackPointBlock* block = walk.state.points;
  for (std::size_t skipped = slot / kPointBlockSlots; skipped != 0; --skipped) block = block->next;
  std::size_t index = slot % kPointBlockSlots;
  for (std::size_t left = walk.state.pointCount - first; left != 0; --left) {
    if (index == kPointBlockSlots) {
      block = block->next;
      index = 0;
    }
    TrackPoint& stored = block->points[index++];
    if (MarkId(stored.elevation) == mark) stored.elevation = value;
  }
}

// A track point that ends while an ele's number is still to come stores
// that ele's mark; the record learns its value at the ele's end.
void NoteElevationMark(GpxWalk& walk) {
  const std::uint64_t id = MarkId(walk.state.elevation);
  if (id == 0 || walk.record == nullptr || walk.state.curPoint == nullptr) return;
  if (walk.lastNote.id != id) {
    // The cursor's slot is the one the next counted point takes.
    walk.lastNote = LastNote{id, walk.state.pointCount, walk.record->Position()};
  }
  walk.record->NoteMark(id);  // noted once more than needed is harmless
}

// At the ele's end its number is known. The slots of the buffer that took
// its mark get it now; when none of them has been drawn yet (the usual case:
// an ele around a few track points) the record forgets the mark, and
// otherwise it resolves the mark at the replay.
template <ElementContent Element>
void EndMarkedElevation(GpxWalk& walk, const Element& element, std::uint64_t mark) {
  const double value = ReadElevation(element);
  if (MarkId(walk.state.elevation) == mark) walk.state.elevation = value;
  if (walk.record == nullptr) return;
  if (walk.lastNote.id != mark) {
    walk.record->ResolveMark(mark, value);
    return;
  }
  if (walk.state.curPoint != nullptr)
    SetMarkedElevations(walk, walk.lastNote.firstSlot, mark, value);
  if (walk.record->Position() == walk.lastNote.recordPosition) {
    walk.record->ForgetLastMark(mark);
  } else {
    walk.record->ResolveMark(mark, value);
  }
  walk.lastNote = LastNote{};
}

}  // namespace

void GpxEnterElement(GpxWalk& walk, CXmlElement& element) {
  GpxEnterElement(walk, element, ClassifyGpxName(element));
}

namespace {

// The entry of an element whose entry reads nothing of it; its role.
GpxRole EnterWithoutReading(GpxWalk& walk, GpxName name) {
  switch (name) {
    case GpxName::kSegment:
      StartSegment(walk);
      return kRoleSegment;
    case GpxName::kWaypoint:
      StartWaypoint(walk);
      return kRoleWaypoint;
    default:
      return kRoleNone;
  }
}

// The end of an element whose entry gave it `role`.
template <ElementContent Element>
void Leave(GpxWalk& walk, const Element& element, std::int32_t role) {
  switch (role) {
    case kRoleSegment:
      DrawSegment(walk);
      ReleaseSegment(walk);
      break;
    case kRolePoint:
      EndTrackPoint(walk);
      break;
    case kRoleWaypoint:
      EndWaypoint(walk, element);
      break;
    default:
      break;
  }
}

}  // namespace

void GpxEnterElement(GpxWalk& walk, CXmlElement& element, GpxName name) {
  const TreeElement content(element);
  GpxRole role = kRoleNone;
  switch (name) {
    case GpxName::kTrackPoint:
      StartTrackPoint(walk, content);
      role = kRolePoint;
      break;
    case GpxName::kElevation:
      walk.state.elevation = ReadElevation(content);
      break;
    case GpxName::kName:
    case GpxName::kTime:
      if (TakesLabel(walk, name)) StoreLabel(walk, content.Label());
      break;
    default:
      role = EnterWithoutReading(walk, name);
      break;
  }
  element.userCode = role;
}

void GpxLeaveElement(GpxWalk& walk, CXmlElement& element) {
  Leave(walk, TreeElement(element), element.userCode);
  element.userCode = kRoleNone;
}

namespace {

// An element whose entry reads its attributes or its own text, entered before
// they are complete: a mark, or the count of label writes, stands in for what
// its end reads. Its role.
GpxRole EnterAheadOfItsReading(GpxWalk& walk, GpxName name, std::uint64_t& mark) {
  switch (name) {
    case GpxName::kTrackPoint:
      if (TrackPoint* slot = CursorSlot(walk)) {
        mark = NewMark(walk);
        slot->latitude = MarkValue(mark);
      }
      return kRolePoint;
    case GpxName::kElevation:
      mark = NewMark(walk);
      walk.state.elevation = MarkValue(mark);
      return kRoleElevation;
    case GpxName::kName:
    case GpxName::kTime:
      // Whether it takes the label is known now, its text only at its end;
      // a label taken or cleared in between was entered after it, and wins.
      if (!TakesLabel(walk, name)) return kRoleNone;
      mark = ++walk.labelWrites;
      return kRoleLabel;
    default:
      return EnterWithoutReading(walk, name);
  }
}

}  // namespace

std::int32_t GpxEnterFollowing(GpxWalk& walk, GpxName name, std::uint64_t& mark) {
  mark = 0;
  // An entry that reads neither text nor attributes is the whole-tree walk's.
  return GpxReadsAtEntry(name) ? EnterAheadOfItsReading(walk, name, mark)
                               : EnterWithoutReading(walk, name);
}

void GpxLeaveFollowing(GpxWalk& walk, const HeldElement& element, std::int32_t role,
                       std::uint64_t mark) {
  switch (role) {
    case kRolePoint:
      FillMarkedTrackPoint(walk, element, mark);
      if (MarkId(walk.state.elevation) != 0 && TrackPointIsKept(walk)) NoteElevationMark(walk);
      break;
    case kRoleElevation:
      EndMarkedElevation(walk, element, mark);
      return;
    case kRoleLabel:
      if (walk.labelWrites == mark) StoreLabel(walk, element.Label());
      return;
    default:
      break;
  }
  Leave(walk, element, role);
}

KeptLabel GpxWholeTrackPoint(GpxWalk& walk, double latitude, double longitude,
                             const double* elevation, std::uint32_t names, std::uint32_t times) {
  TrackPoint* const slot = CursorSlot(walk);
  if (slot != nullptr) {
    slot->latitude = latitude;
    slot->longitude = longitude;
  }
  // Its ele's end would find its own mark in the elevation and replace it;
  // that mark was never noted, so nothing else would change.
  if (elevation != nullptr) walk.state.elevation = *elevation;
  // By entry, the last name takes the label; the last time only when there
  // is no name and no name has taken it before.
  KeptLabel kept = KeptLabel::kNone;
  if (names != 0) {
    walk.labelIsName = true;
    kept = KeptLabel::kLastName;
    ++walk.labelWrites;
  } else if (times != 0 && !walk.labelIsName) {
    kept = KeptLabel::kLastTime;
    ++walk.labelWrites;
  }
  // The slot holds what was just stored: the position decides. An ele
  // still to come leaves its mark in the elevation (rare: tested here, so
  // that the usual point makes no call).
  if (slot != nullptr) {
    if (IsValidPosition(latitude, longitude)) {
      if (MarkId(walk.state.elevation) != 0) NoteElevationMark(walk);
      KeepTrackPoint(walk, slot);
    } else {
      TrackPointNotKept(walk);
    }
  }
  return kept;
}

void GpxStoreLabel(GpxWalk& walk, const LabelText<unsigned char>& label) {
  StoreLabel(walk, label);
}

namespace {

CXmlElement* FirstChild(const CXmlElement& element) {
  if (element.children == nullptr) return nullptr;
  return static_cast<CXmlElement*>(element.children->items.head);
}

CXmlElement* NextSibling(const CXmlElement& element) {
  return static_cast<CXmlElement*>(element.next);
}

CXmlElement* Parent(const CXmlElement& element) {
  return element.parentList != nullptr ? element.parentList->owner : nullptr;
}

}  // namespace

void StartGpxWalk(GpxWalk& walk, DrawingRecord* record) noexcept {
  ReleaseSegment(walk);  // never set between walks; kept from leaking all the same
  FreeSpareBlocks(walk);
  walk.record = record;
  walk.kept = nullptr;
  GpxState& state = walk.state;
  std::memset(state.label, 0, sizeof state.label);
  state.elevation = 0.0;
  state.points = nullptr;
  state.pointCount = 0;
  state.curPoint = nullptr;
  walk.nextMarkId = 1;
  walk.labelWrites = 0;
  walk.labelIsName = false;
  walk.lastNote = LastNote{};
}

void StartGpxWalk(GpxWalk& walk, KeptPositions& kept) noexcept {
  StartGpxWalk(walk, nullptr);
  walk.kept = &kept;
}

void EndGpxWalk(GpxWalk& walk) noexcept {
  ReleaseSegment(walk);
  FreeSpareBlocks(walk);
  walk.record = nullptr;
  walk.kept = nullptr;
}

void ResetGpxState() noexcept { StartGpxWalk(gpxWalk, nullptr); }

void EndGpxTopLevelWalk(GpxWalk& walk) noexcept { FreeSpareBlocks(walk); }

// Depth-first, in document order, without recursion: the tree's own links
// (first child, next sibling, parent) are the stack. Each element is entered
// before its children and left after the last of them, exactly as a
// recursive walk would; the role kept in userCode carries what the exit needs.
void WalkGpxSubtree(GpxWalk& walk, CXmlElement* root) {
  if (root == nullptr) return;
  CXmlElement* element = root;
  for (;;) {
    GpxEnterElement(walk, *element);
    if (CXmlElement* child = FirstChild(*element)) {
      element = child;
      continue;
    }
    // A leaf: leave it, and every ancestor whose last child it closes, up to
    // the next sibling still to be walked.
    for (;;) {
      GpxLeaveElement(walk, *element);
      if (element == root) return;
      if (CXmlElement* sibling = NextSibling(*element)) {
        element = sibling;
        break;
      }
      element = Parent(*element);
      if (element == nullptr) return;  // not a well-formed tree: stop rather than stray
    }
  }
}

}  // namespace gpx
