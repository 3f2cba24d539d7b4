// The drawing an import makes, held back until the file has been read: points
// with their elevation and label, polylines with their vertices and
// elevations, in the order the walk made them. Replayed into the core library
// only after a successful read, so that a file that turns out to be broken
// leaves the drawing untouched.
//
// Compact and cheap to fill: a chain of 1 MB chunks from malloc, 24 bytes per
// vertex (easting, northing, elevation), no allocation per entity. Replay
// gives every chunk back as soon as it has been replayed, so the record
// shrinks while the core's drawing grows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace gpx {

struct RecordChunk;

class DrawingRecord {
 public:
  DrawingRecord() = default;
  ~DrawingRecord();
  DrawingRecord(const DrawingRecord&) = delete;
  DrawingRecord& operator=(const DrawingRecord&) = delete;

  // A point at (x, y) with the elevation and label (NUL-terminated, at most
  // 256 characters; may be empty) it had when it was made.
  void AddPoint(double x, double y, double elevation, const char16_t* label) noexcept;
  // A polyline of `count` vertices: exactly `count` AddVertex calls follow.
  void BeginPolyline(std::uint32_t count) noexcept;
  void AddVertex(double x, double y, double elevation) noexcept {
    const double vertex[3] = {x, y, elevation};
    if (limit_ - pos_ >= static_cast<std::ptrdiff_t>(sizeof vertex)) {
      std::memcpy(pos_, vertex, sizeof vertex);
      pos_ += sizeof vertex;
      return;
    }
    Write(vertex, sizeof vertex);
  }

  // True when memory for the record could not be had, or MarkFailed was
  // called: it is incomplete and must not be replayed.
  bool failed() const noexcept { return failed_; }
  // Something that belongs in the drawing could not be kept (out of memory
  // elsewhere): the record is incomplete, and keeps nothing more.
  void MarkFailed() noexcept {
    failed_ = true;
    limit_ = pos_;
  }
  // Bytes held in chunks now.
  std::size_t HeldBytes() const noexcept { return chunks_ * kChunkSize; }

  // Makes the recorded entities in `block` through the core library, in
  // their order, exactly as the walk would have made them directly: a null
  // point or vertex handle gets no property, a null polyline no vertices and
  // no end. Empties the record. An exception from a core function passes
  // through (the record is freed all the same).
  void Replay(void* block);
  // Empties the record without replaying it.
  void Clear() noexcept;

  static constexpr std::size_t kChunkSize = std::size_t{1} << 20;

 private:
  void Write(const void* data, std::size_t bytes) noexcept;
  bool NewChunk() noexcept;

  RecordChunk* first_ = nullptr;
  RecordChunk* last_ = nullptr;
  unsigned char* pos_ = nullptr;    // where the next byte goes in last_
  unsigned char* limit_ = nullptr;  // end of last_'s data; equal to pos_ after a failure
  std::size_t chunks_ = 0;
  bool failed_ = false;
};

}  // namespace gpx
