// What the host tells a user about a GPX file beyond the drawing's figures:
// the UTM zones of the positions drawn, its routes, the positions that lack
// a valid position, short segments, and GPX elements written with a namespace
// prefix.
//
// The survey is the plug-in's own reading of the same bytes: the plug-in's
// XML reader (xml/xml_reader.h) with a builder of the survey's, the
// plug-in's attribute tokenizer, its reading of the usual track point
// whole, and the import's walk itself (gpx/gpx_walker.h), handed the
// elements it acts on without their text (no position depends on text,
// and the elements it reads only the text of are not handed over). The
// walk records no drawing: it tells the survey what it keeps
// (gpx::KeptPositions), each waypoint, each polyline and its vertices, each
// segment's end, each position not kept, and the survey's counts, zones and
// notes are made of that alone. Of each open element it holds what the
// import's walk holds (gpx/open_element_hold.h): its name compactly and, of
// a trkpt or wpt, its first lat and first lon; when lines are counted, also
// the line of its start tag, one byte for most. The walk holds a segment's
// points as in the import, up to one polyline's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gpx/utm.h"

namespace platform {
class TextModeFile;
}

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

// A position as the file gives it, in degrees.
struct SurveyedPosition {
  double latitude = 0;
  double longitude = 0;
};

class GpxSurvey {
 public:
  // Reads `input` to its end, as the plug-in reads a file. True when the
  // reader accepted it (as the plug-in does), false when it refused it or
  // memory ran out; the figures then describe what was read up to there.
  // `read` puts up to `count` bytes into `into` and answers how many, 0 at
  // the end; blocks of `blockSize` bytes are asked for.
  using ReadFunction = std::size_t (*)(void* context, unsigned char* into,
                                       std::size_t count) noexcept;
  bool Read(ReadFunction read, void* context, std::size_t blockSize = std::size_t{1} << 16);
  // The same for bytes in memory.
  bool ReadBytes(const char* data, std::size_t size, std::size_t blockSize = std::size_t{1} << 16);

  // Count the lines as the bytes pass, so that a refusal tells its line
  // and column (else its line and column are 0). Costs about a quarter of
  // the survey's time, so a regular file is read again for them instead.
  void CountLines() { countLines_ = true; }
  // Where and why a read the reader refused stopped: the line and column
  // (from 1) of the character after which it stopped, and the reason in
  // words; empty for a read accepted.
  std::uint64_t stopLine() const { return stopLine_; }
  std::uint64_t stopColumn() const { return stopColumn_; }
  const std::string& stopReason() const { return stopReason_; }
  // The reason when the survey itself ran out of memory (no line is told).
  static const char* const kOutOfMemory;
  // Whether the survey stopped because it ran out of memory itself: then
  // it says nothing of why the plug-in could not read the file, and its
  // figures cover only what it read before.
  bool ranOutOfMemory() const { return ranOutOfMemory_; }

  // Also keep every drawn position, in the order of the drawing's
  // entities and vertices (for tests; costs 16 bytes a position).
  void KeepPositions() { keepPositions_ = true; }
  const std::vector<SurveyedPosition>& drawnPositions() const { return drawn_; }

  // The zones of every position the plug-in draws, in zone order.
  std::vector<UtmZoneName> Zones() const { return zones_; }
  // How many positions those are: waypoints and polyline vertices (a
  // polyline after the first of a segment repeats the last vertex).
  std::int64_t positions() const { return positions_; }
  std::int64_t waypoints() const { return waypoints_; }
  // Segments drawn (two points or more), and the polylines they make.
  std::int64_t segments() const { return segments_; }
  std::int64_t polylines() const { return polylines_; }
  // Segments that ended with fewer than two points: no polyline.
  std::int64_t shortSegments() const { return shortSegments_; }
  // Route elements (rte), which the plug-in does not draw.
  std::int64_t routes() const { return routes_; }
  // Waypoints and track points of segments not drawn for want of a valid
  // position (lat and lon given, finite, on the globe; gpx/valid_position.h),
  // and track points whose slot a track point inside them took.
  std::int64_t positionsNotDrawn() const { return notDrawn_; }
  // The line of the first of them (its start tag, or the track point read
  // whole), when lines are counted (CountLines); else 0.
  std::uint64_t firstNotDrawnLine() const { return firstNotDrawnLine_; }
  bool countsLines() const { return countLines_; }
  // Elements such as gpx:wpt, whose GPX names the plug-in does not match.
  std::int64_t prefixedElements() const { return prefixed_; }
  const std::string& firstPrefixedName() const { return firstPrefixed_; }
  // Whether an element named gpx was read (a file without one is no GPX
  // file), and whether any byte was.
  bool sawGpxElement() const { return sawGpx_; }
  bool sawAnyByte() const { return sawAnyByte_; }

 private:
  friend class SurveyBuilder;

  // A drawn position's zone joins the zones.
  void AddZone(const SurveyedPosition& position);
  void AddAnotherZone(const UtmZoneName& zone);
  bool ReadInput(platform::TextModeFile& input);
  static std::size_t CountingRead(void* survey, unsigned char* into, std::size_t count) noexcept;
  void NoteStop(const platform::TextModeFile& input, std::string reason);

  // The line of the character at `at` in the block being read; `at` moves
  // forward from call to call (within a block).
  std::uint64_t LineAt(const platform::TextModeFile& input, const unsigned char* at);

  bool countLines_ = false;
  std::uint64_t refills_ = 0;  // blocks read
  std::uint64_t countedRefill_ = 0;
  const unsigned char* countedUpTo_ = nullptr;
  std::uint64_t lineAtCounted_ = 0;
  std::uint64_t firstNotDrawnLine_ = 0;
  ReadFunction read_ = nullptr;
  void* readContext_ = nullptr;
  // Line breaks in the blocks before the current one, and the characters
  // after the last of them.
  std::uint64_t linesBefore_ = 0, columnBefore_ = 0;
  std::uint64_t chunkLines_ = 0, chunkColumn_ = 0;  // the same, of the current block
  bool chunkHasLine_ = false;
  std::uint64_t stopLine_ = 0, stopColumn_ = 0;
  std::string stopReason_;
  bool ranOutOfMemory_ = false;

  bool keepPositions_ = false;
  std::vector<SurveyedPosition> drawn_;
  std::vector<UtmZoneName> zones_;  // sorted, distinct
  // The zone of the position before, kept while the next one lies in its
  // band: the zone rules cost more than the rest of a position's survey.
  gpx::UtmZoneRun zoneRun_;
  UtmZoneName lastZone_{gpx::kUtmZoneNotAnInteger, true};  // no drawn position's
  std::int64_t positions_ = 0;
  std::int64_t waypoints_ = 0;
  std::int64_t segments_ = 0;
  std::int64_t polylines_ = 0;
  std::int64_t shortSegments_ = 0;
  std::int64_t routes_ = 0;
  std::int64_t notDrawn_ = 0;
  std::int64_t prefixed_ = 0;
  std::string firstPrefixed_;
  bool sawGpx_ = false;
  bool sawAnyByte_ = false;
};

}  // namespace host
