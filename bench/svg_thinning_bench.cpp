// The SVG picture's thinning of tracks (standin/export/simplify.h) on one
// polyline of 50000 points, the most a track segment keeps: a realistic
// ride, and shapes where every split of a plain Douglas-Peucker lands next
// to an end (a zigzag whose swing shrinks slowly, every point a corner),
// against that plain Douglas-Peucker, to show what bounding the work saves.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <vector>

#include "standin/export/simplify.h"
#include "tests/support/splitmix64.h"

namespace {

using standin::PlanePoint;

constexpr std::size_t kPoints = 50000;
constexpr double kTolerance = 0.24;

// Douglas-Peucker without the middle split of long lopsided stretches.
std::vector<bool> PlainDouglasPeucker(const std::vector<PlanePoint>& line, double tolerance) {
  std::vector<bool> kept(line.size(), false);
  kept.front() = kept.back() = true;
  std::vector<std::pair<std::size_t, std::size_t>> pending{{0, line.size() - 1}};
  while (!pending.empty()) {
    const auto [first, last] = pending.back();
    pending.pop_back();
    double farthestDistance = 0;
    std::size_t farthest = first;
    for (std::size_t i = first + 1; i < last; ++i) {
      const double d = standin::SquaredDistanceToSegment(line[i], line[first], line[last]);
      if (d > farthestDistance) {
        farthestDistance = d;
        farthest = i;
      }
    }
    if (!(farthestDistance > tolerance * tolerance)) continue;
    kept[farthest] = true;
    if (farthest - first > 1) pending.push_back({first, farthest});
    if (last - farthest > 1) pending.push_back({farthest, last});
  }
  return kept;
}

std::vector<PlanePoint> Ride() {
  test_support::Random random(7);
  std::vector<PlanePoint> line{{500, 500}};
  double heading = 0;
  while (line.size() < kPoints) {
    heading += random.Uniform(-0.2, 0.2);
    line.push_back(
        {line.back().x + 0.05 * std::cos(heading), line.back().y + 0.05 * std::sin(heading)});
  }
  return line;
}

std::vector<PlanePoint> ShrinkingZigzag() {
  std::vector<PlanePoint> line;
  for (std::size_t i = 0; i < kPoints; ++i) {
    const double swing = 500 - 490.0 * static_cast<double>(i) / kPoints;
    line.push_back({20 + 0.02 * static_cast<double>(i), 500 + (i % 2 == 0 ? swing : -swing)});
  }
  return line;
}

template <typename Thin>
void Run(benchmark::State& state, const std::vector<PlanePoint>& line, Thin thin) {
  std::size_t kept = 0;
  for (auto _ : state) {
    const std::vector<bool> flags = thin(line);
    kept = 0;
    for (bool k : flags) kept += k ? 1 : 0;
    benchmark::DoNotOptimize(kept);
  }
  state.counters["kept"] = static_cast<double>(kept);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}

void BM_Ride(benchmark::State& state) {
  Run(state, Ride(), [](const auto& l) { return standin::KeptPoints(l, kTolerance); });
}
void BM_RidePlain(benchmark::State& state) {
  Run(state, Ride(), [](const auto& l) { return PlainDouglasPeucker(l, kTolerance); });
}
void BM_ShrinkingZigzag(benchmark::State& state) {
  Run(state, ShrinkingZigzag(), [](const auto& l) { return standin::KeptPoints(l, kTolerance); });
}
void BM_ShrinkingZigzagPlain(benchmark::State& state) {
  Run(state, ShrinkingZigzag(), [](const auto& l) { return PlainDouglasPeucker(l, kTolerance); });
}

BENCHMARK(BM_Ride)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RidePlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShrinkingZigzag)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShrinkingZigzagPlain)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
