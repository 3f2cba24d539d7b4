#include "standin/host/gpx_survey.h"

#include <cstring>
#include <string_view>

#include "gpx/number_text.h"
#include "gpx/utm.h"

namespace host {

namespace {

// The plug-in keeps at most this much of one tag's attribute text; the
// survey keeps as much of a tag, so that it sees the attributes it sees.
constexpr std::size_t kTagLimit = 250000;
// A value of this many characters or more is not found by the plug-in's
// attribute lookup: the coordinate stays 0.
constexpr std::size_t kValueLimit = 64;
// Track points beyond this count in one segment are dropped by the plug-in.
constexpr std::int64_t kSegmentLimit = 50000;

constexpr std::string_view kGpxNames[] = {"gpx", "wpt", "rte", "rtept", "trk", "trkseg", "trkpt"};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool EndsName(char c) { return IsBlank(c) || c == '/' || c == '>'; }

// The '>' that ends the tag whose text starts at `at`, quoted values
// stepped over; null if the tag goes on past `end`.
const char* FindTagEnd(const char* at, const char* end) {
  while (at < end) {
    const char c = *at;
    if (c == '>') return at;
    if (c == '"' || c == '\'') {
      const void* close = std::memchr(at + 1, c, static_cast<std::size_t>(end - at - 1));
      if (close == nullptr) return nullptr;
      at = static_cast<const char*>(close);
    }
    ++at;
  }
  return nullptr;
}

bool IsGpxName(std::string_view name) {
  for (const std::string_view gpxName : kGpxNames) {
    if (name == gpxName) return true;
  }
  return false;
}

// Whether a tag that starts with `name` ("trkpt", "/trkseg", "gpx:wpt")
// matters to the survey, which then keeps its attributes.
bool Surveyed(std::string_view name) {
  if (name == "wpt" || name == "trkpt" || name == "trkseg" || name == "/trkseg" || name == "rte")
    return true;
  const std::size_t colon = name.find(':');
  return !name.starts_with('/') && colon != std::string_view::npos && IsGpxName(name.substr(colon + 1));
}

// The value of attribute `name` in the attribute text of a tag, if it has
// one (the first of that name).
bool FindAttribute(std::string_view attributes, std::string_view name, std::string_view& value) {
  std::size_t at = 0;
  const std::size_t size = attributes.size();
  while (at < size) {
    while (at < size && IsBlank(attributes[at])) ++at;
    const std::size_t nameStart = at;
    while (at < size && attributes[at] != '=' && !IsBlank(attributes[at])) ++at;
    const std::string_view found = attributes.substr(nameStart, at - nameStart);
    while (at < size && IsBlank(attributes[at])) ++at;
    if (at >= size || attributes[at] != '=') {
      if (at == nameStart) ++at;  // a stray character: step over it
      continue;
    }
    ++at;
    while (at < size && IsBlank(attributes[at])) ++at;
    if (at >= size) return false;
    const char quote = attributes[at];
    if (quote != '"' && quote != '\'') continue;
    const std::size_t valueStart = ++at;
    while (at < size && attributes[at] != quote) ++at;
    if (found == name) {
      value = attributes.substr(valueStart, at - valueStart);
      return true;
    }
    ++at;
  }
  return false;
}

// A coordinate as the plug-in reads it; false when it stays 0 for want of
// a value it can find.
bool ReadCoordinate(std::string_view attributes, std::string_view name, double& coordinate) {
  coordinate = 0;
  std::string_view value;
  if (!FindAttribute(attributes, name, value) || value.size() >= kValueLimit) return false;
  char16_t text[kValueLimit];
  std::size_t length = 0;
  for (const char c : value) text[length++] = static_cast<unsigned char>(c);
  text[length] = u'\0';
  coordinate = gpx::ReadNumber(text);
  return true;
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
      case Mode::kText: {
        const void* open = std::memchr(at, '<', static_cast<std::size_t>(end - at));
        if (open == nullptr) return;
        at = static_cast<const char*>(open) + 1;
        // A tag that ends within this piece is read where it stands; one
        // that goes on into the next piece, a comment or a CDATA section is
        // read a run at a time.
        if (at < end && *at != '!') {
          if (const char* close = FindTagEnd(at, end); close != nullptr) {
            const std::size_t size = static_cast<std::size_t>(close - at);
            EndOfTag(std::string_view(at, size < kTagLimit ? size : kTagLimit), size > kTagLimit);
            at = close + 1;
            break;
          }
        }
        mode_ = Mode::kTag;
        tag_.clear();
        tagCut_ = false;
        nameRead_ = false;
        keepTag_ = false;
        quote_ = 0;
        break;
      }
      case Mode::kTag:
        ScanTag(at, end);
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

void GpxSurvey::AppendToTag(const char* from, const char* to) {
  const std::size_t size = static_cast<std::size_t>(to - from);
  const std::size_t room = kTagLimit - tag_.size();
  if (size > room) tagCut_ = true;
  tag_.append(from, size < room ? size : room);
}

// Whether the tag's first characters may still turn out to open a comment
// or a CDATA section ("<!" so far); those are read a character at a time.
bool GpxSurvey::TagStartUndecided(char next) const {
  return tag_.size() < 8 && (tag_.empty() ? next == '!' : tag_[0] == '!');
}

void GpxSurvey::ScanTag(const char*& at, const char* end) {
  while (at < end) {
    if (TagStartUndecided(*at)) {
      const char c = *at++;
      if (quote_ != 0) {
        if (c == quote_) quote_ = 0;
      } else if (c == '>') {
        EndOfTag(tag_, tagCut_);
        mode_ = Mode::kText;
        return;
      } else if (c == '"' || c == '\'') {
        quote_ = c;
      }
      tag_ += c;
      // Comments and CDATA sections end with their own closing text, and
      // may hold '>' and quotes.
      const std::string_view start(tag_);
      if (start == "!--" || start == "![CDATA[") {
        mode_ = tag_[1] == '-' ? Mode::kComment : Mode::kCData;
        closeMatched_ = 0;
        return;
      }
      continue;
    }
    if (!nameRead_) {
      // An end tag's name follows its '/'.
      const char* stop = tag_.empty() && *at == '/' ? at + 1 : at;
      while (stop < end && !EndsName(*stop) && *stop != '"' && *stop != '\'') ++stop;
      AppendToTag(at, stop);
      at = stop;
      if (at == end) return;
      nameRead_ = true;
      keepTag_ = Surveyed(tag_);
      continue;
    }
    // The run up to the next character that matters: the closing quote
    // inside a value, else '>' or an opening quote.
    const char* stop = at;
    if (quote_ != 0) {
      while (stop < end && *stop != quote_) ++stop;
    } else {
      while (stop < end && *stop != '>' && *stop != '"' && *stop != '\'') ++stop;
    }
    if (keepTag_) AppendToTag(at, stop);
    at = stop;
    if (at == end) return;
    const char c = *at++;
    if (quote_ != 0) {
      quote_ = 0;
    } else if (c == '>') {
      // Most tags (ele, time, extensions) tell the survey nothing.
      if (keepTag_) EndOfTag(tag_, tagCut_);
      mode_ = Mode::kText;
      return;
    } else {
      quote_ = c;
    }
    if (keepTag_) AppendToTag(&c, &c + 1);
  }
}

void GpxSurvey::ScanUntilClose(const char*& at, const char* end, const char* close) {
  const std::size_t length = std::strlen(close);
  for (; at < end; ++at) {
    const char c = *at;
    if (c == close[closeMatched_]) {
      if (++closeMatched_ == length) {
        ++at;
        mode_ = Mode::kText;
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

void GpxSurvey::EndOfTag(std::string_view tag, bool cut) {
  if (tag.empty() || tag[0] == '?' || tag[0] == '!') return;
  if (tag[0] == '/') {
    std::size_t nameEnd = 1;
    while (nameEnd < tag.size() && !EndsName(tag[nameEnd])) ++nameEnd;
    EndElement(tag.substr(1, nameEnd - 1));
    return;
  }
  std::size_t nameEnd = 0;
  while (nameEnd < tag.size() && !EndsName(tag[nameEnd])) ++nameEnd;
  const bool empty = !cut && tag.back() == '/';
  const std::string_view name = tag.substr(0, nameEnd);
  StartElement(name, tag);
  if (empty) EndElement(name);
}

GpxSurvey::Position GpxSurvey::PositionOf(std::string_view attributes) {
  double latitude = 0, longitude = 0;
  const bool hasLatitude = ReadCoordinate(attributes, "lat", latitude);
  const bool hasLongitude = ReadCoordinate(attributes, "lon", longitude);
  Position position;
  position.zone.number = gpx::UtmZone(latitude, longitude);
  position.zone.south = latitude < 0.0;
  position.lacking = !hasLatitude || !hasLongitude;
  return position;
}

void GpxSurvey::StartElement(std::string_view name, std::string_view tag) {
  if (name == "wpt") {
    const Position position = PositionOf(tag);
    zones_.insert(position.zone);
    ++positions_;
    if (position.lacking) ++lacking_;
  } else if (name == "trkpt") {
    if (!segmentOpen_ || segmentPoints_ >= kSegmentLimit) return;
    const Position position = PositionOf(tag);
    segmentZones_.insert(position.zone);
    if (position.lacking) ++segmentLacking_;
    ++segmentPoints_;
  } else if (name == "trkseg") {
    // A segment inside a segment shares its points, as in the plug-in.
    if (segmentOpen_) return;
    segmentOpen_ = true;
    segmentPoints_ = 0;
    segmentZones_.clear();
    segmentLacking_ = 0;
  } else if (name == "rte") {
    ++routes_;
  } else if (const std::size_t colon = name.find(':'); colon != std::string::npos) {
    if (IsGpxName(name.substr(colon + 1)) && prefixed_++ == 0) firstPrefixed_ = std::string(name);
  }
}

void GpxSurvey::EndElement(std::string_view name) {
  if (name != "trkseg" || !segmentOpen_) return;
  // A segment of fewer than two points draws nothing.
  if (segmentPoints_ >= 2) {
    zones_.insert(segmentZones_.begin(), segmentZones_.end());
    positions_ += segmentPoints_;
    lacking_ += segmentLacking_;
  }
  segmentOpen_ = false;
}

}  // namespace host
