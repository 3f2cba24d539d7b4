// What the host tells a user about a GPX file beyond the drawing's figures:
// the UTM zones its positions are projected in, its routes, the positions
// that lack a coordinate, and GPX elements written with a namespace prefix.
// The survey reads the file's bytes in pieces of any size, as they pass by
// (from a file after the import, or through the feeder of a pipe), with a
// small scan of its own: start and end tags and their attributes, with
// comments, CDATA sections and processing instructions skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// A UTM zone as the plug-in projects into it: the zone number of its zone
// rule and the hemisphere, whose false northing differs.
struct UtmZoneName {
  int number = 0;
  bool south = false;
  friend auto operator<=>(const UtmZoneName&, const UtmZoneName&) = default;
};

// "32N", "33S"; a longitude too far out of range for any zone: "none".
std::string ZoneText(const UtmZoneName& zone);

class GpxSurvey {
 public:
  // The next bytes of the file.
  void Feed(const char* data, std::size_t size);

  // The zones of every position the plug-in draws: waypoints, and the track
  // points of segments that become polylines (two points or more, the first
  // 50000 of a segment), in zone order.
  std::vector<UtmZoneName> Zones() const { return {zones_.begin(), zones_.end()}; }
  // How many positions those are: waypoints and polyline vertices.
  std::int64_t positions() const { return positions_; }
  // Route elements (rte), which the plug-in does not draw.
  std::int64_t routes() const { return routes_; }
  // Drawn positions without a readable lat or lon attribute (missing, or a
  // value of 64 characters or more): the plug-in takes 0 for it.
  std::int64_t positionsLackingCoordinate() const { return lacking_; }
  // Elements such as gpx:wpt, whose GPX names the plug-in does not match.
  std::int64_t prefixedElements() const { return prefixed_; }
  const std::string& firstPrefixedName() const { return firstPrefixed_; }

 private:
  enum class Mode { kText, kTag, kComment, kCData };
  struct Position {
    UtmZoneName zone;
    bool lacking = false;
  };

  void ScanTag(const char*& at, const char* end);
  void AppendToTag(const char* from, const char* to);
  bool TagStartUndecided(char next) const;
  void ScanUntilClose(const char*& at, const char* end, const char* close);
  // A whole tag, the text between '<' and '>' (`cut`: only its start).
  void EndOfTag(std::string_view tag, bool cut);
  void StartElement(std::string_view name, std::string_view tag);
  void EndElement(std::string_view name);
  static Position PositionOf(std::string_view tag);

  bool ended_ = false;     // a Ctrl-Z byte ends the file for the plug-in
  Mode mode_ = Mode::kText;
  std::string tag_;        // the markup after '<', up to its '>'
  bool tagCut_ = false;    // tag_ stopped growing at its limit
  bool nameRead_ = false;  // tag_ holds the tag's whole name
  bool keepTag_ = false;   // the tag matters: tag_ keeps its attributes
  char quote_ = 0;         // inside an attribute value of tag_ quoted so
  std::size_t closeMatched_ = 0;  // characters of "-->" or "]]>" seen

  bool segmentOpen_ = false;
  std::int64_t segmentPoints_ = 0;
  std::set<UtmZoneName> segmentZones_;
  std::int64_t segmentLacking_ = 0;

  std::set<UtmZoneName> zones_;
  std::int64_t positions_ = 0;
  std::int64_t routes_ = 0;
  std::int64_t lacking_ = 0;
  std::int64_t prefixed_ = 0;
  std::string firstPrefixed_;
};

}  // namespace host
