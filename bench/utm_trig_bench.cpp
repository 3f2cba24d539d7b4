// gpx::Sin, gpx::Cos, gpx::Tan and gpx::SinCosTanOf against the platform's
// std::sin, std::cos and std::tan, on the arguments the UTM projection makes
// of track latitudes (phi, and 2, 4 and 6 phi for the meridian arc).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gpx/trig.h"

namespace {

// Latitudes of tracks in both hemispheres (20 to 70 degrees, either sign),
// a few metres apart, in radians.
const std::vector<double>& Latitudes() {
  static const std::vector<double> latitudes = [] {
    std::vector<double> v;
    std::uint64_t state = 7;
    double lat = 0;
    for (std::size_t i = 0; i < 100000; ++i) {
      if (i % 1000 == 0) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        lat = (20.0 + static_cast<double>((state >> 33) % 50)) * ((state >> 63) != 0 ? -1.0 : 1.0);
      }
      lat += 5e-5 * std::sin(static_cast<double>(i) * 0.01);
      v.push_back(lat * 0.017453292519943295);
    }
    return v;
  }();
  return latitudes;
}

template <typename Evaluate>
void Run(benchmark::State& state, Evaluate evaluate) {
  const std::vector<double>& phis = Latitudes();
  for (auto _ : state) {
    double sum = 0;
    for (double phi : phis) sum += evaluate(phi);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * phis.size()));
}

// What one projected position needs.
void BM_ProjectionTrigOurs(benchmark::State& state) {
  Run(state, [](double phi) {
    const gpx::SinCosTan t = gpx::SinCosTanOf(phi);
    return t.sine + t.cosine + t.tangent + gpx::Sin(2.0 * phi) + gpx::Sin(4.0 * phi) +
           gpx::Sin(6.0 * phi);
  });
}

void BM_ProjectionTrigStd(benchmark::State& state) {
  Run(state, [](double phi) {
    return std::sin(phi) + std::cos(phi) + std::tan(phi) + std::sin(2.0 * phi) +
           std::sin(4.0 * phi) + std::sin(6.0 * phi);
  });
}

void BM_SinOurs(benchmark::State& state) {
  Run(state, [](double phi) { return gpx::Sin(6.0 * phi); });
}
void BM_SinStd(benchmark::State& state) {
  Run(state, [](double phi) { return std::sin(6.0 * phi); });
}
void BM_CosOurs(benchmark::State& state) {
  Run(state, [](double phi) { return gpx::Cos(phi); });
}
void BM_CosStd(benchmark::State& state) {
  Run(state, [](double phi) { return std::cos(phi); });
}
void BM_TanOurs(benchmark::State& state) {
  Run(state, [](double phi) { return gpx::Tan(phi); });
}
void BM_TanStd(benchmark::State& state) {
  Run(state, [](double phi) { return std::tan(phi); });
}

BENCHMARK(BM_ProjectionTrigOurs);
BENCHMARK(BM_ProjectionTrigStd);
BENCHMARK(BM_SinOurs);
BENCHMARK(BM_SinStd);
BENCHMARK(BM_CosOurs);
BENCHMARK(BM_CosStd);
BENCHMARK(BM_TanOurs);
BENCHMARK(BM_TanStd);

}  // namespace

BENCHMARK_MAIN();
