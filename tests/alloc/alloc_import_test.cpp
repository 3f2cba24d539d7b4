// Out of memory at every allocation of an import: this program replaces
// malloc, calloc, realloc, free and the global operator new and delete (all
// forms but the over-aligned ones) with versions that can fail the N-th
// allocation, counts the allocations of one small import, and then runs the
// import once for every N, failing just that allocation, and once more for
// every N failing it and every later one. Each run must answer 0 or 1 with no
// exception and no crash, leave no core library loaded and no track point
// buffer behind, and free every block it allocated.
//
// Two roads: PdPlug_Import with the stand-in core library (whose loading,
// binding and freeing allocate too, inside the C library), with a drawing
// handle the core does not know; and the import driver behind it with fake
// core functions in the entry-point slots, which answer real handles, so
// that the whole walk runs (points, polylines, vertices, labels).
//
// Native tree only: the sanitizers bring allocators of their own.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <new>
#include <string>

#include "core/core_binding.h"
#include "gpx/gpx_walker.h"
#include "platform/dynlib.h"
#include "platform/text16.h"
#include "plugin/core_dll_name.h"
#include "plugin/import_driver.h"
#include "plugin/pdplug.h"
#include "tests/hostile/standin_core_name.h"
#include "tests/support/fake_core.h"
#include "tests/support/reference_import.h"
#include "xml/node_heap.h"

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void __libc_free(void* block);
}

namespace {

// ---- the failing allocator ------------------------------------------------------

// The blocks allocated while armed and not yet freed: a fixed table, since
// the allocator must not allocate for itself.
class LiveBlocks {
 public:
  void Add(void* block) {
    if (count_ == kCapacity) {
      overflow_ = true;
      return;
    }
    blocks_[count_++] = block;
  }
  void Remove(void* block) {
    for (std::size_t i = count_; i-- > 0;) {
      if (blocks_[i] == block) {
        blocks_[i] = blocks_[--count_];
        return;
      }
    }
  }
  std::size_t count() const { return count_; }
  bool overflow() const { return overflow_; }
  void Clear() {
    count_ = 0;
    overflow_ = false;
  }

 private:
  static constexpr std::size_t kCapacity = 1 << 16;
  void* blocks_[kCapacity];
  std::size_t count_ = 0;
  bool overflow_ = false;
};

struct Injection {
  bool armed = false;
  std::int64_t allocations = 0;  // counted while armed
  std::int64_t failAt = 0;       // 0: nothing fails
  bool onward = false;           // every allocation from failAt on fails
  std::int64_t failed = 0;
  LiveBlocks live;
};

Injection injection;

bool ShouldFail() {
  if (!injection.armed) return false;
  const std::int64_t n = ++injection.allocations;
  const bool fail =
      injection.failAt != 0 && (injection.onward ? n >= injection.failAt : n == injection.failAt);
  if (fail) ++injection.failed;
  return fail;
}

// The dynamic loader's code. Its own allocations may fail like any other,
// but are not held against the import: it keeps some between one dlopen and
// the next (bounded, replaced rather than piling up).
std::uintptr_t loaderBegin = 0;
std::uintptr_t loaderEnd = 0;

void FindLoader() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void*) -> int {
        if (info->dlpi_name == nullptr || std::strstr(info->dlpi_name, "/ld-") == nullptr) return 0;
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& segment = info->dlpi_phdr[i];
          if (segment.p_type != PT_LOAD) continue;
          const std::uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
          if (loaderBegin == 0 || begin < loaderBegin) loaderBegin = begin;
          loaderEnd = std::max<std::uintptr_t>(loaderEnd, begin + segment.p_memsz);
        }
        return 1;
      },
      nullptr);
}

bool ByTheLoader(const void* caller) {
  const auto address = reinterpret_cast<std::uintptr_t>(caller);
  return address >= loaderBegin && address < loaderEnd;
}

void Noted(void* block, const void* caller) {
  if (injection.armed && block != nullptr && !ByTheLoader(caller)) injection.live.Add(block);
}

void Forgotten(void* block) {
  if (block != nullptr) injection.live.Remove(block);
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) noexcept {
  if (ShouldFail()) return nullptr;
  void* block = __libc_malloc(size);
  Noted(block, __builtin_return_address(0));
  return block;
}

void* calloc(std::size_t count, std::size_t size) noexcept {
  if (ShouldFail()) return nullptr;
  void* block = __libc_calloc(count, size);
  Noted(block, __builtin_return_address(0));
  return block;
}

void* realloc(void* block, std::size_t size) noexcept {
  if (ShouldFail()) return nullptr;  // the old block stays
  void* moved = __libc_realloc(block, size);
  if (moved != nullptr || size == 0) Forgotten(block);
  Noted(moved, __builtin_return_address(0));
  return moved;
}

void free(void* block) noexcept {
  Forgotten(block);
  __libc_free(block);
}

}  // extern "C"

#include "tests/support/malloc_new.h"
// The failing malloc above fails operator new too.
bool test_support::ShouldFailNew() { return false; }

namespace {

namespace fs = std::filesystem;

// A small file with a bit of everything the walk acts on.
const char kSample[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<gpx version=\"1.1\">\n"
    " <metadata><time>2024-01-01T00:00:00Z</time></metadata>\n"
    " <wpt lat=\"46.5\" lon=\"7.25\"><ele>1520.5</ele><name>Caf\xC3\xA9 &amp; "
    "<![CDATA[Hut]]></name></wpt>\n"
    " <wpt lat=\"-33.9\" lon=\"151.2\"/>\n"
    " <trk><name>T</name><trkseg>\n"
    "  <trkpt lat=\"46.5\" lon=\"7.25\"><ele>1500</ele></trkpt>\n"
    "  <trkpt lat=\"46.51\" lon=\"7.26\"><ele>1510.123456789012345678901</ele></trkpt>\n"
    "  <trkpt lat=\"46.52\" lon=\"7.27\"></trkpt>\n"
    // The usual track points above are read whole from the buffer;
    // one with an attribute in its subtree is read tag by tag, in slots.
    "  <trkpt lat=\"46.53\" lon=\"7.28\"><extensions><speed "
    "unit=\"m/s\">3</speed></extensions></trkpt>\n"
    " </trkseg><trkseg><trkpt lat=\"1\" lon=\"1\"/></trkseg></trk>\n"
    // Vertices drawn inside an ele take its number at the replay: the record
    // keeps it in a table of its own, which allocates too.
    " <ele>7<trkseg><trkpt lat=\"1\" lon=\"1\"/><trkpt lat=\"1.1\" lon=\"1\"/></trkseg>.5</ele>\n"
    "</gpx>\n";

struct RunOutcome {
  std::int32_t result = -1;
  bool threw = false;
  std::int64_t allocations = 0;
  std::int64_t failed = 0;
  std::size_t liveAfter = 0;
  bool overflow = false;
};

// Runs `import` with the injection set to fail at `failAt` (0: never).
template <typename Import>
RunOutcome RunArmed(Import import, std::int64_t failAt, bool onward) {
  injection.live.Clear();
  injection.allocations = 0;
  injection.failed = 0;
  injection.failAt = failAt;
  injection.onward = onward;
  RunOutcome outcome;
  injection.armed = true;
  try {
    outcome.result = import();
  } catch (...) {
    outcome.threw = true;
  }
  injection.armed = false;
  // A failed dlopen leaves its error record allocated until the host reads
  // it with dlerror (and calls it once more): the C library's, not the
  // import's.
  while (dlerror() != nullptr) {
  }
  outcome.allocations = injection.allocations;
  outcome.failed = injection.failed;
  outcome.liveAfter = injection.live.count();
  outcome.overflow = injection.live.overflow();
  return outcome;
}

// What the C library does once per process happens now, before anything is
// counted: a first import, and a first failed dlopen.
template <typename Import>
void WarmUp(Import import) {
  if (loaderEnd == 0) FindLoader();
  import();
  dlopen("/nonexistent/pdgpx-no-such-library.so", RTLD_NOW);
  while (dlerror() != nullptr) {
  }
}

// Every run of `import` with one allocation failing, then with every
// allocation from that one on failing. `afterRun` checks what else must hold.
template <typename Import, typename AfterRun>
void FailEveryAllocation(Import import, AfterRun afterRun) {
  WarmUp(import);
  const RunOutcome clean = RunArmed(import, 0, false);
  ASSERT_FALSE(clean.threw);
  ASSERT_EQ(clean.result, 1);
  ASSERT_EQ(clean.liveAfter, 0u) << "an import without failures leaves blocks allocated";
  ASSERT_GE(clean.allocations, 5);
  afterRun();
  // The dynamic loader's caches make the count of one import vary a little
  // from run to run; n goes up to the most any run made.
  int refused = 0;
  std::int64_t runs = 0;
  for (const bool onward : {false, true}) {
    std::int64_t most = clean.allocations;
    for (std::int64_t n = 1; n <= most; ++n) {
      SCOPED_TRACE(std::string(onward ? "every allocation from number " : "allocation number ") +
                   std::to_string(n) + " fails");
      const RunOutcome run = RunArmed(import, n, onward);
      most = std::max(most, run.allocations);
      ++runs;
      EXPECT_FALSE(run.threw) << "an exception left the import";
      EXPECT_TRUE(run.result == 0 || run.result == 1) << run.result;
      // Fewer allocations this time, so none failed: then it is a clean run.
      if (run.failed == 0) {
        EXPECT_EQ(run.result, 1);
      }
      EXPECT_FALSE(run.overflow);
      EXPECT_EQ(run.liveAfter, 0u) << "blocks left allocated";
      EXPECT_EQ(xml::heap::PoolBytes(), 0u) << "the tree's pool kept chunks (mapped, not malloc'd)";
      afterRun();
      refused += run.result == 0 ? 1 : 0;
      if (::testing::Test::HasFailure()) return;
    }
  }
  // The first allocation failing must end the import with 0 at least.
  EXPECT_GT(refused, 0);
  std::printf("%lld allocations in a clean import; %d of %lld failing runs answered 0\n",
              static_cast<long long>(clean.allocations), refused, static_cast<long long>(runs));
}

class AllocationFailure : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("pdgpx-alloc-" + std::to_string(getpid()));
    fs::create_directories(folder_);
    const fs::path path = folder_ / "sample.gpx";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs(kSample, file);
    std::fclose(file);
    fileName_ = platform::Utf8ToUtf16(path.string());
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
    ResetCoreDllName();
  }

  // Points the plug-in at the stand-in core; its name, as set. The plug-in
  // keeps 63 characters: from a deep build folder, the library is named
  // relative to its own folder.
  static std::u16string UseStandinCore() {
    const std::u16string name =
        platform::Utf8ToUtf16(standin_core::NameWithinLimit(PDGPX_ALLOC_CORE));
    PdPlug_SetCoreDLL(name.c_str());
    return name;
  }

  fs::path folder_;
  std::u16string fileName_;
};

TEST_F(AllocationFailure, ThroughPdPlugImportWithTheStandinCore) {
  const std::u16string coreName = UseStandinCore();
  // A drawing handle the core does not know: every call on it, or on the
  // null block it gives, is refused by the core and changes nothing.
  void* const notADrawing = reinterpret_cast<void*>(std::uintptr_t{0x40});
  const char16_t* fileName = fileName_.c_str();
  FailEveryAllocation([&] { return PdPlug_Import(0, notADrawing, fileName, 0, 0); },
                      [&] {
                        EXPECT_EQ(coreModule, nullptr);
                        EXPECT_FALSE(platform::IsLibraryLoaded(coreName.c_str()))
                            << "the core library stayed loaded";
                        EXPECT_EQ(gpxState.points, nullptr);
                      });
}

// The reader's nodes, names and texts come from its own pool, which takes
// large chunks from malloc: above, only the first chunk's allocation fails.
// The pool can fail its own allocations too, every one after the first n:
// with n from 0 up, every allocation of the pool fails once. Both roads: the
// plug-in's import, which keeps only the open elements (in slots reused from
// one element to the next), and the whole-tree import, which makes a node
// for every element. `atLeast`: the pool allocations the sample needs at the
// least on that road, so that a loop that stopped early would be seen.
void FailEveryPoolAllocation(const std::function<std::int32_t()>& import, std::int64_t atLeast) {
  WarmUp(import);
  std::int64_t successes = 0;
  for (;; ++successes) {
    SCOPED_TRACE("the pool's allocations after the first " + std::to_string(successes) + " fail");
    xml::heap::FailAllocationsAfter(successes);
    const RunOutcome run = RunArmed(import, 0, false);
    xml::heap::FailAllocationsAfter(-1);
    EXPECT_FALSE(run.threw);
    EXPECT_EQ(run.liveAfter, 0u) << "blocks left allocated";
    EXPECT_EQ(xml::heap::PoolBytes(), 0u) << "the pool kept chunks";
    EXPECT_EQ(coreModule, nullptr);
    EXPECT_EQ(gpxState.points, nullptr);
    // Any failure of the pool ends the reading: 0. The first 1 is the first
    // run in which nothing failed.
    if (run.result == 1 || ::testing::Test::HasFailure() || successes > 100000) break;
    EXPECT_EQ(run.result, 0);
  }
  EXPECT_GT(successes, atLeast);
  std::printf("%lld allocations of the pool, each failed once\n",
              static_cast<long long>(successes));
}

TEST_F(AllocationFailure, EveryAllocationOfTheTreeCanFail) {
  const std::u16string coreName = UseStandinCore();
  void* const notADrawing = reinterpret_cast<void*>(std::uintptr_t{0x40});
  const char16_t* fileName = fileName_.c_str();
  // At the least the buffers of the reader: more than 3. The open elements
  // and what the walk reads of them are held outside the pool (failed
  // through malloc above): the walk reads them where they are held.
  FailEveryPoolAllocation([&] { return PdPlug_Import(0, notADrawing, fileName, 0, 0); }, 3);
  FailEveryPoolAllocation(
      [&] {
        std::int32_t result = 0;
        if (LoadCoreLibrary(coreDllName) == 1)
          result = ImportGpxFileWholeTree(fileName, notADrawing);
        FreeCoreLibrary();
        return result;
      },
      50);  // a node for each of the sample's elements and attributes
}

// The counting core functions answer real handles and allocate nothing.
// An import that answers 1 made the whole drawing: whatever allocation
// failed, no point, polyline or vertex is missing (a segment whose points
// could not be kept once went without its polyline, and the import said 1).
TEST_F(AllocationFailure, ThroughTheImportDriverWithFakeCoreFunctions) {
  const test_support::CountingCore core;
  const char16_t* fileName = fileName_.c_str();
  bool haveWhole = false;
  test_support::Tally whole;
  const auto sameTally = [](const test_support::Tally& a, const test_support::Tally& b) {
    return a.points == b.points && a.polylines == b.polylines && a.vertices == b.vertices &&
           a.checksum == b.checksum;
  };
  FailEveryAllocation(
      [&] {
        test_support::tally = {};
        const std::int32_t result = ImportGpxFile(fileName, test_support::kDrawing);
        if (result == 1 && !haveWhole) {
          whole = test_support::tally;  // the first run fails nothing
          haveWhole = true;
        } else if (result == 1) {
          EXPECT_TRUE(sameTally(test_support::tally, whole))
              << "an import that answered 1 lost part of the drawing";
        }
        return result;
      },
      [] { EXPECT_EQ(gpxState.points, nullptr); });
  EXPECT_EQ(whole.points, 2u);
  EXPECT_EQ(whole.polylines, 2u);  // the segment in the track and the one inside the ele
  EXPECT_EQ(whole.vertices, 6u);   // four in the track, two in the ele
}

// A segment past one polyline is drawn while it is read: its first polyline
// goes into the record as soon as its points are in, its blocks are given
// back, and a waypoint that ends after that waits in chunks of its own until
// the segment's end puts it before the segment's polylines (splitting the
// chunk where they begin). Whatever allocation fails on that road, an import
// that answers 1 made the whole drawing, and nothing is left allocated.
TEST_F(AllocationFailure, ASegmentDrawnWhileItIsReadLosesNothing) {
  const test_support::CountingCore core;
  const fs::path path = folder_ / "long.gpx";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fputs("<gpx><wpt lat=\"1\" lon=\"2\"/><trk><trkseg>\n", file);
  const int points = static_cast<int>(gpx::kMaxPolylineVertices) + 10;
  for (int k = 0; k < points; ++k) {
    if (k == points - 5) std::fputs("<wpt lat=\"5\" lon=\"6\"><name>w</name></wpt>", file);
    if (k == points - 4) std::fputs("<ele>7", file);
    std::fprintf(file, "<trkpt lat=\"%.6f\" lon=\"8.5\"><ele>%d</ele></trkpt>\n", 46.5 + k * 1e-6,
                 k % 1000);
  }
  std::fputs("<trkpt lat=\"47\" lon=\"8\"/>.5</ele></trkseg></trk></gpx>\n", file);
  ASSERT_EQ(std::fclose(file), 0);
  const std::u16string name = platform::Utf8ToUtf16(path.string());
  bool haveWhole = false;
  test_support::Tally whole;
  FailEveryAllocation(
      [&] {
        test_support::tally = {};
        const std::int32_t result = ImportGpxFile(name.c_str(), test_support::kDrawing);
        if (result == 1 && !haveWhole) {
          whole = test_support::tally;  // the first run fails nothing
          haveWhole = true;
        } else if (result == 1) {
          EXPECT_TRUE(test_support::tally.points == whole.points &&
                      test_support::tally.polylines == whole.polylines &&
                      test_support::tally.vertices == whole.vertices &&
                      test_support::tally.checksum == whole.checksum)
              << "an import that answered 1 lost part of the drawing";
        }
        return result;
      },
      [] { EXPECT_EQ(gpxState.points, nullptr); });
  EXPECT_EQ(whole.points, 2u);
  EXPECT_EQ(whole.polylines, 2u);
  EXPECT_EQ(whole.vertices, static_cast<std::uint64_t>(points) + 2);  // 50 000, then 1 + 11
}

}  // namespace
