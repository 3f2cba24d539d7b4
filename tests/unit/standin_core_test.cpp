// The stand-in core library: its drawing, its handle checks, its records and
// its failure injection, driven through its exported names.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/dynlib.h"
#include "standin/core/drawing.h"
#include "standin/core/pandrel_core.h"
#include "tests/unit/core_test_support.h"

// ---- a failing allocator ----
// This program's operator new can be armed to fail its k-th allocation from
// then on, alone or with every later one. The stand-in core, loaded into this
// process, allocates through it too. Left out where the sanitizers bring
// allocators of their own, whose checks of new against delete are worth more
// to the other tests.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PDSI_TEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define PDSI_TEST_SANITIZED 1
#endif

namespace failing_allocator {

struct Plan {
  bool armed = false;
  long failAt = 0;  // the allocation, counted from 1 since arming, that fails; 0: none
  bool everyLater = false;
  long allocations = 0;  // since arming
};
Plan plan;

bool ShouldFail() {
  if (!plan.armed) return false;
  ++plan.allocations;
  if (plan.failAt == 0) return false;
  return plan.allocations == plan.failAt || (plan.everyLater && plan.allocations > plan.failAt);
}

void Arm(long failAt, bool everyLater) { plan = Plan{true, failAt, everyLater, 0}; }
// Answers the allocations made while armed.
long Disarm() {
  plan.armed = false;
  return plan.allocations;
}

}  // namespace failing_allocator

#if !defined(PDSI_TEST_SANITIZED)
#include "tests/support/malloc_new.h"
bool test_support::ShouldFailNew() { return failing_allocator::ShouldFail(); }
#endif

namespace {

using Handle = void*;

// The stand-in's exports, looked up by name in a library of our own loading.
class Standin {
 public:
  Standin() : module_(platform::OpenLibrary(u"./libPandrel.so")) {
    if (module_ != nullptr) Call<void (*)()>("pdsiReset")();
  }
  ~Standin() {
    if (module_ != nullptr) platform::CloseLibrary(module_);
  }
  Standin(const Standin&) = delete;
  Standin& operator=(const Standin&) = delete;

  bool loaded() const { return module_ != nullptr; }

  template <typename Fn>
  Fn Call(const char* name) const {
    return reinterpret_cast<Fn>(platform::LookupSymbol(module_, name));
  }

  Handle CreateDrawing() const { return Call<Handle (*)()>("pdCreateDrawing")(); }
  std::int32_t DrwNew(Handle d, const char16_t* name) const {
    return Call<std::int32_t (*)(Handle, const char16_t*, std::int32_t)>("pdDrwNew")(d, name, 0);
  }
  Handle FirstObject(Handle d, std::int32_t kind) const {
    return Call<Handle (*)(Handle, std::int32_t)>("pdDrwGetFirstObject")(d, kind);
  }
  Handle AddPoint(Handle b, double x, double y) const {
    return Call<Handle (*)(Handle, double, double)>("pdBlockAddPoint")(b, x, y);
  }
  Handle AddPolyline(Handle b) const {
    return Call<Handle (*)(Handle, std::int32_t, std::int32_t, std::int32_t)>("pdBlockAddPolyline")(
        b, 0, 0, 0);
  }
  Handle AddVertex(Handle p, double x, double y) const {
    return Call<Handle (*)(Handle, std::int32_t, double, double)>("pdPlineAddVer")(p, 0, x, y);
  }
  std::int32_t End(Handle p) const { return Call<std::int32_t (*)(Handle)>("pdPlineEnd")(p); }
  std::int32_t PutFloat(Handle o, std::int32_t id, double v) const {
    return Call<std::int32_t (*)(Handle, std::int32_t, double)>("pdPropPutFloat")(o, id, v);
  }
  std::int32_t PutStr(Handle o, std::int32_t id, const char16_t* t) const {
    return Call<std::int32_t (*)(Handle, std::int32_t, const char16_t*)>("pdPropPutStr")(o, id, t);
  }
  std::int32_t Misuses() const { return Call<std::int32_t (*)()>("pdsiMisuseCount")(); }
  std::int32_t Calls(const char* op) const {
    return Call<std::int32_t (*)(const char*)>("pdsiCallCount")(op);
  }
  std::int32_t Fail(const char* op, std::int32_t nth) const {
    return Call<std::int32_t (*)(const char*, std::int32_t)>("pdsiFailCalls")(op, nth);
  }
  void Record(bool on) const { Call<void (*)(std::int32_t)>("pdsiSetRecording")(on ? 1 : 0); }
  std::vector<std::string> Records() const {
    std::vector<std::string> records;
    const auto get = Call<std::int32_t (*)(std::int32_t, char*, std::int32_t)>("pdsiGetRecord");
    for (std::int32_t i = 0; i < Call<std::int32_t (*)()>("pdsiRecordCount")(); ++i) {
      char line[512];
      get(i, line, sizeof line);
      records.emplace_back(line);
    }
    return records;
  }
  const standin::Drawing& Drawing(Handle d) const {
    return *static_cast<const standin::Drawing*>(Call<const void* (*)(Handle)>("pdsiDrawing")(d));
  }

 private:
  platform::ModuleHandle module_;
};

class StandinCore : public core_test::InStandinFolder {
 protected:
  void SetUp() override {
    InStandinFolder::SetUp();
    core_ = std::make_unique<Standin>();
    ASSERT_TRUE(core_->loaded());
    drawing_ = core_->CreateDrawing();
    ASSERT_NE(drawing_, nullptr);
    ASSERT_EQ(core_->DrwNew(drawing_, u"a.gpx"), 1);
    block_ = core_->FirstObject(drawing_, 10);
    ASSERT_NE(block_, nullptr);
  }
  void TearDown() override {
    core_.reset();
    InStandinFolder::TearDown();
  }

  std::unique_ptr<Standin> core_;
  Handle drawing_ = nullptr;
  Handle block_ = nullptr;
};

TEST_F(StandinCore, OperationsBuildTheDrawing) {
  Handle point = core_->AddPoint(block_, 1.5, 2.5);
  ASSERT_NE(point, nullptr);
  EXPECT_EQ(core_->PutFloat(point, 5051, 120.5), 1);
  EXPECT_EQ(core_->PutStr(point, 5110, u"Hut"), 1);
  core_->AddPoint(block_, 3, 4);  // no properties
  Handle pline = core_->AddPolyline(block_);
  Handle v0 = core_->AddVertex(pline, 10, 20);
  Handle v1 = core_->AddVertex(pline, 11, 21);
  EXPECT_EQ(core_->PutFloat(v1, 10003, 7), 1);
  EXPECT_EQ(core_->End(pline), 1);
  ASSERT_NE(v0, nullptr);

  const standin::Drawing& d = core_->Drawing(drawing_);
  EXPECT_EQ(d.name, u"a.gpx");
  ASSERT_EQ(d.points.size(), 2u);
  EXPECT_EQ(d.points[0].x, 1.5);
  EXPECT_EQ(d.points[0].y, 2.5);
  EXPECT_TRUE(d.points[0].hasElevation);
  EXPECT_EQ(d.points[0].elevation, 120.5);
  EXPECT_TRUE(d.points[0].hasLabel);
  EXPECT_EQ(d.points[0].label, u"Hut");
  EXPECT_FALSE(d.points[1].hasElevation);
  EXPECT_FALSE(d.points[1].hasLabel);
  ASSERT_EQ(d.polylines.size(), 1u);
  EXPECT_TRUE(d.polylines[0].ended);
  ASSERT_EQ(d.polylines[0].vertices.size(), 2u);
  EXPECT_FALSE(d.polylines[0].vertices[0].hasElevation);
  EXPECT_EQ(d.polylines[0].vertices[1].x, 11);
  EXPECT_EQ(d.polylines[0].vertices[1].elevation, 7);
  EXPECT_EQ(core_->Misuses(), 0);
}

TEST_F(StandinCore, DrwNewStartsTheDrawingAnewAndStaleHandlesAreMisuses) {
  Handle point = core_->AddPoint(block_, 1, 2);
  Handle pline = core_->AddPolyline(block_);
  ASSERT_EQ(core_->DrwNew(drawing_, u"b.gpx"), 1);
  const standin::Drawing& d = core_->Drawing(drawing_);
  EXPECT_EQ(d.name, u"b.gpx");
  EXPECT_TRUE(d.points.empty());
  EXPECT_TRUE(d.polylines.empty());
  // The block keeps its handle; the entities' handles are stale.
  EXPECT_EQ(core_->FirstObject(drawing_, 10), block_);
  EXPECT_EQ(core_->PutFloat(point, 5051, 1), 0);
  EXPECT_EQ(core_->AddVertex(pline, 1, 1), nullptr);
  EXPECT_EQ(core_->Misuses(), 2);
}

TEST_F(StandinCore, WrongKindsUnknownHandlesAndBadPropertiesAreCountedNotCrashed) {
  Handle point = core_->AddPoint(block_, 1, 2);
  Handle pline = core_->AddPolyline(block_);
  Handle vertex = core_->AddVertex(pline, 1, 2);
  Handle unknown = reinterpret_cast<Handle>(std::uintptr_t{0x12345678});
  struct Misuse {
    const char* what;
    std::int32_t result;
  };
  const Misuse cases[] = {
      {"point to pdPlineAddVer", core_->AddVertex(point, 1, 2) != nullptr},
      {"polyline to pdBlockAddPoint", core_->AddPoint(pline, 1, 2) != nullptr},
      {"block to pdPlineEnd", core_->End(block_)},
      {"drawing to pdBlockAddPolyline", core_->AddPolyline(drawing_) != nullptr},
      {"block to pdDrwNew", core_->DrwNew(block_, u"x")},
      {"unknown handle", core_->AddPoint(unknown, 1, 2) != nullptr},
      {"null handle", core_->PutFloat(nullptr, 5051, 1)},
      {"vertex elevation on a point", core_->PutFloat(point, 10003, 1)},
      {"point elevation on a vertex", core_->PutFloat(vertex, 5051, 1)},
      {"label on a vertex", core_->PutStr(vertex, 5110, u"x")},
      {"unknown property", core_->PutStr(point, 5111, u"x")},
      {"null text", core_->PutStr(point, 5110, nullptr)},
  };
  for (const Misuse& c : cases) EXPECT_EQ(c.result, 0) << c.what;
  EXPECT_EQ(core_->Misuses(), static_cast<std::int32_t>(std::size(cases)));
  // Nothing of that reached the drawing.
  const standin::Drawing& d = core_->Drawing(drawing_);
  EXPECT_EQ(d.points.size(), 1u);
  EXPECT_FALSE(d.points[0].hasElevation);
  EXPECT_FALSE(d.points[0].hasLabel);
  EXPECT_EQ(d.polylines.size(), 1u);
}

TEST_F(StandinCore, EndedPolylineTakesNoVertexAndEndsOnce) {
  Handle pline = core_->AddPolyline(block_);
  EXPECT_EQ(core_->End(pline), 1);
  EXPECT_EQ(core_->End(pline), 0);
  EXPECT_EQ(core_->AddVertex(pline, 1, 2), nullptr);
  EXPECT_EQ(core_->Misuses(), 2);
  EXPECT_TRUE(core_->Drawing(drawing_).polylines[0].vertices.empty());
}

// Guards the core's capacity: an ended polyline takes no more vertices, so
// the room its array kept for growing would be lost memory.
TEST_F(StandinCore, AnEndedPolylineKeepsNoSpareRoom) {
  for (int count : {1, 5, 100, 1000}) {
    SCOPED_TRACE(count);
    Handle pline = core_->AddPolyline(block_);
    for (int i = 0; i < count; ++i) ASSERT_NE(core_->AddVertex(pline, i, i), nullptr);
    const standin::Drawing& d = core_->Drawing(drawing_);
    const std::vector<standin::Vertex>& vertices = d.polylines.back().vertices;
    ASSERT_EQ(core_->End(pline), 1);
    EXPECT_EQ(vertices.capacity(), static_cast<std::size_t>(count));
    EXPECT_EQ(vertices.back().x, count - 1);
  }
}

TEST_F(StandinCore, OtherObjectKindsHaveNoFirstObject) {
  EXPECT_EQ(core_->FirstObject(drawing_, 11), nullptr);
  EXPECT_EQ(core_->FirstObject(drawing_, 0), nullptr);
  EXPECT_EQ(core_->Misuses(), 0);
}

TEST_F(StandinCore, InjectedFailuresHitTheChosenCallsOnly) {
  EXPECT_EQ(core_->Fail("pdBlockAddPoint", 2), 1);
  EXPECT_NE(core_->AddPoint(block_, 1, 1), nullptr);
  EXPECT_EQ(core_->AddPoint(block_, 2, 2), nullptr);
  EXPECT_NE(core_->AddPoint(block_, 3, 3), nullptr);
  EXPECT_EQ(core_->Calls("pdBlockAddPoint"), 3);

  EXPECT_EQ(core_->Fail("pdPlineAddVer", -1), 1);
  Handle pline = core_->AddPolyline(block_);
  EXPECT_EQ(core_->AddVertex(pline, 1, 1), nullptr);
  EXPECT_EQ(core_->AddVertex(pline, 2, 2), nullptr);
  EXPECT_EQ(core_->Fail("pdPlineAddVer", 0), 1);
  EXPECT_NE(core_->AddVertex(pline, 3, 3), nullptr);

  EXPECT_EQ(core_->Fail("pdNoSuchOperation", 1), 0);
  EXPECT_EQ(core_->Calls("pdNoSuchOperation"), -1);

  const standin::Drawing& d = core_->Drawing(drawing_);
  ASSERT_EQ(d.points.size(), 2u);
  EXPECT_EQ(d.points[1].x, 3);
  ASSERT_EQ(d.polylines[0].vertices.size(), 1u);
  EXPECT_EQ(d.polylines[0].vertices[0].x, 3);
  EXPECT_EQ(core_->Misuses(), 0);  // a failed call is not a misuse
}

TEST_F(StandinCore, RecordsNameHandlesInOrderOfAppearanceAndEscapeTexts) {
  core_->Record(true);
  Handle point = core_->AddPoint(block_, 1, 2);
  core_->PutStr(point, 5110, u"a\"b\\c\n\u00e9\U0001F600");
  core_->Fail("pdBlockAddPolyline", 1);
  Handle none = core_->AddPolyline(block_);
  core_->End(none);  // a call on a null handle is recorded as it came
  core_->Record(false);
  core_->AddPoint(block_, 5, 6);  // not recorded

  const std::vector<std::string> expected = {
      "pdBlockAddPoint(h1, 1, 2) -> h2",
      R"(pdPropPutStr(h2, 5110, "a\"b\\c\u000A\u00E9\uD83D\uDE00") -> 1)",
      "pdBlockAddPolyline(h1, 0, 0, 0) -> null",
      "pdPlineEnd(null) -> 0",
  };
  EXPECT_EQ(core_->Records(), expected);

  // Clearing starts the names again at h1; a long record is cut but its
  // length is told.
  core_->Call<void (*)()>("pdsiClearRecords")();
  core_->Record(true);
  core_->PutFloat(point, 5051, 0.125);
  EXPECT_EQ(core_->Records(), std::vector<std::string>{"pdPropPutFloat(h1, 5051, 0.125) -> 1"});
  char small[8];
  const auto get =
      core_->Call<std::int32_t (*)(std::int32_t, char*, std::int32_t)>("pdsiGetRecord");
  EXPECT_EQ(get(0, small, sizeof small), 36);
  EXPECT_STREQ(small, "pdPropP");
  EXPECT_EQ(get(1, small, sizeof small), -1);
}

TEST_F(StandinCore, AccessorsReadTheDrawingAndRefuseBadIndices) {
  Handle point = core_->AddPoint(block_, 1, 2);
  core_->PutStr(point, 5110, u"Summit");
  Handle pline = core_->AddPolyline(block_);
  core_->AddVertex(pline, 3, 4);
  const auto pointCount = core_->Call<std::int32_t (*)(Handle)>("pdsiPointCount");
  const auto vertexCount = core_->Call<std::int32_t (*)(Handle, std::int32_t)>("pdsiVertexCount");
  const auto ended = core_->Call<std::int32_t (*)(Handle, std::int32_t)>("pdsiPolylineEnded");
  const auto label = core_->Call<std::int32_t (*)(Handle, std::int32_t, char16_t*, std::int32_t)>(
      "pdsiGetPointLabel");
  const auto name =
      core_->Call<std::int32_t (*)(Handle, char16_t*, std::int32_t)>("pdsiGetDrawingName");
  EXPECT_EQ(pointCount(drawing_), 1);
  EXPECT_EQ(pointCount(block_), -1);
  EXPECT_EQ(core_->Call<std::int32_t (*)(Handle)>("pdsiPolylineCount")(drawing_), 1);
  EXPECT_EQ(vertexCount(drawing_, 0), 1);
  EXPECT_EQ(vertexCount(drawing_, 1), -1);
  EXPECT_EQ(ended(drawing_, 0), 0);
  EXPECT_EQ(ended(drawing_, -1), -1);
  char16_t text[4];
  EXPECT_EQ(label(drawing_, 0, text, 4), 6);
  EXPECT_EQ(std::u16string(text), u"Sum");
  EXPECT_EQ(label(drawing_, 1, text, 4), -1);
  EXPECT_EQ(name(drawing_, text, 4), 5);
  EXPECT_EQ(std::u16string(text), u"a.g");
}

// A run of vertices in one call (the host's summary of a drawing of millions
// of them): as far as the polyline goes, each vertex bit for bit as
// pdsiGetVertex gives it, nothing written past what it answers, and bad
// arguments refused.
TEST_F(StandinCore, GetVerticesCopiesRunsAsFarAsThePolylineGoes) {
  Handle pline = core_->AddPolyline(block_);
  for (int i = 0; i < 5; ++i) {
    Handle vertex = core_->AddVertex(pline, 100.5 + i, -0.0 - i);
    if (i % 2 == 0) core_->PutFloat(vertex, 10003, 0.25 * i);
  }
  const auto one = core_->Call<std::int32_t (*)(Handle, std::int32_t, std::int32_t, PdsiVertex*)>(
      "pdsiGetVertex");
  const auto run =
      core_->Call<std::int32_t (*)(Handle, std::int32_t, std::int32_t, std::int32_t, PdsiVertex*)>(
          "pdsiGetVertices");
  ASSERT_NE(run, nullptr);
  struct Case {
    Handle drawing;
    std::int32_t polyline, first, count, answer;
  };
  const Case cases[] = {
      {drawing_, 0, 0, 5, 5},  {drawing_, 0, 0, 8, 5},   {drawing_, 0, 3, 8, 2},
      {drawing_, 0, 1, 2, 2},  {drawing_, 0, 5, 8, 0},   {drawing_, 0, 9, 8, 0},
      {drawing_, 0, 0, 0, 0},  {drawing_, 0, -1, 2, -1}, {drawing_, 0, 0, -1, -1},
      {drawing_, 1, 0, 2, -1}, {block_, 0, 0, 2, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "first " << c.first << ", count " << c.count);
    PdsiVertex out[8];
    std::memset(out, 0x5A, sizeof out);
    ASSERT_EQ(run(c.drawing, c.polyline, c.first, c.count, out), c.answer);
    for (std::int32_t i = 0; i < c.answer; ++i) {
      PdsiVertex expected{};
      ASSERT_EQ(one(drawing_, 0, c.first + i, &expected), 1);
      const auto sameBits = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
      EXPECT_TRUE(sameBits(out[i].x, expected.x) && sameBits(out[i].y, expected.y) &&
                  sameBits(out[i].elevation, expected.elevation) &&
                  out[i].hasElevation == expected.hasElevation)
          << "vertex " << i;
    }
    for (std::int32_t i = std::max(c.answer, 0); i < 8; ++i) {
      const auto* bytes = reinterpret_cast<const unsigned char*>(&out[i]);
      EXPECT_TRUE(
          std::all_of(bytes, bytes + sizeof out[i], [](unsigned char b) { return b == 0x5A; }))
          << "vertex " << i << " written past the answer";
    }
  }
  EXPECT_EQ(run(drawing_, 0, 0, 1, nullptr), -1);
}

// The host renames a drawing read from a pipe after its input; the name
// changes for the drawing only, other handles and a null name change nothing,
// and the renaming is not one of the plug-in's calls.
TEST_F(StandinCore, SetDrawingNameRenamesOnlyTheDrawing) {
  const auto rename = core_->Call<std::int32_t (*)(Handle, const char16_t*)>("pdsiSetDrawingName");
  const auto name =
      core_->Call<std::int32_t (*)(Handle, char16_t*, std::int32_t)>("pdsiGetDrawingName");
  const auto calls = core_->Call<std::int32_t (*)(const char*)>("pdsiCallCount");
  const std::int32_t callsBefore = calls(nullptr);
  const struct {
    const char* what;
    Handle handle;
    const char16_t* newName;
    std::int32_t answer;
    const char16_t* nameAfter;
  } cases[] = {
      {"a block handle", block_, u"x.gpx", 0, u"a.gpx"},
      {"a null name", drawing_, nullptr, 0, u"a.gpx"},
      {"the drawing", drawing_, u"walk.gpx", 1, u"walk.gpx"},
      {"the drawing again, a longer name", drawing_, u"stdin-and-more", 1, u"stdin-and-more"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(rename(c.handle, c.newName), c.answer);
    char16_t text[32];
    ASSERT_GE(name(drawing_, text, 32), 0);
    EXPECT_EQ(std::u16string(text), c.nameAfter);
  }
  EXPECT_EQ(calls(nullptr), callsBefore);
}

TEST_F(StandinCore, DeletedDrawingsHandlesAreStale) {
  Handle point = core_->AddPoint(block_, 1, 2);
  const auto remove = core_->Call<std::int32_t (*)(Handle)>("pdDeleteDrawing");
  EXPECT_EQ(remove(drawing_), 1);
  EXPECT_EQ(remove(drawing_), 0);
  EXPECT_EQ(core_->AddPoint(block_, 1, 2), nullptr);
  EXPECT_EQ(core_->PutFloat(point, 5051, 1), 0);
  EXPECT_EQ(core_->Call<const void* (*)(Handle)>("pdsiDrawing")(drawing_), nullptr);
  EXPECT_EQ(core_->Misuses(), 3);
  // A new drawing's handles differ from the old ones.
  Handle again = core_->CreateDrawing();
  EXPECT_NE(again, drawing_);
  EXPECT_NE(core_->FirstObject(again, 10), block_);
}

// Guards the vertex path's shortcuts (the polyline and the vertex used last
// are resolved once): elevations reach their own vertex however the calls
// alternate between polylines, with other handles made in between, and on
// vertices other than the last one, also after their polyline ended.
TEST_F(StandinCore, ElevationsReachTheirVertexWhicheverPolylineWasUsedLast) {
  Handle a = core_->AddPolyline(block_);
  Handle b = core_->AddPolyline(block_);
  struct Added {
    Handle vertex;
    std::size_t polyline;
    std::size_t index;
  };
  std::vector<Added> added;
  const auto add = [&](Handle pline, std::size_t polyline) {
    const std::size_t index = core_->Drawing(drawing_).polylines[polyline].vertices.size();
    added.push_back({core_->AddVertex(pline, 1.0 * added.size(), 0), polyline, index});
    ASSERT_NE(added.back().vertex, nullptr);
  };
  add(a, 0);
  add(a, 0);
  add(b, 1);
  add(a, 0);
  core_->AddPoint(block_, 5, 5);  // a handle between two vertices of a
  add(a, 0);
  Handle c = core_->AddPolyline(block_);
  add(b, 1);
  add(c, 2);
  add(a, 0);
  // The elevations, each vertex's own, in an order unlike that of adding:
  // the last vertex, then every other one, then the last of a after its end.
  const auto elevation = [](std::size_t k) { return 100.0 + static_cast<double>(k); };
  const std::size_t last = added.size() - 1;
  EXPECT_EQ(core_->PutFloat(added[last].vertex, 10003, elevation(last)), 1);
  ASSERT_EQ(core_->End(a), 1);
  for (std::size_t k = 0; k < last; ++k) {
    EXPECT_EQ(core_->PutFloat(added[k].vertex, 10003, elevation(k)), 1) << k;
  }
  EXPECT_EQ(core_->PutFloat(added[last].vertex, 10003, elevation(last) + 0.5), 1);
  const standin::Drawing& d = core_->Drawing(drawing_);
  for (std::size_t k = 0; k < added.size(); ++k) {
    SCOPED_TRACE(k);
    const standin::Vertex& v = d.polylines[added[k].polyline].vertices[added[k].index];
    EXPECT_EQ(v.x, 1.0 * k);
    EXPECT_TRUE(v.hasElevation);
    EXPECT_EQ(v.elevation, elevation(k) + (k == last ? 0.5 : 0.0));
  }
  EXPECT_EQ(d.polylines[0].vertices.size(), 5u);
  EXPECT_EQ(d.polylines[1].vertices.size(), 2u);
  EXPECT_EQ(d.polylines[2].vertices.size(), 1u);
  // An ended polyline stays ended for the polyline used last too.
  EXPECT_EQ(core_->AddVertex(a, 0, 0), nullptr);
  EXPECT_EQ(core_->Misuses(), 1);
}

// Guards the same shortcuts against stale handles: the polyline and the
// vertex used last go stale with the drawing's entities like any other.
TEST_F(StandinCore, ThePolylineAndVertexUsedLastGoStaleWithTheDrawing) {
  const auto remove = core_->Call<std::int32_t (*)(Handle)>("pdDeleteDrawing");
  const struct {
    const char* what;
    bool deleted;  // else started anew
  } cases[] = {{"pdDrwNew", false}, {"pdDeleteDrawing", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Handle drawing = core_->CreateDrawing();
    ASSERT_EQ(core_->DrwNew(drawing, u"c.gpx"), 1);
    Handle block = core_->FirstObject(drawing, 10);
    Handle pline = core_->AddPolyline(block);
    Handle vertex = core_->AddVertex(pline, 1, 2);
    ASSERT_NE(vertex, nullptr);
    const std::int32_t misuses = core_->Misuses();
    ASSERT_EQ(c.deleted ? remove(drawing) : core_->DrwNew(drawing, u"d.gpx"), 1);
    EXPECT_EQ(core_->PutFloat(vertex, 10003, 1), 0);
    EXPECT_EQ(core_->AddVertex(pline, 3, 4), nullptr);
    EXPECT_EQ(core_->Misuses(), misuses + 2);
    if (!c.deleted) {
      EXPECT_TRUE(core_->Drawing(drawing).polylines.empty());
      // A new polyline of the drawing started anew takes its vertices.
      Handle again = core_->AddPolyline(block);
      Handle first = core_->AddVertex(again, 5, 6);
      EXPECT_EQ(core_->PutFloat(first, 10003, 7), 1);
      ASSERT_EQ(core_->Drawing(drawing).polylines.size(), 1u);
      EXPECT_EQ(core_->Drawing(drawing).polylines[0].vertices[0].elevation, 7);
      remove(drawing);
    }
  }
}

// ---- out of memory ----
#if !defined(PDSI_TEST_SANITIZED)

// The core's exports that a small import calls, found before the allocator is
// armed (finding them may allocate).
struct ImportCalls {
  explicit ImportCalls(const Standin& core)
      : addPoint(core.Call<Handle (*)(Handle, double, double)>("pdBlockAddPoint")),
        addPolyline(core.Call<Handle (*)(Handle, std::int32_t, std::int32_t, std::int32_t)>(
            "pdBlockAddPolyline")),
        addVertex(core.Call<Handle (*)(Handle, std::int32_t, double, double)>("pdPlineAddVer")),
        end(core.Call<std::int32_t (*)(Handle)>("pdPlineEnd")),
        putFloat(core.Call<std::int32_t (*)(Handle, std::int32_t, double)>("pdPropPutFloat")),
        putStr(core.Call<std::int32_t (*)(Handle, std::int32_t, const char16_t*)>("pdPropPutStr")) {
  }
  Handle (*addPoint)(Handle, double, double);
  Handle (*addPolyline)(Handle, std::int32_t, std::int32_t, std::int32_t);
  Handle (*addVertex)(Handle, std::int32_t, double, double);
  std::int32_t (*end)(Handle);
  std::int32_t (*putFloat)(Handle, std::int32_t, double);
  std::int32_t (*putStr)(Handle, std::int32_t, const char16_t*);
};

// What one run of the import's calls answered, kept without allocating.
struct ImportRun {
  static constexpr std::size_t kMaxCalls = 64;
  enum class Call : std::uint8_t { kPoint, kPolyline, kVertex, kEnd, kFloat, kLabel };
  std::array<Call, kMaxCalls> calls{};
  std::array<bool, kMaxCalls> carried{};
  std::array<double, kMaxCalls> x{};  // of the points and vertices
  std::size_t count = 0;

  void Note(Call call, bool ok, double at = 0) {
    if (count == kMaxCalls) std::abort();  // the table below is too small
    calls[count] = call;
    carried[count] = ok;
    x[count] = at;
    ++count;
  }
  std::int32_t Failed() const {
    std::int32_t failed = 0;
    for (std::size_t i = 0; i < count; ++i) failed += carried[i] ? 0 : 1;
    return failed;
  }
};

// Labels longer than any text kept inside its string: each takes a block.
constexpr char16_t kLongLabel[] = u"A waypoint with a label long enough to need memory of its own";

// A small import as the plug-in makes it: waypoints with elevation and label,
// two track segments; a null handle makes it skip what would use it.
ImportRun RunImport(const ImportCalls& f, Handle block) {
  ImportRun run;
  for (int i = 0; i < 4; ++i) {
    Handle point = f.addPoint(block, i, -i);
    run.Note(ImportRun::Call::kPoint, point != nullptr, i);
    if (point == nullptr) continue;
    run.Note(ImportRun::Call::kFloat, f.putFloat(point, 5051, 100 + i) == 1);
    run.Note(ImportRun::Call::kLabel, f.putStr(point, 5110, kLongLabel) == 1);
  }
  for (int line = 0; line < 2; ++line) {
    Handle pline = f.addPolyline(block, 0, 0, 0);
    run.Note(ImportRun::Call::kPolyline, pline != nullptr);
    if (pline == nullptr) continue;
    for (int j = 0; j < 5; ++j) {
      Handle vertex = f.addVertex(pline, 0, 10 * line + j, j);
      run.Note(ImportRun::Call::kVertex, vertex != nullptr, 10 * line + j);
      if (vertex != nullptr) run.Note(ImportRun::Call::kFloat, f.putFloat(vertex, 10003, j) == 1);
    }
    run.Note(ImportRun::Call::kEnd, f.end(pline) == 1);
  }
  return run;
}

// The drawing holds exactly what the calls that were carried out made: a
// call that failed left nothing behind (no point without its handle, no
// label half set).
void ExpectDrawingOf(const ImportRun& run, const standin::Drawing& d) {
  std::size_t point = 0, polyline = 0, vertex = 0;
  bool inPoint = false, inPolyline = false;
  for (std::size_t i = 0; i < run.count; ++i) {
    const bool ok = run.carried[i];
    switch (run.calls[i]) {
      case ImportRun::Call::kPoint:
        inPoint = true;
        inPolyline = false;
        if (!ok) break;
        ASSERT_LT(point, d.points.size()) << "call " << i;
        EXPECT_EQ(d.points[point].x, run.x[i]) << "call " << i;
        EXPECT_FALSE(d.points[point].hasElevation && i + 1 < run.count && !run.carried[i + 1])
            << "call " << i;
        ++point;
        break;
      case ImportRun::Call::kLabel:
        ASSERT_TRUE(inPoint && point > 0);
        EXPECT_EQ(d.points[point - 1].hasLabel, ok) << "call " << i;
        EXPECT_EQ(d.points[point - 1].label, ok ? kLongLabel : u"") << "call " << i;
        break;
      case ImportRun::Call::kPolyline:
        inPoint = false;
        inPolyline = ok;
        if (!ok) break;
        ASSERT_LT(polyline, d.polylines.size()) << "call " << i;
        vertex = 0;
        ++polyline;
        break;
      case ImportRun::Call::kVertex:
        ASSERT_TRUE(inPolyline);
        if (!ok) break;
        ASSERT_LT(vertex, d.polylines[polyline - 1].vertices.size()) << "call " << i;
        EXPECT_EQ(d.polylines[polyline - 1].vertices[vertex].x, run.x[i]) << "call " << i;
        ++vertex;
        break;
      case ImportRun::Call::kEnd:
        ASSERT_TRUE(inPolyline);
        EXPECT_EQ(d.polylines[polyline - 1].vertices.size(), vertex) << "call " << i;
        EXPECT_EQ(d.polylines[polyline - 1].ended, ok) << "call " << i;
        break;
      case ImportRun::Call::kFloat:
        break;
    }
  }
  EXPECT_EQ(d.points.size(), point);
  EXPECT_EQ(d.polylines.size(), polyline);
}
#endif  // !PDSI_TEST_SANITIZED

// Guards against a core that answers null when memory runs out but does not
// say so: the host would save a drawing with holes as if it were the file.
// Every allocation of the import is failed in turn, alone and together with
// every later one (memory that stays exhausted).
TEST_F(StandinCore, EveryCallThatRunsOutOfMemoryIsCountedAndLeavesNothingBehind) {
#if defined(PDSI_TEST_SANITIZED)
  GTEST_SKIP() << "the failing allocator is left out of the sanitizer build";
#else
  const ImportCalls calls(*core_);
  const auto resetCounters = core_->Call<void (*)()>("pdsiResetCounters");
  const auto outOfMemory = core_->Call<std::int32_t (*)()>("pdsiOutOfMemoryCount");
  const auto allCalls = core_->Call<std::int32_t (*)(const char*)>("pdsiCallCount");
  const auto remove = core_->Call<std::int32_t (*)(Handle)>("pdDeleteDrawing");
  // Each run into a drawing of its own, whose lists start empty; with the
  // others gone, so does the core's table of handles.
  Handle drawing = drawing_;
  Handle block = nullptr;
  const auto fresh = [&] {
    ASSERT_EQ(remove(drawing), 1);
    drawing = core_->CreateDrawing();
    ASSERT_NE(drawing, nullptr);
    ASSERT_EQ(core_->DrwNew(drawing, u"a.gpx"), 1);
    block = core_->FirstObject(drawing, 10);
    ASSERT_NE(block, nullptr);
    resetCounters();
  };

  // How many allocations the import makes with memory to spare.
  ASSERT_NO_FATAL_FAILURE(fresh());
  failing_allocator::Arm(0, false);
  const ImportRun full = RunImport(calls, block);
  const long allocations = failing_allocator::Disarm();
  ASSERT_EQ(full.Failed(), 0);
  ASSERT_EQ(outOfMemory(), 0);
  ASSERT_GT(allocations, 4);  // at least the four labels

  struct Mode {
    const char* what;
    bool everyLater;
  };
  const Mode modes[] = {{"only the k-th allocation fails", false},
                        {"the k-th and every later allocation fail", true}};
  long failingRuns = 0;
  for (const Mode& mode : modes) {
    for (long k = 1; k <= allocations; ++k) {
      SCOPED_TRACE(std::string(mode.what) + ", k = " + std::to_string(k));
      ASSERT_NO_FATAL_FAILURE(fresh());
      failing_allocator::Arm(k, mode.everyLater);
      const ImportRun run = RunImport(calls, block);
      failing_allocator::Disarm();

      // Every failed allocation fails its call, except where the core can
      // do without it (giving back a polyline's spare room); either way the
      // drawing below holds just what the calls that were carried out made.
      if (run.Failed() > 0) ++failingRuns;
      if (!mode.everyLater) {
        EXPECT_LE(run.Failed(), 1);
      }
      EXPECT_EQ(outOfMemory(), run.Failed());
      EXPECT_EQ(allCalls(nullptr), static_cast<std::int32_t>(run.count));
      EXPECT_EQ(core_->Misuses(), 0);  // running out is not a misuse
      if (mode.everyLater) {
        // Once memory is gone, no later label can be stored.
        bool gone = false;
        for (std::size_t i = 0; i < run.count; ++i) {
          if (gone && run.calls[i] == ImportRun::Call::kLabel) {
            EXPECT_FALSE(run.carried[i]) << i;
          }
          gone = gone || !run.carried[i];
        }
      }
      ExpectDrawingOf(run, core_->Drawing(drawing));

      // With memory back, calls are carried out and nothing more is counted.
      const std::int32_t counted = outOfMemory();
      EXPECT_NE(core_->AddPoint(block, 99, 99), nullptr);
      EXPECT_EQ(outOfMemory(), counted);
    }
  }
  EXPECT_GT(failingRuns, allocations);  // most allocations are needed, in both modes
  // The counter starts again at 0.
  resetCounters();
  EXPECT_EQ(outOfMemory(), 0);
#endif
}

// A drawing that cannot be made whole is not made at all.
TEST_F(StandinCore, ADrawingThatCannotBeCreatedIsNull) {
#if defined(PDSI_TEST_SANITIZED)
  GTEST_SKIP() << "the failing allocator is left out of the sanitizer build";
#else
  const auto create = core_->Call<Handle (*)()>("pdCreateDrawing");
  failing_allocator::Arm(0, false);
  Handle spare = create();
  const long allocations = failing_allocator::Disarm();
  ASSERT_NE(spare, nullptr);
  for (long k = 1; k <= allocations; ++k) {
    SCOPED_TRACE(k);
    failing_allocator::Arm(k, false);
    Handle drawing = create();
    failing_allocator::Disarm();
    EXPECT_EQ(drawing, nullptr);
    // Whatever handle the failed creation took resolves to nothing.
    Handle next = create();
    ASSERT_NE(next, nullptr);
    Handle block = core_->FirstObject(next, 10);
    ASSERT_NE(block, nullptr);
    EXPECT_NE(core_->AddPoint(block, 1, 2), nullptr);
  }
  EXPECT_EQ(core_->Misuses(), 0);
#endif
}

}  // namespace

// A polyline after an ended one starts with room for as many vertices as that
// one had, so that a run of similar polylines (the pieces of a long track)
// fills its arrays without moving them. The room is a guess only: each
// polyline still holds exactly its own vertices, and keeps no spare room
// once ended.
TEST_F(StandinCore, APolylineStartsWithTheRoomOfThePolylineEndedLast) {
  struct Case {
    const char* what;
    int before;  // vertices of the polyline ended just before
    int count;   // vertices of the next one
  };
  const Case cases[] = {
      {"as many as the one before", 300, 300},
      {"fewer than the one before", 300, 7},
      {"more than the one before", 300, 1000},
      {"after an empty one", 0, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Handle first = core_->AddPolyline(block_);
    for (int i = 0; i < c.before; ++i) ASSERT_NE(core_->AddVertex(first, i, -i), nullptr);
    ASSERT_EQ(core_->End(first), 1);
    Handle next = core_->AddPolyline(block_);
    const standin::Drawing& d = core_->Drawing(drawing_);
    const std::vector<standin::Vertex>& vertices = d.polylines.back().vertices;
    ASSERT_NE(core_->AddVertex(next, 0.5, 1.5), nullptr);
    EXPECT_GE(vertices.capacity(), static_cast<std::size_t>(c.before));
    for (int i = 1; i < c.count; ++i) ASSERT_NE(core_->AddVertex(next, i + 0.5, i + 1.5), nullptr);
    ASSERT_EQ(core_->End(next), 1);
    ASSERT_EQ(vertices.size(), static_cast<std::size_t>(c.count));
    EXPECT_EQ(vertices.capacity(), vertices.size());
    for (int i = 0; i < c.count; ++i) {
      EXPECT_EQ(vertices[static_cast<std::size_t>(i)].x, i + 0.5);
      EXPECT_EQ(vertices[static_cast<std::size_t>(i)].y, i + 1.5);
    }
  }
  EXPECT_EQ(core_->Misuses(), 0);
}

// Guards the arrays a drawing deleted or begun anew leaves for the next
// drawing's polylines: the next drawing holds its own vertices only, each
// polyline exactly its own, without room to spare once ended, whether its
// array was another's or not (more polylines than were kept, longer and
// shorter ones than the arrays' room).
TEST_F(StandinCore, ANewDrawingsPolylinesHoldOnlyTheirOwnVertices) {
  const auto draw = [&](Handle drawing, const std::vector<int>& lengths, double base) {
    Handle block = core_->FirstObject(drawing, 10);
    for (std::size_t p = 0; p < lengths.size(); ++p) {
      Handle pline = core_->AddPolyline(block);
      for (int i = 0; i < lengths[p]; ++i) {
        Handle vertex = core_->AddVertex(pline, base + i, static_cast<double>(p));
        ASSERT_NE(vertex, nullptr);
        if (i % 2 == 0) {
          ASSERT_EQ(core_->PutFloat(vertex, 10003, base - i), 1);
        }
      }
      ASSERT_EQ(core_->End(pline), 1);
    }
  };
  const auto expectDrawn = [&](Handle drawing, const std::vector<int>& lengths, double base) {
    const standin::Drawing& d = core_->Drawing(drawing);
    ASSERT_EQ(d.polylines.size(), lengths.size());
    for (std::size_t p = 0; p < lengths.size(); ++p) {
      SCOPED_TRACE(p);
      const std::vector<standin::Vertex>& vertices = d.polylines[p].vertices;
      ASSERT_EQ(vertices.size(), static_cast<std::size_t>(lengths[p]));
      EXPECT_EQ(vertices.capacity(), vertices.size());
      for (std::size_t i = 0; i < vertices.size(); ++i) {
        const auto k = static_cast<int>(i);
        EXPECT_EQ(vertices[i].x, base + k);
        EXPECT_EQ(vertices[i].y, static_cast<double>(p));
        EXPECT_EQ(vertices[i].hasElevation, k % 2 == 0);
        EXPECT_EQ(vertices[i].elevation, k % 2 == 0 ? base - k : 0.0);
      }
    }
  };
  const std::vector<int> before = {3000, 3000, 20, 700};
  const std::vector<int> after = {2999, 3001, 5, 700, 3000, 1};
  const auto remove = core_->Call<std::int32_t (*)(Handle)>("pdDeleteDrawing");
  draw(drawing_, before, 1000);
  ASSERT_EQ(remove(drawing_), 1);
  Handle next = core_->CreateDrawing();
  ASSERT_EQ(core_->DrwNew(next, u"b.gpx"), 1);
  draw(next, after, -5000);
  expectDrawn(next, after, -5000);
  // Begun anew by pdDrwNew: its own arrays go to its new polylines.
  ASSERT_EQ(core_->DrwNew(next, u"c.gpx"), 1);
  draw(next, before, 7);
  expectDrawn(next, before, 7);
  EXPECT_EQ(core_->Misuses(), 0);
}

// Guards the vertex call against failing for the sake of its guess: when the
// room for the ended polyline's vertices cannot be had, the vertex is added
// all the same and nothing is counted as run out of memory.
TEST_F(StandinCore, ARoomThatCannotBeHadFailsNoVertex) {
#if defined(PDSI_TEST_SANITIZED)
  GTEST_SKIP() << "the failing allocator is left out of the sanitizer build";
#else
  const auto outOfMemory = core_->Call<std::int32_t (*)()>("pdsiOutOfMemoryCount");
  Handle first = core_->AddPolyline(block_);
  for (int i = 0; i < 100; ++i) ASSERT_NE(core_->AddVertex(first, i, i), nullptr);
  ASSERT_EQ(core_->End(first), 1);
  Handle next = core_->AddPolyline(block_);
  failing_allocator::Arm(1, false);  // the room for 100 vertices
  Handle vertex = core_->AddVertex(next, 3, 4);
  const long allocations = failing_allocator::Disarm();
  EXPECT_GE(allocations, 2);  // the room that failed, then the vertex's own
  EXPECT_NE(vertex, nullptr);
  EXPECT_EQ(outOfMemory(), 0);
  const standin::Drawing& d = core_->Drawing(drawing_);
  ASSERT_EQ(d.polylines.back().vertices.size(), 1u);
  EXPECT_EQ(d.polylines.back().vertices[0].x, 3);
  EXPECT_EQ(core_->End(next), 1);
#endif
}
