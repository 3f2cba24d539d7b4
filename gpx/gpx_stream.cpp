#include "gpx/gpx_stream.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <type_traits>

#include "gpx/drawing_record.h"
#include "gpx/gpx_walker.h"
#include "gpx/open_element_hold.h"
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

// What the walk can use of the text of an open ele: as written, up to this
// many characters; a longer number is read on as it arrives
// (gpx::NumberInPieces).
constexpr std::size_t kNumberTextHeld = 1024;

// What the label of an open name or time can use of its text (its first
// kLabelMaxUnits characters after decoding, gpx/label_text.h). Every unit
// of the label comes from at most kLongestItem characters of the text: a
// character reference once more than kReferenceZeros of its leading zeros
// are left out (as written it can have any number; they change nothing of
// the reference, and if it is no reference, the label ends within them);
// anything else gives a character from at most four. The item after the
// last unit is read too, to tell whether it fits.
constexpr std::size_t kReferenceZeros = gpx::kLabelMaxUnits;
constexpr std::size_t kLongestItem = 2 + 1 + kReferenceZeros + 7 + 1;  // "&#x", zeros, digits, ';'
constexpr std::size_t kLabelTextHeld = (gpx::kLabelMaxUnits + 1) * kLongestItem;

// Where an open name or time stands in a character reference's leading
// zeros, outside CDATA sections.
enum class ReferenceState : std::uint8_t { kNone, kAmpersand, kHash, kHex, kZeros };

// One open element the walk acts on, with what its entry left for its end
// and where its held content lies.
struct ActingElement {
  std::uint64_t mark = 0;      // GpxEnterFollowing's
  std::size_t heldBegin = 0;   // its text in heldText_, or its position in heldValues_
  std::size_t cdataBegin = 0;  // its CDATA runs in cdataRuns_ (a label's only)
  // An ele's number read on, once its text outgrew kNumberTextHeld.
  NumberInPieces* number = nullptr;
  std::int32_t role = kRoleNone;  // what its entry made of it (a GpxRole)
  std::uint32_t zeros = 0;        // leading zeros of the reference it stands in
  ReferenceState reference = ReferenceState::kNone;
  bool textDone = false;         // nothing more of its text can be used
  std::uint8_t coordinates = 0;  // of a trkpt or wpt: bit 0 its lat held, bit 1 its lon
};

// What the reader builds for the walk as it reads: of every open element
// its name, compactly, for matching its end tag; of one the walk acts on,
// what its entry left for its end and what the walk can use of its
// content (a trkpt's or wpt's position, an ele's number, a name's or time's
// label), however long the element's text or attribute text. At its end the
// walk reads that content where it is held (HeldElement).
class StreamBuilder {
 public:
  StreamBuilder(GpxWalk& walk, DrawingRecord& record) noexcept : walk_(walk), record_(record) {}
  ~StreamBuilder() {
    for (std::size_t k = 0; k != acting_.size(); ++k) FreeNumber(acting_.data()[k]);
  }
  StreamBuilder(const StreamBuilder&) = delete;
  StreamBuilder& operator=(const StreamBuilder&) = delete;

  bool HasCurrent() const noexcept { return names_.depth() != 0; }
  bool CurrentIs(const char16_t* name) const noexcept { return names_.TopIs(name); }

  bool KeepsText() const noexcept {
    return GpxReadsOwnText(names_.TopKind()) && !acting_.back().textDone;
  }

  bool Open(const char16_t* name, std::uint32_t length, bool /*attrTextFollows*/) noexcept {
    const GpxName kind = ClassifyGpxName(name, length);
    if (!names_.Push(name, length, kind)) return false;
    // The walk does nothing on entering or leaving any other element.
    if (kind == GpxName::kOther) return true;
    ActingElement acting;
    acting.heldBegin = GpxReadsAttributes(kind) ? heldValues_.size() : heldText_.size();
    acting.cdataBegin = cdataRuns_.size();
    acting.role = GpxEnterFollowing(walk_, kind, acting.mark);
    return acting_.Push(acting);
  }

  // Also the late end of an outer start tag, after a '<' in its attribute
  // text: its attributes are still read at its end.
  bool EndStartTag(CXmlParser& parser) noexcept {
    // Attributes nobody reads are not even taken apart.
    if (!GpxReadsAttributes(names_.TopKind())) return true;
    return HoldPosition(parser);
  }

  bool Close() noexcept {
    const GpxName kind = names_.TopKind();
    if (kind != GpxName::kOther) {
      ActingElement& acting = acting_.back();
      HeldElement held;
      MakeHeld(kind, acting, held);
      GpxLeaveFollowing(walk_, held, acting.role, acting.mark);
      FreeNumber(acting);
      if (GpxReadsAttributes(kind)) {
        heldValues_.Cut(acting.heldBegin);
      } else {
        heldText_.Cut(acting.heldBegin);
      }
      cdataRuns_.Cut(acting.cdataBegin);
      acting_.Cut(acting_.size() - 1);
    }
    names_.Pop();
    if (names_.depth() == 0) EndGpxTopLevelWalk(walk_);
    return !record_.failed();
  }

  bool AppendText(const unsigned char* begin, const unsigned char* end) noexcept {
    ActingElement& acting = acting_.back();
    if (names_.TopKind() == GpxName::kElevation) {
      if (HeldTextLength(acting) == 0) {
        while (begin != end && *begin == ' ') ++begin;
      }
      return HoldNumberText(acting, begin, end);
    }
    return HoldLabelText(acting, begin, end);
  }
  bool AppendChar(char16_t ch) noexcept {
    const auto byte = static_cast<unsigned char>(ch);  // the file's bytes, one each
    return AppendText(&byte, &byte + 1);
  }
  bool AppendCdataChar(char16_t ch) noexcept {
    ActingElement& acting = acting_.back();
    if (names_.TopKind() == GpxName::kElevation) return AppendChar(ch);  // a number reads it alike
    if (acting.textDone || (ch == u' ' && HeldTextLength(acting) == 0)) return true;
    return HoldLabelChar(acting, static_cast<unsigned char>(ch), true);
  }

  // Inside a segment, the usual track points that follow one another in the
  // buffer, each read whole (gpx/whole_track_point.h), from
  // `pos` (just after a '<'); `pos` moves to just after the last one taken.
  bool ReadWholeElements(const unsigned char*& pos, const unsigned char* limit) noexcept {
    // Most tags are no track point: told at once by their first bytes.
    if (limit - pos < 6 || std::memcmp(pos, "trkpt ", 6) != 0) return true;
    if (names_.depth() == 0 || names_.TopKind() != GpxName::kSegment) return true;
    const unsigned char* taken = nullptr;  // after the last point taken
    const unsigned char* labelBegin = nullptr;
    const unsigned char* labelEnd = nullptr;
    for (const unsigned char* at = pos;;) {
      WholeTrackPoint point;
      const unsigned char* const end = MatchWholeTrackPoint(at, limit, point);
      if (end == nullptr) break;
      const KeptLabel kept = GpxWholeTrackPoint(walk_, point.latitude, point.longitude,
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
  std::size_t HeldTextLength(const ActingElement& acting) const noexcept {
    return heldText_.size() - acting.heldBegin;
  }

  static void FreeNumber(ActingElement& acting) noexcept {
    if (acting.number == nullptr) return;
    acting.number->~NumberInPieces();
    std::free(acting.number);
    acting.number = nullptr;
  }

  // An ele's text: as written while it is short; once longer, its number
  // read on, until it ends.
  bool HoldNumberText(ActingElement& acting, const unsigned char* begin,
                      const unsigned char* end) noexcept {
    if (acting.number == nullptr) {
      const auto count = static_cast<std::size_t>(end - begin);
      if (count <= kNumberTextHeld - HeldTextLength(acting)) return heldText_.Append(begin, count);
      void* block = std::malloc(sizeof(NumberInPieces));
      if (block == nullptr) return false;
      acting.number = new (block) NumberInPieces;
      const unsigned char* const held = heldText_.data() + acting.heldBegin;
      acting.number->Take(held, held + HeldTextLength(acting));
      // One character stays, so that the text is not taken for empty.
      if (HeldTextLength(acting) != 0) {
        heldText_.Cut(acting.heldBegin + 1);
      } else if (!heldText_.Push(*begin)) {
        return false;
      }
    }
    acting.number->Take(begin, end);
    acting.textDone = acting.number->Ended();
    return true;
  }

  // A run of a name's or time's text (not in CDATA), without the spaces
  // that would lead it.
  bool HoldLabelText(ActingElement& acting, const unsigned char* begin,
                     const unsigned char* end) noexcept {
    if (HeldTextLength(acting) == 0) {
      while (begin != end && *begin == ' ') ++begin;
    }
    for (; begin != end && !acting.textDone; ++begin) {
      if (!HoldLabelChar(acting, *begin, false)) return false;
    }
    return true;
  }

  // One character of a name's or time's text, unless it is a leading zero
  // of a character reference beyond those that count.
  bool HoldLabelChar(ActingElement& acting, unsigned char c, bool cdata) noexcept {
    if (cdata) {
      acting.reference = ReferenceState::kNone;  // a reference never spans a CDATA section
    } else if (!NextReferenceState(acting, c)) {
      return true;
    }
    const std::size_t index = HeldTextLength(acting);
    if (!heldText_.Push(c)) return false;
    if (cdata) {
      const auto at = static_cast<std::uint32_t>(index);
      if (cdataRuns_.size() != acting.cdataBegin && cdataRuns_.back().end == at) {
        ++cdataRuns_.back().end;
      } else if (!cdataRuns_.Push(xml::CdataRun{at, at + 1})) {
        return false;
      }
    }
    acting.textDone = index + 1 == kLabelTextHeld;
    return true;
  }

  // Follows "&#", "&#x" and the zeros after them; false for a zero that is
  // left out.
  static bool NextReferenceState(ActingElement& acting, unsigned char c) noexcept {
    switch (acting.reference) {
      case ReferenceState::kHash:
        if (c == 'x') {
          acting.reference = ReferenceState::kHex;
          return true;
        }
        [[fallthrough]];
      case ReferenceState::kHex:
      case ReferenceState::kZeros:
        if (c == '0') {
          if (acting.reference != ReferenceState::kZeros) acting.zeros = 0;
          acting.reference = ReferenceState::kZeros;
          if (acting.zeros == kReferenceZeros) return false;
          ++acting.zeros;
          return true;
        }
        break;
      case ReferenceState::kAmpersand:
        if (c == '#') {
          acting.reference = ReferenceState::kHash;
          return true;
        }
        break;
      case ReferenceState::kNone:
        break;
    }
    acting.reference = c == '&' ? ReferenceState::kAmpersand : ReferenceState::kNone;
    return true;
  }

  // The first lat and lon of the attribute text that the position lacks.
  bool HoldPosition(CXmlParser& parser) noexcept {
    return HoldFirstCoordinates(parser, acting_.back().coordinates, heldValues_);
  }

  // What the walk reads at the end of `acting`, where it is held: a
  // position's values, an ele's text (terminated) or number, a label's text
  // with its CDATA runs.
  void MakeHeld(GpxName kind, const ActingElement& acting, HeldElement& held) noexcept {
    if (GpxReadsAttributes(kind)) {
      if (heldValues_.size() != acting.heldBegin) {
        held.coordinates = heldValues_.data() + acting.heldBegin;
        held.coordinatesEnd = heldValues_.data() + heldValues_.size();
      }
      return;
    }
    const std::size_t length = HeldTextLength(acting);
    if (length == 0) return;  // no text: no number, an empty label
    if (kind == GpxName::kElevation) {
      held.number = acting.number;
      if (acting.number == nullptr) {
        held.numberText = heldText_.Terminated() + acting.heldBegin;
        held.numberLength = length;
      }
      return;
    }
    held.label.text = heldText_.data() + acting.heldBegin;
    held.label.length = static_cast<std::uint32_t>(length);
    if (cdataRuns_.size() != acting.cdataBegin) {
      held.label.runsBegin = cdataRuns_.data() + acting.cdataBegin;
      held.label.runsEnd = cdataRuns_.data() + cdataRuns_.size();
    }
  }

  // The label from a name's or time's text as the file has it, held as
  // the reader would have handed it over (characters below 32 dropped, line
  // breaks as spaces) and then stored as at the element's end.
  bool StoreLabelText(const unsigned char* begin, const unsigned char* end) noexcept {
    ActingElement label;
    label.heldBegin = heldText_.size();
    label.cdataBegin = cdataRuns_.size();
    bool held = true;
    while (held && begin != end) {
      const unsigned char* const run = xml::scan::RunEnd<xml::scan::Run::kText>(begin, end);
      held = HoldLabelText(label, begin, run);
      if (run == end) break;
      if (held && (*run == '\n' || *run == '\r')) {
        const unsigned char space = ' ';
        held = HoldLabelText(label, &space, &space + 1);
      }
      begin = run + 1;
    }
    if (held) {
      HeldElement element;
      MakeHeld(GpxName::kName, label, element);
      GpxStoreLabel(walk_, element.label);
    }
    heldText_.Cut(label.heldBegin);
    return held;
  }

  OpenNames names_;
  PlainStack<ActingElement> acting_;     // the open elements the walk acts on, innermost last
  PlainStack<unsigned char> heldText_;   // their text, innermost last
  PlainStack<xml::CdataRun> cdataRuns_;  // the CDATA runs of their labels, innermost last
  PlainStack<char16_t> heldValues_;      // their positions, innermost last
  GpxWalk& walk_;                        // the walk the elements are handed to
  DrawingRecord& record_;
};

}  // namespace

bool StreamGpx(platform::TextModeFile& input, CXmlParser& parser, DrawingRecord& record) noexcept {
  if (!parser.IsReady()) return false;
  // A walk of its own, with the process-wide walk's point block source: its
  // record becomes gpxState only once the whole input has been read, so a
  // file that is not read leaves gpxState as it was.
  GpxWalk walk;
  walk.pointBlockSource = gpxWalk.pointBlockSource;
  walk.state.modelBlock = gpxState.modelBlock;
  StartGpxWalk(walk, &record);
  bool read = false;
  {
    StreamBuilder builder(walk, record);
    xml::reader::Reader<StreamBuilder> reader(parser, input, builder);
    // A file changed while it was read is not read: its record may mix two files.
    read = reader.Run() && input.ReadWhole() && !record.failed();
  }
  EndGpxWalk(walk);  // frees a segment buffer left open by a cut
  if (!read) {
    record.Clear();
    return false;
  }
  gpxState = walk.state;
  return true;
}

}  // namespace gpx
