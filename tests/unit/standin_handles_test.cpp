// The stand-in core's handles when they are made in orders other than the
// plug-in's one polyline after another: each handle must still reach its own
// object, and stale handles must stay stale however the drawings are renewed.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/dynlib.h"
#include "standin/core/drawing.h"
#include "tests/unit/core_test_support.h"

namespace {

using Handle = void*;

constexpr std::int32_t kPointElevation = 5051;
constexpr std::int32_t kVertexElevation = 10003;
constexpr std::int32_t kModelBlock = 10;

class StandinHandles : public core_test::InStandinFolder {
 protected:
  void SetUp() override {
    InStandinFolder::SetUp();
    module_ = platform::OpenLibrary(u"./libPandrel.so");
    ASSERT_NE(module_, nullptr);
    Fn<void (*)()>("pdsiReset")();
  }
  void TearDown() override {
    if (module_ != nullptr) platform::CloseLibrary(module_);
    InStandinFolder::TearDown();
  }

  template <typename F>
  F Fn(const char* name) const {
    return reinterpret_cast<F>(platform::LookupSymbol(module_, name));
  }
  // A new drawing, started with pdDrwNew; its block in `block`.
  Handle NewDrawing(Handle& block) const {
    Handle drawing = Fn<Handle (*)()>("pdCreateDrawing")();
    Renew(drawing);
    block = Fn<Handle (*)(Handle, std::int32_t)>("pdDrwGetFirstObject")(drawing, kModelBlock);
    return drawing;
  }
  void Renew(Handle drawing) const {
    EXPECT_EQ(Fn<std::int32_t (*)(Handle, const char16_t*, std::int32_t)>("pdDrwNew")(drawing,
                                                                                      u"x.gpx", 0),
              1);
  }
  Handle AddPoint(Handle block, double x) const {
    return Fn<Handle (*)(Handle, double, double)>("pdBlockAddPoint")(block, x, 0);
  }
  Handle AddPolyline(Handle block) const {
    return Fn<Handle (*)(Handle, std::int32_t, std::int32_t, std::int32_t)>("pdBlockAddPolyline")(
        block, 0, 0, 0);
  }
  Handle AddVertex(Handle polyline, double x) const {
    return Fn<Handle (*)(Handle, std::int32_t, double, double)>("pdPlineAddVer")(polyline, 0, x, 0);
  }
  std::int32_t PutFloat(Handle object, std::int32_t id, double value) const {
    return Fn<std::int32_t (*)(Handle, std::int32_t, double)>("pdPropPutFloat")(object, id, value);
  }
  std::int32_t Misuses() const { return Fn<std::int32_t (*)()>("pdsiMisuseCount")(); }
  const standin::Drawing& DrawingOf(Handle drawing) const {
    return *static_cast<const standin::Drawing*>(
        Fn<const void* (*)(Handle)>("pdsiDrawing")(drawing));
  }

 private:
  platform::ModuleHandle module_ = nullptr;
};

// Vertices of three polylines and points, made in turn, then each given its
// own elevation through its handle, last made first.
TEST_F(StandinHandles, InterleavedObjectsEachGetTheirOwnProperty) {
  Handle block = nullptr;
  Handle drawing = NewDrawing(block);
  Handle lines[3] = {AddPolyline(block), AddPolyline(block), AddPolyline(block)};
  struct Made {
    Handle handle;
    std::int32_t id;
    double elevation;
  };
  std::vector<Made> made;
  for (int round = 0; round < 4; ++round) {
    for (int line = 0; line < 3; ++line) {
      const double elevation = 100 * line + round;  // polyline, then vertex index
      made.push_back({AddVertex(lines[line], elevation), kVertexElevation, elevation});
    }
    if (round % 2 == 0) made.push_back({AddPoint(block, round), kPointElevation, -round - 1.0});
  }
  for (auto it = made.rbegin(); it != made.rend(); ++it) {
    ASSERT_NE(it->handle, nullptr);
    EXPECT_EQ(PutFloat(it->handle, it->id, it->elevation), 1);
  }

  const standin::Drawing& d = DrawingOf(drawing);
  ASSERT_EQ(d.polylines.size(), 3u);
  for (std::size_t line = 0; line < 3; ++line) {
    ASSERT_EQ(d.polylines[line].vertices.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
      const standin::Vertex& v = d.polylines[line].vertices[i];
      // Each vertex was made at x = its elevation, so both must agree.
      EXPECT_EQ(v.x, 100.0 * static_cast<double>(line) + static_cast<double>(i));
      EXPECT_TRUE(v.hasElevation);
      EXPECT_EQ(v.elevation, v.x);
    }
  }
  ASSERT_EQ(d.points.size(), 2u);
  EXPECT_EQ(d.points[0].elevation, -1.0);  // made in round 0
  EXPECT_EQ(d.points[1].elevation, -3.0);  // made in round 2
  EXPECT_EQ(Misuses(), 0);
}

// Two drawings: renewing or deleting one leaves the other's handles good;
// handles from before a renewal stay stale even when no drawing holds a
// live handle any more and the core may forget them all.
TEST_F(StandinHandles, RenewingOneDrawingLeavesTheOthersHandlesAndOldOnesStayStale) {
  Handle blockA = nullptr;
  Handle blockB = nullptr;
  Handle a = NewDrawing(blockA);
  Handle b = NewDrawing(blockB);
  Handle lineA = AddPolyline(blockA);
  Handle vertexA = AddVertex(lineA, 1);
  Handle lineB = AddPolyline(blockB);
  Handle vertexB = AddVertex(lineB, 2);

  Renew(a);  // b still holds live handles
  EXPECT_EQ(PutFloat(vertexB, kVertexElevation, 20), 1);
  EXPECT_NE(AddVertex(lineB, 3), nullptr);
  EXPECT_EQ(PutFloat(vertexA, kVertexElevation, 10), 0);
  EXPECT_EQ(Misuses(), 1);

  Renew(b);  // now no entity handle of any drawing is live
  Handle freshLine = AddPolyline(blockB);
  Handle freshVertex = AddVertex(freshLine, 4);
  EXPECT_EQ(PutFloat(vertexB, kVertexElevation, 30), 0);
  EXPECT_EQ(AddVertex(lineA, 5), nullptr);
  EXPECT_EQ(AddVertex(lineB, 6), nullptr);
  EXPECT_EQ(PutFloat(freshVertex, kVertexElevation, 40), 1);
  EXPECT_EQ(Misuses(), 4);

  Handle point = AddPoint(blockA, 7);
  EXPECT_EQ(Fn<std::int32_t (*)(Handle)>("pdDeleteDrawing")(b), 1);
  EXPECT_EQ(PutFloat(point, kPointElevation, 70), 1);
  EXPECT_EQ(PutFloat(freshVertex, kVertexElevation, 50), 0);
  EXPECT_EQ(Misuses(), 5);

  const standin::Drawing& d = DrawingOf(a);
  ASSERT_EQ(d.points.size(), 1u);
  EXPECT_EQ(d.points[0].elevation, 70);
  EXPECT_TRUE(d.polylines.empty());
}

}  // namespace
