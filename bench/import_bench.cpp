// Speed of the native import of a large track file, beside libexpat's bare
// parse of the same file, and the parts of the import on their own: reading
// into the tree, walking it (with projection), and projecting alone.
//
// The file (one million track points, 100 to 150 MB) is taken from
// $PDGPX_BENCH_GPX, or generated on first use as bench/import-bench-1m.gpx in
// the build tree (where bench/import_wine.sh looks for it too) by
// scripts/gen_gpx.py when that exists, else by the small generator below;
// --write-track=<path> only writes it. The core operations are counting fakes in
// the entry-point slots; BM_ImportThroughStandin goes through PdPlug_Import and the stand-in core
// library instead (its recording off).

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <expat.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/track_positions.h"
#include "core/core_binding.h"
#include "gpx/gpx_walker.h"
#include "gpx/number_text.h"
#include "gpx/utm.h"
#include "platform/text16.h"
#include "plugin/core_dll_name.h"
#include "plugin/import_driver.h"
#include "plugin/pdplug.h"
#include "tests/support/fake_core.h"
#include "tests/support/reference_import.h"
#include "xml/xml_element.h"
#include "xml/xml_parser.h"

namespace {

constexpr int kTrackPoints = 1000000;

// ---- The test file ----

bool Exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && info.st_size > 0;
}

std::uint64_t FileSize(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

// A track as a GPS logger writes it: one segment after every 20000 points
// (so each segment is one polyline of the core), one line per point with
// elevation and time (about 100 bytes), a few waypoints in front.
bool GenerateTrack(const std::string& path, int points) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  std::fputs(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<gpx version=\"1.1\" creator=\"import-bench\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
      "  <metadata><name>Benchmark track</name><time>2024-06-01T08:00:00Z</time></metadata>\n",
      out);
  for (int i = 0; i < 10; ++i) {
    std::fprintf(out,
                 "  <wpt lat=\"%.7f\" lon=\"%.7f\">\n    <ele>%.1f</ele>\n    <name>Caf\xC3\xA9 "
                 "%d</name>\n  </wpt>\n",
                 46.5 + i * 0.01, 7.5 + i * 0.01, 500.0 + i, i);
  }
  std::fputs("  <trk>\n    <name>Track</name>\n", out);
  std::uint32_t state = 12345;
  double lat = 46.5;
  double lon = 7.5;
  double ele = 600.0;
  for (int i = 0; i < points; ++i) {
    if (i % 20000 == 0) {
      if (i != 0) std::fputs("    </trkseg>\n", out);
      std::fputs("    <trkseg>\n", out);
    }
    state = state * 1664525u + 1013904223u;
    lat += (static_cast<int>((state >> 8) % 2001) - 1000) * 1e-7;
    lon += (static_cast<int>((state >> 12) % 2001) - 1000) * 1e-7;
    ele += (static_cast<int>((state >> 16) % 21) - 10) * 0.1;
    const int seconds = i % 60;
    const int minutes = (i / 60) % 60;
    const int hours = (i / 3600) % 24;
    std::fprintf(out,
                 "  <trkpt lat=\"%.7f\" lon=\"%.7f\"><ele>%.1f</ele>"
                 "<time>2024-06-%02dT%02d:%02d:%02dZ</time></trkpt>\n",
                 lat, lon, ele, 1 + i / 86400, hours, minutes, seconds);
  }
  std::fputs("    </trkseg>\n  </trk>\n</gpx>\n", out);
  return std::fclose(out) == 0;
}

// Writes the benchmark's track file: scripts/gen_gpx.py when it is there
// (25 segments of 40000 points, under the per-segment limit), else the
// generator above.
bool MakeTrackFile(const std::string& path) {
  const std::string script = PDGPX_SOURCE_DIR "/scripts/gen_gpx.py";
  if (Exists(script)) {
    const std::string command = "python3 '" + script + "' --points " +
                                std::to_string(kTrackPoints) +
                                " --segments 25 --waypoints 20 -o '" + path + "'";
    if (std::system(command.c_str()) == 0 && Exists(path)) return true;
  }
  return GenerateTrack(path, kTrackPoints);
}

const std::string& TrackFile() {
  static const std::string path = [] {
    if (const char* given = std::getenv("PDGPX_BENCH_GPX")) return std::string(given);
    const std::string generated = PDGPX_BENCH_GPX_DEFAULT;
    // Written aside and renamed, so that a run cut short leaves no partial
    // file for the next run to take as the input.
    const std::string partial = generated + ".part";
    if (!Exists(generated) &&
        (!MakeTrackFile(partial) || std::rename(partial.c_str(), generated.c_str()) != 0)) {
      std::fprintf(stderr, "cannot write %s\n", generated.c_str());
      std::exit(1);
    }
    return generated;
  }();
  return path;
}

std::u16string TrackFile16() { return platform::Utf8ToUtf16(TrackFile()); }

// ---- Counting core functions: tests/support/fake_core.h ----

using test_support::CountingCore;
using test_support::tally;
using test_support::Tally;

void SetRates(benchmark::State& state, std::uint64_t points) {
  const auto iterations = static_cast<std::int64_t>(state.iterations());
  state.SetBytesProcessed(iterations * static_cast<std::int64_t>(FileSize(TrackFile())));
  state.counters["points/s"] = benchmark::Counter(
      static_cast<double>(points) * static_cast<double>(iterations), benchmark::Counter::kIsRate);
}

// ---- libexpat, bare: no handlers ----

void BM_ExpatBareParse(benchmark::State& state) {
  const std::string& path = TrackFile();
  std::vector<char> block(64 * 1024);
  for (auto _ : state) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
      state.SkipWithError("cannot open the track file");
      return;
    }
    XML_Parser parser = XML_ParserCreate(nullptr);
    bool ok = true;
    for (;;) {
      const std::size_t got = std::fread(block.data(), 1, block.size(), in);
      const bool last = got < block.size();
      if (XML_Parse(parser, block.data(), static_cast<int>(got), last) != XML_STATUS_OK) {
        ok = false;
        break;
      }
      if (last) break;
    }
    XML_ParserFree(parser);
    std::fclose(in);
    if (!ok) {
      state.SkipWithError("expat refused the track file");
      return;
    }
  }
  SetRates(state, kTrackPoints);
}

// ---- The whole import, and its parts ----

void BM_Import(benchmark::State& state) {
  const CountingCore core;
  const std::u16string path = TrackFile16();
  for (auto _ : state) {
    tally = Tally{};
    if (ImportGpxFile(path.c_str(), test_support::kDrawing) != 1) {
      state.SkipWithError("the track file was not read");
      return;
    }
    benchmark::DoNotOptimize(tally.checksum);
  }
  state.counters["vertices"] = static_cast<double>(tally.vertices);
  SetRates(state, tally.vertices);
}

void BM_ReadOnly(benchmark::State& state) {
  const std::u16string path = TrackFile16();
  for (auto _ : state) {
    CXmlParser parser;
    if (!parser.ParseFile(path.c_str())) {
      state.SkipWithError("the track file was not read");
      return;
    }
    benchmark::DoNotOptimize(parser.rootList->items.head);
  }
  SetRates(state, kTrackPoints);
}

void BM_WalkOnly(benchmark::State& state) {
  const CountingCore core;
  const std::u16string path = TrackFile16();
  CXmlParser parser;
  if (!parser.ParseFile(path.c_str())) {
    state.SkipWithError("the track file was not read");
    return;
  }
  for (auto _ : state) {
    tally = Tally{};
    DrawGpxTree(*parser.rootList, path.c_str(), test_support::kDrawing);
    benchmark::DoNotOptimize(tally.checksum);
  }
  SetRates(state, tally.vertices);
}

// The track file's positions, as the walk reads them; false, with the
// benchmark told why, when the file was not read.
bool ReadTrackPositions(benchmark::State& state, std::vector<double>& positions) {
  CXmlParser parser;
  if (!parser.ParseFile(TrackFile16().c_str())) {
    state.SkipWithError("the track file was not read");
    return false;
  }
  positions = bench::TrackPositions(parser);
  return true;
}

// Projection of the file's own positions, as the walk does them.
void BM_ProjectOnly(benchmark::State& state) {
  std::vector<double> positions;
  if (!ReadTrackPositions(state, positions)) return;
  for (auto _ : state) {
    double sum = 0;
    for (std::size_t i = 0; i < positions.size(); i += 2) {
      double easting = 0;
      double northing = 0;
      LatLonToUtm(positions[i], positions[i + 1], easting, northing);
      sum += easting + northing;
    }
    benchmark::DoNotOptimize(sum);
  }
  SetRates(state, positions.size() / 2);
}

// The same positions through the walk's projection, LatLonToUtmMany, in the
// width given (1, 4 or 8 lanes; 0: the width it chooses), in runs of 256
// as the walk hands them over.
void BM_ProjectOnlyInLanes(benchmark::State& state) {
  const auto lanes =
      state.range(0) == 0 ? gpx::ChosenUtmLanes() : static_cast<gpx::UtmLanes>(state.range(0));
  if (!gpx::UtmLanesAvailable(lanes)) {
    state.SkipWithError("this width is not available on this processor");
    return;
  }
  std::vector<double> positions;
  if (!ReadTrackPositions(state, positions)) return;
  for (auto _ : state) benchmark::DoNotOptimize(bench::ProjectInLanes(positions, lanes));
  SetRates(state, positions.size() / 2);
}

// The attribute path of one track point on its own: its start tag's
// attribute text taken apart into attributes (reusing the last ones, as the
// streaming import does), then lat and lon looked up and read as numbers.
// Texts of the generator's shape, in memory, so that nothing else counts.
void BM_TrackPointAttributes(benchmark::State& state) {
  constexpr int kTexts = 4096;
  std::vector<std::u16string> texts;
  texts.reserve(kTexts);
  std::uint64_t seed = 12345;
  for (int i = 0; i < kTexts; ++i) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    char text[80];
    std::snprintf(text, sizeof text, " lat=\"%.7f\" lon=\"%.7f\"",
                  46.0 + static_cast<double>(seed >> 40) * 1e-7,
                  7.0 + static_cast<double>((seed >> 16) & 0xFFFFFF) * 1e-7);
    texts.emplace_back(text, text + std::strlen(text));
  }
  CXmlParser parser;
  CXmlElemList list(nullptr);
  CXmlElement* point = list.AddElement(u"trkpt");
  CZoList spares;
  if (!parser.IsReady() || point == nullptr) {
    state.SkipWithError("no memory");
    return;
  }
  double sum = 0;
  std::size_t done = 0;
  for (auto _ : state) {
    for (const std::u16string& text : texts) {
      std::memcpy(parser.attrText, text.c_str(), (text.size() + 1) * sizeof(char16_t));
      spares.TakeAll(point->attrs);
      if (!point->ReadAttrsChecked(parser, &spares)) {
        state.SkipWithError("no memory");
        return;
      }
      if (point->GetAttr(u"lat")) sum += gpx::ReadNumber(attrValueBuffer);
      if (point->GetAttr(u"lon")) sum += gpx::ReadNumber(attrValueBuffer);
    }
    done += texts.size();
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(static_cast<std::int64_t>(done));
  spares.TakeAll(point->attrs);
  spares.RemoveAll();
}
BENCHMARK(BM_TrackPointAttributes)->Unit(benchmark::kMicrosecond);

#if defined(PDGPX_STANDIN_CORE_DIR)
// The import as the host makes it: PdPlug_Import loads and binds the stand-in
// core, which builds a real drawing (recording off), and frees it again.
void BM_ImportThroughStandin(benchmark::State& state) {
  const std::string library = std::string(PDGPX_STANDIN_CORE_DIR) + "/libPandrel.so";
  // Our own reference keeps the drawing alive between imports.
  void* module = dlopen(library.c_str(), RTLD_NOW);
  if (module == nullptr) {
    state.SkipWithError("cannot load the stand-in core");
    return;
  }
  using CreateFn = void* (*)();
  using DeleteFn = std::int32_t (*)(void*);
  using CountFn = std::int32_t (*)(void*);
  auto create = reinterpret_cast<CreateFn>(dlsym(module, "pdCreateDrawing"));
  auto destroy = reinterpret_cast<DeleteFn>(dlsym(module, "pdDeleteDrawing"));
  auto polylines = reinterpret_cast<CountFn>(dlsym(module, "pdsiPolylineCount"));
  // A short relative name, within the 63 characters a core library name may have.
  const std::u16string path = TrackFile16();
  char previous[4096];
  if (getcwd(previous, sizeof previous) == nullptr || chdir(PDGPX_STANDIN_CORE_DIR) != 0) {
    state.SkipWithError("cannot enter the stand-in's folder");
    dlclose(module);
    return;
  }
  PdPlug_SetCoreDLL(u"./libPandrel.so");
  void* drawing = create();
  for (auto _ : state) {
    if (PdPlug_Import(0, drawing, path.c_str(), 0, 0) != 1) {
      state.SkipWithError("the import failed");
      break;
    }
  }
  state.counters["polylines"] = polylines(drawing);
  destroy(drawing);
  dlclose(module);
  plugin::ResetCoreDllName();
  if (chdir(previous) != 0) state.SkipWithError("cannot return to the working folder");
  SetRates(state, kTrackPoints);
}
BENCHMARK(BM_ImportThroughStandin)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

BENCHMARK(BM_ExpatBareParse)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Import)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WalkOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProjectOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProjectOnlyInLanes)
    ->Arg(0)
    ->Arg(1)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

// --write-track=<path> writes the generated track file and exits (for the
// Wine timing script); everything else is Google Benchmark's.
int main(int argc, char** argv) {
  const std::string option = "--write-track=";
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], option.c_str(), option.size()) == 0) {
      return MakeTrackFile(argv[i] + option.size()) ? 0 : 1;
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
