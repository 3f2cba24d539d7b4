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
  std::u16string text(value.begin(), value.end());
  coordinate = gpx::ReadNumber(text.c_str());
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
        mode_ = Mode::kTag;
        tag_.clear();
        tagCut_ = false;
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

void GpxSurvey::ScanTag(const char*& at, const char* end) {
  for (; at < end; ++at) {
    const char c = *at;
    if (quote_ != 0) {
      if (c == quote_) quote_ = 0;
    } else if (c == '>') {
      ++at;
      EndOfTag();
      mode_ = Mode::kText;
      return;
    } else if ((c == '"' || c == '\'') && !tag_.empty() && tag_[0] != '!') {
      quote_ = c;
    }
    if (tag_.size() < kTagLimit) {
      tag_ += c;
    } else {
      tagCut_ = true;
    }
    // Comments and CDATA sections end with their own closing text, and
    // may hold '>' and quotes.
    if (tag_ == "!--") {
      ++at;
      mode_ = Mode::kComment;
      closeMatched_ = 0;
      return;
    }
    if (tag_ == "![CDATA[") {
      ++at;
      mode_ = Mode::kCData;
      closeMatched_ = 0;
      return;
    }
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

void GpxSurvey::EndOfTag() {
  if (tag_.empty() || tag_[0] == '?' || tag_[0] == '!') return;
  if (tag_[0] == '/') {
    std::size_t nameEnd = 1;
    while (nameEnd < tag_.size() && !EndsName(tag_[nameEnd])) ++nameEnd;
    EndElement(tag_.substr(1, nameEnd - 1));
    return;
  }
  std::size_t nameEnd = 0;
  while (nameEnd < tag_.size() && !EndsName(tag_[nameEnd])) ++nameEnd;
  const bool empty = !tagCut_ && tag_.back() == '/';
  const std::string name = tag_.substr(0, nameEnd);
  StartElement(name);
  if (empty) EndElement(name);
}

GpxSurvey::Position GpxSurvey::PositionOf() const {
  const std::string_view attributes(tag_);
  double latitude = 0, longitude = 0;
  const bool hasLatitude = ReadCoordinate(attributes, "lat", latitude);
  const bool hasLongitude = ReadCoordinate(attributes, "lon", longitude);
  Position position;
  position.zone.number = gpx::UtmZone(latitude, longitude);
  position.zone.south = latitude < 0.0;
  position.lacking = !hasLatitude || !hasLongitude;
  return position;
}

void GpxSurvey::StartElement(const std::string& name) {
  if (name == "wpt") {
    const Position position = PositionOf();
    zones_.insert(position.zone);
    if (position.lacking) ++lacking_;
  } else if (name == "trkpt") {
    if (!segmentOpen_ || segmentPoints_ >= kSegmentLimit) return;
    const Position position = PositionOf();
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
    const std::string_view local = std::string_view(name).substr(colon + 1);
    for (const std::string_view gpxName : kGpxNames) {
      if (local != gpxName) continue;
      if (prefixed_++ == 0) firstPrefixed_ = name;
      break;
    }
  }
}

void GpxSurvey::EndElement(const std::string& name) {
  if (name != "trkseg" || !segmentOpen_) return;
  // A segment of fewer than two points draws nothing.
  if (segmentPoints_ >= 2) {
    zones_.insert(segmentZones_.begin(), segmentZones_.end());
    lacking_ += segmentLacking_;
  }
  segmentOpen_ = false;
}

}  // namespace host
