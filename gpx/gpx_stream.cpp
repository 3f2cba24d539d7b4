#include "gpx/gpx_stream.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "gpx/drawing_record.h"
#include "gpx/gpx_walker.h"
#include "platform/text_file.h"
#include "xml/node_heap.h"
#include "xml/xml_element.h"
#include "xml/xml_parser.h"
#include "xml/xml_reader.h"

namespace gpx {

namespace {

// What the walk reads of an element besides its name: ele, name and time
// their own text at entry; trkpt (at entry) and wpt (at exit) their
// attributes. No other element's text or attributes are ever read.
enum class Needs { kNothing, kOwnText, kAttributes };

Needs NeedsOf(GpxName name) {
  switch (name) {
    case GpxName::Elevation:
    case GpxName::Label:
      return Needs::kOwnText;
    case GpxName::TrackPoint:
    case GpxName::Waypoint:
      return Needs::kAttributes;
    default:
      return Needs::kNothing;
  }
}

// One open element outside a held subtree, kept for the next element at the
// same depth: an element of a GPX file costs no allocation of its own, and
// no name lookup, once the depth has been reached. Slots come from the
// reader's pool, and short names stand in the slot itself, so that a million
// open elements cost no more than a million tree nodes.
struct OpenSlot {
  static constexpr std::uint32_t kInlineName = 8;  // characters, the terminator included

  CXmlElement element{nullptr};
  CZoList spareAttrs;  // the attributes of its last use, taken again by the next
  GpxName kind = GpxName::Other;  // its name as the walk knows it, found once
  char16_t* name = inlineName;  // element.name while in use
  std::uint32_t nameCap = kInlineName;
  char16_t inlineName[kInlineName] = {};

  OpenSlot() = default;
  OpenSlot(const OpenSlot&) = delete;
  OpenSlot& operator=(const OpenSlot&) = delete;
  ~OpenSlot() {
    element.name = nullptr;  // the name is the slot's, not the tree's
    ReleaseName();
  }

  static OpenSlot* Make() noexcept {
    void* block = xml_heap::Allocate(sizeof(OpenSlot));
    return block != nullptr ? new (block) OpenSlot : nullptr;
  }
  static void Destroy(OpenSlot* slot) noexcept {
    slot->~OpenSlot();
    xml_heap::Release(slot, sizeof(OpenSlot));
  }

  bool TakeName(const char16_t* text) noexcept {
    std::size_t length = 0;
    while (text[length] != 0) ++length;
    if (length + 1 > nameCap) {
      const auto cap = static_cast<std::uint32_t>((length + 8) & ~std::size_t{7});
      auto* grown = static_cast<char16_t*>(xml_heap::Allocate(cap * sizeof(char16_t)));
      if (grown == nullptr) return false;
      ReleaseName();
      name = grown;
      nameCap = cap;
    }
    std::memcpy(name, text, (length + 1) * sizeof(char16_t));
    element.name = name;
    kind = ClassifyGpxName(element);
    return true;
  }

 private:
  void ReleaseName() noexcept {
    if (name != inlineName) xml_heap::Release(name, nameCap * sizeof(char16_t));
  }
};

// The open elements outside a held subtree, innermost last, each in its
// slot; slots stay allocated until the read ends.
class OpenStack {
 public:
  OpenStack() = default;
  ~OpenStack() {
    for (std::size_t k = 0; k != allocated_; ++k) OpenSlot::Destroy(slots_[k]);
    std::free(slots_);
  }
  OpenStack(const OpenStack&) = delete;
  OpenStack& operator=(const OpenStack&) = delete;

  std::size_t depth() const noexcept { return depth_; }
  CXmlElement* Top() noexcept { return depth_ != 0 ? &slots_[depth_ - 1]->element : nullptr; }
  // The innermost element's name as the walk knows it (there is one).
  GpxName TopKind() const noexcept { return slots_[depth_ - 1]->kind; }

  // A new innermost element named `name`; null when out of memory.
  CXmlElement* Push(const char16_t* name) noexcept {
    if (depth_ == allocated_ && !AddSlot()) return nullptr;
    OpenSlot& slot = *slots_[depth_];
    if (!slot.TakeName(name)) return nullptr;
    ++depth_;
    return &slot.element;
  }

  CZoList& TopSpareAttrs() noexcept { return slots_[depth_ - 1]->spareAttrs; }

  void Pop() noexcept {
    OpenSlot& slot = *slots_[--depth_];
    slot.element.ResetForReuse(slot.spareAttrs);
  }

 private:
  bool AddSlot() noexcept {
    if (allocated_ == capacity_) {
      const std::size_t grown = capacity_ == 0 ? 64 : capacity_ * 2;
      // An array of pointers to slots, sized as such.
      // NOLINTNEXTLINE(bugprone-sizeof-expression)
      auto* moved = static_cast<OpenSlot**>(std::realloc(slots_, grown * sizeof(OpenSlot*)));
      if (moved == nullptr) return false;
      slots_ = moved;
      capacity_ = grown;
    }
    OpenSlot* slot = OpenSlot::Make();
    if (slot == nullptr) return false;
    slots_[allocated_++] = slot;
    return true;
  }

  OpenSlot** slots_ = nullptr;
  std::size_t depth_ = 0;      // slots in use
  std::size_t allocated_ = 0;  // slots made
  std::size_t capacity_ = 0;   // room in slots_
};

// What the reader builds for the walk as it reads: the open elements on a
// stack of reused slots, and below an element that is held (ele, name,
// time) a subtree of ordinary tree nodes, walked and freed at its end.
class StreamBuilder : public xml_reader::BuilderBase {
 public:
  StreamBuilder(DrawingRecord& record, bool holdTrackPoints) noexcept
      : record_(record), holdTrackPoints_(holdTrackPoints) {}

  bool MustReadHoldingTrackPoints() const noexcept { return mustHoldTrackPoints_; }
  // Only a held element's text is ever read.
  bool KeepsText() const noexcept { return held_ != nullptr; }

  bool Open(const char16_t* name, bool attrTextFollows) noexcept {
    if (held_ != nullptr) {
      // Part of a held subtree, walked with it.
      CXmlElemList* list = current_->GetChildren();
      CXmlElement* element = list != nullptr ? list->AddElement(name) : nullptr;
      if (element == nullptr) return false;
      current_ = element;
      return true;
    }
    EnterPending();  // the parent is entered before its first child
    CXmlElement* element = open_.Push(name);
    if (element == nullptr) return false;
    current_ = element;
    const GpxName kind = open_.TopKind();
    if (NeedsOf(kind) == Needs::kOwnText || (holdTrackPoints_ && kind == GpxName::TrackPoint)) {
      held_ = element;
    } else if (attrTextFollows) {
      pending_ = element;  // entered once its attributes are there
    } else {
      GpxEnterElement(*element, kind);
    }
    return true;
  }

  bool EndStartTag(CXmlParser& parser) noexcept {
    // Attributes nobody reads are not even taken apart.
    const bool inSlot = held_ == nullptr || current_ == held_;
    const GpxName kind = inSlot ? open_.TopKind() : ClassifyGpxName(*current_);
    if (NeedsOf(kind) != Needs::kAttributes) {
      EnterPending();
      return true;
    }
    const bool entered = held_ == nullptr && current_ != pending_;
    const CZoObject* lastBefore = current_->attrs.tail;
    if (!current_->ReadAttrsChecked(parser, inSlot ? &open_.TopSpareAttrs() : nullptr)) return false;
    if (entered && current_->attrs.tail != lastBefore && kind == GpxName::TrackPoint) {
      // Attributes of a track point already entered: its coordinates were
      // read without them.
      mustHoldTrackPoints_ = true;
      return false;
    }
    EnterPending();
    return true;
  }

  bool Close() noexcept {
    if (held_ != nullptr && current_ != held_) {
      current_ = current_->parentList->owner;  // still inside the held subtree
      return true;
    }
    if (held_ != nullptr) {
      held_ = nullptr;
      WalkGpxSubtree(current_);
    } else {
      EnterPending();
      GpxLeaveElement(*current_);
    }
    open_.Pop();
    current_ = open_.Top();
    if (open_.depth() == 0) EndGpxTopLevelWalk();
    return !record_.failed();
  }

 private:
  // The pending element is always the innermost slot's.
  void EnterPending() noexcept {
    if (pending_ == nullptr) return;
    CXmlElement* element = pending_;
    pending_ = nullptr;
    GpxEnterElement(*element, open_.TopKind());
  }

  OpenStack open_;
  CXmlElement* held_ = nullptr;     // root of the subtree being held, or null
  CXmlElement* pending_ = nullptr;  // the current element, when its entry waits for its attributes
  DrawingRecord& record_;
  const bool holdTrackPoints_;       // trkpt held like ele, name and time
  bool mustHoldTrackPoints_ = false;  // a track point's attributes came after its entry
};

}  // namespace

StreamRead StreamGpx(CXmlParser& parser, platform::TextModeFile& input, DrawingRecord& record,
                     bool holdTrackPoints) noexcept {
  if (!parser.IsReady()) return StreamRead::kRefused;
  const GpxState before = gpxState;
  ResetGpxState();
  bool read = false;
  bool mustHoldTrackPoints = false;
  {
    GpxRecording recording(record);
    StreamBuilder builder(record, holdTrackPoints);
    xml_reader::Reader<StreamBuilder> reader(parser, input, builder);
    read = reader.Run() && !record.failed();
    mustHoldTrackPoints = builder.MustReadHoldingTrackPoints();
  }
  if (read) return StreamRead::kRead;
  // A file that was not read leaves everything as it was.
  ResetGpxState();  // frees a segment buffer left open by the cut
  gpxState = before;
  record.Clear();
  return mustHoldTrackPoints ? StreamRead::kReadHoldingTrackPoints : StreamRead::kRefused;
}

}  // namespace gpx
