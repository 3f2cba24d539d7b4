#include "standin/host/gpx_survey.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "gpx/gpx_walker.h"
#include "gpx/open_element_hold.h"
#include "gpx/utm.h"
#include "gpx/valid_position.h"
#include "gpx/whole_track_point.h"
#include "platform/text_file.h"
#include "xml/xml_element.h"
#include "xml/xml_parser.h"
#include "xml/xml_reader.h"
#include "xml/zo_list.h"

namespace host {

namespace {

// The GPX element names whose prefixed form is worth a note: written as
// gpx:wpt, the plug-in does not read them as GPX.
constexpr std::u16string_view kGpxNames[] = {u"gpx", u"wpt",    u"rte",  u"rtept",
                                             u"trk", u"trkseg", u"trkpt"};

bool IsGpxName(std::u16string_view name) {
  return std::find(std::begin(kGpxNames), std::end(kGpxNames), name) != std::end(kGpxNames);
}

// A coordinate the file does not give, as the walk holds it.
constexpr double kNoCoordinate = std::numeric_limits<double>::quiet_NaN();

// The coordinates of a wpt or trkpt as the walk reads them from the
// element's attributes: its attribute lookup and coordinate reader.
SurveyedPosition PositionOf(const CXmlElement& element) {
  SurveyedPosition position{kNoCoordinate, kNoCoordinate};
  gpx::ReadCoordinate(element.ShortAttrValue(u"lat"), position.latitude);
  gpx::ReadCoordinate(element.ShortAttrValue(u"lon"), position.longitude);
  return position;
}

bool IsDrawn(const SurveyedPosition& position) {
  return gpx::IsValidPosition(position.latitude, position.longitude);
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

// Of an open wpt or trkpt: where its held coordinates begin, the line of
// its start tag (when lines are counted), and which coordinates it holds.
struct OpenPosition {
  std::size_t heldBegin = 0;
  std::uint64_t line = 0;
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

// The reader's builder: the open elements by name and kind, the attributes
// of open waypoints and track points, and where their positions go.
class SurveyBuilder {
 public:
  SurveyBuilder(GpxSurvey& survey, const platform::TextModeFile& input) noexcept
      : survey_(survey), input_(input) {}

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
      return OutOfMemory();
    }
  }

  // Also the late end of an outer start tag: the attributes go to the
  // element innermost now, as in the walk.
  bool EndStartTag(CXmlParser& parser) noexcept {
    if (!gpx::GpxReadsAttributes(names_.TopKind())) return true;
    return gpx::HoldFirstCoordinates(parser, positions_.back().coordinates, heldValues_) ||
           OutOfMemory();
  }

  bool Close() noexcept {
    try {
      return CloseElement();
    } catch (const std::bad_alloc&) {
      return OutOfMemory();
    }
  }

  // The survey reads no text: only the element structure and attributes.
  static bool KeepsText() noexcept { return false; }
  static bool AppendText(const unsigned char* /*begin*/, const unsigned char* /*end*/) noexcept {
    return true;
  }
  static bool AppendChar(char16_t /*ch*/) noexcept { return true; }
  static bool AppendCdataChar(char16_t /*ch*/) noexcept { return true; }

  // Inside a segment, the usual track points, read whole as the import
  // reads them (gpx/whole_track_point.h).
  bool ReadWholeElements(const unsigned char*& pos, const unsigned char* limit) noexcept {
    if (limit - pos < 6 || std::memcmp(pos, "trkpt ", 6) != 0) return true;
    if (names_.depth() == 0 || names_.TopKind() != gpx::GpxName::kSegment) return true;
    try {
      const unsigned char* taken = nullptr;
      for (const unsigned char* at = pos;;) {
        gpx::WholeTrackPoint point;
        const unsigned char* const end = gpx::MatchWholeTrackPointPosition(at, limit, point);
        if (end == nullptr) break;
        if (segmentOpen_) {
          slot_ = {point.latitude, point.longitude};
          const bool first = survey_.countLines_ && survey_.notDrawn_ == 0 && !IsDrawn(slot_);
          EndSlot(first ? survey_.LineAt(input_, at) : 0);
        }
        taken = end;
        const auto* const next =
            static_cast<const unsigned char*>(std::memchr(end, '<', std::size_t(limit - end)));
        if (next == nullptr) break;
        at = next + 1;
      }
      if (taken != nullptr) pos = taken;
      return true;
    } catch (const std::bad_alloc&) {
      return OutOfMemory();
    }
  }

  bool outOfMemory() const noexcept { return outOfMemory_; }

 private:
  bool OutOfMemory() noexcept {
    outOfMemory_ = true;
    return false;
  }

  bool OpenElement(std::u16string_view name) {
    const auto length = static_cast<std::uint32_t>(name.size());
    const gpx::GpxName kind = gpx::ClassifyGpxName(name.data(), name.size());
    if (!names_.Push(name.data(), length, kind)) return OutOfMemory();
    if (kind == gpx::GpxName::kOther) NoteName(name);
    std::uint64_t line = 0;
    if (survey_.countLines_) {
      // The line of the character that ended its name (a line break among
      // them), which the reader has just taken.
      const unsigned char* const at = input_.Pos();
      line = survey_.LineAt(input_, at == input_.Block() ? at : at - 1);
      if (!lines_.Push(line)) return OutOfMemory();
    }
    if (gpx::GpxReadsAttributes(kind) &&
        !positions_.Push(OpenPosition{heldValues_.size(), line, 0})) {
      return OutOfMemory();
    }
    if (kind == gpx::GpxName::kTrackPoint && segmentOpen_) {
      // Its start takes the segment's next slot, also from an outer
      // track point still open.
      slotOwner_ = names_.depth();
    } else if (kind == gpx::GpxName::kSegment && !segmentOpen_) {
      // A segment inside a segment shares its points.
      segmentOpen_ = true;
      slotOwner_ = 0;
      slot_ = {kNoCoordinate, kNoCoordinate};
      segmentPoints_ = 0;
      segmentZones_.clear();
      segmentPositions_.clear();
    }
    return true;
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

  bool CloseElement() {
    const std::size_t depth = names_.depth();
    const gpx::GpxName kind = names_.TopKind();
    if (gpx::GpxReadsAttributes(kind)) {
      const OpenPosition open = positions_.back();
      SurveyedPosition position;
      if (!HeldPosition(open, position)) return OutOfMemory();
      if (kind == gpx::GpxName::kWaypoint) {
        DrawWaypoint(position, open.line);
      } else if (segmentOpen_) {
        // A slot that another track point's start took over was filled and
        // counted at that point's end: this one counts the fresh slot after.
        if (slotOwner_ == depth) slot_ = position;
        EndSlot(open.line);
      }
      heldValues_.Cut(open.heldBegin);
      positions_.Cut(positions_.size() - 1);
    } else if (kind == gpx::GpxName::kSegment && segmentOpen_) {
      EndSegment();
    }
    if (survey_.countLines_) lines_.Pop();
    names_.Pop();
    return true;
  }

  // The position of `open` as the walk reads it: its held coordinates, as
  // attributes of an element, looked up.
  bool HeldPosition(const OpenPosition& open, SurveyedPosition& position) noexcept {
    const char16_t* const begin = heldValues_.data() + open.heldBegin;
    const bool held =
        gpx::AddHeldCoordinates(scratch_, begin, heldValues_.data() + heldValues_.size(), spares_);
    if (held) position = PositionOf(scratch_);
    scratch_.ResetForReuse(spares_);
    return held;
  }

  void NotDrawn(std::uint64_t line) {
    if (survey_.notDrawn_++ == 0) survey_.firstNotDrawnLine_ = line;
  }

  // A waypoint without a valid position makes no point.
  void DrawWaypoint(const SurveyedPosition& position, std::uint64_t line) {
    if (!IsDrawn(position)) {
      NotDrawn(line);
      return;
    }
    ++survey_.waypoints_;
    ++survey_.positions_;
    survey_.AddZone(survey_.zones_, position);
    if (survey_.keepPositions_) survey_.drawn_.push_back(position);
  }

  // A track point ends: kept when its slot holds a valid position, and the
  // next slot starts without one; otherwise the slot serves the next point.
  void EndSlot(std::uint64_t line) {
    slotOwner_ = 0;
    if (!IsDrawn(slot_)) {
      NotDrawn(line);
      return;
    }
    ++segmentPoints_;
    survey_.AddZone(segmentZones_, slot_);
    if (survey_.keepPositions_) segmentPositions_.push_back(slot_);
    slot_ = {kNoCoordinate, kNoCoordinate};
  }

  // Two points or more make polylines of at most kMaxPolylineVertices
  // vertices, each after the first starting with the last vertex of the
  // one before.
  void EndSegment() {
    segmentOpen_ = false;
    if (segmentPoints_ < 2) {
      ++survey_.shortSegments_;
      return;
    }
    constexpr std::int64_t kMost = gpx::kMaxPolylineVertices;
    const std::int64_t polylines = 1 + (segmentPoints_ - 2) / (kMost - 1);
    ++survey_.segments_;
    survey_.polylines_ += polylines;
    survey_.positions_ += segmentPoints_ + polylines - 1;
    for (const UtmZoneName& zone : segmentZones_) {
      const auto at = std::lower_bound(survey_.zones_.begin(), survey_.zones_.end(), zone);
      if (at == survey_.zones_.end() || *at != zone) survey_.zones_.insert(at, zone);
    }
    if (!survey_.keepPositions_) return;
    constexpr auto kFirst = static_cast<std::size_t>(kMost);
    for (std::size_t k = 0; k != segmentPositions_.size(); ++k) {
      // The first vertex of every polyline after the first repeats the last.
      if (k >= kFirst && (k - kFirst) % (kFirst - 1) == 0) {
        survey_.drawn_.push_back(segmentPositions_[k - 1]);
      }
      survey_.drawn_.push_back(segmentPositions_[k]);
    }
  }

  GpxSurvey& survey_;
  const platform::TextModeFile& input_;
  bool outOfMemory_ = false;
  // Of every open element, as the import holds it: its name, compactly;
  // the line of its start tag, when lines are counted; of an open wpt or
  // trkpt, its first lat and first lon.
  gpx::OpenNames names_;
  OpenLines lines_;
  gpx::PlainStack<OpenPosition> positions_;  // innermost last
  gpx::PlainStack<char16_t> heldValues_;     // their coordinates, innermost last
  // The element a held position is looked up in, between two uses empty.
  CXmlElement scratch_{nullptr};
  CZoList spares_;

  bool segmentOpen_ = false;
  // The depth of the track point whose start took the next slot, 0 when none
  // did since the slot was last counted.
  std::size_t slotOwner_ = 0;
  SurveyedPosition slot_{kNoCoordinate, kNoCoordinate};
  std::int64_t segmentPoints_ = 0;
  std::vector<UtmZoneName> segmentZones_;
  std::vector<SurveyedPosition> segmentPositions_;
};

std::string ZoneText(const UtmZoneName& zone) {
  if (zone.number == gpx::kUtmZoneNotAnInteger) return "none";
  return std::to_string(zone.number) + (zone.south ? "S" : "N");
}

void GpxSurvey::AddZone(std::vector<UtmZoneName>& zones, const SurveyedPosition& position) {
  const UtmZoneName zone = ZoneOf(position, zoneRun_);
  // Positions come in runs of one zone.
  if (!zones.empty() && zones.back() == zone) return;
  const auto at = std::lower_bound(zones.begin(), zones.end(), zone);
  if (at == zones.end() || *at != zone) zones.insert(at, zone);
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
