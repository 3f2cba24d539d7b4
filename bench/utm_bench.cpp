// LatLonToUtm against two libraries on the same one million positions:
//  - GeographicLib: UTMUPS::StandardZone, then TransverseMercator::UTM().Forward
//    in that zone, plus false easting and northing;
//  - PROJ: one EPSG:4326 to EPSG:326zz/327zz transformation per zone and
//    hemisphere, made before timing; each run of consecutive positions in the
//    same zone goes through proj_trans_generic in one call (the runs are found
//    before timing too, so PROJ is timed for the projection alone).
// The positions are tracks: a point every few metres, over land, in many
// zones of both hemispheres, from a fixed pseudo-random sequence.

#include <benchmark/benchmark.h>
#include <proj.h>

#include <GeographicLib/TransverseMercator.hpp>
#include <GeographicLib/UTMUPS.hpp>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "gpx/utm.h"
#include "gpx/utm_lanes.h"
#include "tests/support/splitmix64.h"

namespace {

using gpx::UtmZone;
using test_support::Random;

constexpr std::size_t kTracks = 1000;
constexpr std::size_t kPointsPerTrack = 1000;
constexpr std::size_t kPositions = kTracks * kPointsPerTrack;

struct Region {
  double latLow, latHigh, lonLow, lonHigh;
};

// Land areas where tracks start: Europe, Scandinavia, North America, Brazil,
// southern Africa, India, China, Australia.
constexpr Region kRegions[] = {
    {45, 54, 5, 20},   {58, 64, 8, 16},  {33, 45, -115, -85}, {-20, -5, -60, -40},
    {-30, -5, 20, 35}, {15, 28, 73, 85}, {25, 40, 100, 118},  {-33, -20, 120, 150},
};

struct Positions {
  std::vector<double> lat, lon;
};

// Tracks of kPointsPerTrack points 3 to 15 m apart, turning gently.
const Positions& TrackPositions() {
  static const Positions positions = [] {
    Positions p;
    p.lat.reserve(kPositions);
    p.lon.reserve(kPositions);
    Random random(20240611);
    constexpr double kMetresPerDegree = 111320.0;
    for (std::size_t track = 0; track < kTracks; ++track) {
      const Region& region = kRegions[track % std::size(kRegions)];
      double lat = random.Uniform(region.latLow, region.latHigh);
      double lon = random.Uniform(region.lonLow, region.lonHigh);
      double heading = random.Uniform(0.0, 2.0 * M_PI);
      for (std::size_t point = 0; point < kPointsPerTrack; ++point) {
        p.lat.push_back(lat);
        p.lon.push_back(lon);
        heading += random.Uniform(-0.2, 0.2);
        const double step = random.Uniform(3.0, 15.0) / kMetresPerDegree;
        lat += step * std::cos(heading);
        lon += step * std::sin(heading) / std::cos(lat * M_PI / 180.0);
      }
    }
    return p;
  }();
  return positions;
}

struct Projected {
  std::vector<double> easting = std::vector<double>(kPositions);
  std::vector<double> northing = std::vector<double>(kPositions);
};

void ProjectOurs(const Positions& in, Projected& out) {
  for (std::size_t i = 0; i < kPositions; ++i)
    LatLonToUtm(in.lat[i], in.lon[i], out.easting[i], out.northing[i]);
}

void ProjectGeographicLib(const Positions& in, Projected& out) {
  const GeographicLib::TransverseMercator& utm = GeographicLib::TransverseMercator::UTM();
  for (std::size_t i = 0; i < kPositions; ++i) {
    const double lat = in.lat[i], lon = in.lon[i];
    const int zone = GeographicLib::UTMUPS::StandardZone(lat, lon);
    double x = 0, y = 0;
    utm.Forward(6.0 * zone - 183.0, lat, lon, x, y);
    out.easting[i] = x + 500000.0;
    out.northing[i] = lat < 0 ? y + 10000000.0 : y;
  }
}

// PROJ's side: one transformation per zone and hemisphere, and the runs of
// consecutive positions that share one.
class ProjUtm {
 public:
  explicit ProjUtm(const Positions& in) : context_(proj_context_create()) {
    std::size_t begin = 0;
    for (std::size_t i = 1; i <= kPositions; ++i) {
      if (i < kPositions && EpsgCode(in, i) == EpsgCode(in, begin)) continue;
      runs_.push_back({begin, i - begin, Transformation(EpsgCode(in, begin))});
      begin = i;
    }
  }
  ProjUtm(const ProjUtm&) = delete;
  ProjUtm& operator=(const ProjUtm&) = delete;
  ~ProjUtm() {
    for (auto& entry : transformations_) proj_destroy(entry.second);
    proj_context_destroy(context_);
  }

  // EPSG:4326 takes latitude first; the UTM CRS gives easting first. The
  // transformation works in place, so `out` receives the input first.
  void Project(Projected& out) const {
    for (const Run& run : runs_) {
      proj_trans_generic(run.transformation, PJ_FWD, &out.easting[run.begin], sizeof(double),
                         run.count, &out.northing[run.begin], sizeof(double), run.count, nullptr, 0,
                         0, nullptr, 0, 0);
    }
  }

  std::size_t RunCount() const { return runs_.size(); }
  std::size_t ZoneCount() const { return transformations_.size(); }

 private:
  struct Run {
    std::size_t begin, count;
    PJ* transformation;
  };

  static int EpsgCode(const Positions& in, std::size_t i) {
    return (in.lat[i] < 0 ? 32700 : 32600) + UtmZone(in.lat[i], in.lon[i]);
  }

  PJ* Transformation(int epsg) {
    PJ*& transformation = transformations_[epsg];
    if (!transformation) {
      const std::string target = "EPSG:" + std::to_string(epsg);
      transformation = proj_create_crs_to_crs(context_, "EPSG:4326", target.c_str(), nullptr);
      if (!transformation) {
        std::fprintf(stderr, "PROJ cannot make a transformation to %s\n", target.c_str());
        std::exit(1);
      }
    }
    return transformation;
  }

  PJ_CONTEXT* context_;
  std::map<int, PJ*> transformations_;
  std::vector<Run> runs_;
};

void CopyInput(const Positions& in, Projected& out) {
  out.easting = in.lat;
  out.northing = in.lon;
}

void BM_LatLonToUtm(benchmark::State& state) {
  const Positions& in = TrackPositions();
  Projected out;
  for (auto _ : state) {
    ProjectOurs(in, out);
    benchmark::DoNotOptimize(out.easting.data());
    benchmark::DoNotOptimize(out.northing.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kPositions));
}

// The same positions through LatLonToUtmMany's widths (1, 2, 4, 8 lanes), in
// runs of 256 as the walker hands them over; a width the processor lacks is
// skipped.
void BM_LatLonToUtmMany(benchmark::State& state) {
  const auto lanes = static_cast<gpx::UtmLanes>(state.range(0));
  if (!gpx::UtmLanesAvailable(lanes)) {
    state.SkipWithError("this width is not available on this processor");
    return;
  }
  const Positions& in = TrackPositions();
  Projected out;
  constexpr std::size_t kRun = 256;
  for (auto _ : state) {
    for (std::size_t i = 0; i < kPositions; i += kRun) {
      const std::size_t count = kPositions - i < kRun ? kPositions - i : kRun;
      gpx::LatLonToUtmManyIn(lanes, &in.lat[i], &in.lon[i], count, &out.easting[i],
                             &out.northing[i]);
    }
    benchmark::DoNotOptimize(out.easting.data());
    benchmark::DoNotOptimize(out.northing.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kPositions));
}

void BM_GeographicLibUtm(benchmark::State& state) {
  const Positions& in = TrackPositions();
  Projected out;
  for (auto _ : state) {
    ProjectGeographicLib(in, out);
    benchmark::DoNotOptimize(out.easting.data());
    benchmark::DoNotOptimize(out.northing.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kPositions));
}

void BM_ProjUtmPerZone(benchmark::State& state) {
  const Positions& in = TrackPositions();
  const ProjUtm proj(in);
  Projected out;
  for (auto _ : state) {
    state.PauseTiming();
    CopyInput(in, out);
    state.ResumeTiming();
    proj.Project(out);
    benchmark::DoNotOptimize(out.easting.data());
    benchmark::DoNotOptimize(out.northing.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kPositions));
  state.counters["zones"] = static_cast<double>(proj.ZoneCount());
  state.counters["runs"] = static_cast<double>(proj.RunCount());
}

BENCHMARK(BM_LatLonToUtm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LatLonToUtmMany)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeographicLibUtm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjUtmPerZone)->Unit(benchmark::kMillisecond);

// The three must agree (to the accuracy of our series near the central
// meridian) where they chose the same zone, or the comparison means nothing.
bool ResultsAgree() {
  const Positions& in = TrackPositions();
  Projected ours, geographicLib, proj;
  ProjectOurs(in, ours);
  ProjectGeographicLib(in, geographicLib);
  const ProjUtm projUtm(in);
  CopyInput(in, proj);
  projUtm.Project(proj);
  double worstGeographicLib = 0, worstProj = 0;
  std::size_t sameZone = 0;
  for (std::size_t i = 0; i < kPositions; ++i) {
    if (GeographicLib::UTMUPS::StandardZone(in.lat[i], in.lon[i]) != UtmZone(in.lat[i], in.lon[i]))
      continue;
    ++sameZone;
    worstGeographicLib =
        std::fmax(worstGeographicLib, std::fabs(ours.easting[i] - geographicLib.easting[i]));
    worstGeographicLib =
        std::fmax(worstGeographicLib, std::fabs(ours.northing[i] - geographicLib.northing[i]));
    worstProj = std::fmax(worstProj, std::fabs(ours.easting[i] - proj.easting[i]));
    worstProj = std::fmax(worstProj, std::fabs(ours.northing[i] - proj.northing[i]));
  }
  std::printf(
      "%zu of %zu positions in the same zone; largest difference: GeographicLib %.2e m, PROJ %.2e "
      "m\n",
      sameZone, kPositions, worstGeographicLib, worstProj);
  return sameZone > kPositions / 2 && worstGeographicLib < 0.01 && worstProj < 0.01;
}

}  // namespace

int main(int argc, char** argv) {
  if (!ResultsAgree()) return 1;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
