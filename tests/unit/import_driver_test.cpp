// The import driver: what reaches the drawing for files that are read and for
// files that are not, checked against recording core functions.

#include "plugin/import_driver.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "fixture_files.h"
#include "gpx/gpx_walker.h"
#include "platform/text16.h"
#include "tests/support/call_recorder.h"
#include "tests/support/file_changes.h"
#include "tests/support/random_gpx.h"
#include "tests/support/reference_import.h"
#include "tests/support/stream_constructs.h"
#include "xml/node_heap.h"

namespace {

using test_support::At;
using test_support::CallRecorder;
using test_support::Calls;
using test_support::kDrawing;

// A folder of its own for each test, removed with its files afterwards.
class ImportDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "pdgpx-import-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    files_.RemoveAll();
    rmdir(folder_.c_str());
  }

  // Writes `bytes` to a new file of the folder and returns its 16-bit path.
  std::u16string Write(const std::string& name, const std::string& bytes) {
    return files_.Write(folder_ + "/" + name, bytes);
  }
  std::u16string Missing() const { return platform::Utf8ToUtf16(folder_ + "/none.gpx"); }
  std::u16string Folder() const { return platform::Utf8ToUtf16(folder_); }
  const std::string& folder() const { return folder_; }

  static std::string Quoted(const std::u16string& path) {
    return test_support::ArgumentText(path.c_str());
  }

 private:
  std::string folder_;
  unit_test::FixtureFiles files_;
};

struct ReadCase {
  const char* what;
  std::string gpx;
  std::int32_t result;
  Calls walk;  // calls after the drawing's preparation; none at all when the result is 0
};

TEST_F(ImportDriver, TouchesTheDrawingOnlyWhenTheFileWasRead) {
  const ReadCase cases[] = {
      {"an empty file is a valid, empty document", "", 1, {}},
      {"a document without waypoints or segments",
       "<?xml version=\"1.0\"?><gpx><metadata><name>x</name></metadata>"
       "<rte><rtept lat=\"1\" lon=\"1\"/></rte></gpx>",
       1,
       {}},
      {"an outermost element never closed", "<gpx><wpt lat=\"1\" lon=\"1\"></wpt>", 0, {}},
      {"an end tag with a space", "<gpx><wpt lat=\"1\" lon=\"1\"></wpt ></gpx>", 0, {}},
      {"several top-level elements, in document order",
       "<wpt lat=\"1\" lon=\"1\"/><name>late</name><wpt lat=\"2\" lon=\"2\"><name>own</name></wpt>",
       1,
       {"BlockAddPoint(B, " + At(1, 1) + ") -> P1", "BlockAddPoint(B, " + At(2, 2) + ") -> P2",
        "PropPutStr(P2, 5110, \"own\")"}},
  };
  int index = 0;
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::u16string path = Write("case" + std::to_string(index++) + ".gpx", c.gpx);
    CallRecorder core;
    EXPECT_EQ(ImportGpxFile(path.c_str(), kDrawing), c.result);
    Calls expected;
    if (c.result == 1) {
      expected = {"DrwNew(D, " + Quoted(path) + ", 0)", "DrwGetFirstObject(D, 10) -> B"};
      expected.insert(expected.end(), c.walk.begin(), c.walk.end());
    }
    EXPECT_EQ(core.calls(), expected);
  }
}

TEST_F(ImportDriver, AFileThatCannotBeOpenedGivesZeroAndNoCall) {
  CallRecorder core;
  EXPECT_EQ(ImportGpxFile(Missing().c_str(), kDrawing), 0);
  EXPECT_EQ(ImportGpxFile(Folder().c_str(), kDrawing), 0);
  EXPECT_EQ(ImportGpxFile(nullptr, kDrawing), 0);
  EXPECT_TRUE(core.calls().empty());
}

TEST_F(ImportDriver, TheFileNameReachesTheDrawingUnchanged) {
  const std::u16string path = Write("Caf\xC3\xA9 route.gpx", "<gpx/>");
  CallRecorder core;
  EXPECT_EQ(ImportGpxFile(path.c_str(), kDrawing), 1);
  ASSERT_FALSE(core.calls().empty());
  EXPECT_EQ(core.calls().front(), "DrwNew(D, " + Quoted(path) + ", 0)");
}

TEST_F(ImportDriver, TheResultDependsOnTheReadingAlone) {
  const std::u16string path =
      Write("t.gpx",
            "<gpx><wpt lat=\"1\" lon=\"1\"><ele>3</ele></wpt><trkseg><trkpt lat=\"1\" lon=\"1\"/>"
            "<trkpt lat=\"2\" lon=\"2\"/></trkseg></gpx>");
  CallRecorder core;
  for (const char* operation : {"DrwGetFirstObject", "BlockAddPoint", "BlockAddPolyline"}) {
    core.FailAll(operation);
  }
  EXPECT_EQ(ImportGpxFile(path.c_str(), kDrawing), 1);
  const Calls expected = {"DrwNew(D, " + Quoted(path) + ", 0)", "DrwGetFirstObject(D, 10) -> null",
                          "BlockAddPoint(null, " + At(1, 1) + ") -> null",
                          "BlockAddPolyline(null, 0, 0, 0) -> null"};
  EXPECT_EQ(core.calls(), expected);
}

TEST_F(ImportDriver, EachReadImportStartsFromAResetStateAndARefusedOneLeavesIt) {
  // The first file ends with an elevation and a label that no waypoint took.
  const std::u16string first =
      Write("first.gpx", "<gpx><wpt lat=\"1\" lon=\"1\"/><ele>7</ele><name>left</name></gpx>");
  const std::u16string refused = Write("refused.gpx", "<gpx><ele>9</ele><name>no</name>");
  const std::u16string second = Write("second.gpx", "<gpx><wpt lat=\"2\" lon=\"2\"/></gpx>");
  CallRecorder core;

  ASSERT_EQ(ImportGpxFile(first.c_str(), kDrawing), 1);
  EXPECT_EQ(gpxState.elevation, 7.0);
  EXPECT_EQ(std::u16string(gpxState.label), u"left");

  // Refused: no call, and the state is what the first import left.
  core.Clear();
  gpxState.label[200] = u'z';  // beyond the terminator: a reset would clear it
  EXPECT_EQ(ImportGpxFile(refused.c_str(), kDrawing), 0);
  EXPECT_TRUE(core.calls().empty());
  EXPECT_EQ(gpxState.elevation, 7.0);
  EXPECT_EQ(std::u16string(gpxState.label), u"left");
  EXPECT_EQ(gpxState.label[200], u'z');

  // Read: the waypoint takes neither the elevation nor the label.
  core.Clear();
  EXPECT_EQ(ImportGpxFile(second.c_str(), kDrawing), 1);
  const Calls expected = {"DrwNew(D, " + Quoted(second) + ", 0)", "DrwGetFirstObject(D, 10) -> B",
                          "BlockAddPoint(B, " + At(2, 2) + ") -> P2"};
  EXPECT_EQ(core.calls(), expected);
  for (std::size_t i = 0; i < gpx::kGpxLabelSize; ++i) ASSERT_EQ(gpxState.label[i], u'\0') << i;
  EXPECT_EQ(gpxState.elevation, 0.0);
}

// Out of memory anywhere in the reading (the parser's own buffers first):
// the import gives 0 and leaves the drawing alone; with enough memory it is
// the full import. Never anything in between.
TEST_F(ImportDriver, OutOfMemoryWhileReadingLeavesTheDrawingAlone) {
  const std::u16string path =
      Write("m.gpx",
            "<gpx><wpt lat=\"1\" lon=\"1\"><name>W</name></wpt><trk><trkseg>"
            "<trkpt lat=\"1\" lon=\"1\"/><trkpt lat=\"2\" lon=\"2\"/></trkseg></trk></gpx>");
  struct Restore {
    ~Restore() { xml::heap::FailAllocationsAfter(-1); }
  } restore;
  Calls full;
  {
    CallRecorder core;
    ASSERT_EQ(ImportGpxFile(path.c_str(), kDrawing), 1);
    full = core.calls();
  }
  int refused = 0;
  bool succeeded = false;
  for (int allowed = 0; allowed < 1000 && !succeeded; ++allowed) {
    SCOPED_TRACE(allowed);
    CallRecorder core;
    xml::heap::FailAllocationsAfter(allowed);
    const std::int32_t result = ImportGpxFile(path.c_str(), kDrawing);
    xml::heap::FailAllocationsAfter(-1);
    if (result == 0) {
      ++refused;
      EXPECT_TRUE(core.calls().empty());
    } else {
      succeeded = true;
      EXPECT_EQ(core.calls(), full);
    }
  }
  EXPECT_TRUE(succeeded);
  EXPECT_GE(refused, 4);  // at least the root list and the three parser buffers
}

// ---- Inputs that can be read only once ----

// A pipe, a FIFO and a terminal cannot be read twice: the import reads
// every input once, from its beginning to its end, and gives the calls a
// regular file of the same bytes gives. A hang is a failure here: the whole
// program stops when an import has not returned within the time below.
constexpr auto kImportTimeLimit = std::chrono::seconds(60);

// Writes `bytes` to `fd` from a thread of its own and closes it.
std::thread WriteAndClose(int fd, std::string bytes) {
  return std::thread([fd, bytes = std::move(bytes)] {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
      if (wrote <= 0) break;  // the reader went away
      done += static_cast<std::size_t>(wrote);
    }
    close(fd);
  });
}

// The import of `name`, stopped with the program if it does not return.
std::int32_t ImportWithinTimeLimit(const std::u16string& name) {
  auto import =
      std::async(std::launch::async, [&] { return ImportGpxFile(name.c_str(), kDrawing); });
  if (import.wait_for(kImportTimeLimit) != std::future_status::ready) {
    std::fprintf(stderr, "FAILED: the import of a pipe or FIFO hangs\n");
    std::_Exit(1);
  }
  return import.get();
}

// The calls after DrwNew (which names the file).
Calls AfterDrwNew(const Calls& calls) {
  return calls.empty() ? calls : Calls(calls.begin() + 1, calls.end());
}

enum class OnceOnly { kFifo, kPipeByFd, kDevStdin };

const char* NameOf(OnceOnly kind) {
  switch (kind) {
    case OnceOnly::kFifo:
      return "a FIFO's name";
    case OnceOnly::kPipeByFd:
      return "a pipe as /dev/fd/N";
    case OnceOnly::kDevStdin:
      return "/dev/stdin, a pipe";
  }
  return "";
}

// The bytes of the differential test's construct that holds `piece`.
std::string ConstructHolding(const char* piece) {
  for (const auto& construct : stream_constructs::kConstructs) {
    if (std::string(construct.bytes).find(piece) != std::string::npos) return construct.bytes;
  }
  return {};
}

struct OnceCase {
  const char* what;
  std::string gpx;
};

// Guards against reading a pipe or a FIFO a second time, which cannot give
// its bytes again: each case must give the calls of the same bytes in a file.
TEST_F(ImportDriver, APipeOrFifoIsReadOnceWithTheCallsOfAFile) {
  const OnceCase cases[] = {
      {"plain waypoints and a segment",
       "<gpx><wpt lat=\"1\" lon=\"2\"><name>W</name><ele>-3</ele></wpt><trkseg>"
       "<trkpt lat=\"1\" lon=\"1\"/><trkpt lat=\"2\" lon=\"2\"/></trkseg></gpx>"},
      {"late attributes of an outer track point (once read a second time)",
       ConstructHolding("<x q='1' </x>")},
      {"a name around a segment larger than a pipe's buffer",
       "<gpx><name>x" + random_gpx::LongSegment(3000) + "y</name><wpt lat=\"1\" lon=\"1\"/></gpx>"},
      {"a file cut short: refused", "<gpx><trkseg><trkpt lat=\"1\" lon=\"1\"/>"},
  };
  ASSERT_NE(std::string(cases[1].gpx).find("<x q='1' </x>"), std::string::npos);
  int index = 0;
  for (const OnceCase& c : cases) {
    const std::u16string regular = Write("regular" + std::to_string(index++) + ".gpx", c.gpx);
    CallRecorder reference;
    const std::int32_t expectedResult = ImportGpxFileWholeTree(regular.c_str(), kDrawing);
    const Calls expected = reference.calls();
    for (OnceOnly kind : {OnceOnly::kFifo, OnceOnly::kPipeByFd, OnceOnly::kDevStdin}) {
      SCOPED_TRACE(std::string(c.what) + ", " + NameOf(kind));
      std::u16string name;
      std::thread writer;
      int savedStdin = -1;
      std::string fifoPath;
      if (kind == OnceOnly::kFifo) {
        fifoPath = folder() + "/input.fifo";
        ASSERT_EQ(mkfifo(fifoPath.c_str(), 0600), 0);
        const std::string bytes = c.gpx;
        writer = std::thread([fifoPath, bytes] {
          const int fd = open(fifoPath.c_str(), O_WRONLY);  // waits for the reader
          if (fd >= 0) WriteAndClose(fd, bytes).join();
        });
        name = platform::Utf8ToUtf16(fifoPath);
      } else {
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        int readEnd = ends[0];
        if (kind == OnceOnly::kDevStdin) {
          savedStdin = dup(0);
          ASSERT_GE(savedStdin, 0);
          ASSERT_EQ(dup2(ends[0], 0), 0);
          close(ends[0]);
          readEnd = 0;
          name = u"/dev/stdin";
        } else {
          name = platform::Utf8ToUtf16("/dev/fd/" + std::to_string(readEnd));
        }
        writer = WriteAndClose(ends[1], c.gpx);
        CallRecorder core;
        const std::int32_t result = ImportWithinTimeLimit(name);
        writer.join();
        if (kind == OnceOnly::kDevStdin) {
          dup2(savedStdin, 0);
          close(savedStdin);
        } else {
          close(readEnd);
        }
        EXPECT_EQ(result, expectedResult);
        EXPECT_EQ(AfterDrwNew(core.calls()), AfterDrwNew(expected));
        if (result == 1) {
          EXPECT_EQ(core.calls().front(), "DrwNew(D, " + Quoted(name) + ", 0)");
        }
        continue;
      }
      CallRecorder core;
      const std::int32_t result = ImportWithinTimeLimit(name);
      writer.join();
      std::remove(fifoPath.c_str());
      EXPECT_EQ(result, expectedResult);
      EXPECT_EQ(AfterDrwNew(core.calls()), AfterDrwNew(expected));
    }
  }
}

// A file rewritten, appended to or truncated while it is read is not read:
// the result is 0 and the drawing gets nothing, in the streaming walk and
// the whole-tree walk alike, never a mix of two files. The change comes
// between the first and the second block.
TEST_F(ImportDriver, AFileChangedWhileItIsReadGivesZeroAndNoCall) {
  const std::string gpx = random_gpx::LongSegment(3000);  // several blocks
  ASSERT_GT(gpx.size(), 2 * platform::TextModeFile::kDefaultBlockSize);
  using Import = std::int32_t (*)(const char16_t*, void*);
  const Import walks[] = {ImportGpxFile, ImportGpxFileWholeTree};
  int index = 0;
  for (const file_changes::Row& row : file_changes::kRows) {
    for (Import import : walks) {
      const char* walk = import == ImportGpxFile ? ", streaming" : ", whole tree";
      SCOPED_TRACE(std::string(row.what) + walk);
      const std::string name = "changed" + std::to_string(index++) + ".gpx";
      const std::u16string path = Write(name, gpx);
      Calls unchanged;
      {
        CallRecorder core;
        ASSERT_EQ(import(path.c_str(), kDrawing), 1);
        unchanged = core.calls();
      }
      CallRecorder core;
      file_changes::Planned change(folder() + "/" + name, row.change);
      const std::int32_t result = import(path.c_str(), kDrawing);
      EXPECT_TRUE(change.done());
      if (row.readWhole) {
        EXPECT_EQ(result, 1);
        EXPECT_EQ(core.calls(), unchanged);
      } else {
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(core.calls().empty());
      }
    }
  }
}

TEST_F(ImportDriver, ResetClearsTheWholeState) {
  for (std::size_t i = 0; i < gpx::kGpxLabelSize; ++i) gpxState.label[i] = u'x';
  gpxState.elevation = 3;
  gpx::ResetGpxState();
  for (std::size_t i = 0; i < gpx::kGpxLabelSize; ++i) ASSERT_EQ(gpxState.label[i], u'\0') << i;
  EXPECT_EQ(gpxState.elevation, 0.0);
  EXPECT_EQ(gpxState.points, nullptr);
  EXPECT_EQ(gpxState.pointCount, 0u);
  EXPECT_EQ(gpxState.curPoint, nullptr);
}

}  // namespace
