// The host's figures of a drawing of the stand-in core: every point and
// vertex the core holds is counted, and those that no file can place (a
// coordinate that is no finite number) are counted apart, so that the host
// can say that the files leave them out. Guards a waypoint at lat 1e305 that
// vanished from the DXF while the summary counted it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "standin/core/pandrel_core.h"
#include "standin/host/connection.h"
#include "standin/host/library.h"

namespace {

TEST(HostFigures, PositionsNoFileCanPlaceAreCountedApart) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    std::vector<std::pair<double, double>> points;
    std::int64_t unplaceable;
    bool hasExtents;
  } cases[] = {
      {{{500000, 5000000}}, 0, true},
      {{{500000, 5000000}, {inf, 5000000}}, 1, true},
      {{{nan, 1}, {1, -inf}, {1e308, -1e308}}, 2, true},
      {{{inf, inf}}, 1, false},
      {{}, 0, false},
  };
  host::Core core;
  std::string error;
  ASSERT_TRUE(core.Open(std::u16string(PDGPX_STANDIN_CORE_PATH), error)) << error;
  host::Library library;
  ASSERT_TRUE(library.Open(std::u16string(PDGPX_STANDIN_CORE_PATH))) << library.error();
  const auto firstObject = library.Find<decltype(&pdDrwGetFirstObject)>("pdDrwGetFirstObject");
  const auto addPoint = library.Find<decltype(&pdBlockAddPoint)>("pdBlockAddPoint");
  ASSERT_NE(firstObject, nullptr);
  ASSERT_NE(addPoint, nullptr);
  for (const auto& c : cases) {
    void* drawing = core.CreateDrawing();
    ASSERT_NE(drawing, nullptr);
    void* block = firstObject(drawing, 10);
    for (const auto& [x, y] : c.points) ASSERT_NE(addPoint(block, x, y), nullptr);
    const host::DrawingFigures figures = core.Figures(drawing);
    EXPECT_EQ(figures.waypoints, static_cast<std::int64_t>(c.points.size()));
    EXPECT_EQ(figures.unplaceable, c.unplaceable);
    EXPECT_EQ(figures.hasExtents, c.hasExtents);
    core.DeleteDrawing(drawing);
  }
}

}  // namespace
