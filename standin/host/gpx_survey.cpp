#include "standin/host/gpx_survey.h"

#include <cstring>
#include <string_view>

#include "gpx/number_text.h"
#include "gpx/utm.h"

namespace host {

namespace {

// The plug-in keeps at most this much of one tag's attribute text; the
// survey keeps as much, so that it sees the attributes it sees.
constexpr std::size_t kTagLimit = 250000;
// Longer names than the plug-in reads (it refuses a file with one) are not
// kept whole either.
constexpr std::size_t kNameKept = 64;
// An attribute name this long ends the plug-in's reading of a tag's pairs.
constexpr std::size_t kAttributeNameLimit = 120;
// A value of this many characters or more is not found by the plug-in's
// attribute lookup: the coordinate stays 0.
constexpr std::size_t kValueLimit = 64;
// Track points beyond this count in one segment are dropped by the plug-in.
constexpr std::int64_t kSegmentLimit = 50000;

constexpr std::string_view kGpxNames[] = {"gpx", "wpt", "rte", "rtept", "trk", "trkseg", "trkpt"};

bool IsGpxName(std::string_view name) {
  for (const std::string_view gpxName : kGpxNames) {
    if (name == gpxName) return true;
  }
  return false;
}

// The next name="value" pair of a tag's attribute text as the plug-in takes
// it apart: the name is everything before the '=' (blanks after it
// dropped), the value runs from the first quotation mark of either kind to
// the next of the same kind. False when there is none (and none after it).
bool NextPair(std::string_view text, std::size_t& at, std::string_view& name,
              std::string_view& value) {
  while (at < text.size() && text[at] == ' ') ++at;
  if (at >= text.size()) return false;
  const std::size_t nameStart = at;
  const std::size_t equals = text.find('=', nameStart + 1);
  if (equals == std::string_view::npos || equals - nameStart >= kAttributeNameLimit) return false;
  std::size_t nameEnd = equals;
  while (text[nameEnd - 1] == ' ') --nameEnd;
  const std::size_t open = text.find_first_of("\"'", equals + 1);
  if (open == std::string_view::npos) return false;
  const std::size_t close = text.find(text[open], open + 1);
  if (close == std::string_view::npos || close - open - 1 >= kTagLimit) return false;
  name = text.substr(nameStart, nameEnd - nameStart);
  value = text.substr(open + 1, close - open - 1);
  at = close + 1;
  return true;
}

// A coordinate's value as the plug-in reads it.
double ReadCoordinate(std::string_view value) {
  char16_t text[kValueLimit];
  std::size_t length = 0;
  for (const char c : value) text[length++] = static_cast<unsigned char>(c);
  text[length] = u'\0';
  return gpx::ReadNumber(text);
}

}  // namespace

std::string ZoneText(const UtmZoneName& zone) {
  if (zone.number == gpx::kUtmZoneNotAnInteger) return "none";
  return std::to_string(zone.number) + (zone.south ? "S" : "N");
}

void GpxSurvey::Feed(const char* data, std::size_t size) {
  if (ended_ || size == 0) return;
  const char* at = data;
  const char* end = data + size;
  if (const void* stop = std::memchr(data, 0x1A, size); stop != nullptr) {
    end = static_cast<const char*>(stop);
    ended_ = true;
  }
  while (at < end) {
    switch (mode_) {
      case Mode::kContent:
        ScanContent(at, end);
        break;
      case Mode::kTagName:
        // The usual name is taken as a run; what ends it, a character at a time.
        if (!name_.empty() && name_[0] != '!') {
          const char* stop = at;
          while (stop<end&& static_cast<unsigned char>(*stop)> 32 && *stop != '>' && *stop != '/')
            ++stop;
          const std::size_t room =
              kNameKept - (name_.size() < kNameKept ? name_.size() : kNameKept);
          const std::size_t run = static_cast<std::size_t>(stop - at);
          name_.append(at, run < room ? run : room);
          at = stop;
        }
        while (at < end && mode_ == Mode::kTagName) {
          TagNameCharacter(*at++);
          if (!name_.empty() && name_[0] != '!') break;
        }
        break;
      case Mode::kSlashInName:
        // "<name/>" leaves no element for the plug-in; anything else after
        // the slash makes it refuse the file.
        if (*at++ == '>' && !endTag_ && !name_.empty()) NoteName(name_);
        mode_ = Mode::kContent;
        break;
      case Mode::kEndTagTail: {
        // The plug-in refuses an end tag with a blank after its name; the
        // survey takes it as the end tag it looks like.
        const void* close = std::memchr(at, '>', static_cast<std::size_t>(end - at));
        if (close == nullptr) return;
        at = static_cast<const char*>(close) + 1;
        CloseIfInnermost(name_);
        mode_ = Mode::kContent;
        break;
      }
      case Mode::kSlashInAttr: {
        const char c = *at++;
        mode_ = Mode::kContent;
        if (c == '>') {
          EndStartTag();
          Close();
        } else {
          // The character after a slash is attribute text, whatever it is.
          AppendAttribute('/');
          AppendAttribute(c);
        }
        break;
      }
      case Mode::kMarkup: {
        const void* close = std::memchr(at, '>', static_cast<std::size_t>(end - at));
        if (close == nullptr) return;
        at = static_cast<const char*>(close) + 1;
        mode_ = Mode::kContent;
        break;
      }
      case Mode::kInstruction: {
        const void* mark = std::memchr(at, '?', static_cast<std::size_t>(end - at));
        if (mark == nullptr) return;
        at = static_cast<const char*>(mark) + 1;
        mode_ = Mode::kInstructionMark;
        break;
      }
      case Mode::kInstructionMark:
        // The character after a '?' is not looked at again: "??>" goes on.
        mode_ = *at++ == '>' ? Mode::kContent : Mode::kInstruction;
        break;
      case Mode::kComment:
        ScanUntilClose(at, end, "-->");
        break;
      case Mode::kCData:
        ScanUntilClose(at, end, "]]>");
        break;
    }
  }
}

// Text, whose only character that matters is '<'; attribute text, when an
// element is open to receive it.
void GpxSurvey::ScanContent(const char*& at, const char* end) {
  if (attrMode_ && !open_.empty()) {
    ScanAttributeRun(at, end);
    return;
  }
  const void* open = std::memchr(at, '<', static_cast<std::size_t>(end - at));
  if (open == nullptr) {
    at = end;
    return;
  }
  at = static_cast<const char*>(open) + 1;
  mode_ = Mode::kTagName;
  name_.clear();
  endTag_ = false;
  nameStarted_ = false;
}

void GpxSurvey::ScanAttributeRun(const char*& at, const char* end) {
  while (at < end) {
    const char* stop = at;
    while (stop < end) {
      const auto c = static_cast<unsigned char>(*stop);
      if (c < 32 || c == '<' || c == '>' || c == '/') break;
      ++stop;
    }
    const std::size_t room = kTagLimit - attr_.size();
    const std::size_t run = static_cast<std::size_t>(stop - at);
    attr_.append(at, run < room ? run : room);
    at = stop;
    if (at == end) return;
    const char c = *at++;
    if (c == '<') {
      // Also inside attribute text a '<' begins a tag.
      mode_ = Mode::kTagName;
      name_.clear();
      endTag_ = false;
      nameStarted_ = false;
      return;
    }
    if (c == '>') {
      EndStartTag();
      return;
    }
    if (c == '/') {
      mode_ = Mode::kSlashInAttr;
      return;
    }
    // Line breaks become blanks; other control characters are dropped.
    if (c == '\n' || c == '\r') AppendAttribute(' ');
  }
}

void GpxSurvey::TagNameCharacter(char c) {
  if (!nameStarted_) {
    nameStarted_ = true;
    if (c == '/') {
      endTag_ = true;
      return;
    }
  }
  if (static_cast<unsigned char>(c) < 32) {
    // A start tag written one attribute per line: the line break ends the
    // name. Before a name, and in an end tag, it is passed over.
    if (!endTag_ && !name_.empty() && (c == '\t' || c == '\n' || c == '\r')) NameEndedBySpace();
    return;
  }
  if (c == ' ') {
    if (endTag_) {
      mode_ = Mode::kEndTagTail;
    } else {
      NameEndedBySpace();
    }
    return;
  }
  if (c == '>') {
    NameEndedByGreaterThan();
    return;
  }
  if (c == '/') {
    mode_ = Mode::kSlashInName;
    return;
  }
  if (name_.size() < kNameKept) name_ += c;
  if (!endTag_ && name_[0] == '!') {
    if (name_ == "!--") {
      mode_ = Mode::kComment;
      closeMatched_ = 0;
    } else if (name_ == "![CDATA[") {
      mode_ = Mode::kCData;
      closeMatched_ = 0;
    }
  }
}

void GpxSurvey::NameEndedBySpace() {
  if (!name_.empty() && name_[0] == '!') {
    mode_ = Mode::kMarkup;
    return;
  }
  if (!name_.empty() && name_[0] == '?') {
    mode_ = Mode::kInstruction;
    return;
  }
  mode_ = Mode::kContent;
  Open(name_);
  attrMode_ = true;
  attr_.clear();
}

// A start tag "<name>" leaves attribute text that is being read as it is:
// what follows still belongs to it.
void GpxSurvey::NameEndedByGreaterThan() {
  mode_ = Mode::kContent;
  if (endTag_) {
    CloseIfInnermost(name_);
  } else {
    Open(name_);
  }
}

void GpxSurvey::AppendAttribute(char c) {
  if (attr_.size() < kTagLimit) attr_ += c;
}

// The attribute text goes to the element that is innermost now, which is
// not the one whose start tag began it when a '<' came in between.
void GpxSurvey::EndStartTag() {
  OpenElement& element = open_.back();
  if (element.kind == Kind::kWaypoint || element.kind == Kind::kTrackPoint) {
    std::string_view text(attr_);
    text = text.substr(0, text.find('\0'));  // the plug-in's text ends at a NUL
    TakeAttributes(element, text);
  }
  attrMode_ = false;
  attr_.clear();
}

void GpxSurvey::TakeAttributes(OpenElement& element, std::string_view text) {
  std::size_t at = 0;
  std::string_view name, value;
  while (NextPair(text, at, name, value)) {
    Coordinate* coordinate = name == "lat"   ? &element.latitude
                             : name == "lon" ? &element.longitude
                                             : nullptr;
    // The first of a name is the one the plug-in finds.
    if (coordinate == nullptr || coordinate->seen) continue;
    coordinate->seen = true;
    coordinate->readable = value.size() < kValueLimit;
    if (coordinate->readable) coordinate->value = ReadCoordinate(value);
  }
}

void GpxSurvey::ScanUntilClose(const char*& at, const char* end, const char* close) {
  const std::size_t length = std::strlen(close);
  for (; at < end; ++at) {
    const char c = *at;
    if (c == close[closeMatched_]) {
      if (++closeMatched_ == length) {
        ++at;
        mode_ = Mode::kContent;
        return;
      }
    } else {
      // Both closing texts start with a doubled character, so "--->" and
      // "]]]>" close too: a third one keeps the two matched.
      const bool stillTwo = closeMatched_ == 2 && c == close[1];
      if (!stillTwo) closeMatched_ = c == close[0] ? 1 : 0;
    }
  }
}

void GpxSurvey::NoteName(std::string_view name) {
  if (name == "rte") {
    ++routes_;
  } else if (const std::size_t colon = name.find(':'); colon != std::string::npos) {
    if (IsGpxName(name.substr(colon + 1)) && prefixed_++ == 0) firstPrefixed_ = std::string(name);
  }
}

void GpxSurvey::Open(std::string_view name) {
  NoteName(name);
  OpenElement element;
  if (name == "wpt") {
    element.kind = Kind::kWaypoint;
  } else if (name == "trkpt") {
    element.kind = Kind::kTrackPoint;
    if (segmentOpen_) slotOwner_ = open_.size() + 1;
  } else if (name == "trkseg") {
    element.kind = Kind::kSegment;
    // A segment inside a segment shares its points, as in the plug-in.
    if (!segmentOpen_) {
      segmentOpen_ = true;
      segmentPoints_ = 0;
      segmentZones_.clear();
      segmentLacking_ = 0;
      slotOwner_ = 0;
    }
  }
  names_.append(name);
  element.nameEnd = names_.size();
  open_.push_back(element);
}

std::string_view GpxSurvey::InnermostName() const {
  const std::size_t start = open_.size() > 1 ? open_[open_.size() - 2].nameEnd : 0;
  return std::string_view(names_).substr(start, open_.back().nameEnd - start);
}

// A stray or mismatched end tag changes nothing: the element stays open.
void GpxSurvey::CloseIfInnermost(std::string_view name) {
  if (!open_.empty() && InnermostName() == name) Close();
}

// Waypoints and track points are drawn at their ends, when their attributes
// are complete (some may come after a child's end tag).
void GpxSurvey::Close() {
  const std::size_t depth = open_.size();
  const OpenElement element = open_.back();
  open_.pop_back();
  names_.resize(open_.empty() ? 0 : open_.back().nameEnd);
  if (element.kind == Kind::kWaypoint) {
    const Position position = PositionOf(element);
    zones_.insert(position.zone);
    ++positions_;
    if (position.lacking) ++lacking_;
  } else if (element.kind == Kind::kTrackPoint) {
    if (segmentOpen_) EndTrackPoint(element, slotOwner_ == depth);
  } else if (element.kind == Kind::kSegment && segmentOpen_) {
    EndSegment();
  }
}

GpxSurvey::Position GpxSurvey::PositionOf(const OpenElement& element) {
  const double latitude = element.latitude.readable ? element.latitude.value : 0.0;
  const double longitude = element.longitude.readable ? element.longitude.value : 0.0;
  Position position;
  position.zone = {gpx::UtmZone(latitude, longitude), latitude < 0.0};
  position.lacking = !element.latitude.readable || !element.longitude.readable;
  return position;
}

void GpxSurvey::EndTrackPoint(const OpenElement& element, bool ownsSlot) {
  // Only the first points of a segment are drawn.
  if (segmentPoints_ < kSegmentLimit) {
    // A slot another track point's start overwrote was emptied by that
    // point's end: this one is drawn at 0, 0.
    const Position position =
        ownsSlot ? PositionOf(element) : Position{{gpx::UtmZone(0, 0), false}, true};
    segmentZones_.insert(position.zone);
    if (position.lacking) ++segmentLacking_;
    ++segmentPoints_;
  }
  slotOwner_ = 0;
}

void GpxSurvey::EndSegment() {
  // A segment of fewer than two points draws nothing.
  if (segmentPoints_ >= 2) {
    zones_.insert(segmentZones_.begin(), segmentZones_.end());
    positions_ += segmentPoints_;
    lacking_ += segmentLacking_;
  }
  segmentOpen_ = false;
}

}  // namespace host
