// What the host tells a user about a GPX file beyond the drawing's figures:
// the UTM zones its positions are projected in, its routes, the positions
// that lack a coordinate, and GPX elements written with a namespace prefix.
// The survey reads the file's bytes in pieces of any size, as they pass by
// (from a file after the import, or through the feeder of a pipe), with a
// small scan of its own that follows the plug-in's reader where it matters
// for a position: a start tag's attribute text runs to the next '>' (a
// quotation mark hides none), a '<' inside it begins a tag, and the text
// goes to the element that is innermost when that '>' comes (late
// attributes); an end tag closes only the innermost element of its name.
// Comments, CDATA sections, processing instructions and other markup are
// skipped.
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
  struct Position {
    UtmZoneName zone;
    bool lacking = false;
  };
  enum class Mode {
    kContent,          // text, or a start tag's attribute text (attrMode_)
    kTagName,          // after '<': the tag's name
    kSlashInName,      // a '/' in a tag's name: "/>" ends an empty element
    kEndTagTail,       // blanks after an end tag's name, up to its '>'
    kSlashInAttr,      // a '/' in attribute text: "/>" ends the element
    kMarkup,           // "<!DOCTYPE ...": up to the next '>'
    kInstruction,      // "<?xml ...": up to "?>"
    kInstructionMark,  // a '?' in an instruction: the next character decides
    kComment,
    kCData,
  };
  enum class Kind : unsigned char { kOther, kWaypoint, kTrackPoint, kSegment };
  struct Coordinate {
    bool seen = false;      // an attribute of that name was given
    bool readable = false;  // and its value was short enough to be found
    double value = 0;
  };
  struct OpenElement {
    std::size_t nameEnd = 0;  // its name ends here in names_
    Kind kind = Kind::kOther;
    Coordinate latitude, longitude;
  };

  void ScanContent(const char*& at, const char* end);
  void ScanAttributeRun(const char*& at, const char* end);
  void TagNameCharacter(char c);
  void NameEndedBySpace();
  void NameEndedByGreaterThan();
  void AppendAttribute(char c);
  void EndStartTag();
  void ScanUntilClose(const char*& at, const char* end, const char* close);
  void Open(std::string_view name);
  void NoteName(std::string_view name);
  void CloseIfInnermost(std::string_view name);
  void Close();
  void EndSegment();
  void TakeAttributes(OpenElement& element, std::string_view text);
  static Position PositionOf(const OpenElement& element);
  void EndTrackPoint(const OpenElement& element, bool ownsSlot);
  std::string_view InnermostName() const;

  bool ended_ = false;  // a Ctrl-Z byte ends the file for the plug-in
  Mode mode_ = Mode::kContent;
  bool attrMode_ = false;  // a start tag's attribute text is being read
  std::string attr_;       // that text so far
  std::string name_;       // the name of the tag being read
  bool endTag_ = false;
  bool nameStarted_ = false;      // the character after '<' was looked at
  std::size_t closeMatched_ = 0;  // characters of "-->" or "]]>" seen

  std::vector<OpenElement> open_;  // the open elements, outermost first
  std::string names_;              // their names, one after another

  bool segmentOpen_ = false;
  // The depth of the track point whose start wrote the plug-in's next vertex
  // slot, 0 when the slot is still empty: a track point inside a track
  // point overwrites the outer one's coordinates, whose end then draws
  // 0, 0, and each end moves on to a new slot.
  std::size_t slotOwner_ = 0;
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
