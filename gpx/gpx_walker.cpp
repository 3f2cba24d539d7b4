#include "gpx/gpx_walker.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>

#include "gpx/drawing_record.h"
#include "gpx/label_text.h"
#include "gpx/number_text.h"
#include "gpx/utm.h"
#include "gpx/utm_lanes.h"
#include "gpx/valid_position.h"
#include "xml/xml_element.h"

GpxState gpxState = {};

void WalkGpxElement(CXmlElement* root) {
  gpx::WalkGpxSubtree(root);
  gpx::EndGpxTopLevelWalk();
}

namespace gpx {

TrackPointBlock* AllocatePointBlock() noexcept {
  return static_cast<TrackPointBlock*>(std::malloc(sizeof(TrackPointBlock)));
}

PointBlockSource pointBlockSource = AllocatePointBlock;

namespace {

DrawingRecord* activeRecord = nullptr;  // where the entities go while a walk runs

// For the walk that follows the reader: the id of the next mark, and a count
// of the writes to the label (each write or clear), by which a name or time
// read at its end knows whether a later one came first.
std::uint64_t nextMarkId = 1;
std::uint64_t labelWrites = 0;
// Whether a name wrote the label since it was last cleared: a time then
// leaves it alone.
bool labelIsName = false;

}  // namespace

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

// The element's lat and lon attributes; a missing one, one of 64 or more
// characters, or one that gives no finite number stays kNoCoordinate.
LatLon ReadCoordinates(const CXmlElement& element) {
  LatLon position;
  // Read in place: the walk needs no copy of the value.
  ReadCoordinate(element.ShortAttrValue(u"lat"), position.latitude);
  ReadCoordinate(element.ShortAttrValue(u"lon"), position.longitude);
  return position;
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
void StoreLabel(const CXmlElement& element) {
  LabelDecoder decoder(gpxState.label);
  const char16_t* text = element.text;
  if (text != nullptr) {
    const std::uint32_t length = element.textLen;
    std::uint32_t done = 0;
    if (const auto* runs = element.cdataRuns()) {
      for (const auto& run : *runs) {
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
  ++labelWrites;
}

// Blocks of the segments that ended, kept for the next segments of the same
// walk, up to the room of one polyline's points: files with many segments
// then allocate (and the system maps) their blocks once, not once per
// segment, and a long segment hands back its other blocks at its end.
// Freed when the walk of the top-level element ends.
constexpr std::size_t kSpareBlocksKept =
    (kMaxPolylineVertices + kPointBlockSlots - 1) / kPointBlockSlots;
TrackPointBlock* spareBlocks = nullptr;
std::size_t spareBlockCount = 0;
// The block that holds curPoint while a segment keeps points, and its end.
TrackPointBlock* lastBlock = nullptr;
TrackPoint* blockEnd = nullptr;

// How far the segment is drawn. Its polylines are drawn as they fill (into a
// later part of the record, so that they still come after the waypoints
// that end inside the segment) and the blocks of the points drawn are given
// back, so that a long segment is not held twice, in its blocks and in the
// record.
struct SegmentDrawing {
  std::size_t drawn = 0;        // points drawn, the first ones of the segment
  std::size_t firstStored = 0;  // the point of gpxState.points' first slot
  std::size_t nextPolylineEnd = kMaxPolylineVertices;  // the point count that fills one
  // The last vertex drawn, which the next polyline begins with. Three
  // variables, not an array: the 32-bit build would load easting and
  // northing as one 16-byte value right after they were stored one by one,
  // which stalls.
  double easting = 0.0, northing = 0.0, elevation = 0.0;
};
SegmentDrawing drawing;

void FreeSpareBlocks() {
  while (spareBlocks != nullptr) {
    TrackPointBlock* next = spareBlocks->next;
    std::free(spareBlocks);
    spareBlocks = next;
  }
  spareBlockCount = 0;
}

// Points that cannot be kept fail the walk's record: an import must not
// report a drawing with points missing. The segment keeps no more points.
void PointsCannotBeKept() {
  if (activeRecord != nullptr) activeRecord->MarkFailed();
  gpxState.curPoint = nullptr;
  blockEnd = nullptr;
}

TrackPointBlock* NewBlock() {
  TrackPointBlock* block = spareBlocks;
  if (block != nullptr) {
    spareBlocks = block->next;
    --spareBlockCount;
  } else {
    block = pointBlockSource();
  }
  if (block == nullptr) return nullptr;
  block->next = nullptr;
  block->points[0] = kClearedSlot;  // see EndTrackPoint
  return block;
}

// A first block for the segment; a nested segment shares the outer one's.
void StartSegment() {
  if (gpxState.points != nullptr) return;  // nested: the outer points are shared
  TrackPointBlock* block = NewBlock();
  gpxState.points = block;
  gpxState.pointCount = 0;
  lastBlock = block;
  if (block == nullptr) {
    PointsCannotBeKept();
    return;
  }
  gpxState.curPoint = block->points;
  blockEnd = block->points + kPointBlockSlots;
}

// A block of the segment given back: kept for the next blocks, or freed.
void GiveBack(TrackPointBlock* block) {
  if (spareBlockCount < kSpareBlocksKept) {
    block->next = spareBlocks;
    spareBlocks = block;
    ++spareBlockCount;
  } else {
    std::free(block);
  }
}

void ReleaseSegment() {
  for (TrackPointBlock* block = gpxState.points; block != nullptr;) {
    TrackPointBlock* next = block->next;
    GiveBack(block);
    block = next;
  }
  gpxState.points = nullptr;
  gpxState.curPoint = nullptr;
  gpxState.pointCount = 0;
  lastBlock = nullptr;
  blockEnd = nullptr;
  drawing = SegmentDrawing{};
}

// The cursor at the end of the last block: the next block chained on, its
// first slot the cursor's. Null when points are not kept.
[[gnu::noinline]] TrackPoint* ChainBlock() {
  if (gpxState.curPoint == nullptr) return nullptr;
  TrackPointBlock* block = NewBlock();
  if (block == nullptr) {
    PointsCannotBeKept();
    return nullptr;
  }
  lastBlock->next = block;
  lastBlock = block;
  blockEnd = block->points + kPointBlockSlots;
  gpxState.curPoint = block->points;
  return gpxState.curPoint;
}

// The slot at the cursor (null when points are not kept): one comparison
// for every point but the first of each block.
inline TrackPoint* CursorSlot() {
  if (gpxState.curPoint != blockEnd) return gpxState.curPoint;
  return ChainBlock();
}

// The stored points in storage order, block after block, from point `first`
// of the segment on.
class StoredPoints {
 public:
  explicit StoredPoints(std::size_t first) noexcept {
    const std::size_t slot = first - drawing.firstStored;
    block_ = gpxState.points;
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

// `count` stored points projected as vertices of the polyline begun, each
// with its elevation, several at a time (gpx/utm_lanes.h).
void DrawVertices(StoredPoints& points, std::size_t count) {
  constexpr std::size_t kBatch = 256;
  double latitude[kBatch], longitude[kBatch], elevation[kBatch];
  double easting[kBatch], northing[kBatch];
  while (count != 0) {
    const std::size_t batch = count < kBatch ? count : kBatch;
    double lastElevation = 0.0;
    for (std::size_t k = 0; k != batch; ++k) {
      const TrackPoint& point = points.Next();
      latitude[k] = point.latitude;
      longitude[k] = point.longitude;
      elevation[k] = lastElevation = point.elevation;
    }
    LatLonToUtmMany(latitude, longitude, batch, easting, northing);
    for (std::size_t k = 0; k != batch; ++k) {
      activeRecord->AddVertex(easting[k], northing[k], elevation[k]);
    }
    drawing.easting = easting[batch - 1];
    drawing.northing = northing[batch - 1];
    drawing.elevation = lastElevation;
    count -= batch;
  }
}

// The stored points from the first not drawn up to point `end` (not
// included), projected now, as polylines of at most kMaxPolylineVertices
// vertices; each polyline after the segment's first begins with the last
// vertex of the one before.
void DrawPolylines(std::size_t end) {
  StoredPoints points(drawing.drawn);
  while (drawing.drawn != end) {
    const bool first = drawing.drawn == 0;
    const std::size_t repeated = first ? 0 : 1;
    const std::size_t left = end - drawing.drawn;
    const std::size_t fresh =
        left + repeated < kMaxPolylineVertices ? left : kMaxPolylineVertices - repeated;
    activeRecord->BeginPolyline(static_cast<std::uint32_t>(fresh + repeated));
    if (!first) activeRecord->AddVertex(drawing.easting, drawing.northing, drawing.elevation);
    DrawVertices(points, fresh);
    drawing.drawn += fresh;
  }
}

// A polyline's worth of points is stored: it is drawn now, and the blocks
// that hold only drawn points are given back (the cursor's stays).
[[gnu::noinline]] void DrawFilledPolyline() {
  if (activeRecord == nullptr) {
    drawing.nextPolylineEnd = 0;  // nothing is drawn: keep the points, count on
    return;
  }
  activeRecord->BeginLaterPart();
  DrawPolylines(gpxState.pointCount);
  drawing.nextPolylineEnd = drawing.drawn + (kMaxPolylineVertices - 1);
  while (gpxState.points != lastBlock && drawing.firstStored + kPointBlockSlots <= drawing.drawn) {
    TrackPointBlock* drawn = gpxState.points;
    gpxState.points = drawn->next;
    GiveBack(drawn);
    drawing.firstStored += kPointBlockSlots;
  }
}

// The rest of the segment's points, at its end; its later part joins the
// record.
void DrawSegment() {
  if (activeRecord == nullptr) return;
  if (gpxState.pointCount >= 2) DrawPolylines(gpxState.pointCount);
  activeRecord->EndLaterPart();
}

void StartTrackPoint(const CXmlElement& element) {
  TrackPoint* slot = CursorSlot();
  if (slot == nullptr) return;
  const LatLon position = ReadCoordinates(element);
  slot->latitude = position.latitude;
  slot->longitude = position.longitude;
}

// Whether the track point ending now is kept: its slot holds a valid
// position. Otherwise the slot serves the next track point.
bool TrackPointIsKept() {
  const TrackPoint* slot = CursorSlot();
  return slot != nullptr && HoldsValidPosition(*slot);
}

// The point in `slot`, the cursor's, is kept: the elevation read last goes
// with it, and the cursor moves on.
void KeepTrackPoint(TrackPoint* slot) {
  slot->elevation = gpxState.elevation;
  ++gpxState.curPoint;
  if (++gpxState.pointCount == drawing.nextPolylineEnd) DrawFilledPolyline();
  // Every slot is cleared as the cursor reaches it, before anything is
  // written to it or read from it (a slot that begins a block, when the
  // block is chained on). Clearing whole blocks for every segment, however
  // short, would cost far more.
  if (gpxState.curPoint != blockEnd) *gpxState.curPoint = kClearedSlot;
}

void EndTrackPoint() {
  if (TrackPointIsKept()) KeepTrackPoint(gpxState.curPoint);
}

// A waypoint's label and elevation come from its own children: nothing read
// before it (the file's metadata time, a track's name, a track point's
// elevation) reaches it.
void ClearWaypointState() {
  gpxState.elevation = 0.0;
  gpxState.label[0] = 0;
  labelIsName = false;
  ++labelWrites;
}

void StartWaypoint() { ClearWaypointState(); }

// The attributes are read now, after the waypoint's children. A waypoint
// without a valid position makes no point.
void EndWaypoint(const CXmlElement& element) {
  const LatLon position = ReadCoordinates(element);
  if (activeRecord != nullptr && IsValidPosition(position.latitude, position.longitude)) {
    double easting = 0.0;
    double northing = 0.0;
    LatLonToUtm(position.latitude, position.longitude, easting, northing);
    activeRecord->AddPoint(easting, northing, gpxState.elevation, gpxState.label);
  }
  ClearWaypointState();
}

// A name always takes the label; a time only while no name has taken it.
// True when the element takes it.
bool TakesLabel(GpxName name) {
  if (name == GpxName::kName) {
    labelIsName = true;
    return true;
  }
  return !labelIsName;
}

std::uint64_t NewMark() {
  const std::uint64_t id = nextMarkId;
  nextMarkId = nextMarkId + 1 < kMarkIds ? nextMarkId + 1 : 1;
  return id;
}

// A track point's coordinates, taken at its end: its slot still carries the
// mark of its entry unless another track point's entry wrote it since.
void FillMarkedTrackPoint(const CXmlElement& element, std::uint64_t mark) {
  TrackPoint* slot = gpxState.curPoint;
  // At the end of a block the next slot is still to come, so it holds no mark.
  if (mark == 0 || slot == nullptr || slot == blockEnd) return;
  if (MarkId(slot->latitude) != mark) return;
  const LatLon position = ReadCoordinates(element);
  slot->latitude = position.latitude;
  slot->longitude = position.longitude;
}

// Every counted point from slot `first` on whose elevation is mark `mark`
// takes `value`.
void SetMarkedElevations(std::size_t first, std::uint64_t mark, double value) {
  if (first < drawing.firstStored) first = drawing.firstStored;  // the others are drawn
  if (first >= gpxState.pointCount) return;
  const std::size_t slot = first - drawing.firstStored;
  TrackPointBlock* block = gpxState.points;
  for (std::size_t skipped = slot / kPointBlockSlots; skipped != 0; --skipped) block = block->next;
  std::size_t index = slot % kPointBlockSlots;
  for (std::size_t left = gpxState.pointCount - first; left != 0; --left) {
    if (index == kPointBlockSlots) {
      block = block->next;
      index = 0;
    }
    TrackPoint& stored = block->points[index++];
    if (MarkId(stored.elevation) == mark) stored.elevation = value;
  }
}

// The mark noted last, the slot that took it first, and where the record
// stood then: while it stands there, no vertex of the record holds the mark.
struct LastNote {
  std::uint64_t id = 0;
  std::size_t firstSlot = 0;
  std::size_t recordPosition = 0;
};
LastNote lastNote;

// A track point that ends while an ele's number is still to come stores
// that ele's mark; the record learns its value at the ele's end.
void NoteElevationMark() {
  const std::uint64_t id = MarkId(gpxState.elevation);
  if (id == 0 || activeRecord == nullptr || gpxState.curPoint == nullptr) return;
  if (lastNote.id != id) {
    // The cursor's slot is the one the next counted point takes.
    lastNote = LastNote{id, gpxState.pointCount, activeRecord->Position()};
  }
  activeRecord->NoteMark(id);  // noted once more than needed is harmless
}

// At the ele's end its number is known. The slots of the buffer that took
// its mark get it now; when none of them has been drawn yet (the usual case:
// an ele around a few track points) the record forgets the mark, and
// otherwise it resolves the mark at the replay.
void EndMarkedElevation(const CXmlElement& element, std::uint64_t mark) {
  const double value = ReadNumber(element.text);
  if (MarkId(gpxState.elevation) == mark) gpxState.elevation = value;
  if (activeRecord == nullptr) return;
  if (lastNote.id != mark) {
    activeRecord->ResolveMark(mark, value);
    return;
  }
  if (gpxState.curPoint != nullptr) SetMarkedElevations(lastNote.firstSlot, mark, value);
  if (activeRecord->Position() == lastNote.recordPosition) {
    activeRecord->ForgetLastMark(mark);
  } else {
    activeRecord->ResolveMark(mark, value);
  }
  lastNote = LastNote{};
}

}  // namespace

void GpxEnterElement(CXmlElement& element) { GpxEnterElement(element, ClassifyGpxName(element)); }

void GpxEnterElement(CXmlElement& element, GpxName name) {
  GpxRole role = kRoleNone;
  switch (name) {
    case GpxName::kTrackPoint:
      StartTrackPoint(element);
      role = kRolePoint;
      break;
    case GpxName::kElevation:
      gpxState.elevation = ReadNumber(element.text);
      break;
    case GpxName::kSegment:
      StartSegment();
      role = kRoleSegment;
      break;
    case GpxName::kWaypoint:
      StartWaypoint();
      role = kRoleWaypoint;
      break;
    case GpxName::kName:
    case GpxName::kTime:
      if (TakesLabel(name)) StoreLabel(element);
      break;
    case GpxName::kOther:
      break;
  }
  element.userCode = role;
}

void GpxLeaveElement(CXmlElement& element) {
  switch (element.userCode) {
    case kRoleSegment:
      DrawSegment();
      ReleaseSegment();
      break;
    case kRolePoint:
      EndTrackPoint();
      break;
    case kRoleWaypoint:
      EndWaypoint(element);
      break;
    default:
      break;
  }
  element.userCode = kRoleNone;
}

namespace {

// An element whose entry reads its attributes or its own text, entered before
// they are complete: a mark, or the count of label writes, stands in for what
// its end reads.
void EnterAheadOfItsReading(CXmlElement& element, GpxName name, std::uint64_t& mark) {
  switch (name) {
    case GpxName::kTrackPoint:
      if (TrackPoint* slot = CursorSlot()) {
        mark = NewMark();
        slot->latitude = MarkValue(mark);
      }
      element.userCode = kRolePoint;
      return;
    case GpxName::kElevation:
      mark = NewMark();
      gpxState.elevation = MarkValue(mark);
      element.userCode = kRoleElevation;
      return;
    case GpxName::kName:
    case GpxName::kTime:
      // Whether it takes the label is known now, its text only at its end;
      // a label taken or cleared in between was entered after it, and wins.
      if (TakesLabel(name)) {
        mark = ++labelWrites;
        element.userCode = kRoleLabel;
      } else {
        element.userCode = kRoleNone;
      }
      return;
    default:
      GpxEnterElement(element, name);
      return;
  }
}

}  // namespace

void GpxEnterFollowing(CXmlElement& element, GpxName name, std::uint64_t& mark) {
  mark = 0;
  if (GpxReadsAtEntry(name)) {
    EnterAheadOfItsReading(element, name, mark);
  } else {
    GpxEnterElement(element, name);  // its entry reads neither its text nor its attributes
  }
}

void GpxLeaveFollowing(CXmlElement& element, std::uint64_t mark) {
  switch (element.userCode) {
    case kRolePoint:
      FillMarkedTrackPoint(element, mark);
      if (MarkId(gpxState.elevation) != 0 && TrackPointIsKept()) NoteElevationMark();
      break;
    case kRoleElevation:
      EndMarkedElevation(element, mark);
      element.userCode = kRoleNone;
      return;
    case kRoleLabel:
      if (labelWrites == mark) StoreLabel(element);
      element.userCode = kRoleNone;
      return;
    default:
      break;
  }
  GpxLeaveElement(element);
}

KeptLabel GpxWholeTrackPoint(double latitude, double longitude, const double* elevation,
                             std::uint32_t names, std::uint32_t times) {
  TrackPoint* const slot = CursorSlot();
  if (slot != nullptr) {
    slot->latitude = latitude;
    slot->longitude = longitude;
  }
  // Its ele's end would find its own mark in the elevation and replace it;
  // that mark was never noted, so nothing else would change.
  if (elevation != nullptr) gpxState.elevation = *elevation;
  // By entry, the last name takes the label; the last time only when there
  // is no name and no name has taken it before.
  KeptLabel kept = KeptLabel::kNone;
  if (names != 0) {
    labelIsName = true;
    kept = KeptLabel::kLastName;
    ++labelWrites;
  } else if (times != 0 && !labelIsName) {
    kept = KeptLabel::kLastTime;
    ++labelWrites;
  }
  // The slot holds what was just stored: the position decides.
  if (slot != nullptr && IsValidPosition(latitude, longitude)) {
    NoteElevationMark();
    KeepTrackPoint(slot);
  }
  return kept;
}

void GpxStoreLabel(const CXmlElement& element) { StoreLabel(element); }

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

void ResetGpxState() noexcept {
  ReleaseSegment();  // never set between walks; kept from leaking all the same
  FreeSpareBlocks();
  std::memset(gpxState.label, 0, sizeof gpxState.label);
  gpxState.elevation = 0.0;
  gpxState.points = nullptr;
  gpxState.pointCount = 0;
  gpxState.curPoint = nullptr;
  labelIsName = false;
  nextMarkId = 1;
  lastNote = LastNote{};
}

GpxRecording::GpxRecording(DrawingRecord& into) noexcept { activeRecord = &into; }

GpxRecording::~GpxRecording() { activeRecord = nullptr; }

void EndGpxTopLevelWalk() noexcept { FreeSpareBlocks(); }

// Depth-first, in document order, without recursion: the tree's own links
// (first child, next sibling, parent) are the stack. Each element is entered
// before its children and left after the last of them, exactly as a
// recursive walk would; the role kept in userCode carries what the exit needs.
void WalkGpxSubtree(CXmlElement* root) {
  if (root == nullptr) return;
  CXmlElement* element = root;
  for (;;) {
    GpxEnterElement(*element);
    if (CXmlElement* child = FirstChild(*element)) {
      element = child;
      continue;
    }
    // A leaf: leave it, and every ancestor whose last child it closes, up to
    // the next sibling still to be walked.
    for (;;) {
      GpxLeaveElement(*element);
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
