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

#include "platform/simd.h"

namespace gpx {

struct RecordChunk;

// A value that is not known yet where it is recorded: a NaN whose payload
// names it. No number the walk reads is a NaN (gpx/number_text reads "nan"
// as 0), and the NaNs of arithmetic carry no payload and the sign bit, so a
// mark is never taken for a value, nor a value for a mark.
inline constexpr std::uint64_t kMarkBits = 0x7FFC000000000000;
inline constexpr std::uint64_t kMarkIds = std::uint64_t{1} << 50;  // ids 1 .. kMarkIds - 1

inline double MarkValue(std::uint64_t id) noexcept {
  const std::uint64_t bits = kMarkBits | (id & (kMarkIds - 1));
  double value = 0.0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// The id of the mark `value` is, or 0 when it is a value.
inline std::uint64_t MarkId(double value) noexcept {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return (bits & ~(kMarkIds - 1)) == kMarkBits ? bits & (kMarkIds - 1) : 0;
}

// Stores `value` at `bytes` (at any alignment) as one 8-byte store, and loads
// it back the same way, so that the 32-bit build never loads a double from
// stores of other sizes, which the processor cannot forward.
inline void StoreDouble(unsigned char* bytes, double value) noexcept {
  _mm_storeu_si64(bytes, _mm_castpd_si128(_mm_set_sd(value)));
}
inline double LoadDouble(const unsigned char* bytes) noexcept {
  return _mm_cvtsd_f64(_mm_castsi128_pd(_mm_loadu_si64(bytes)));
}

// The values of the marks a record holds, noted by increasing id.
class MarkTable {
 public:
  struct Entry {
    std::uint64_t id;
    double value;  // 0 until resolved
  };
  MarkTable() = default;
  ~MarkTable();
  MarkTable(const MarkTable&) = delete;
  MarkTable& operator=(const MarkTable&) = delete;

  // False when out of memory.
  bool Note(std::uint64_t id) noexcept;
  Entry* Find(std::uint64_t id) const noexcept;
  double ValueOf(std::uint64_t id) const noexcept;
  void DropLast(std::uint64_t id) noexcept {
    if (count_ != 0 && entries_[count_ - 1].id == id) --count_;
  }
  std::size_t HeldBytes() const noexcept { return capacity_ * sizeof(Entry); }
  void Clear() noexcept;

 private:
  Entry* entries_ = nullptr;
  std::size_t count_ = 0;
  std::size_t capacity_ = 0;
};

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
    constexpr std::size_t kBytes = 3 * sizeof(double);
    unsigned char*& pos = chain_.pos;
    if (chain_.limit - pos >= static_cast<std::ptrdiff_t>(kBytes)) {
      StoreDouble(pos, x);
      StoreDouble(pos + sizeof(double), y);
      StoreDouble(pos + 2 * sizeof(double), elevation);
      pos += kBytes;
      return;
    }
    const double vertex[3] = {x, y, elevation};
    Write(vertex, sizeof vertex);
  }

  // A later part: the polylines recorded from BeginLaterPart to
  // EndLaterPart replay after the points recorded in that time, as if they
  // had been recorded after them. So a track segment can be drawn piece by
  // piece while it is read and still come after the waypoints that end
  // inside it, as when it was drawn at its end. The points wait in chunks of
  // their own and are put in their place at EndLaterPart (or at Replay, when
  // a later part is still open); without such points (the usual case) the
  // record is as it would be without a later part.
  void BeginLaterPart() noexcept;
  void EndLaterPart() noexcept;

  // A vertex elevation recorded as mark `id` (ids noted in increasing order);
  // its value comes with ResolveMark, before the replay.
  void NoteMark(std::uint64_t id) noexcept;
  // The value of mark `id`, if it was noted.
  void ResolveMark(std::uint64_t id, double value) noexcept;
  // Mark `id` is no longer recorded anywhere: if it was the last noted, it
  // goes.
  void ForgetLastMark(std::uint64_t id) noexcept { marks_.DropLast(id); }

  // True when memory for the record could not be had, or MarkFailed was
  // called: it is incomplete and must not be replayed.
  bool failed() const noexcept { return failed_; }
  // Something that belongs in the drawing could not be kept (out of memory
  // elsewhere): the record is incomplete, and keeps nothing more.
  void MarkFailed() noexcept {
    failed_ = true;
    chain_.limit = chain_.pos;
  }
  // Where the record stands: it grows with every item recorded, in either
  // part (in steps that are not bytes across chunks; only its changes mean
  // anything).
  std::size_t Position() const noexcept {
    return chain_.Position() + pointsBeforeLater_.Position();
  }
  // Bytes held in chunks and noted marks now.
  std::size_t HeldBytes() const noexcept {
    return (chain_.chunks + pointsBeforeLater_.chunks) * kChunkSize + marks_.HeldBytes();
  }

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
  // A chain of chunks written at its end.
  struct Chain {
    RecordChunk* first = nullptr;
    RecordChunk* last = nullptr;
    unsigned char* pos = nullptr;    // where the next byte goes in last
    unsigned char* limit = nullptr;  // end of last's data; equal to pos after a failure
    std::size_t chunks = 0;
    std::size_t Position() const noexcept {
      return chunks * kChunkSize - static_cast<std::size_t>(limit - pos);
    }
  };

  // Where a later part begins: in `chunk` (null: before the first chunk)
  // at `offset` bytes into its data.
  struct Place {
    RecordChunk* chunk = nullptr;
    std::size_t offset = 0;
  };

  void Write(const void* data, std::size_t bytes) noexcept;
  bool NewChunk() noexcept;
  std::size_t UsedOf(const RecordChunk* chunk) const noexcept;
  bool SplitAt(Place place) noexcept;
  static void FreeChain(Chain& chain) noexcept;

  Chain chain_;              // the record
  Chain pointsBeforeLater_;  // points recorded in a later part, to go before it
  Place laterPart_;          // where the open later part begins
  bool inLaterPart_ = false;
  bool failed_ = false;
  MarkTable marks_;  // the marks its vertex elevations hold
};

}  // namespace gpx
