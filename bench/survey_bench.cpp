// The host's survey of a GPX file, fed in the 64 KB pieces that the host
// reads: bytes per second on documents of track points (with elevation and
// time, the common case) and of waypoints with names.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "standin/host/gpx_survey.h"

namespace {

constexpr std::size_t kPiece = 1 << 16;

std::string TrackDocument(int points) {
  std::string text = "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\"><trk><trkseg>\n";
  char row[200];
  for (int i = 0; i < points; ++i) {
    std::snprintf(row, sizeof row,
                  "  <trkpt lat=\"%.7f\" lon=\"%.7f\"><ele>%.1f</ele>"
                  "<time>2024-05-01T10:%02d:%02dZ</time></trkpt>\n",
                  47.0 + i * 1e-6, 11.9 + i * 2e-6, 400.0 + i % 300, i / 60 % 60, i % 60);
    text += row;
    // Segments of 10000 points, as a logger writes them.
    if (i % 10000 == 9999) text += "</trkseg><trkseg>\n";
  }
  return text + "</trkseg></trk></gpx>\n";
}

std::string WaypointDocument(int waypoints) {
  std::string text = "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\">\n";
  char row[200];
  for (int i = 0; i < waypoints; ++i) {
    std::snprintf(row, sizeof row,
                  "  <wpt lat=\"%.5f\" lon=\"%.5f\"><ele>%d</ele><name>Place %d</name></wpt>\n",
                  47.0 + i * 1e-4, 8.5 + i * 1e-4, 400 + i % 900, i);
    text += row;
  }
  return text + "</gpx>\n";
}

void Survey(benchmark::State& state, const std::string& document) {
  for (auto _ : state) {
    host::GpxSurvey survey;
    for (std::size_t at = 0; at < document.size(); at += kPiece) {
      const std::size_t left = document.size() - at;
      survey.Feed(document.data() + at, left < kPiece ? left : kPiece);
    }
    benchmark::DoNotOptimize(survey.positions());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document.size()));
}

void BM_SurveyTrackPoints(benchmark::State& state) {
  static const std::string document = TrackDocument(200000);
  Survey(state, document);
}
BENCHMARK(BM_SurveyTrackPoints)->Unit(benchmark::kMillisecond);

void BM_SurveyWaypoints(benchmark::State& state) {
  static const std::string document = WaypointDocument(100000);
  Survey(state, document);
}
BENCHMARK(BM_SurveyWaypoints)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
