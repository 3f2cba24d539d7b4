// The walk over a GPX element tree that turns waypoints into point entities
// and track segments into polylines, recorded for the core library's
// operations (gpx/drawing_record.h replays them). Which ways of reading a
// track point the plug-in runs is told at the top of gpx/gpx_stream.h.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <type_traits>

#include "gpx/label_text.h"

class CXmlElement;
namespace xml {
struct CdataRun;
}

namespace gpx {

// An element's own text as the label reads it: its characters (one for each
// byte of the file, references as written; 16-bit in the tree, the bytes
// themselves as the stream holds them) and the ascending runs of them that
// came from CDATA sections, as indices into `text`.
template <class Char>
struct LabelText {
  const Char* text = nullptr;  // null reads as empty
  std::uint32_t length = 0;
  const xml::CdataRun* runsBegin = nullptr;
  const xml::CdataRun* runsEnd = nullptr;
};

// What the walk reads of an element, asked in one way of either form an
// element has: the tree's (a CXmlElement, for the whole-tree walk) and the
// one the streaming reader holds of an open element (HeldElement,
// gpx/open_element_hold.h), so that neither is made into the other.
//  - AttrValue(name): the value of its first attribute `name`, terminated,
//    when that is shorter than 64 characters; null otherwise (no such
//    attribute, or a longer value).
//  - Number(value): ReadFiniteNumber of its own text.
//  - Label(): its own text for the label.
// Each is asked only of an element whose kind reads it (kGpxRules).
template <class Element>
concept ElementContent = requires(const Element& element, const char16_t* name, double& value) {
  requires std::same_as<decltype(element.AttrValue(name)), const char16_t*>;
  requires std::same_as<decltype(element.Number(value)), bool>;
  requires noexcept(element.AttrValue(name));
  requires noexcept(element.Number(value));
  requires noexcept(element.Label());
  element.Label().text;
};

struct HeldElement;

class DrawingRecord;
struct GpxWalk;
class KeptPositions;

// One stored track point, unprojected.
struct TrackPoint {
  double longitude;  // degrees
  double latitude;   // degrees
  double elevation;
};

// The most vertices the core receives in one polyline: a longer segment is
// drawn as several polylines, each after the first starting at the last
// vertex of the one before, so that the line stays continuous. Each is drawn
// into the record as soon as its points are in, and their blocks are given
// back, so that a long segment's points are not held twice.
inline constexpr std::uint32_t kMaxPolylineVertices = 50000;

// A segment's points are kept in a chain of blocks of this many points, as
// many as the segment needs.
inline constexpr std::size_t kPointBlockSlots = 4096;
struct TrackPointBlock {
  TrackPointBlock* next;
  TrackPoint points[kPointBlockSlots];
};

}  // namespace gpx

// The host interface's names stay outside the namespace: the roles, the
// walker's process-wide state and the walk of one element.

// The walker's role for one element, kept in its userCode from the start of
// its handling to its end.
enum GpxRole : std::int32_t {
  kRoleNone = 0,  // every element at creation and after the walk
  kRoleSegment = 1,
  kRolePoint = 2,
  kRoleWaypoint = 3,
  kRoleElevation = 4,  // an ele read at its end (GpxEnterFollowing)
  kRoleLabel = 5,      // a name or time read at its end (GpxEnterFollowing)
};

// State shared by the whole walk of one import. Every ele element writes the
// elevation wherever it stands, and every name element the label; a time
// element writes the label only while no name has written it since it was
// last cleared. The start and the end of a waypoint and a reset clear them,
// so a waypoint carries only what its own children wrote: its last name, or
// its last time when it has no name element at all.
struct GpxState {
  void* modelBlock;                    // block that receives the entities (at the replay)
  double elevation;                    // the last ele read
  char16_t label[gpx::kGpxLabelSize];  // the label's text, decoded
  gpx::TrackPointBlock* points;        // the current segment's first block still held (those
                                       // of points drawn are given back), or null
  std::size_t pointCount;              // points counted in the segment
  gpx::TrackPoint* curPoint;           // the slot the next track point fills (the end of
                                       // the last block when the next one is still to
                                       // come), or null when points are not kept
};

// The process-wide record: that of the process-wide walk, gpx::gpxWalk.
extern GpxState& gpxState;

// Handles `element` and its whole subtree, in document order, with the
// process-wide walk (gpx::gpxWalk). Iterative: any depth of nesting walks in
// constant stack space. Calls no core function.
void WalkGpxElement(CXmlElement* element);

namespace gpx {

// The element names the walk acts on.
// A waypoint is labelled by its name, and by its time only when it has no
// name element, so the two label elements are told apart.
enum class GpxName { kOther, kTrackPoint, kElevation, kSegment, kWaypoint, kName, kTime };
inline constexpr std::size_t kGpxNameCount = static_cast<std::size_t>(GpxName::kTime) + 1;

// What the walk reads of an element besides its name, and when: a track
// point's coordinates on entry (before its children), a waypoint's on exit
// (after them), the own text of ele, name and time on entry. Of every other
// element nothing is read, neither its attributes nor its text.
enum class GpxNeeds : std::uint8_t {
  kNothing,
  kAttributesAtEntry,
  kAttributesAtExit,
  kOwnTextAtEntry,
};

// The walk's rules: every name it acts on (matched exactly, case and all),
// what it is to the walk and what the walk reads of it. The classification,
// the walker's entries and the streaming reader all go by this one table.
struct GpxRule {
  const char16_t* name;
  GpxName kind;
  GpxNeeds needs;
};
inline constexpr GpxRule kGpxRules[] = {
    {u"trkpt", GpxName::kTrackPoint, GpxNeeds::kAttributesAtEntry},
    {u"ele", GpxName::kElevation, GpxNeeds::kOwnTextAtEntry},
    {u"trkseg", GpxName::kSegment, GpxNeeds::kNothing},
    {u"wpt", GpxName::kWaypoint, GpxNeeds::kAttributesAtExit},
    {u"time", GpxName::kTime, GpxNeeds::kOwnTextAtEntry},
    {u"name", GpxName::kName, GpxNeeds::kOwnTextAtEntry},
};

namespace detail {
// The needs of each kind, indexed by the kind, so that a question costs one
// load. Two rules of one kind must agree (name and time do).
struct NeedsByKind {
  GpxNeeds of[kGpxNameCount] = {};  // kOther: kNothing
  bool consistent = true;
};
constexpr NeedsByKind MakeNeedsByKind() {
  NeedsByKind table;
  bool seen[kGpxNameCount] = {};
  for (const GpxRule& rule : kGpxRules) {
    const auto kind = static_cast<std::size_t>(rule.kind);
    if (rule.kind == GpxName::kOther || (seen[kind] && table.of[kind] != rule.needs)) {
      table.consistent = false;
    }
    seen[kind] = true;
    table.of[kind] = rule.needs;
  }
  return table;
}
inline constexpr NeedsByKind kNeedsByKind = MakeNeedsByKind();
static_assert(kNeedsByKind.consistent, "one kind, one need; no rule for kOther");
}  // namespace detail

constexpr GpxNeeds GpxNeedsOf(GpxName kind) {
  return detail::kNeedsByKind.of[static_cast<std::size_t>(kind)];
}
constexpr bool GpxReadsAttributes(GpxName kind) {
  return GpxNeedsOf(kind) == GpxNeeds::kAttributesAtEntry ||
         GpxNeedsOf(kind) == GpxNeeds::kAttributesAtExit;
}
constexpr bool GpxReadsOwnText(GpxName kind) {
  return GpxNeedsOf(kind) == GpxNeeds::kOwnTextAtEntry;
}
constexpr bool GpxReadsAtEntry(GpxName kind) {
  return GpxNeedsOf(kind) == GpxNeeds::kAttributesAtEntry ||
         GpxNeedsOf(kind) == GpxNeeds::kOwnTextAtEntry;
}

// The kind of the element's name by kGpxRules; kOther for any other name.
GpxName ClassifyGpxName(const CXmlElement& element);

namespace detail {
constexpr std::size_t RuleNameLength(const char16_t* name) {
  std::size_t length = 0;
  while (name[length] != 0) ++length;
  return length;
}
// The rules by a key of a name's first character and its length, so that a
// name is compared with one rule at most: a slot holds the rule's index + 1,
// 0 when empty.
constexpr std::size_t kRuleKeySlots = 8;
constexpr std::size_t RuleKey(char16_t first, std::size_t length) {
  return (static_cast<std::size_t>(first) + length * 6) & (kRuleKeySlots - 1);
}
struct RulesByKey {
  std::uint8_t slot[kRuleKeySlots] = {};
  std::size_t length[std::size(kGpxRules)] = {};
  bool distinct = true;
};
constexpr RulesByKey MakeRulesByKey() {
  RulesByKey table;
  for (std::size_t k = 0; k != std::size(kGpxRules); ++k) {
    const std::size_t length = RuleNameLength(kGpxRules[k].name);
    table.length[k] = length;
    std::uint8_t& slot = table.slot[RuleKey(kGpxRules[k].name[0], length)];
    if (slot != 0) table.distinct = false;
    slot = static_cast<std::uint8_t>(k + 1);
  }
  return table;
}
inline constexpr RulesByKey kRulesByKey = MakeRulesByKey();
static_assert(kRulesByKey.distinct, "two rules share a key: change RuleKey");
}  // namespace detail

// The same for a name of `length` characters whose length the caller knows
// (the reader counted it): the one rule it can be is found by its key. The
// characters are 16-bit, or the file's bytes (each one character).
template <class Char>
inline GpxName ClassifyGpxName(const Char* name, std::size_t length) noexcept {
  static_assert(std::is_same_v<Char, char16_t> || std::is_same_v<Char, unsigned char>);
  if (length == 0) return GpxName::kOther;
  const std::uint8_t slot = detail::kRulesByKey.slot[detail::RuleKey(name[0], length)];
  if (slot == 0 || detail::kRulesByKey.length[slot - 1] != length) return GpxName::kOther;
  const char16_t* const rule = kGpxRules[slot - 1].name;
  std::size_t same = 0;
  while (same != length && rule[same] == name[same]) ++same;
  return same == length ? kGpxRules[slot - 1].kind : GpxName::kOther;
}

// The walk in its pieces, for a driver that walks the elements as the file is
// read: each element is entered when its start tag is complete and left at
// its end, its children in between. WalkGpxElement is Enter, the children,
// Leave, recursively, and then EndGpxTopLevelWalk.
void GpxEnterElement(GpxWalk& walk, CXmlElement& element);
// The same, for an element whose name the caller has classified already.
void GpxEnterElement(GpxWalk& walk, CXmlElement& element, GpxName name);
void GpxLeaveElement(GpxWalk& walk, CXmlElement& element);

// The same walk for a reader that hands the elements over as it reads them
// (gpx/gpx_stream): each element is entered at its start tag, before its text
// and its attributes are complete (text after a child element, attributes
// after a '<' in attribute text), and left at its end tag, when they are.
// Whatever an entry of the whole-tree walk reads, is read at the end instead,
// with the same calls as the result:
//  - a track point's coordinates: the entry marks its slot, and the end fills
//    the slot if the mark is still there. A slot is counted only at the end
//    of a track point, which comes after the end of every track point whose
//    entry wrote the slot, so a mark is never drawn.
//  - an ele's number: the entry puts a mark into the elevation, and the end
//    replaces it by the number if nothing wrote the elevation in between. A
//    track point that ends in between stores the mark, and the drawing
//    record resolves it when it is replayed (gpx/drawing_record.h).
//  - a name's or time's label: whether it takes the label is settled at its
//    entry (a time does not once a name has); it is written at the end,
//    unless a label was taken or cleared since the entry. In between nothing
//    reads it: only a waypoint's end reads the label, and a waypoint clears
//    it at its start.
// `mark` belongs to the open element: what its entry leaves for its end;
// and its role, which the entry returns. Nothing else is held, however large
// the element's subtree, and what the end reads is asked of the held form.
std::int32_t GpxEnterFollowing(GpxWalk& walk, GpxName name, std::uint64_t& mark);
void GpxLeaveFollowing(GpxWalk& walk, const HeldElement& element, std::int32_t role,
                       std::uint64_t mark);

// A usual track point, read whole by the caller (gpx/whole_track_point.h), with
// what entering it, walking its children and leaving it would do: its
// coordinates stored in the cursor's slot (a NaN for one the file does not
// give), the elevation of its last ele (when it has one) taken, and that slot
// counted with the elevation when it holds a valid position. It held `names`
// name and `times` time elements; the answer says which of them the label
// takes, whose text is the caller's to store (GpxStoreLabel) before anything
// else is walked.
enum class KeptLabel { kNone, kLastName, kLastTime };
KeptLabel GpxWholeTrackPoint(GpxWalk& walk, double latitude, double longitude,
                             const double* elevation, std::uint32_t names, std::uint32_t times);
// The label becomes this text, held as at the end of a name or time.
void GpxStoreLabel(GpxWalk& walk, const gpx::LabelText<unsigned char>& label);

// WalkGpxElement for an element that is not top-level: the walk goes on after it.
void WalkGpxSubtree(GpxWalk& walk, CXmlElement* root);
// The end of the walk of one top-level element: the kept segment buffer goes.
void EndGpxTopLevelWalk(GpxWalk& walk) noexcept;

// Where a segment's blocks come from: one block from std::malloc (released
// with std::free), or null when out of memory. Points that cannot be kept
// are not dropped quietly: the walk's record fails, so the import fails.
// The walk clears each slot as its cursor reaches it, to a slot that holds
// no position (and so cannot be kept until a track point writes it). A
// segment's blocks are handed on to the next segments of the same top-level
// element's walk instead of being freed and allocated again, as many as hold
// one polyline's points (the others are freed as they are given back: at the
// segment's end, and as each of its polylines is drawn); they are freed when
// that walk ends.
using PointBlockSource = TrackPointBlock* (*)() noexcept;
TrackPointBlock* AllocatePointBlock() noexcept;

// How far the current segment is drawn. Its polylines are drawn as they fill
// (into a later part of the record, so that they still come after the
// waypoints that end inside the segment) and the blocks of the points drawn
// are given back, so that a long segment is not held twice, in its blocks and
// in the record.
struct SegmentDrawing {
  std::size_t drawn = 0;        // points drawn, the first ones of the segment
  std::size_t firstStored = 0;  // the point of the state's first held slot
  std::size_t nextPolylineEnd = kMaxPolylineVertices;  // the point count that fills one
  // The last vertex drawn, which the next polyline begins with. Three
  // variables, not an array: the 32-bit build keeps each double whole.
  double easting = 0.0, northing = 0.0, elevation = 0.0;
};

// What a walk that records no drawing keeps, told as it keeps it, for a
// reader that needs the drawing's positions without drawing them (the
// stand-in host's survey): the positions the record would hold, unprojected,
// in its pieces and its order, and the positions the walk does not keep. A
// walk with a record tells it nothing, so the import pays nothing for it.
class KeptPositions {
 public:
  // A waypoint made a point at this position.
  virtual void Waypoint(double latitude, double longitude) noexcept = 0;
  // A waypoint, or a track point of a segment, not kept for want of a valid
  // position (a track point whose slot another took included).
  virtual void NotKept() noexcept = 0;
  // A polyline of `count` vertices begins. When `repeatsLast`, its first
  // vertex is the last vertex of the one before, told again by no call;
  // the other vertices follow in Vertices calls.
  virtual void BeginPiece(std::uint32_t count, bool repeatsLast) noexcept = 0;
  virtual void Vertices(const double* latitude, const double* longitude,
                        std::size_t count) noexcept = 0;
  // The end of a segment that held `points` points; of segments nested in
  // one another, the end of the first to end, which draws the points they
  // share (the others' ends are not told). Its polylines take their place
  // in the drawing here, after the waypoints that ended inside it, however
  // early they were drawn.
  virtual void SegmentEnd(std::size_t points) noexcept = 0;
  // Points could not be kept: memory ran out, and the walk keeps no more
  // of the segment.
  virtual void OutOfMemory() noexcept = 0;

 protected:
  KeptPositions() = default;
  ~KeptPositions() = default;
  KeptPositions(const KeptPositions&) = default;
  KeptPositions& operator=(const KeptPositions&) = default;
};

// The mark noted last, the slot that took it first, and where the record
// stood then: while it stands there, no vertex of the record holds the mark.
struct LastNote {
  std::uint64_t id = 0;
  std::size_t firstSlot = 0;
  std::size_t recordPosition = 0;
};

// Everything one walk keeps between its elements: the host interface's
// record and the walk's own bookkeeping beside it, in one object, reset in
// one place (StartGpxWalk) and handed to every step of the walk.
struct GpxWalk {
  GpxState state = {};              // the record the walk fills
  DrawingRecord* record = nullptr;  // where the entities go; null: kept nowhere
  // Told what the walk keeps when it has no record; null: told nobody.
  KeptPositions* kept = nullptr;
  // Where segment blocks come from; tests swap in a source that fails.
  // Left alone by StartGpxWalk.
  PointBlockSource pointBlockSource = AllocatePointBlock;
  // For the walk that follows the reader: the id of the next mark, and a
  // count of the writes to the label (each write or clear), by which a name
  // or time read at its end knows whether a later one came first.
  std::uint64_t nextMarkId = 1;
  std::uint64_t labelWrites = 0;
  // Whether a name wrote the label since it was last cleared: a time then
  // leaves it alone.
  bool labelIsName = false;
  // Blocks of the segments that ended, kept for the next segments of the
  // same top-level element's walk.
  TrackPointBlock* spareBlocks = nullptr;
  std::size_t spareBlockCount = 0;
  // The block that holds the state's curPoint while a segment keeps points,
  // and its end.
  TrackPointBlock* lastBlock = nullptr;
  TrackPoint* blockEnd = nullptr;
  SegmentDrawing drawing;
  LastNote lastNote;
};

// The process-wide walk, whose record is gpxState.
extern GpxWalk gpxWalk;

// The one reset: `walk` starts afresh, recording into `record` (null: the
// walk keeps no entities). Its state's label becomes all NUL, its elevation
// 0, and it holds no buffer; the model block is left for the caller to set,
// and the point block source is left as it is.
void StartGpxWalk(GpxWalk& walk, DrawingRecord* record) noexcept;
// The same for a walk that records nothing and tells `kept` what it keeps.
void StartGpxWalk(GpxWalk& walk, KeptPositions& kept) noexcept;
// The end of a walk: its segment buffer and spare blocks go, and it records
// nothing more.
void EndGpxWalk(GpxWalk& walk) noexcept;

// StartGpxWalk for the process-wide walk, recording nothing.
void ResetGpxState() noexcept;
}  // namespace gpx
