#include "gpx/drawing_record.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/core_binding.h"
#include "core/core_ids.h"
#include "gpx/label_text.h"

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace gpx {

namespace {

enum class Kind : std::uint32_t { kPoint = 1, kPolyline = 2 };

// Each entity starts with its kind and a count: the label's length for a
// point, the number of vertices for a polyline.
struct EntityHead {
  Kind kind;
  std::uint32_t count;
};

}  // namespace

// A chunk of the record: its head, then its data.
struct RecordChunk {
  RecordChunk* next;
  std::size_t used;  // bytes of data; set when the next chunk is begun

  static constexpr std::size_t kHeadSize = 16;  // keeps the data 8-byte aligned in both builds
  static constexpr std::size_t kDataSize = DrawingRecord::kChunkSize - kHeadSize;
  unsigned char* Data() noexcept { return reinterpret_cast<unsigned char*>(this) + kHeadSize; }
};
static_assert(sizeof(RecordChunk) <= RecordChunk::kHeadSize);

DrawingRecord::~DrawingRecord() { Clear(); }

void DrawingRecord::FreeChain(Chain& chain) noexcept {
  for (RecordChunk* chunk = chain.first; chunk != nullptr;) {
    RecordChunk* next = chunk->next;
    std::free(chunk);
    chunk = next;
  }
  chain = Chain{};
}

void DrawingRecord::Clear() noexcept {
  FreeChain(chain_);
  FreeChain(pointsBeforeLater_);
  laterPart_ = Place{};
  inLaterPart_ = false;
  failed_ = false;
  marks_.Clear();
}

void DrawingRecord::NoteMark(std::uint64_t id) noexcept {
  if (!marks_.Note(id)) failed_ = true;
}

void DrawingRecord::ResolveMark(std::uint64_t id, double value) noexcept {
  if (MarkTable::Entry* entry = marks_.Find(id)) entry->value = value;
}

MarkTable::~MarkTable() { Clear(); }

void MarkTable::Clear() noexcept {
  std::free(entries_);
  entries_ = nullptr;
  count_ = capacity_ = 0;
}

bool MarkTable::Note(std::uint64_t id) noexcept {
  if (count_ != 0 && entries_[count_ - 1].id == id) return true;
  if (count_ == capacity_) {
    const std::size_t grown = capacity_ == 0 ? 16 : capacity_ * 2;
    auto* moved = static_cast<Entry*>(std::realloc(entries_, grown * sizeof(Entry)));
    if (moved == nullptr) return false;
    entries_ = moved;
    capacity_ = grown;
  }
  entries_[count_++] = Entry{id, 0.0};
  return true;
}

MarkTable::Entry* MarkTable::Find(std::uint64_t id) const noexcept {
  std::size_t low = 0;
  std::size_t high = count_;
  while (low != high) {
    const std::size_t middle = low + (high - low) / 2;
    if (entries_[middle].id < id) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low != count_ && entries_[low].id == id ? &entries_[low] : nullptr;
}

double MarkTable::ValueOf(std::uint64_t id) const noexcept {
  const Entry* entry = Find(id);
  return entry != nullptr ? entry->value : 0.0;
}

namespace {

// A chunk's memory. Fresh memory is mapped page by page as it is first
// written, a fault for each page; on Linux the chunk's pages are mapped in
// one call instead, which costs much less. A kernel without that call
// leaves them to be mapped as they are written.
void* ChunkMemory() noexcept {
  void* const memory = std::malloc(DrawingRecord::kChunkSize);
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  if (memory != nullptr) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(memory);
    const std::uintptr_t first = (begin + page - 1) & ~(page - 1);
    const std::uintptr_t last = (begin + DrawingRecord::kChunkSize) & ~(page - 1);
    if (last > first) {
      madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
    }
  }
#endif
  return memory;
}

}  // namespace

bool DrawingRecord::NewChunk() noexcept {
  auto* chunk = static_cast<RecordChunk*>(ChunkMemory());
  if (chunk == nullptr) {
    failed_ = true;
    return false;
  }
  chunk->next = nullptr;
  chunk->used = 0;
  Chain& chain = chain_;
  if (chain.last != nullptr) {
    chain.last->used = static_cast<std::size_t>(chain.pos - chain.last->Data());
    chain.last->next = chunk;
  } else {
    chain.first = chunk;
  }
  chain.last = chunk;
  chain.pos = chunk->Data();
  chain.limit = chain.pos + RecordChunk::kDataSize;
  ++chain.chunks;
  return true;
}

// The bytes of data in `chunk` of chain_ (its last one's are still being written).
std::size_t DrawingRecord::UsedOf(const RecordChunk* chunk) const noexcept {
  if (chunk != chain_.last) return chunk->used;
  return static_cast<std::size_t>(chain_.pos - chain_.last->Data());
}

// An item may run on from one chunk into the next; Replay reads it the same way.
void DrawingRecord::Write(const void* data, std::size_t bytes) noexcept {
  const auto* from = static_cast<const unsigned char*>(data);
  Chain& chain = chain_;
  while (bytes != 0 && !failed_) {
    if (chain.pos == chain.limit && !NewChunk()) return;
    std::size_t step = static_cast<std::size_t>(chain.limit - chain.pos);
    if (step > bytes) step = bytes;
    std::memcpy(chain.pos, from, step);
    chain.pos += step;
    from += step;
    bytes -= step;
  }
}

void DrawingRecord::AddPoint(double x, double y, double elevation, const char16_t* label) noexcept {
  std::uint32_t length = 0;
  while (label[length] != 0) ++length;
  const EntityHead head{Kind::kPoint, length};
  const double position[3] = {x, y, elevation};
  // In a later part the point goes into chunks of its own, to be put before it.
  if (inLaterPart_) std::swap(chain_, pointsBeforeLater_);
  Write(&head, sizeof head);
  Write(position, sizeof position);
  Write(label, length * sizeof(char16_t));
  if (inLaterPart_) std::swap(chain_, pointsBeforeLater_);
}

void DrawingRecord::BeginLaterPart() noexcept {
  if (inLaterPart_) return;
  inLaterPart_ = true;
  laterPart_.chunk = chain_.last;
  laterPart_.offset = chain_.last != nullptr ? UsedOf(chain_.last) : 0;
}

// Cuts chain_ at `place`: what follows it in its chunk moves into a new
// chunk of its own after it, so that a chain can be linked in between. False
// when out of memory.
bool DrawingRecord::SplitAt(Place place) noexcept {
  RecordChunk* chunk = place.chunk;
  const std::size_t after = UsedOf(chunk) - place.offset;
  const bool wasLast = chunk == chain_.last;
  chunk->used = place.offset;
  if (after == 0) return true;
  auto* rest = static_cast<RecordChunk*>(std::malloc(kChunkSize));
  if (rest == nullptr) return false;
  std::memcpy(rest->Data(), chunk->Data() + place.offset, after);
  rest->used = after;
  rest->next = chunk->next;
  chunk->next = rest;
  ++chain_.chunks;
  if (wasLast) {
    chain_.last = rest;
    chain_.pos = rest->Data() + after;
    chain_.limit = rest->Data() + RecordChunk::kDataSize;
  }
  return true;
}

void DrawingRecord::EndLaterPart() noexcept {
  if (!inLaterPart_) return;
  inLaterPart_ = false;
  Chain points = pointsBeforeLater_;
  pointsBeforeLater_ = Chain{};
  if (points.first == nullptr) return;  // the usual case: nothing to put in between
  if (failed_) {
    FreeChain(points);
    return;
  }
  points.last->used = static_cast<std::size_t>(points.pos - points.last->Data());
  RecordChunk* before = laterPart_.chunk;
  if (before != nullptr && !SplitAt(laterPart_)) {
    FreeChain(points);
    MarkFailed();
    return;
  }
  RecordChunk*& link = before != nullptr ? before->next : chain_.first;
  points.last->next = link;
  link = points.first;
  chain_.chunks += points.chunks;
  if (points.last->next == nullptr) {  // nothing after the later part's start: the points end it
    chain_.last = points.last;
    chain_.pos = points.pos;
    chain_.limit = points.limit;
  }
}

void DrawingRecord::BeginPolyline(std::uint32_t count) noexcept {
  const EntityHead head{Kind::kPolyline, count};
  Write(&head, sizeof head);
}

namespace {

// Reads the record front to back, giving each chunk back once it is read.
class RecordReader {
 public:
  RecordReader(RecordChunk* first, std::size_t lastUsed) noexcept : lastUsed_(lastUsed) {
    Enter(first);
  }
  ~RecordReader() {
    while (chunk_ != nullptr) Leave();
  }
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;

  bool AtEnd() const noexcept { return chunk_ == nullptr; }

  // Read of a fixed size, the common case inline: a vertex, a head.
  template <std::size_t kBytes>
  void ReadFixed(void* into) noexcept {
    if (end_ - pos_ > static_cast<std::ptrdiff_t>(kBytes)) {
      std::memcpy(into, pos_, kBytes);
      pos_ += kBytes;
      return;
    }
    Read(into, kBytes);
  }

  // A vertex: its three doubles loaded as doubles (as they were stored, so
  // that the processor can forward each from its store), and apart from them
  // the upper half of the elevation's bits, which tells a mark.
  struct Vertex {
    double x, y, elevation;
    std::uint32_t elevationHighBits;
  };
  Vertex ReadVertex() noexcept {
    constexpr std::size_t kBytes = 3 * sizeof(double);
    if (end_ - pos_ > static_cast<std::ptrdiff_t>(kBytes)) {
      const Vertex vertex = VertexAt(pos_);
      pos_ += kBytes;
      return vertex;
    }
    double values[3] = {};
    Read(values, kBytes);
    return VertexAt(reinterpret_cast<const unsigned char*>(values));
  }

  static Vertex VertexAt(const unsigned char* bytes) noexcept {
    static_assert(std::endian::native == std::endian::little, "the upper half is the later one");
    Vertex vertex;
    vertex.x = LoadDouble(bytes);
    vertex.y = LoadDouble(bytes + 8);
    vertex.elevation = LoadDouble(bytes + 16);
    std::memcpy(&vertex.elevationHighBits, bytes + 20, sizeof vertex.elevationHighBits);
    return vertex;
  }

  void Read(void* into, std::size_t bytes) noexcept {
    auto* to = static_cast<unsigned char*>(into);
    while (bytes != 0 && chunk_ != nullptr) {
      std::size_t step = static_cast<std::size_t>(end_ - pos_);
      if (step > bytes) step = bytes;
      std::memcpy(to, pos_, step);
      pos_ += step;
      to += step;
      bytes -= step;
      if (pos_ == end_) Leave();
    }
  }

 private:
  // Takes `chunk` as the one being read, passing over empty ones.
  void Enter(RecordChunk* chunk) noexcept {
    for (chunk_ = chunk; chunk_ != nullptr; chunk_ = Free(chunk_)) {
      pos_ = chunk_->Data();
      const std::size_t used = chunk_->next != nullptr ? chunk_->used : lastUsed_;
      end_ = pos_ + used;
      if (used != 0) return;
    }
  }

  void Leave() noexcept { Enter(Free(chunk_)); }

  // Gives `chunk` back; the next one.
  static RecordChunk* Free(RecordChunk* chunk) noexcept {
    RecordChunk* next = chunk->next;
    std::free(chunk);
    return next;
  }

  RecordChunk* chunk_ = nullptr;
  unsigned char* pos_ = nullptr;
  unsigned char* end_ = nullptr;
  std::size_t lastUsed_;
};

// Whether a double whose upper 32 bits are `highBits` can be a mark: the
// mark's bits above its id all lie there.
constexpr bool MayBeMark(std::uint32_t highBits) {
  constexpr std::uint64_t kAboveId = ~(kMarkIds - 1);
  static_assert((kAboveId & 0xFFFFFFFFu) == 0);
  return (highBits & (kAboveId >> 32)) == kMarkBits >> 32;
}

void ReplayPoint(RecordReader& reader, void* block, std::uint32_t labelLength) {
  double position[3] = {};
  reader.Read(position, sizeof position);
  char16_t label[kGpxLabelSize] = {};
  const std::uint32_t kept = labelLength < kGpxLabelSize - 1 ? labelLength : kGpxLabelSize - 1;
  reader.Read(label, kept * sizeof(char16_t));
  label[kept] = 0;
  core::Handle point = core::BlockAddPoint(block, position[0], position[1]);
  if (point == nullptr) return;
  if (position[2] != 0.0) core::PropPutFloat(point, kPropPointElevation, position[2]);
  if (label[0] != 0) core::PropPutStr(point, kPropPointLabel, label);
}

void ReplayPolyline(RecordReader& reader, void* block, std::uint32_t count,
                    const MarkTable& marks) {
  core::Handle polyline = core::BlockAddPolyline(block, 0, 0, 0);
  for (std::uint32_t k = 0; k != count; ++k) {
    RecordReader::Vertex vertex = reader.ReadVertex();
    if (polyline == nullptr) continue;  // read past, drawn as nothing
    if (MayBeMark(vertex.elevationHighBits)) {
      if (const std::uint64_t id = MarkId(vertex.elevation)) vertex.elevation = marks.ValueOf(id);
    }
    core::Handle handle = core::PlineAddVer(polyline, 0, vertex.x, vertex.y);
    if (handle != nullptr) core::PropPutFloat(handle, kPropVertexElevation, vertex.elevation);
  }
  if (polyline != nullptr) core::PlineEnd(polyline);
}

}  // namespace

void DrawingRecord::Replay(void* block) {
  EndLaterPart();
  if (failed_) {
    Clear();
    return;
  }
  const std::size_t lastUsed = chain_.last != nullptr ? UsedOf(chain_.last) : 0;
  RecordReader reader(chain_.first, lastUsed);
  chain_ = Chain{};
  struct ClearMarks {
    MarkTable& marks;
    ~ClearMarks() { marks.Clear(); }
  } clearMarks{marks_};
  while (!reader.AtEnd()) {
    EntityHead head{};
    reader.ReadFixed<sizeof head>(&head);
    if (head.kind == Kind::kPoint) {
      ReplayPoint(reader, block, head.count);
    } else {
      ReplayPolyline(reader, block, head.count, marks_);
    }
  }
}

}  // namespace gpx
