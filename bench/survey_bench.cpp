// The host's survey of a GPX file beside the plug-in's import of the same
// bytes (into core functions that only count, so that the import's figure
// is the plug-in's own): bytes per second on documents of track points
// (with elevation and time, the common case) and of waypoints with names.
// The survey's cost is quoted as its time over the import's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "plugin/import_driver.h"
#include "standin/host/gpx_survey.h"
#include "tests/support/fake_core.h"

namespace {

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

const std::string& Tracks() {
  static const std::string document = TrackDocument(200000);
  return document;
}
const std::string& Waypoints() {
  static const std::string document = WaypointDocument(100000);
  return document;
}

void Survey(benchmark::State& state, const std::string& document) {
  for (auto _ : state) {
    host::GpxSurvey survey;
    if (!survey.ReadBytes(document.data(), document.size())) state.SkipWithError("refused");
    benchmark::DoNotOptimize(survey.positions());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document.size()));
}

void Import(benchmark::State& state, const std::string& document) {
  test_support::CountingCore core;
  const auto* bytes = reinterpret_cast<const unsigned char*>(document.data());
  for (auto _ : state) {
    if (plugin::ImportGpxBytes(bytes, document.size(), u"t.gpx", test_support::kDrawing) != 1) {
      state.SkipWithError("refused");
    }
    benchmark::DoNotOptimize(test_support::tally.checksum);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document.size()));
}

void BM_SurveyTrackPoints(benchmark::State& state) { Survey(state, Tracks()); }
BENCHMARK(BM_SurveyTrackPoints)->Unit(benchmark::kMillisecond);
void BM_ImportTrackPoints(benchmark::State& state) { Import(state, Tracks()); }
BENCHMARK(BM_ImportTrackPoints)->Unit(benchmark::kMillisecond);

void BM_SurveyWaypoints(benchmark::State& state) { Survey(state, Waypoints()); }
BENCHMARK(BM_SurveyWaypoints)->Unit(benchmark::kMillisecond);
void BM_ImportWaypoints(benchmark::State& state) { Import(state, Waypoints()); }
BENCHMARK(BM_ImportWaypoints)->Unit(benchmark::kMillisecond);

// The survey of a file of the caller's, held in memory, when
// PDGPX_SURVEY_FILE names one: its time beside the host's own "import N ms"
// of the same file (the plug-in drawing into the stand-in core).
void BM_SurveyOfFile(benchmark::State& state, const std::string& document) {
  Survey(state, document);
}

std::string FileBytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace

int main(int argc, char** argv) {
  std::string document;
  if (const char* path = std::getenv("PDGPX_SURVEY_FILE")) {
    document = FileBytes(path);
    benchmark::RegisterBenchmark("BM_SurveyOfFile", BM_SurveyOfFile, document)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
