// Checking an import of a hostile case: the drawing read back from the
// stand-in core against the case's expectation, and the process's memory,
// open files and time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "gpx/utm.h"
#include "platform/abi.h"
#include "standin/core/pandrel_core.h"
#include "tests/hostile/hostile_cases.h"

namespace hostile {

// ---- reading the drawing back ------------------------------------------------------

// The stand-in core's read-back functions (standin/core/pandrel_core.h),
// looked up by the caller in the core library it holds.
struct CoreReadback {
  decltype(&pdsiPointCount) pointCount;
  decltype(&pdsiPolylineCount) polylineCount;
  decltype(&pdsiVertexCount) vertexCount;
  decltype(&pdsiPolylineEnded) polylineEnded;
  decltype(&pdsiGetPoint) getPoint;
  decltype(&pdsiGetVertex) getVertex;
  decltype(&pdsiGetPointLabel) getPointLabel;
  decltype(&pdsiGetDrawingName) getDrawingName;

  // `lookup(name)` gives the address of an export of the core library.
  template <typename Lookup>
  bool Bind(Lookup lookup) {
    return Get(lookup, "pdsiPointCount", pointCount) &&
           Get(lookup, "pdsiPolylineCount", polylineCount) &&
           Get(lookup, "pdsiVertexCount", vertexCount) &&
           Get(lookup, "pdsiPolylineEnded", polylineEnded) &&
           Get(lookup, "pdsiGetPoint", getPoint) && Get(lookup, "pdsiGetVertex", getVertex) &&
           Get(lookup, "pdsiGetPointLabel", getPointLabel) &&
           Get(lookup, "pdsiGetDrawingName", getDrawingName);
  }

 private:
  template <typename Lookup, typename Fn>
  static bool Get(Lookup lookup, const char* name, Fn& fn) {
    fn = reinterpret_cast<Fn>(lookup(name));
    return fn != nullptr;
  }
};

inline std::string Describe(const char16_t* text) {
  std::string out;
  for (; *text != 0; ++text) {
    out += (*text >= 0x20 && *text < 0x7F) ? static_cast<char>(*text) : '?';
  }
  return out;
}

inline bool Near(double a, double b) { return a - b <= 1e-6 && b - a <= 1e-6; }

// Compares an import's result and drawing with `e`; returns one line per
// difference (empty when all agrees). `fileName` is what the import was given.
inline std::vector<std::string> CheckImport(const Expectation& e, int result,
                                            const CoreReadback& core, void* drawing,
                                            const std::u16string& fileName) {
  std::vector<std::string> problems;
  auto problem = [&](const std::string& what) { problems.push_back(what); };
  if (result != 0 && result != 1) {
    problem("result " + std::to_string(result) + " is neither 0 nor 1");
    return problems;
  }
  if (e.result != kAnyResult && result != e.result) {
    problem("result " + std::to_string(result) + ", expected " + std::to_string(e.result));
    return problems;
  }
  std::u16string name(1024, u'\0');
  const std::int32_t nameLen =
      core.getDrawingName(drawing, name.data(), static_cast<std::int32_t>(name.size()));
  if (nameLen < 0) {
    problem("the drawing is gone");
    return problems;
  }
  if (static_cast<std::size_t>(nameLen) < name.size())
    name.resize(static_cast<std::size_t>(nameLen));
  const int points = core.pointCount(drawing);
  const int polylines = core.polylineCount(drawing);
  if (result == 0) {
    // A refused file leaves the drawing alone: not even pdDrwNew.
    if (nameLen != 0 || points != 0 || polylines != 0)
      problem("a refused file touched the drawing");
    return problems;
  }
  const std::u16string expectedName = e.drawingName != nullptr ? e.drawingName : fileName;
  if (name != expectedName) problem("drawing name \"" + Describe(name.c_str()) + "\"");
  if (e.result == kAnyResult) return problems;
  if (points != e.points) {
    problem(std::to_string(points) + " points, expected " + std::to_string(e.points));
  }
  if (polylines != e.polylines) {
    problem(std::to_string(polylines) + " polylines, expected " + std::to_string(e.polylines));
    return problems;
  }
  for (std::size_t i = 0; i < e.vertexCounts.size(); ++i) {
    const auto index = static_cast<std::int32_t>(i);
    const int vertices = core.vertexCount(drawing, index);
    if (vertices != e.vertexCounts[i]) {
      problem("polyline " + std::to_string(i) + " has " + std::to_string(vertices) +
              " vertices, expected " + std::to_string(e.vertexCounts[i]));
    }
    if (core.polylineEnded(drawing, index) != 1)
      problem("polyline " + std::to_string(i) + " not ended");
  }
  for (const PointExpect& p : e.somePoints) {
    PdsiPoint got{};
    if (core.getPoint(drawing, static_cast<std::int32_t>(p.index), &got) != 1) {
      problem("no point " + std::to_string(p.index));
      continue;
    }
    double x = 0;
    double y = 0;
    LatLonToUtm(p.lat, p.lon, x, y);
    if (!Near(got.x, x) || !Near(got.y, y))
      problem("point " + std::to_string(p.index) + " misplaced");
    if ((got.hasElevation != 0) != p.hasElevation ||
        (p.hasElevation && got.elevation != p.elevation)) {
      problem("point " + std::to_string(p.index) + " elevation");
    }
    if ((got.hasLabel != 0) != (p.label != nullptr)) {
      problem("point " + std::to_string(p.index) + " label presence");
    } else if (p.label != nullptr) {
      std::u16string label(400, u'\0');
      const std::int32_t n =
          core.getPointLabel(drawing, static_cast<std::int32_t>(p.index), label.data(),
                             static_cast<std::int32_t>(label.size()));
      const std::u16string expected(p.label);
      if (n < 0 || label.substr(0, static_cast<std::size_t>(n)) != expected) {
        problem("point " + std::to_string(p.index) + " label \"" + Describe(label.c_str()) + "\"");
      }
    }
  }
  for (const VertexExpect& v : e.someVertices) {
    PdsiVertex got{};
    if (core.getVertex(drawing, static_cast<std::int32_t>(v.polyline),
                       static_cast<std::int32_t>(v.index), &got) != 1) {
      problem("no vertex " + std::to_string(v.index));
      continue;
    }
    double x = 0;
    double y = 0;
    LatLonToUtm(v.lat, v.lon, x, y);
    if (!Near(got.x, x) || !Near(got.y, y))
      problem("vertex " + std::to_string(v.index) + " misplaced");
    if (got.hasElevation != 1 || got.elevation != v.elevation) {
      problem("vertex " + std::to_string(v.index) + " elevation " + std::to_string(got.elevation));
    }
  }
  return problems;
}

#if !defined(_WIN32)
// A field of /proc/self/status in kB ("VmSize", "VmHWM"); 0 if absent.
inline double StatusKb(const std::string& field) {
  double kb = 0;
  if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
      if (std::strncmp(line, field.c_str(), field.size()) == 0 && line[field.size()] == ':') {
        kb = std::strtod(line + field.size() + 1, nullptr);
        break;
      }
    }
    std::fclose(status);
  }
  return kb;
}

// Open file descriptors of this process (an import must close its file).
inline int OpenDescriptors() {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count;
}
#endif

// A generous bound on an import's time, linear in the file's size: two
// seconds and 0.3 s per megabyte (35 s for 100 MB), times `slowdown` for
// sanitizers or emulation. Not a measurement: it only tells a linear import
// from one that hangs or is quadratic.
inline double TimeLimitSeconds(std::uint64_t bytes, double slowdown) {
  return (2.0 + 0.3 * static_cast<double>(bytes) / 1e6) * slowdown;
}

}  // namespace hostile
