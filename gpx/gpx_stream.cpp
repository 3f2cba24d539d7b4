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

// The number of an open ele whose text has outgrown what is held of it as
// written: read on as it arrives, by the syntax of gpx::ReadNumber, keeping
// what its value can depend on. A double's correct rounding depends on at
// most 768 significant digits and on whether any digit after them is not 0;
// the magnitude depends on the counts of the digits. From these a short text
// of the same value is written at the end (Write).
class LongNumber {
 public:
  static constexpr std::size_t kKeptDigits = 800;

  bool Ended() const noexcept { return phase_ == Phase::kEnded || phase_ == Phase::kNoNumber; }

  void Take(unsigned char c) noexcept {
    const bool digit = c >= '0' && c <= '9';
    switch (phase_) {
      case Phase::kStart:
        if (c == ' ') return;
        if (c == '+' || c == '-') {
          negative_ = c == '-';
          phase_ = Phase::kSign;
          return;
        }
        [[fallthrough]];
      case Phase::kSign:
        if (digit) {
          IntegerDigit(c);
          phase_ = Phase::kInteger;
        } else {
          phase_ = c == '.' ? Phase::kBareFraction : Phase::kNoNumber;
        }
        return;
      case Phase::kInteger:
        if (digit) {
          IntegerDigit(c);
        } else if (c == '.') {
          phase_ = Phase::kFraction;
        } else {
          ExponentOrEnd(c);
        }
        return;
      case Phase::kBareFraction:  // a point with no digit before it
        if (digit) {
          FractionDigit(c);
          phase_ = Phase::kFraction;
        } else {
          phase_ = Phase::kNoNumber;
        }
        return;
      case Phase::kFraction:
        if (digit) {
          FractionDigit(c);
        } else {
          ExponentOrEnd(c);
        }
        return;
      case Phase::kExponentLetter:
        if (c == '+' || c == '-') {
          negativeExponent_ = c == '-';
          phase_ = Phase::kExponentSign;
          return;
        }
        [[fallthrough]];
      case Phase::kExponentSign:
        if (!digit) {
          phase_ = Phase::kEnded;  // the letter (and sign) do not belong to the number
          return;
        }
        phase_ = Phase::kExponent;
        [[fallthrough]];
      case Phase::kExponent:
        if (!digit) {
          phase_ = Phase::kEnded;
          return;
        }
        if (exponent_ < kExponentCap) exponent_ = exponent_ * 10 + (c - '0');
        return;
      case Phase::kEnded:
      case Phase::kNoNumber:
        return;
    }
  }

  // A text of the same value: nothing for no number, the sign and 0 for a
  // zero, else the kept digits as a fraction with its exponent.
  template <class Out>
  bool Write(Out&& append) const noexcept {
    if (phase_ == Phase::kStart || phase_ == Phase::kSign || phase_ == Phase::kBareFraction ||
        phase_ == Phase::kNoNumber) {
      return true;
    }
    // With room to be read sixteen bytes at a time past its end.
    char text[kKeptDigits + 40 + platform::TextModeFile::kScanPadding] = {};
    std::size_t length = 0;
    if (negative_) text[length++] = '-';
    text[length++] = '0';
    if (digitCount_ != 0) {
      text[length++] = '.';
      std::memcpy(text + length, digits_, digitCount_);
      length += digitCount_;
      if (sticky_) text[length++] = '1';
      // Far beyond a double's range either way: the same result.
      constexpr std::int64_t kFar = 1000000;
      std::int64_t magnitude = (negativeExponent_ ? -exponent_ : exponent_) +
                               (integerDigits_ > 0 ? integerDigits_ : -fractionZeros_);
      magnitude = magnitude > kFar ? kFar : (magnitude < -kFar ? -kFar : magnitude);
      text[length++] = 'e';
      if (magnitude < 0) text[length++] = '-';
      length += WriteDecimal(magnitude < 0 ? -magnitude : magnitude, text + length);
    }
    return append(reinterpret_cast<const unsigned char*>(text), length);
  }

 private:
  enum class Phase : std::uint8_t {
    kStart,
    kSign,
    kInteger,
    kBareFraction,
    kFraction,
    kExponentLetter,
    kExponentSign,
    kExponent,
    kEnded,
    kNoNumber,
  };
  // The exponent's digits stop counting here, as the number's reading does.
  static constexpr std::int64_t kExponentCap = 1'000'000'000;

  // The digits of `value` at `out`; returns their count.
  static std::size_t WriteDecimal(std::int64_t value, char* out) noexcept {
    char reversed[20];
    std::size_t count = 0;
    do {
      reversed[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    for (std::size_t k = 0; k != count; ++k) out[k] = reversed[count - 1 - k];
    return count;
  }

  void ExponentOrEnd(unsigned char c) noexcept {
    phase_ = c == 'e' || c == 'E' ? Phase::kExponentLetter : Phase::kEnded;
  }
  void IntegerDigit(unsigned char c) noexcept {
    if (integerDigits_ == 0 && c == '0') return;  // a leading zero
    ++integerDigits_;
    Significant(c);
  }
  void FractionDigit(unsigned char c) noexcept {
    if (integerDigits_ == 0 && digitCount_ == 0 && c == '0') {
      ++fractionZeros_;  // before the first significant digit
      return;
    }
    Significant(c);
  }
  void Significant(unsigned char c) noexcept {
    if (digitCount_ < kKeptDigits) {
      digits_[digitCount_++] = static_cast<char>(c);
    } else if (c != '0') {
      sticky_ = true;
    }
  }

  Phase phase_ = Phase::kStart;
  bool negative_ = false;
  bool negativeExponent_ = false;
  bool sticky_ = false;             // a digit after the kept ones is not 0
  std::int64_t integerDigits_ = 0;  // significant digits before the point
  std::int64_t fractionZeros_ = 0;  // zeros after the point before the first significant digit
  std::int64_t exponent_ = 0;
  std::size_t digitCount_ = 0;
  char digits_[kKeptDigits] = {};
};

// What the walk can use of the text of an open ele: as written, up to this
// many characters; a longer number is read on by LongNumber.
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
  std::uint64_t mark = 0;         // GpxEnterFollowing's
  std::size_t heldBegin = 0;      // its text in heldText_, or its position in heldValues_
  std::size_t cdataBegin = 0;     // its CDATA runs in cdataRuns_ (a label's only)
  LongNumber* number = nullptr;   // an ele's number read on, once its text outgrew kNumberTextHeld
  std::int32_t role = kRoleNone;  // what its entry made of it (userCode)
  std::uint32_t zeros = 0;        // leading zeros of the reference it stands in
  ReferenceState reference = ReferenceState::kNone;
  bool textDone = false;         // nothing more of its text can be used
  std::uint8_t coordinates = 0;  // of a trkpt or wpt: bit 0 its lat held, bit 1 its lon
};

// What the reader builds for the walk as it reads: of every open element
// its name, compactly, for matching its end tag; of one the walk acts on,
// what its entry left for its end and what the walk can use of its
// content (a trkpt's or wpt's position, an ele's number, a name's or time's
// label), however long the element's text or attribute text. At its end it
// is handed to the walk as an element of the tree with that content.
class StreamBuilder {
 public:
  StreamBuilder(GpxWalk& walk, DrawingRecord& record) noexcept : walk_(walk), record_(record) {}
  ~StreamBuilder() {
    for (std::size_t k = 0; k != acting_.size(); ++k) FreeNumber(acting_.data()[k]);
    scratch_.name = nullptr;  // the name is the builder's, not the tree's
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
    // The scratch element is empty between two uses: only its name is set.
    names_.CopyTop(scratchName_);
    scratch_.name = scratchName_;
    GpxEnterFollowing(walk_, scratch_, kind, acting.mark);
    acting.role = scratch_.userCode;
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
      if (!MakeScratch(kind, acting)) return false;
      GpxLeaveFollowing(walk_, scratch_, acting.mark);
      scratch_.ResetForReuse(spareAttrs_);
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
    if (HeldTextLength(acting) == 0) {
      while (begin != end && *begin == ' ') ++begin;
    }
    if (names_.TopKind() == GpxName::kElevation) return HoldNumberText(acting, begin, end);
    for (; begin != end && !acting.textDone; ++begin) {
      if (!HoldLabelChar(acting, *begin, false)) return false;
    }
    return true;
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
    acting.number->~LongNumber();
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
      void* block = std::malloc(sizeof(LongNumber));
      if (block == nullptr) return false;
      acting.number = new (block) LongNumber;
      const unsigned char* const held = heldText_.data() + acting.heldBegin;
      for (std::size_t k = 0; k != HeldTextLength(acting); ++k) acting.number->Take(held[k]);
      // One character stays, so that the text is not taken for empty.
      if (HeldTextLength(acting) != 0) {
        heldText_.Cut(acting.heldBegin + 1);
      } else if (!heldText_.Push(*begin)) {
        return false;
      }
    }
    for (; begin != end && !acting.number->Ended(); ++begin) acting.number->Take(*begin);
    acting.textDone = acting.number->Ended();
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
      } else if (!cdataRuns_.Push(CdataRun{at, at + 1})) {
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

  // The element the walk is handed at the end of `acting`: the innermost
  // name, its role and what is held of it (the scratch element is empty).
  bool MakeScratch(GpxName kind, const ActingElement& acting) noexcept {
    names_.CopyTop(scratchName_);
    scratch_.name = scratchName_;
    scratch_.userCode = acting.role;
    if (GpxReadsAttributes(kind)) {
      const char16_t* const begin = heldValues_.data() + acting.heldBegin;
      return AddHeldCoordinates(scratch_, begin, heldValues_.data() + heldValues_.size(),
                                spareAttrs_);
    }
    const unsigned char* const text = heldText_.data() + acting.heldBegin;
    const std::size_t length = HeldTextLength(acting);
    const auto append = [this](const unsigned char* begin, std::size_t count) {
      return scratch_.AppendText(begin, begin + count) != CXmlElement::Append::kNoMemory;
    };
    if (acting.number != nullptr) return acting.number->Write(append);
    std::size_t done = 0;
    for (std::size_t k = acting.cdataBegin; k != cdataRuns_.size(); ++k) {
      const CdataRun run = cdataRuns_.data()[k];
      if (!append(text + done, run.begin - done)) return false;
      for (std::uint32_t c = run.begin; c != run.end; ++c) {
        if (scratch_.AppendCdataChar(text[c]) == CXmlElement::Append::kNoMemory) return false;
      }
      done = run.end;
    }
    return append(text + done, length - done);
  }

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
    GpxStoreLabel(walk_, labelText_);
    return true;
  }

  OpenNames names_;
  PlainStack<ActingElement> acting_;    // the open elements the walk acts on, innermost last
  PlainStack<unsigned char> heldText_;  // their text, innermost last
  PlainStack<CdataRun> cdataRuns_;      // the CDATA runs of their labels, innermost last
  PlainStack<char16_t> heldValues_;     // their positions, innermost last
  GpxWalk& walk_;                       // the walk the elements are handed to
  DrawingRecord& record_;
  CXmlElement scratch_{nullptr};  // the element handed to the walk, its name scratchName_
  char16_t scratchName_[xml::reader::kTagNameLimit + 1] = {};
  CZoList spareAttrs_;              // the scratch element's attributes, taken again
  CXmlElement labelText_{nullptr};  // a label's text, for StoreLabelText
  CZoList labelSpares_;             // never used: the element has no attributes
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
