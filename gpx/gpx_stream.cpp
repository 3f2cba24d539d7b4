#include "gpx/gpx_stream.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "gpx/drawing_record.h"
#include "gpx/gpx_walker.h"
#include "gpx/whole_track_point.h"
#include "platform/byte_scan.h"
#include "platform/text_file.h"
#include "xml/char_scan.h"
#include "xml/node_heap.h"
#include "xml/xml_element.h"
#include "xml/xml_parser.h"
#include "xml/xml_reader.h"

namespace gpx {

namespace {

// One open element, kept for the next element at the same depth: an element
// of a GPX file costs no allocation of its own, and no name lookup, once the
// depth has been reached. Slots come from the
// reader's pool, and short names stand in the slot itself, so that a million
// open elements cost no more than a million tree nodes.
struct OpenSlot {
  static constexpr std::uint32_t kInlineName = 8;  // characters, the terminator included

  CXmlElement element{nullptr};
  CZoList spareAttrs;              // the attributes of its last use, taken again by the next
  GpxName kind = GpxName::kOther;  // its name as the walk knows it, found once
  std::uint64_t mark = 0;          // what its entry left for its end (GpxEnterFollowing)
  char16_t* name = inlineName;     // element.name while in use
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
    void* block = xml::heap::Allocate(sizeof(OpenSlot));
    return block != nullptr ? new (block) OpenSlot : nullptr;
  }
  static void Destroy(OpenSlot* slot) noexcept {
    slot->~OpenSlot();
    xml::heap::Release(slot, sizeof(OpenSlot));
  }

  // `text` holds `length` characters and its terminator, and can be read
  // for kTagNameLimit + 1 characters (the reader's name).
  bool TakeName(const char16_t* text, std::uint32_t length) noexcept {
    if (length + 1 > nameCap) {
      const auto cap = static_cast<std::uint32_t>((length + 8) & ~std::size_t{7});
      auto* grown = static_cast<char16_t*>(xml::heap::Allocate(cap * sizeof(char16_t)));
      if (grown == nullptr) return false;
      ReleaseName();
      name = grown;
      nameCap = cap;
    }
    if (name == inlineName && length < kInlineName) {
      // A short name in one fixed copy: the reader's name can be read that far.
      static_assert(kInlineName <= xml::reader::kTagNameLimit + 1);
      std::memcpy(inlineName, text, sizeof inlineName);
    } else {
      std::memcpy(name, text, (length + 1) * sizeof(char16_t));
    }
    element.name = name;
    kind = ClassifyGpxName(name, length);
    return true;
  }

 private:
  void ReleaseName() noexcept {
    if (name != inlineName) xml::heap::Release(name, nameCap * sizeof(char16_t));
  }
};

// The open elements, innermost last, each in its slot; slots stay allocated
// until the read ends.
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
  std::uint64_t& TopMark() noexcept { return slots_[depth_ - 1]->mark; }

  // A new innermost element named `name` (`length` characters); null when
  // out of memory.
  CXmlElement* Push(const char16_t* name, std::uint32_t length) noexcept {
    if (depth_ == allocated_ && !AddSlot()) return nullptr;
    OpenSlot& slot = *slots_[depth_];
    if (!slot.TakeName(name, length)) return nullptr;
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
// stack of reused slots, each entered at its start tag and left at its end
// tag, holding only its attributes (if the walk reads them) and its own text
// (if the walk reads it).
class StreamBuilder : public xml::reader::BuilderBase {
 public:
  explicit StreamBuilder(DrawingRecord& record) noexcept : record_(record) {}

  bool KeepsText() const noexcept { return GpxReadsOwnText(open_.TopKind()); }

  bool Open(const char16_t* name, std::uint32_t length, bool /*attrTextFollows*/) noexcept {
    CXmlElement* element = open_.Push(name, length);
    if (element == nullptr) return false;
    current_ = element;
    GpxEnterFollowing(*element, open_.TopKind(), open_.TopMark());
    return true;
  }

  // Also the late end of an outer start tag, after a '<' in its attribute
  // text: its attributes are still read at its end.
  bool EndStartTag(CXmlParser& parser) noexcept {
    // Attributes nobody reads are not even taken apart.
    if (!GpxReadsAttributes(open_.TopKind())) return true;
    return current_->ReadAttrsChecked(parser, &open_.TopSpareAttrs());
  }

  bool Close() noexcept {
    GpxLeaveFollowing(*current_, open_.TopMark());
    open_.Pop();
    current_ = open_.Top();
    if (open_.depth() == 0) EndGpxTopLevelWalk();
    return !record_.failed();
  }

  // Inside a segment, the track points of the plain form that follow one
  // another in the buffer, each taken whole (gpx/whole_track_point.h), from
  // `pos` (just after a '<'); `pos` moves to just after the last one taken.
  bool ReadWholeElements(const unsigned char*& pos, const unsigned char* limit) noexcept {
    // Most tags are no track point: told at once by their first bytes.
    if (limit - pos < 6 || std::memcmp(pos, "trkpt ", 6) != 0) return true;
    if (current_ == nullptr || open_.TopKind() != GpxName::kSegment) return true;
    const unsigned char* taken = nullptr;  // after the last point taken
    const unsigned char* labelBegin = nullptr;
    const unsigned char* labelEnd = nullptr;
    for (const unsigned char* at = pos;;) {
      WholeTrackPoint point;
      const unsigned char* const end = MatchWholeTrackPoint(at, limit, point);
      if (end == nullptr) break;
      const KeptLabel kept = GpxWholeTrackPoint(point.latitude, point.longitude,
                                                point.hasElevation ? &point.elevation : nullptr,
                                                point.names, point.times);
      if (record_.failed()) return false;
      if (kept == KeptLabel::kLastName) {
        labelBegin = point.nameBegin;
        labelEnd = point.nameEnd;
      } else if (kept == KeptLabel::kLastTime) {
        labelBegin = point.timeBegin;
        labelEnd = point.timeEnd;
      }
      taken = end;
      // The segment's own text up to the next tag is not read.
      const unsigned char* const next = platform::Find(end, limit, '<');
      if (next == limit) break;
      at = next + 1;
    }
    if (taken == nullptr) return true;
    pos = taken;
    // Only the last label can still be read; it is stored now, while its
    // text is in the buffer.
    return labelBegin == nullptr || StoreLabelText(labelBegin, labelEnd);
  }

 private:
  // The label from a name's or time's text as the file has it: kept by the
  // reader's rules for text (characters below 32 dropped, line breaks as
  // spaces, no leading space) and then stored as at the element's end.
  bool StoreLabelText(const unsigned char* begin, const unsigned char* end) noexcept {
    labelText_.ResetForReuse(labelSpares_);
    while (begin != end) {
      const unsigned char* const run = xml::scan::RunEnd<xml::scan::Run::kText>(begin, end);
      if (run != begin && labelText_.AppendText(begin, run) == CXmlElement::Append::kNoMemory) {
        return false;
      }
      if (run == end) break;
      if ((*run == '\n' || *run == '\r') &&
          labelText_.AppendChar(u' ') == CXmlElement::Append::kNoMemory) {
        return false;
      }
      begin = run + 1;
    }
    GpxStoreLabel(labelText_);
    return true;
  }

  OpenStack open_;
  DrawingRecord& record_;
  CXmlElement labelText_{nullptr};  // a label's text, for StoreLabelText
  CZoList labelSpares_;             // never used: the element has no attributes
};

}  // namespace

bool StreamGpx(platform::TextModeFile& input, CXmlParser& parser, DrawingRecord& record) noexcept {
  if (!parser.IsReady()) return false;
  const GpxState before = gpxState;
  ResetGpxState();
  bool read = false;
  {
    GpxRecording recording(record);
    StreamBuilder builder(record);
    xml::reader::Reader<StreamBuilder> reader(parser, input, builder);
    // A file changed while it was read is not read: its record may mix two files.
    read = reader.Run() && input.ReadWhole() && !record.failed();
  }
  if (read) return true;
  // A file that was not read leaves everything as it was.
  ResetGpxState();  // frees a segment buffer left open by the cut
  gpxState = before;
  record.Clear();
  return false;
}

}  // namespace gpx
