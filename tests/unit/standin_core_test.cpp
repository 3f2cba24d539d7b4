// The stand-in core library: its drawing, its handle checks, its records and
// its failure injection, driven through its exported names.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dynlib.h"
#include "standin/core/drawing.h"
#include "tests/unit/core_test_support.h"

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
    return Call<Handle (*)(Handle, std::int32_t, std::int32_t, std::int32_t)>(
        "pdBlockAddPolyline")(b, 0, 0, 0);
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
  const auto get = core_->Call<std::int32_t (*)(std::int32_t, char*, std::int32_t)>("pdsiGetRecord");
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
  const auto name = core_->Call<std::int32_t (*)(Handle, char16_t*, std::int32_t)>(
      "pdsiGetDrawingName");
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

}  // namespace
