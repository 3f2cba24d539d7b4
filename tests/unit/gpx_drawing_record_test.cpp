// The drawing record: what is replayed into the core is what the walk would
// have made directly, in order, across the 1 MB chunks of the record (items
// cut by a chunk's end among them) and with null handles here and there.

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "core/core_binding.h"
#include "gpx/drawing_record.h"
#include "core/core_ids.h"
#include "tests/support/call_recorder.h"

namespace {

using gpx::DrawingRecord;
using test_support::CallRecorder;
using test_support::Calls;

// A label of `length` characters, Latin, Cyrillic and a surrogate pair mixed.
std::u16string Label(std::size_t length) {
  static const char16_t kPieces[] = u"a\u00e9\u0416\xD83D\xDDFC";
  std::u16string label;
  for (std::size_t k = 0; k < length; ++k) label += kPieces[k % 5];
  return label;
}

// The entities of the test, in order: points with labels of every length up
// to 256 and elevations above and below 0, and polylines of 2 to 700
// vertices: well over one chunk.
struct Entity {
  bool point;
  std::size_t size;  // label length, or vertex count
};

std::vector<Entity> Entities() {
  std::vector<Entity> entities;
  for (std::size_t k = 0; k < 12000; ++k) {
    entities.push_back({true, k % 257});
    if (k % 7 == 0) entities.push_back({false, 2 + (k * 37) % 699});
  }
  return entities;
}

double X(std::size_t k) { return 400000.5 + static_cast<double>(k) * 0.25; }
double Y(std::size_t k) { return 5000000.25 - static_cast<double>(k) * 0.125; }
double Elevation(std::size_t k) { return static_cast<double>(k % 5) - 1.5; }

void Record(DrawingRecord& record, const std::vector<Entity>& entities) {
  std::size_t n = 0;
  for (const Entity& e : entities) {
    if (e.point) {
      record.AddPoint(X(n), Y(n), Elevation(n), Label(e.size).c_str());
      ++n;
      continue;
    }
    record.BeginPolyline(static_cast<std::uint32_t>(e.size));
    for (std::size_t v = 0; v < e.size; ++v, ++n) record.AddVertex(X(n), Y(n), Elevation(n));
  }
}

// What the walk does with the same entities when it calls the core itself.
void MakeDirectly(void* block, const std::vector<Entity>& entities) {
  std::size_t n = 0;
  for (const Entity& e : entities) {
    if (e.point) {
      if (core::Handle point = core::BlockAddPoint(block, X(n), Y(n))) {
        if (Elevation(n) != 0.0) core::PropPutFloat(point, kPropPointElevation, Elevation(n));
        if (e.size != 0) core::PropPutStr(point, kPropPointLabel, Label(e.size).c_str());
      }
      ++n;
      continue;
    }
    core::Handle polyline = core::BlockAddPolyline(block, 0, 0, 0);
    if (polyline == nullptr) {
      n += e.size;
      continue;
    }
    for (std::size_t v = 0; v < e.size; ++v, ++n) {
      if (core::Handle vertex = core::PlineAddVer(polyline, 0, X(n), Y(n))) {
        core::PropPutFloat(vertex, kPropVertexElevation, Elevation(n));
      }
    }
    core::PlineEnd(polyline);
  }
}

Calls CallsMade(bool replay, const std::vector<Entity>& entities) {
  CallRecorder recorder;
  recorder.FailCall("BlockAddPoint", 3);
  recorder.FailCall("BlockAddPolyline", 2);
  recorder.FailCall("PlineAddVer", 10);
  void* block = core::DrwGetFirstObject(test_support::kDrawing, kModelBlockKind);
  if (replay) {
    DrawingRecord record;
    Record(record, entities);
    EXPECT_FALSE(record.failed());
    EXPECT_GT(record.HeldBytes(), 3 * DrawingRecord::kChunkSize) << "the record spans several chunks";
    record.Replay(block);
    EXPECT_EQ(record.HeldBytes(), 0u) << "every chunk given back";
  } else {
    MakeDirectly(block, entities);
  }
  return recorder.calls();
}

TEST(DrawingRecord, ReplaysWhatTheWalkWouldMakeAcrossChunks) {
  const std::vector<Entity> entities = Entities();
  const Calls replayed = CallsMade(true, entities);
  const Calls direct = CallsMade(false, entities);
  ASSERT_EQ(replayed.size(), direct.size());
  for (std::size_t k = 0; k < direct.size(); ++k) ASSERT_EQ(replayed[k], direct[k]) << "call " << k;
}

TEST(DrawingRecord, AnEmptyRecordReplaysNothing) {
  CallRecorder recorder;
  DrawingRecord record;
  record.Replay(nullptr);
  EXPECT_TRUE(recorder.calls().empty());
}

// Vertex elevations recorded as marks (values that came later) replay as
// the values the marks were given; a forgotten mark is one the walk filled
// in itself, and one never resolved reads 0.
TEST(DrawingRecord, MarkedElevationsReplayAsTheirValues) {
  struct Case {
    const char* what;
    double recorded;
    double replayed;
  };
  const Case cases[] = {
      {"a value", 12.5, 12.5},
      {"a mark resolved later", gpx::MarkValue(3), -14.6},
      {"another mark, resolved first", gpx::MarkValue(7), 8.0},
      {"the first mark again", gpx::MarkValue(3), -14.6},
      {"a mark noted and never resolved", gpx::MarkValue(9), 0.0},
  };
  EXPECT_EQ(gpx::MarkId(12.5), 0u);
  EXPECT_EQ(gpx::MarkId(-0.0), 0u);
  EXPECT_EQ(gpx::MarkId(std::numeric_limits<double>::quiet_NaN()), 0u);
  EXPECT_EQ(gpx::MarkId(-std::numeric_limits<double>::quiet_NaN()), 0u);
  EXPECT_EQ(gpx::MarkId(gpx::MarkValue(3)), 3u);

  DrawingRecord record;
  record.NoteMark(3);
  record.NoteMark(3);
  record.NoteMark(7);
  record.NoteMark(9);
  record.NoteMark(11);
  record.ForgetLastMark(11);
  record.ForgetLastMark(3);  // not the last: kept
  record.ResolveMark(7, 8.0);
  record.ResolveMark(3, -14.6);
  record.ResolveMark(5, 99.0);  // never noted: nothing
  record.BeginPolyline(static_cast<std::uint32_t>(std::size(cases)));
  for (const Case& c : cases) record.AddVertex(500000, 0, c.recorded);
  CallRecorder recorder;
  record.Replay(core::DrwGetFirstObject(test_support::kDrawing, kModelBlockKind));
  Calls expected = {"DrwGetFirstObject(D, 10) -> B", "BlockAddPolyline(B, 0, 0, 0) -> L1"};
  int vertex = 0;
  for (const Case& c : cases) {
    const std::string handle = "V" + std::to_string(++vertex);
    expected.push_back("PlineAddVer(L1, 0, 500000, 0) -> " + handle);
    expected.push_back("PropPutFloat(" + handle + ", 10003, " +
                       test_support::ArgumentText(c.replayed) + ")");
  }
  expected.push_back("PlineEnd(L1)");
  EXPECT_EQ(recorder.calls(), expected);
}

}  // namespace
