#include "gpx/gpx_walker.h"

#include <cstdlib>
#include <cstring>

#include "gpx/drawing_record.h"
#include "gpx/label_text.h"
#include "gpx/number_text.h"
#include "gpx/utm.h"
#include "xml/xml_element.h"

static_assert(kGpxLabelSize >= gpx::kLabelMaxUnits + 1);

GpxState gpxState = {};

TrackPoint* AllocateSegmentBuffer() noexcept {
  return static_cast<TrackPoint*>(std::malloc(kSegmentBufferSlots * sizeof(TrackPoint)));
}

SegmentBufferSource segmentBufferSource = AllocateSegmentBuffer;

namespace {

gpx::DrawingRecord* record = nullptr;  // where the entities go while a walk runs

// For the walk that follows the reader: the id of the next mark, and a count
// of the writes to the label (each write or clear), by which a name or time
// read at its end knows whether a later one came first.
std::uint64_t nextMarkId = 1;
std::uint64_t labelWrites = 0;

}  // namespace

GpxName ClassifyGpxName(const CXmlElement& element) {
  if (element.name == nullptr) return GpxName::Other;
  switch (element.name[0]) {
    case u't':
      if (element.IsName(u"trkpt")) return GpxName::TrackPoint;
      if (element.IsName(u"trkseg")) return GpxName::Segment;
      if (element.IsName(u"time")) return GpxName::Label;
      break;
    case u'e':
      if (element.IsName(u"ele")) return GpxName::Elevation;
      break;
    case u'w':
      if (element.IsName(u"wpt")) return GpxName::Waypoint;
      break;
    case u'n':
      if (element.IsName(u"name")) return GpxName::Label;
      break;
    default:
      break;
  }
  return GpxName::Other;
}

namespace {

struct LatLon {
  double latitude = 0.0;
  double longitude = 0.0;
};

// The element's lat and lon attributes; a missing one, or one of 64 or more
// characters, stays 0.
LatLon ReadCoordinates(CXmlElement& element) {
  LatLon position;
  if (element.GetAttr(u"lat")) position.latitude = gpx::ReadNumber(attrValueBuffer);
  if (element.GetAttr(u"lon")) position.longitude = gpx::ReadNumber(attrValueBuffer);
  return position;
}

// The label is the element's character data: references decoded outside
// CDATA sections, UTF-8 decoded everywhere, cut to 256 characters.
void StoreLabel(const CXmlElement& element) {
  gpx::LabelDecoder decoder(gpxState.label);
  const char16_t* text = element.text;
  if (text != nullptr) {
    const std::uint32_t length = element.textLen;
    std::uint32_t done = 0;
    if (const auto* runs = element.cdataRuns()) {
      for (const auto& run : *runs) {
        if (decoder.full()) break;
        const std::uint32_t begin = run.begin < done ? done : (run.begin > length ? length : run.begin);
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

// The buffer of the last segment that ended, kept for the next segment of
// the same walk: files with many short segments then allocate once, not
// 1.2 MB per segment. Freed when the walk of the top-level element ends.
TrackPoint* spareBuffer = nullptr;

void FreeSpareBuffer() {
  std::free(spareBuffer);
  spareBuffer = nullptr;
}

// A buffer for one segment, read as zero-filled; without memory the segment stays
// without one, so its points are ignored and it draws nothing (a segment
// nested in it may still obtain one of its own).
void StartSegment() {
  if (gpxState.points != nullptr) return;  // nested: the outer buffer is shared
  TrackPoint* buffer = spareBuffer != nullptr ? spareBuffer : segmentBufferSource();
  spareBuffer = nullptr;
  if (buffer != nullptr) *buffer = TrackPoint{};
  gpxState.points = buffer;
  gpxState.curPoint = buffer;
  gpxState.pointCount = 0;
}

void ReleaseSegment() {
  if (spareBuffer == nullptr) {
    spareBuffer = gpxState.points;
  } else {
    std::free(gpxState.points);
  }
  gpxState.points = nullptr;
  gpxState.curPoint = nullptr;
  gpxState.pointCount = 0;
}

// One polyline of the stored points, projected now, each vertex with its
// elevation.
void DrawSegment() {
  if (gpxState.pointCount < 2 || record == nullptr) return;
  record->BeginPolyline(gpxState.pointCount);
  const TrackPoint* end = gpxState.points + gpxState.pointCount;
  for (const TrackPoint* point = gpxState.points; point != end; ++point) {
    double easting = 0.0;
    double northing = 0.0;
    LatLonToUtm(point->latitude, point->longitude, easting, northing);
    record->AddVertex(easting, northing, point->elevation);
  }
}

void StartTrackPoint(CXmlElement& element) {
  if (gpxState.curPoint == nullptr) return;
  const LatLon position = ReadCoordinates(element);
  gpxState.curPoint->latitude = position.latitude;
  gpxState.curPoint->longitude = position.longitude;
}

// The elevation read last goes with the point; past the limit the point is
// dropped and its slot is reused.
void EndTrackPoint() {
  if (gpxState.curPoint == nullptr || gpxState.pointCount >= kMaxSegmentPoints) return;
  gpxState.curPoint->elevation = gpxState.elevation;
  ++gpxState.curPoint;
  ++gpxState.pointCount;
  // The buffer reads as zero-filled: every slot is cleared as the cursor
  // reaches it, before anything is written to it or read from it. Clearing
  // 1.2 MB for every segment, however short, would cost far more.
  *gpxState.curPoint = TrackPoint{};
}

// A waypoint's label and elevation come from its own children: nothing read
// before it (the file's metadata time, a track's name, a track point's
// elevation) reaches it.
void StartWaypoint() {
  gpxState.elevation = 0.0;
  gpxState.label[0] = 0;
  ++labelWrites;
}

// The attributes are read now, after the waypoint's children.
void EndWaypoint(CXmlElement& element) {
  const LatLon position = ReadCoordinates(element);
  double easting = 0.0;
  double northing = 0.0;
  LatLonToUtm(position.latitude, position.longitude, easting, northing);
  if (record != nullptr) record->AddPoint(easting, northing, gpxState.elevation, gpxState.label);
  gpxState.elevation = 0.0;
  gpxState.label[0] = 0;
  ++labelWrites;
}

std::uint64_t NewMark() {
  const std::uint64_t id = nextMarkId;
  nextMarkId = nextMarkId + 1 < gpx::kMarkIds ? nextMarkId + 1 : 1;
  return id;
}

// A track point's coordinates, taken at its end: its slot still carries the
// mark of its entry unless another track point's entry wrote it since.
void FillMarkedTrackPoint(CXmlElement& element, std::uint64_t mark) {
  TrackPoint* slot = gpxState.curPoint;
  if (mark == 0 || slot == nullptr || gpx::MarkId(slot->latitude) != mark) return;
  const LatLon position = ReadCoordinates(element);
  slot->latitude = position.latitude;
  slot->longitude = position.longitude;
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
  const std::uint64_t id = gpx::MarkId(gpxState.elevation);
  if (id == 0 || record == nullptr || gpxState.curPoint == nullptr) return;
  if (lastNote.id != id) {
    const auto slot = static_cast<std::size_t>(gpxState.curPoint - gpxState.points);
    lastNote = LastNote{id, slot, record->Position()};
  }
  record->NoteMark(id);  // noted once more than needed is harmless
}

// At the ele's end its number is known. The slots of the buffer that took
// its mark get it now; when none of them has been drawn yet (the usual case:
// an ele around a few track points) the record forgets the mark, and
// otherwise it resolves the mark at the replay.
void EndMarkedElevation(const CXmlElement& element, std::uint64_t mark) {
  const double value = gpx::ReadNumber(element.text);
  if (gpx::MarkId(gpxState.elevation) == mark) gpxState.elevation = value;
  if (record == nullptr) return;
  if (lastNote.id != mark) {
    record->ResolveMark(mark, value);
    return;
  }
  if (gpxState.curPoint != nullptr) {
    TrackPoint* const end = gpxState.curPoint;
    for (TrackPoint* slot = gpxState.points + lastNote.firstSlot; slot < end; ++slot) {
      if (gpx::MarkId(slot->elevation) == mark) slot->elevation = value;
    }
  }
  if (record->Position() == lastNote.recordPosition) {
    record->ForgetLastMark(mark);
  } else {
    record->ResolveMark(mark, value);
  }
  lastNote = LastNote{};
}

}  // namespace

void GpxEnterElement(CXmlElement& element) { GpxEnterElement(element, ClassifyGpxName(element)); }

void GpxEnterElement(CXmlElement& element, GpxName name) {
  GpxRole role = RoleNone;
  switch (name) {
    case GpxName::TrackPoint:
      StartTrackPoint(element);
      role = RolePoint;
      break;
    case GpxName::Elevation:
      gpxState.elevation = gpx::ReadNumber(element.text);
      break;
    case GpxName::Segment:
      StartSegment();
      role = RoleSegment;
      break;
    case GpxName::Waypoint:
      StartWaypoint();
      role = RoleWaypoint;
      break;
    case GpxName::Label:
      StoreLabel(element);
      break;
    case GpxName::Other:
      break;
  }
  element.userCode = role;
}

void GpxLeaveElement(CXmlElement& element) {
  switch (element.userCode) {
    case RoleSegment:
      DrawSegment();
      ReleaseSegment();
      break;
    case RolePoint:
      EndTrackPoint();
      break;
    case RoleWaypoint:
      EndWaypoint(element);
      break;
    default:
      break;
  }
  element.userCode = RoleNone;
}

void GpxEnterFollowing(CXmlElement& element, GpxName name, std::uint64_t& mark) {
  mark = 0;
  switch (name) {
    case GpxName::TrackPoint:
      if (gpxState.curPoint != nullptr) {
        mark = NewMark();
        gpxState.curPoint->latitude = gpx::MarkValue(mark);
      }
      element.userCode = RolePoint;
      return;
    case GpxName::Elevation:
      mark = NewMark();
      gpxState.elevation = gpx::MarkValue(mark);
      element.userCode = RoleElevation;
      return;
    case GpxName::Label:
      mark = labelWrites;
      element.userCode = RoleLabel;
      return;
    default:
      GpxEnterElement(element, name);  // reads neither its text nor its attributes at entry
      return;
  }
}

void GpxLeaveFollowing(CXmlElement& element, std::uint64_t mark) {
  switch (element.userCode) {
    case RolePoint:
      FillMarkedTrackPoint(element, mark);
      NoteElevationMark();
      break;
    case RoleElevation:
      EndMarkedElevation(element, mark);
      element.userCode = RoleNone;
      return;
    case RoleLabel:
      if (labelWrites == mark) StoreLabel(element);
      element.userCode = RoleNone;
      return;
    default:
      break;
  }
  GpxLeaveElement(element);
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

void ResetGpxState() noexcept {
  FreeSpareBuffer();
  std::free(gpxState.points);  // never set between walks; kept from leaking all the same
  std::memset(gpxState.label, 0, sizeof gpxState.label);
  gpxState.elevation = 0.0;
  gpxState.points = nullptr;
  gpxState.pointCount = 0;
  gpxState.curPoint = nullptr;
  nextMarkId = 1;
  lastNote = LastNote{};
}

GpxRecording::GpxRecording(gpx::DrawingRecord& into) noexcept { record = &into; }

GpxRecording::~GpxRecording() { record = nullptr; }

void EndGpxTopLevelWalk() noexcept { FreeSpareBuffer(); }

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

void WalkGpxElement(CXmlElement* root) {
  WalkGpxSubtree(root);
  EndGpxTopLevelWalk();
}
