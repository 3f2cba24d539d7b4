#include "xml/node_heap.h"

#include <cstdlib>
#include <cstring>

#ifdef __linux__
#include <sys/mman.h>
#elif defined(_WIN32)
#include <windows.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define PDGPX_XML_PLAIN_MALLOC 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PDGPX_XML_PLAIN_MALLOC 1
#endif
#endif

namespace xml::heap {

namespace {

std::int64_t successesLeft = -1;

// Every allocation of the tree asks here first, so that tests can make any
// one of them fail.
bool MayAllocate() noexcept {
  if (successesLeft == 0) return false;
  if (successesLeft > 0) --successesLeft;
  return true;
}

void* RawAllocate(std::size_t bytes) noexcept { return std::malloc(bytes); }

#ifndef PDGPX_XML_PLAIN_MALLOC

constexpr std::size_t kGranule = 8;
constexpr std::size_t kLargestPooled = 256;
constexpr std::size_t kClasses = kLargestPooled / kGranule + 1;
constexpr std::size_t kChunkBlock = std::size_t{1} << 21;  // a chunk with its head
constexpr std::size_t kChunkHeader = 64;
constexpr std::size_t kChunkBytes = kChunkBlock - kChunkHeader;
constexpr std::size_t kInternSlots = 1024;  // a power of two

struct FreeBlock {
  FreeBlock* next;
};

// The head of a chunk; its blocks follow at kChunkHeader.
struct Chunk {
  Chunk* next;
};

struct InternSlot {
  char16_t* name;
  std::size_t length;
};

// The process-wide pool; zero-initialised, so it is usable at any time.
struct Pool {
  FreeBlock* freeLists[kClasses];
  unsigned char* bump;
  unsigned char* bumpEnd;
  Chunk* chunks;
  std::size_t liveBlocks;
  InternSlot interned[kInternSlots];
};

Pool pool;

std::size_t mappedBytes = 0;

#ifdef __linux__
// A 2 MiB block aligned to 2 MiB, so that the kernel can back it with one
// huge page: a tree of hundreds of megabytes then costs hundreds of page
// faults instead of hundreds of thousands. Where huge pages are not to be
// had, the block is still faulted in with one call instead of 512 traps
// (the whole block is used anyway). Both requests are advice: a kernel that
// refuses them only makes the tree slower to build. The first chunk of a
// pool is not brought in: a streamed import uses a few kilobytes of it, and
// a tree that needs more pays its first 512 faults once.
void* MapChunk(bool bringIn) noexcept {
  const std::size_t span = 2 * kChunkBlock;
  void* mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (start + kChunkBlock - 1) & ~(kChunkBlock - 1);
  if (aligned != start) munmap(mapped, aligned - start);
  const std::uintptr_t tail = aligned + kChunkBlock;
  if (start + span != tail) munmap(reinterpret_cast<void*>(tail), start + span - tail);
  madvise(reinterpret_cast<void*>(aligned), kChunkBlock, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
  if (bringIn) madvise(reinterpret_cast<void*>(aligned), kChunkBlock, MADV_POPULATE_WRITE);
#else
  (void)bringIn;
#endif
  return reinterpret_cast<void*>(aligned);
}

void UnmapChunk(void* chunk) noexcept { munmap(chunk, kChunkBlock); }
#elif defined(_WIN32)
// Straight from the system rather than through the C runtime's heap, which
// would map a block this large on its own anyway. Locking the new block
// and unlocking it at once brings all its pages in with one call (Wine
// does it with one mlock) instead of a page fault for each of its 512
// pages; where the working set is too small for the lock (a Windows
// process by default), the call fails and the pages come one by one as
// they are first written. The first chunk of a pool is not locked, as on
// Linux: the lock of 2 MiB is most of a small import's time under Wine.
void* MapChunk(bool bringIn) noexcept {
  void* chunk = VirtualAlloc(nullptr, kChunkBlock, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (bringIn && chunk != nullptr && VirtualLock(chunk, kChunkBlock)) {
    VirtualUnlock(chunk, kChunkBlock);
  }
  return chunk;
}

void UnmapChunk(void* chunk) noexcept { VirtualFree(chunk, 0, MEM_RELEASE); }
#else
void* MapChunk(bool) noexcept { return std::malloc(kChunkBlock); }

void UnmapChunk(void* chunk) noexcept { std::free(chunk); }
#endif

void ResetPool() noexcept {
  Chunk* chunk = pool.chunks;
  while (chunk != nullptr) {
    Chunk* next = chunk->next;
    UnmapChunk(chunk);
    mappedBytes -= kChunkBlock;
    chunk = next;
  }
  std::memset(&pool, 0, sizeof pool);
}

// Carves `bytes` (a multiple of kGranule) off the current chunk, starting a
// new one when it is used up. The rest of a used-up chunk is left unused.
void* Carve(std::size_t bytes) noexcept {
  if (static_cast<std::size_t>(pool.bumpEnd - pool.bump) < bytes) {
    auto* chunk = static_cast<Chunk*>(MapChunk(pool.chunks != nullptr));
    if (chunk == nullptr) return nullptr;
    mappedBytes += kChunkBlock;
    chunk->next = pool.chunks;
    pool.chunks = chunk;
    pool.bump = reinterpret_cast<unsigned char*>(chunk) + kChunkHeader;
    pool.bumpEnd = pool.bump + kChunkBytes;
  }
  void* block = pool.bump;
  pool.bump += bytes;
  return block;
}

std::size_t RoundUp(std::size_t bytes) noexcept {
  return (bytes + kGranule - 1) / kGranule * kGranule;
}

std::size_t HashName(const char16_t* name, std::size_t length) noexcept {
  std::uint32_t hash = 2166136261u;
  for (std::size_t i = 0; i < length; ++i) hash = (hash ^ name[i]) * 16777619u;
  return hash & (kInternSlots - 1);
}

#endif

}  // namespace

#ifdef PDGPX_XML_PLAIN_MALLOC

void* Allocate(std::size_t bytes) noexcept {
  if (!MayAllocate()) return nullptr;
  return RawAllocate(bytes == 0 ? 1 : bytes);
}

void Release(void* block, std::size_t) noexcept { std::free(block); }

char16_t* InternName(const char16_t* name, std::size_t length) noexcept {
  return CopyText(name, length);
}

void ReleaseName(char16_t* name) noexcept { std::free(name); }

#else

void* Allocate(std::size_t bytes) noexcept {
  if (!MayAllocate()) return nullptr;
  if (bytes > kLargestPooled) return RawAllocate(bytes);
  const std::size_t size = RoundUp(bytes == 0 ? 1 : bytes);
  FreeBlock*& list = pool.freeLists[size / kGranule];
  void* block = list;
  if (block != nullptr) {
    list = list->next;
  } else {
    block = Carve(size);
    if (block == nullptr) return nullptr;
  }
  ++pool.liveBlocks;
  return block;
}

void Release(void* block, std::size_t bytes) noexcept {
  if (block == nullptr) return;
  if (bytes > kLargestPooled) {
    std::free(block);
    return;
  }
  const std::size_t size = RoundUp(bytes == 0 ? 1 : bytes);
  auto* freed = static_cast<FreeBlock*>(block);
  freed->next = pool.freeLists[size / kGranule];
  pool.freeLists[size / kGranule] = freed;
  if (--pool.liveBlocks == 0) ResetPool();
}

// Interned names live in the chunks until the pool is reset, which happens
// only when no node (and so no holder of a name) is alive.
char16_t* InternName(const char16_t* name, std::size_t length) noexcept {
  InternSlot& slot = pool.interned[HashName(name, length)];
  if (slot.name != nullptr && slot.length == length &&
      std::memcmp(slot.name, name, length * sizeof(char16_t)) == 0) {
    return slot.name;
  }
  if (!MayAllocate()) return nullptr;
  auto* copy = static_cast<char16_t*>(Carve(RoundUp((length + 1) * sizeof(char16_t))));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, name, length * sizeof(char16_t));
  copy[length] = 0;
  slot = InternSlot{copy, length};
  return copy;
}

void ReleaseName(char16_t*) noexcept {}

#endif

char16_t* CopyText(const char16_t* text, std::size_t length) noexcept {
  auto* copy = static_cast<char16_t*>(Allocate((length + 1) * sizeof(char16_t)));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, text, length * sizeof(char16_t));
  copy[length] = 0;
  return copy;
}

void ReleaseText(char16_t* copy, std::size_t length) noexcept {
  Release(copy, (length + 1) * sizeof(char16_t));
}

void FailAllocationsAfter(std::int64_t successes) noexcept { successesLeft = successes; }

#ifdef PDGPX_XML_PLAIN_MALLOC
std::size_t PoolBytes() noexcept { return 0; }
#else
std::size_t PoolBytes() noexcept { return mappedBytes; }
#endif

}  // namespace xml::heap
