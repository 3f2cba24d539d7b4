// The drawing record: the core calls its replay makes, written out case by
// case (null handles here and there, marks), the same wherever a 1 MB chunk
// of the record ends inside the items.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/core_binding.h"
#include "core/core_ids.h"
#include "gpx/drawing_record.h"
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

// One thing the walk tells the record.
struct Item {
  enum class Op {
    kPoint,
    kPolyline,
    kVertex,
    kNoteMark,
    kResolveMark,
    kForgetLastMark,
    kBeginLaterPart,
    kEndLaterPart
  };
  Op op;
  double x = 0.0;
  double y = 0.0;
  double elevation = 0.0;  // of a point or vertex; a mark's value
  std::u16string label;
  std::uint64_t count = 0;  // a polyline's vertices, or a mark's id
};
Item PointItem(double x, double y, double elevation, std::u16string label) {
  return {Item::Op::kPoint, x, y, elevation, std::move(label)};
}
Item PolylineItem(std::uint64_t vertices) { return {Item::Op::kPolyline, 0, 0, 0, {}, vertices}; }
Item VertexItem(double x, double y, double elevation) {
  return {Item::Op::kVertex, x, y, elevation, {}};
}
Item NoteItem(std::uint64_t id) { return {Item::Op::kNoteMark, 0, 0, 0, {}, id}; }
Item ResolveItem(std::uint64_t id, double value) {
  return {Item::Op::kResolveMark, 0, 0, value, {}, id};
}
Item ForgetItem(std::uint64_t id) { return {Item::Op::kForgetLastMark, 0, 0, 0, {}, id}; }
Item BeginLaterItem() { return {Item::Op::kBeginLaterPart, 0, 0, 0, {}, 0}; }
Item EndLaterItem() { return {Item::Op::kEndLaterPart, 0, 0, 0, {}, 0}; }

void Tell(DrawingRecord& record, const Item& item) {
  switch (item.op) {
    case Item::Op::kPoint:
      record.AddPoint(item.x, item.y, item.elevation, item.label.c_str());
      break;
    case Item::Op::kPolyline:
      record.BeginPolyline(static_cast<std::uint32_t>(item.count));
      break;
    case Item::Op::kVertex:
      record.AddVertex(item.x, item.y, item.elevation);
      break;
    case Item::Op::kNoteMark:
      record.NoteMark(item.count);
      break;
    case Item::Op::kResolveMark:
      record.ResolveMark(item.count, item.elevation);
      break;
    case Item::Op::kForgetLastMark:
      record.ForgetLastMark(item.count);
      break;
    case Item::Op::kBeginLaterPart:
      record.BeginLaterPart();
      break;
    case Item::Op::kEndLaterPart:
      record.EndLaterPart();
      break;
  }
}

// The core calls of a replay, as the recording core spells them.
std::string PointCall(const std::string& handle, double x, double y) {
  return test_support::CallText("BlockAddPoint", std::string("B"), x, y) + " -> " + handle;
}
std::string LineCall(const std::string& handle) {
  return "BlockAddPolyline(B, 0, 0, 0) -> " + handle;
}
std::string VertexCall(const std::string& line, const std::string& handle, double x, double y) {
  return test_support::CallText("PlineAddVer", line, 0, x, y) + " -> " + handle;
}
std::string FloatCall(const std::string& handle, std::int32_t id, double value) {
  return test_support::CallText("PropPutFloat", handle, id, value);
}
std::string LabelCall(const std::string& handle, const std::u16string& label) {
  return test_support::CallText("PropPutStr", handle, std::int32_t{5110}, label.c_str());
}
std::string EndCall(const std::string& line) { return "PlineEnd(" + line + ")"; }

struct ReplayCase {
  const char* what;
  std::vector<Item> items;
  std::vector<std::pair<std::string, int>> nulls;  // the nth call of an operation answers null
  Calls expected;                                  // every core call of the replay, in order
};

std::vector<ReplayCase> ReplayCases() {
  const std::u16string longest = Label(256);
  return {
      {"a point with its elevation and label",
       {PointItem(400000.5, 5000000.25, 12.5, u"Hut")},
       {},
       {PointCall("P1", 400000.5, 5000000.25), FloatCall("P1", 5051, 12.5),
        LabelCall("P1", u"Hut")}},
      {"elevation 0 (either sign) and an empty label are not written; below 0 is",
       {PointItem(1, 2, 0.0, u""), PointItem(3, 4, -3.5, u""), PointItem(5, 6, -0.0, u"x")},
       {},
       {PointCall("P1", 1, 2), PointCall("P2", 3, 4), FloatCall("P2", 5051, -3.5),
        PointCall("P3", 5, 6), LabelCall("P3", u"x")}},
      // A label read back short or with its surrogate pair split would lose text.
      {"a label of 256 characters, a surrogate pair among them, whole",
       {PointItem(7, 8, 1.0, longest)},
       {},
       {PointCall("P1", 7, 8), FloatCall("P1", 5051, 1.0), LabelCall("P1", longest)}},
      {"a null point gets no properties; the next point gets its own",
       {PointItem(1, 1, 5, u"a"), PointItem(2, 2, 6, u"b")},
       {{"BlockAddPoint", 1}},
       {PointCall("null", 1, 1), PointCall("P1", 2, 2), FloatCall("P1", 5051, 6),
        LabelCall("P1", u"b")}},
      {"a polyline: every vertex with its elevation, also 0 and below, then its end",
       {PolylineItem(3), VertexItem(10, 20, 0.0), VertexItem(11, 21, -2.5), VertexItem(12, 22, 7)},
       {},
       {LineCall("L1"), VertexCall("L1", "V1", 10, 20), FloatCall("V1", 10003, 0.0),
        VertexCall("L1", "V2", 11, 21), FloatCall("V2", 10003, -2.5),
        VertexCall("L1", "V3", 12, 22), FloatCall("V3", 10003, 7), EndCall("L1")}},
      // A null polyline's vertices must be read past, not taken for the next item.
      {"a null polyline gets no vertices and no end; the items after it are intact",
       {PolylineItem(2), VertexItem(1, 1, 1), VertexItem(2, 2, 2), PointItem(3, 3, 3, u"c"),
        PolylineItem(2), VertexItem(4, 4, 4), VertexItem(5, 5, 5)},
       {{"BlockAddPolyline", 1}},
       {LineCall("null"), PointCall("P1", 3, 3), FloatCall("P1", 5051, 3), LabelCall("P1", u"c"),
        LineCall("L1"), VertexCall("L1", "V1", 4, 4), FloatCall("V1", 10003, 4),
        VertexCall("L1", "V2", 5, 5), FloatCall("V2", 10003, 5), EndCall("L1")}},
      {"a null vertex gets no elevation; the polyline goes on and ends",
       {PolylineItem(3), VertexItem(1, 2, 3), VertexItem(4, 5, 6), VertexItem(7, 8, 9)},
       {{"PlineAddVer", 2}},
       {LineCall("L1"), VertexCall("L1", "V1", 1, 2), FloatCall("V1", 10003, 3),
        VertexCall("L1", "null", 4, 5), VertexCall("L1", "V2", 7, 8), FloatCall("V2", 10003, 9),
        EndCall("L1")}},
      {"a polyline without vertices is made and ended",
       {PolylineItem(0), PointItem(1, 1, 0, u"")},
       {},
       {LineCall("L1"), EndCall("L1"), PointCall("P1", 1, 1)}},
      // A vertex elevation known only later must reach the core as its value,
      // never as the mark that stood in for it.
      {"marks: resolved after they were recorded, in any order; forgotten; never resolved",
       {NoteItem(3), PolylineItem(4), VertexItem(1, 1, gpx::MarkValue(3)), NoteItem(5),
        VertexItem(2, 2, gpx::MarkValue(5)), VertexItem(3, 3, gpx::MarkValue(3)), NoteItem(7),
        ForgetItem(7), NoteItem(9), VertexItem(4, 4, gpx::MarkValue(9)), ResolveItem(5, -1.5),
        ResolveItem(3, 8.5), ResolveItem(11, 4.0)},
       {},
       {LineCall("L1"), VertexCall("L1", "V1", 1, 1), FloatCall("V1", 10003, 8.5),
        VertexCall("L1", "V2", 2, 2), FloatCall("V2", 10003, -1.5), VertexCall("L1", "V3", 3, 3),
        FloatCall("V3", 10003, 8.5), VertexCall("L1", "V4", 4, 4), FloatCall("V4", 10003, 0.0),
        EndCall("L1")}},
      // A segment drawn while it is read goes into a later part: a waypoint
      // that ends inside it must still come first, as when the segment was
      // drawn at its end.
      {"points recorded in a later part replay before its polylines",
       {PolylineItem(1), VertexItem(1, 1, 1), BeginLaterItem(), PolylineItem(1),
        VertexItem(2, 2, 2), PointItem(3, 3, 0, u"a"), PolylineItem(1), VertexItem(4, 4, 4),
        PointItem(5, 5, 0, u"b"), EndLaterItem(), PointItem(6, 6, 0, u"c")},
       {},
       {LineCall("L1"), VertexCall("L1", "V1", 1, 1), FloatCall("V1", 10003, 1), EndCall("L1"),
        PointCall("P1", 3, 3), LabelCall("P1", u"a"), PointCall("P2", 5, 5), LabelCall("P2", u"b"),
        LineCall("L2"), VertexCall("L2", "V2", 2, 2), FloatCall("V2", 10003, 2), EndCall("L2"),
        LineCall("L3"), VertexCall("L3", "V3", 4, 4), FloatCall("V3", 10003, 4), EndCall("L3"),
        PointCall("P3", 6, 6), LabelCall("P3", u"c")}},
      {"a later part still open at the replay",
       {BeginLaterItem(), PolylineItem(1), VertexItem(1, 1, 1), PointItem(2, 2, 0, u"a")},
       {},
       {PointCall("P1", 2, 2), LabelCall("P1", u"a"), LineCall("L1"), VertexCall("L1", "V1", 1, 1),
        FloatCall("V1", 10003, 1), EndCall("L1")}},
      {"a later part without points replays in its place",
       {PointItem(1, 1, 0, u"a"), BeginLaterItem(), PolylineItem(1), VertexItem(2, 2, 2),
        EndLaterItem(), PointItem(3, 3, 0, u"b")},
       {},
       {PointCall("P1", 1, 1), LabelCall("P1", u"a"), LineCall("L1"), VertexCall("L1", "V1", 2, 2),
        FloatCall("V1", 10003, 2), EndCall("L1"), PointCall("P2", 3, 3), LabelCall("P2", u"b")}},
      {"later parts one after the other, one of points only, then a polyline",
       {BeginLaterItem(), PolylineItem(1), VertexItem(1, 1, 1), PointItem(2, 2, 0, u"a"),
        EndLaterItem(), BeginLaterItem(), PointItem(3, 3, 0, u"b"), EndLaterItem(), PolylineItem(1),
        VertexItem(4, 4, 4)},
       {},
       {PointCall("P1", 2, 2), LabelCall("P1", u"a"), LineCall("L1"), VertexCall("L1", "V1", 1, 1),
        FloatCall("V1", 10003, 1), EndCall("L1"), PointCall("P2", 3, 3), LabelCall("P2", u"b"),
        LineCall("L2"), VertexCall("L2", "V2", 4, 4), FloatCall("V2", 10003, 4), EndCall("L2")}},
      {"a mark in a later part resolved after it ended",
       {BeginLaterItem(), NoteItem(3), PolylineItem(1), VertexItem(1, 1, gpx::MarkValue(3)),
        PointItem(2, 2, 0, u"a"), EndLaterItem(), ResolveItem(3, 6.5)},
       {},
       {PointCall("P1", 2, 2), LabelCall("P1", u"a"), LineCall("L1"), VertexCall("L1", "V1", 1, 1),
        FloatCall("V1", 10003, 6.5), EndCall("L1")}},
  };
}

// Room left in the record's last chunk.
std::size_t RoomLeft(const DrawingRecord& record) {
  constexpr std::size_t kChunk = DrawingRecord::kChunkSize;
  return (kChunk - record.Position() % kChunk) % kChunk;
}

// What the record's items take, measured on the record itself.
struct ItemSizes {
  std::size_t chunkData;  // bytes of items one chunk holds
  std::size_t polyline;   // a polyline's head
  std::size_t vertex;
  std::size_t point;  // with an empty label
  std::size_t labelChar;
};
ItemSizes MeasureItems() {
  DrawingRecord record;
  record.BeginPolyline(0);
  const std::size_t first = record.Position();
  record.BeginPolyline(0);
  const std::size_t polyline = record.Position() - first;
  record.AddVertex(1, 2, 3);
  const std::size_t vertex = record.Position() - first - polyline;
  const std::size_t beforePoint = record.Position();
  record.AddPoint(1, 2, 3, u"");
  const std::size_t point = record.Position() - beforePoint;
  record.AddPoint(1, 2, 3, u"a");
  const std::size_t labelChar = record.Position() - beforePoint - 2 * point;
  return {DrawingRecord::kChunkSize - (first - polyline), polyline, vertex, point, labelChar};
}

// Fills `record` up to `room` bytes before the end of chunk `chunks` with
// items that replay as two calls only: a polyline and a point, both answered
// null by the core (ReplayAfter makes them so and counts them in).
void Fill(DrawingRecord& record, const ItemSizes& sizes, std::size_t chunks, std::size_t room) {
  const std::size_t bytes = chunks * sizes.chunkData - room - sizes.polyline - sizes.point;
  const std::size_t vertices = bytes / sizes.vertex;
  const std::u16string label((bytes % sizes.vertex) / sizes.labelChar, u'f');
  record.BeginPolyline(static_cast<std::uint32_t>(vertices));
  for (std::size_t k = 0; k != vertices; ++k) record.AddVertex(3, 4, 5);
  record.AddPoint(1, 2, 0, label.c_str());
}
const Calls kFillerCalls = {LineCall("null"), PointCall("null", 1, 2)};

// No filler: the case's items alone.
constexpr std::size_t kNoFiller = 0;

// Replays the case's items, after a filler of `chunks` chunks less `room`
// bytes, and returns the core's calls after the filler's; the case's nth
// nulls are counted from its own first call.
Calls ReplayAfter(const ItemSizes& sizes, std::size_t chunks, std::size_t room,
                  const ReplayCase& c) {
  CallRecorder recorder;
  void* block = core::DrwGetFirstObject(test_support::kDrawing, core::kModelBlockKind);
  recorder.Clear();
  const int fillerCalls = chunks != kNoFiller ? 1 : 0;  // of BlockAddPolyline, of BlockAddPoint
  if (chunks != kNoFiller) {
    recorder.FailCall("BlockAddPolyline", 1);
    recorder.FailCall("BlockAddPoint", 1);
  }
  for (const auto& [operation, nth] : c.nulls) {
    const bool fillerMakes = operation == "BlockAddPoint" || operation == "BlockAddPolyline";
    recorder.FailCall(operation, nth + (fillerMakes ? fillerCalls : 0));
  }
  DrawingRecord record;
  if (chunks != kNoFiller) {
    Fill(record, sizes, chunks, room);
    EXPECT_EQ(RoomLeft(record), room) << "the filler ends where it should";
  }
  for (const Item& item : c.items) Tell(record, item);
  EXPECT_FALSE(record.failed());
  record.Replay(block);
  EXPECT_EQ(record.HeldBytes(), 0u) << "every chunk and the marks given back";
  Calls calls = recorder.calls();
  if (chunks != kNoFiller) {
    const bool filled =
        calls.size() >= 2 && Calls(calls.begin(), calls.begin() + 2) == kFillerCalls;
    EXPECT_TRUE(filled) << "the filler replays as a null polyline and a null point";
    if (filled) calls.erase(calls.begin(), calls.begin() + 2);
  }
  return calls;
}

// The bytes the case's items take in the record (measured without their
// later parts, which put some of them into chunks of their own).
std::size_t BytesOf(const ReplayCase& c) {
  DrawingRecord record;
  record.BeginPolyline(0);
  const std::size_t start = record.Position();
  for (const Item& item : c.items) {
    if (item.op != Item::Op::kBeginLaterPart && item.op != Item::Op::kEndLaterPart) {
      Tell(record, item);
    }
  }
  return record.Position() - start;
}

TEST(DrawingRecord, ReplaysTheExpectedCalls) {
  for (const ReplayCase& c : ReplayCases()) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ReplayAfter(MeasureItems(), kNoFiller, 0, c), c.expected);
  }
}

// An item that runs on from one chunk into the next must replay as if it had
// stood in one piece: the chunk's end is put at every place inside each
// case's items (and just before them), after one chunk and after three.
TEST(DrawingRecord, ReplaysTheSameCallsWhereverAChunkEnds) {
  const ItemSizes sizes = MeasureItems();
  ASSERT_EQ(sizes.vertex % sizes.labelChar, 0u);
  for (const ReplayCase& c : ReplayCases()) {
    SCOPED_TRACE(c.what);
    const std::size_t bytes = BytesOf(c);
    for (std::size_t chunks : {std::size_t{1}, std::size_t{3}}) {
      // Past the first chunk a few cuts suffice: the chunks are alike.
      const std::size_t lastRoom = chunks == 1 ? bytes : std::min<std::size_t>(bytes, 64);
      for (std::size_t room = 0; room <= lastRoom; room += sizes.labelChar) {
        SCOPED_TRACE("chunks " + std::to_string(chunks) + ", room " + std::to_string(room));
        ASSERT_EQ(ReplayAfter(sizes, chunks, room, c), c.expected);
      }
    }
  }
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
  record.Replay(core::DrwGetFirstObject(test_support::kDrawing, core::kModelBlockKind));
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
