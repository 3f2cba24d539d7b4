#include "standin/host/gpx_survey.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "gpx/gpx_walker.h"
#include "gpx/open_element_hold.h"
#include "gpx/utm.h"
#include "gpx/whole_track_point.h"
#include "platform/text_file.h"
#include "xml/xml_parser.h"
#include "xml/xml_reader.h"

namespace host {

namespace {

// The GPX element names whose prefixed form is worth a note: written as
// gpx:wpt, the plug-in does not read them as GPX.
constexpr std::u16string_view kGpxNames[] = {u"gpx", u"wpt",    u"rte",  u"rtept",
                                             u"trk", u"trkseg", u"trkpt"};

bool IsGpxName(std::u16string_view name) {
  return std::find(std::begin(kGpxNames), std::end(kGpxNames), name) != std::end(kGpxNames);
}

// The zone a drawn position is projected in, named as a user knows it:
// longitude 180 falls in zone 61 by the zone rule, whose central meridian
// (183 E) is zone 1's (177 W), so its coordinates are zone 1's. A drawn
// position's zone is a whole number from 1 to 61.
UtmZoneName ZoneOf(const SurveyedPosition& position, gpx::UtmZoneRun& run) {
  int number = static_cast<int>(run.ZoneOf(position.latitude, position.longitude));
  if (number == 61 && position.longitude == 180.0) number = 1;
  return {number, position.latitude < 0.0};
}

// The reader's reason for stopping, in words; `open` names the innermost
// element still open, which starts on line `openLine` (0: not known).
std::string StopText(xml::reader::Stop stop, const std::string& open, std::uint64_t openLine) {
  using xml::reader::Stop;
  switch (stop) {
    case Stop::kOpenAtEnd:
      return "the file ends with " + open +
             (openLine == 0 ? std::string() : " from line " + std::to_string(openLine)) +
             " still open";
    case Stop::kEndInMarkup:
      return "the file ends inside a tag, a comment, a processing instruction or a CDATA section";
    case Stop::kTagNameLimit:
      return "a tag name reaches " + std::to_string(xml::reader::kTagNameLimit) + " characters";
    case Stop::kAttrTextLimit:
      return "a start tag's attribute text reaches " + std::to_string(xml::reader::kAttrTextLimit) +
             " characters";
    case Stop::kSlashInName:
      return "a '/' in a tag is not followed by '>', or '/>' has no name before it";
    case Stop::kSpaceInEndTag:
      return "an end tag has a space after its name";
    case Stop::kNone:
    case Stop::kBuilder:
      break;
  }
  return GpxSurvey::kOutOfMemory;
}

// The elements the walk acts on, except those of which it reads only their
// own text (ele, name, time): these write the elevation and the label,
// never a position, and the survey has no text to give them.
constexpr bool HandedToTheWalk(gpx::GpxName kind) {
  return kind != gpx::GpxName::kOther && !gpx::GpxReadsOwnText(kind);
}

// Of an open element the walk acts on: what its entry left for its end,
// and, of a trkpt or wpt, where its held coordinates begin and which it
// holds.
struct OpenActing {
  std::uint64_t mark = 0;
  std::size_t heldBegin = 0;
  std::int32_t role = kRoleNone;
  std::uint8_t coordinates = 0;
};

// The lines of the open elements' start tags, each as its distance from the
// line of the element around it: one byte for most, nine for a distance of
// kFarLines or more.
class OpenLines {
 public:
  std::uint64_t innermost() const noexcept { return innermost_; }

  bool Push(std::uint64_t line) noexcept {
    const std::uint64_t distance = line - innermost_;
    if (distance < kFarLines) {
      if (!bytes_.Push(static_cast<unsigned char>(distance))) return false;
    } else {
      unsigned char* const entry = bytes_.Extend(sizeof distance + 1);
      if (entry == nullptr) return false;
      std::memcpy(entry, &distance, sizeof distance);
      entry[sizeof distance] = kFarLines;
    }
    innermost_ = line;
    return true;
  }
  void Pop() noexcept {
    const unsigned char last = bytes_.back();
    std::uint64_t distance = last;
    std::size_t length = 1;
    if (last == kFarLines) {
      length += sizeof distance;
      std::memcpy(&distance, bytes_.data() + bytes_.size() - length, sizeof distance);
    }
    bytes_.Cut(bytes_.size() - length);
    innermost_ -= distance;
  }

 private:
  static constexpr unsigned char kFarLines = 255;
  gpx::PlainStack<unsigned char> bytes_;
  std::uint64_t innermost_ = 0;
};

}  // namespace

// Positions come in runs of one zone: the zones are searched only when the
// run ends.
inline void GpxSurvey::AddZone(const SurveyedPosition& position) {
  const UtmZoneName zone = ZoneOf(position, zoneRun_);
  if (zone != lastZone_) AddAnotherZone(zone);
}

void GpxSurvey::AddAnotherZone(const UtmZoneName& zone) {
  lastZone_ = zone;
  const auto at = std::lower_bound(zones_.begin(), zones_.end(), zone);
  if (at == zones_.end() || *at != zone) zones_.insert(at, zone);
}

// The reader's builder: the open elements by name and kind, the attributes
// of open waypoints and track points, and the import's walk, handed the
// elements it acts on (HandedToTheWalk) without their text, which tells the
// builder what it keeps.
class SurveyBuilder final : public gpx::KeptPositions {
 public:
  SurveyBuilder(GpxSurvey& survey, const platform::TextModeFile& input) noexcept
      : survey_(survey), input_(input) {
    // Blocks come from where the import's come from (tests swap in one
    // that fails).
    walk_.pointBlockSource = gpx::gpxWalk.pointBlockSource;
    gpx::StartGpxWalk(walk_, *this);
  }
  ~SurveyBuilder() { gpx::EndGpxWalk(walk_); }
  SurveyBuilder(const SurveyBuilder&) = delete;
  SurveyBuilder& operator=(const SurveyBuilder&) = delete;

  bool HasCurrent() const noexcept { return names_.depth() != 0; }
  // The innermost open element's name, "" when none is open.
  std::string InnermostName() const {
    if (names_.depth() == 0) return {};
    char16_t name[xml::reader::kTagNameLimit + 1];
    names_.CopyTop(name);
    // Names are the file's bytes, one character each.
    return std::string(name, name + std::char_traits<char16_t>::length(name));
  }
  // The line of its start tag when lines are counted, else 0.
  std::uint64_t InnermostLine() const { return names_.depth() == 0 ? 0 : lines_.innermost(); }
  bool CurrentIs(const char16_t* name) const noexcept { return names_.TopIs(name); }

  bool Open(const char16_t* name, std::uint32_t length, bool /*attrTextFollows*/) noexcept {
    try {
      return OpenElement(std::u16string_view(name, length));
    } catch (const std::bad_alloc&) {
      return RanOut();
    }
  }

  // Also the late end of an outer start tag: the attributes go to the
  // element innermost now, as in the walk.
  bool EndStartTag(CXmlParser& parser) noexcept {
    if (!gpx::GpxReadsAttributes(names_.TopKind())) return true;
    return gpx::HoldFirstCoordinates(parser, acting_.back().coordinates, heldValues_) || RanOut();
  }

  bool Close() noexcept {
    const gpx::GpxName kind = names_.TopKind();
    if (HandedToTheWalk(kind)) LeaveElement(kind);
    if (survey_.countLines_) lines_.Pop();
    names_.Pop();
    if (names_.depth() == 0) gpx::EndGpxTopLevelWalk(walk_);
    return !outOfMemory_;
  }

  // The survey reads no text: only the element structure and attributes.
  static bool KeepsText() noexcept { return false; }
  static bool AppendText(const unsigned char* /*begin*/, const unsigned char* /*end*/) noexcept {
    return true;
  }
  static bool AppendChar(char16_t /*ch*/) noexcept { return true; }
  static bool AppendCdataChar(char16_t /*ch*/) noexcept { return true; }

  // Inside a segment, the usual track points, read whole as the import
  // reads them (gpx/whole_track_point.h), their text left unread.
  bool ReadWholeElements(const unsigned char*& pos, const unsigned char* limit) noexcept {
    if (limit - pos < 6 || std::memcmp(pos, "trkpt ", 6) != 0) return true;
    if (names_.depth() == 0 || names_.TopKind() != gpx::GpxName::kSegment) return true;
    const unsigned char* taken = nullptr;
    for (const unsigned char* at = pos;;) {
      gpx::WholeTrackPoint point;
      const unsigned char* const end = gpx::MatchWholeTrackPointPosition(at, limit, point);
      if (end == nullptr) break;
      wholeAt_ = at;
      gpx::GpxWholeTrackPoint(walk_, point.latitude, point.longitude, nullptr, 0, 0);
      taken = end;
      const auto* const next =
          static_cast<const unsigned char*>(std::memchr(end, '<', std::size_t(limit - end)));
      if (next == nullptr) break;
      at = next + 1;
    }
    wholeAt_ = nullptr;
    if (taken != nullptr) pos = taken;
    return !outOfMemory_;
  }

  bool outOfMemory() const noexcept { return outOfMemory_; }

  // What the walk keeps.
  void Waypoint(double latitude, double longitude) noexcept override {
    ++survey_.waypoints_;
    ++survey_.positions_;
    const SurveyedPosition position{latitude, longitude};
    Guarded([&] {
      survey_.AddZone(position);
      if (survey_.keepPositions_) survey_.drawn_.push_back(position);
    });
  }
  void NotKept() noexcept override {
    if (survey_.notDrawn_++ != 0 || !survey_.countLines_) return;
    // The line of the track point read whole, or of the element ending.
    survey_.firstNotDrawnLine_ =
        wholeAt_ != nullptr ? survey_.LineAt(input_, wholeAt_) : lines_.innermost();
  }
  void BeginPiece(std::uint32_t count, bool repeatsLast) noexcept override {
    ++survey_.polylines_;
    survey_.positions_ += count;
    if (repeatsLast && survey_.keepPositions_) {
      const SurveyedPosition last = segmentPositions_.back();
      Guarded([&] { segmentPositions_.push_back(last); });
    }
  }
  void Vertices(const double* latitude, const double* longitude,
                std::size_t count) noexcept override {
    Guarded([&] {
      for (std::size_t k = 0; k != count; ++k) survey_.AddZone({latitude[k], longitude[k]});
      if (!survey_.keepPositions_) return;
      for (std::size_t k = 0; k != count; ++k) {
        segmentPositions_.push_back({latitude[k], longitude[k]});
      }
    });
  }
  void SegmentEnd(std::size_t points) noexcept override {
    if (points < 2) {
      ++survey_.shortSegments_;
    } else {
      ++survey_.segments_;
    }
    if (segmentPositions_.empty()) return;
    Guarded([&] {
      survey_.drawn_.insert(survey_.drawn_.end(), segmentPositions_.begin(),
                            segmentPositions_.end());
    });
    segmentPositions_.clear();
  }
  void OutOfMemory() noexcept override { outOfMemory_ = true; }

 private:
  bool RanOut() noexcept {
    OutOfMemory();
    return false;
  }

  template <class Work>
  void Guarded(const Work& work) noexcept {
    try {
      work();
    } catch (const std::bad_alloc&) {
      OutOfMemory();
    }
  }

  bool OpenElement(std::u16string_view name) {
    const auto length = static_cast<std::uint32_t>(name.size());
    const gpx::GpxName kind = gpx::ClassifyGpxName(name.data(), name.size());
    if (!names_.Push(name.data(), length, kind)) return RanOut();
    if (survey_.countLines_) {
      // The line of the character that ended its name (a line break among
      // them), which the reader has just taken.
      const unsigned char* const at = input_.Pos();
      if (!lines_.Push(survey_.LineAt(input_, at == input_.Block() ? at : at - 1))) {
        return RanOut();
      }
    }
    if (kind == gpx::GpxName::kOther) NoteName(name);
    if (!HandedToTheWalk(kind)) return true;
    OpenActing acting;
    acting.heldBegin = heldValues_.size();
    acting.role = gpx::GpxEnterFollowing(walk_, kind, acting.mark);
    if (!acting_.Push(acting)) return RanOut();
    return !outOfMemory_;
  }

  // Names the walk does not act on, but a user would want a word about.
  void NoteName(std::u16string_view name) {
    const bool colon = name.find(u':') != std::u16string_view::npos;
    if (name == u"rte") {
      ++survey_.routes_;
    } else if (name == u"gpx") {
      survey_.sawGpx_ = true;
    } else if (colon) {
      const std::u16string_view local = name.substr(name.find(u':') + 1);
      // A prefixed gpx is a GPX file all the same, whose elements are noted.
      if (local == u"gpx") survey_.sawGpx_ = true;
      if (IsGpxName(local) && survey_.prefixed_++ == 0) {
        // Names are the file's bytes, one character each.
        survey_.firstPrefixed_.assign(name.begin(), name.end());
      }
    }
  }

  // The walk leaves the innermost element, handed what it reads of it: of a
  // trkpt or wpt, its held coordinates.
  void LeaveElement(gpx::GpxName kind) noexcept {
    const OpenActing acting = acting_.back();
    gpx::HeldElement held;
    if (gpx::GpxReadsAttributes(kind) && heldValues_.size() != acting.heldBegin) {
      held.coordinates = heldValues_.data() + acting.heldBegin;
      held.coordinatesEnd = heldValues_.data() + heldValues_.size();
    }
    gpx::GpxLeaveFollowing(walk_, held, acting.role, acting.mark);
    heldValues_.Cut(acting.heldBegin);
    acting_.Cut(acting_.size() - 1);
  }

  GpxSurvey& survey_;
  const platform::TextModeFile& input_;
  bool outOfMemory_ = false;
  // Of every open element, as the import holds it: its name, compactly;
  // the line of its start tag, when lines are counted; of one the walk
  // acts on, what its entry left, and of an open wpt or trkpt its first lat
  // and first lon.
  gpx::OpenNames names_;
  OpenLines lines_;
  gpx::PlainStack<OpenActing> acting_;    // innermost last
  gpx::PlainStack<char16_t> heldValues_;  // their coordinates, innermost last
  gpx::GpxWalk walk_;
  // The track point being read whole, for the line of one not kept.
  const unsigned char* wholeAt_ = nullptr;
  // Of the segment being drawn, when positions are kept: its vertices,
  // which follow the waypoints that end inside it.
  std::vector<SurveyedPosition> segmentPositions_;
};

std::string ZoneText(const UtmZoneName& zone) {
  if (zone.number == gpx::kUtmZoneNotAnInteger) return "none";
  return std::to_string(zone.number) + (zone.south ? "S" : "N");
}

const char* const GpxSurvey::kOutOfMemory = "out of memory";

bool GpxSurvey::ReadInput(platform::TextModeFile& input) {
  CXmlParser parser;
  if (!parser.IsReady()) {
    stopReason_ = kOutOfMemory;
    ranOutOfMemory_ = true;
    return false;
  }
  sawAnyByte_ = input.Fill();  // the reader starts from what this buffered
  SurveyBuilder builder(*this, input);
  xml::reader::Reader<SurveyBuilder> reader(parser, input, builder);
  if (reader.Run()) return input.ReadWhole();
  if (builder.outOfMemory()) {
    stopReason_ = kOutOfMemory;
    ranOutOfMemory_ = true;
  } else {
    NoteStop(input, StopText(reader.stop(), builder.InnermostName(), builder.InnermostLine()));
  }
  return false;
}

// Each block's line breaks are counted as it comes: a block read later
// takes the place of this one.
std::size_t GpxSurvey::CountingRead(void* survey, unsigned char* into, std::size_t count) noexcept {
  auto& self = *static_cast<GpxSurvey*>(survey);
  if (self.chunkHasLine_) {
    self.linesBefore_ += self.chunkLines_;
    self.columnBefore_ = self.chunkColumn_;
  } else {
    self.columnBefore_ += self.chunkColumn_;
  }
  ++self.refills_;
  const std::size_t got = self.read_(self.readContext_, into, count);
  const unsigned char* const end = into + got;
  self.chunkLines_ =
      static_cast<std::uint64_t>(std::count(static_cast<const unsigned char*>(into), end, '\n'));
  self.chunkHasLine_ = self.chunkLines_ != 0;
  const unsigned char* last = end;
  while (last != into && last[-1] != '\n') --last;
  self.chunkColumn_ = static_cast<std::uint64_t>(end - last);
  return got;
}

std::uint64_t GpxSurvey::LineAt(const platform::TextModeFile& input, const unsigned char* at) {
  if (countedRefill_ != refills_ || countedUpTo_ == nullptr) {
    countedRefill_ = refills_;
    countedUpTo_ = input.Block();
    lineAtCounted_ = linesBefore_ + 1;
  }
  if (at > countedUpTo_) {
    lineAtCounted_ += static_cast<std::uint64_t>(std::count(countedUpTo_, at, '\n'));
    countedUpTo_ = at;
  }
  return lineAtCounted_;
}

void GpxSurvey::NoteStop(const platform::TextModeFile& input, std::string reason) {
  stopReason_ = std::move(reason);
  if (!countLines_) return;
  // The line and column of the last character the reader took.
  const unsigned char* const begin = input.Block();
  const unsigned char* const at = input.Pos();
  std::uint64_t line = linesBefore_ + 1;
  const unsigned char* lineStart = begin;
  for (const unsigned char* p = begin; p != at; ++p) {
    if (*p == '\n') {
      ++line;
      lineStart = p + 1;
    }
  }
  const std::uint64_t column =
      (lineStart == begin ? columnBefore_ : 0) + static_cast<std::uint64_t>(at - lineStart);
  stopLine_ = line;
  stopColumn_ = column == 0 ? 1 : column;
}

bool GpxSurvey::Read(ReadFunction read, void* context, std::size_t blockSize) {
  read_ = read;
  readContext_ = context;
  platform::TextModeFile input(blockSize);
  return input.OpenReader(countLines_ ? &GpxSurvey::CountingRead : read,
                          countLines_ ? this : context) &&
         ReadInput(input);
}

namespace {
struct MemoryBytes {
  const char* data;
  std::size_t left;
  static std::size_t Read(void* context, unsigned char* into, std::size_t count) noexcept {
    auto& self = *static_cast<MemoryBytes*>(context);
    const std::size_t size = std::min(count, self.left);
    std::memcpy(into, self.data, size);
    self.data += size;
    self.left -= size;
    return size;
  }
};
}  // namespace

bool GpxSurvey::ReadBytes(const char* data, std::size_t size, std::size_t blockSize) {
  MemoryBytes bytes{data, size};
  return Read(&MemoryBytes::Read, &bytes, blockSize);
}

}  // namespace host
