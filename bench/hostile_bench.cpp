// Time and peak memory of importing the hostile fixtures through
// PdPlug_Import with the stand-in core library (recording off), at growing
// sizes, to show that each grows linearly with the file: every family reports
// its complexity fit (BigO and RMS, against the file's size in bytes).
//
// Counters: bytes_per_second; peak_MB, the process's peak resident memory
// during the import (VmHWM after resetting it through /proc/self/clear_refs);
// growth_MB, that peak less the resident memory before the import.
//
// Fixtures are generated once per size into a temporary folder, removed at
// exit.
//
// Figures of one run (native RelWithDebInfo build, g++ 12, x86-64 at 2.4 GHz):
//   family                     sizes            throughput     fit (RMS)  growth at the largest
//   nested start tags, open    1e4..1e6 levels  36-40 MB/s     O(N) 0 %   146 MB (1e6: 74 ms)
//   nested, all ended          1e4..1e6 levels  58-83 MB/s     O(N) 5 %   146 MB (1e6: 115 ms)
//   one long name text         1e6..1e8 chars   141-160 MB/s   O(N) 1 %   251 MB (1e8: 0.66 s)
//   one track segment          1e4..1e6 points  44-59 MB/s     O(N) 1 %   494 MB (59 MB: 0.96 s)
//   one-point segments         1e3..1e5         77-95 MB/s     O(N) 3 %   62 MB (1e5: 76 ms)
// and for the fixed cases: attribute text of 249999 characters 1.3 ms,
// 62496 attributes 3.8 ms, 100000 attributes (refused at the limit) 0.9 ms;
// a MB of garbage, NUL bytes or less-than signs 0.2-4 ms; ten million
// characters of an endless comment or instruction 11 and 7.6 ms; every
// small case 0.2 ms (mostly loading and binding the core library). The
// growth of the small cases is the parser's buffers (about 1 MB) and the
// file block: 2 MB.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/dynlib.h"
#include "platform/text16.h"
#include "plugin/core_dll_name.h"
#include "plugin/pdplug.h"
#include "tests/hostile/hostile_cases.h"
#include "tests/hostile/hostile_check.h"

namespace {

namespace fs = std::filesystem;

// ---- the stand-in core and the fixtures -------------------------------------------

class Setting {
 public:
  Setting()
      : folder_(fs::temp_directory_path() / ("pdgpx-hostile-bench-" + std::to_string(getpid()))) {
    fs::create_directories(folder_);
    std::string core = PDGPX_HOSTILE_CORE;
    if (core.size() > plugin::kCoreDllNameSize - 1) {
      const fs::path full(core);
      fs::current_path(full.parent_path());
      core = "./" + full.filename().string();
    }
    coreName_ = platform::Utf8ToUtf16(core);
    module_ = platform::OpenLibrary(coreName_.c_str());
    if (module_ != nullptr) {
      reinterpret_cast<void (*)(std::int32_t)>(platform::LookupSymbol(module_, "pdsiSetRecording"))(
          0);
    }
  }
  ~Setting() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
    if (module_ != nullptr) platform::CloseLibrary(module_);
  }
  Setting(const Setting&) = delete;
  Setting& operator=(const Setting&) = delete;

  bool ready() const { return module_ != nullptr; }
  const std::u16string& coreName() const { return coreName_; }

  void* NewDrawing() const {
    return reinterpret_cast<void* (*)()>(platform::LookupSymbol(module_, "pdCreateDrawing"))();
  }
  void DeleteDrawing(void* drawing) const {
    reinterpret_cast<std::int32_t (*)(void*)>(platform::LookupSymbol(module_, "pdDeleteDrawing"))(
        drawing);
  }

  // The fixture `family` of size `n`, generated on first use.
  const fs::path& Fixture(const std::string& family, std::uint64_t n,
                          void (*generate)(hostile::Sink&, std::uint64_t)) {
    const std::string key = family + "-" + std::to_string(n);
    auto found = files_.find(key);
    if (found != files_.end()) return found->second;
    const fs::path path = folder_ / (key + ".gpx");
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file != nullptr) {
      {
        hostile::FileSink sink(file);
        generate(sink, n);
      }
      std::fclose(file);
    }
    return files_.emplace(key, path).first->second;
  }

 private:
  fs::path folder_;
  std::u16string coreName_;
  platform::ModuleHandle module_ = nullptr;
  std::map<std::string, fs::path> files_;
};

Setting& TheSetting() {
  static Setting setting;
  return setting;
}

// ---- resident memory --------------------------------------------------------------

// Resets the peak resident memory to the current one.
void ResetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

// ---- the benchmarks -----------------------------------------------------------------

void ImportFixture(benchmark::State& state, const std::string& family,
                   void (*generate)(hostile::Sink&, std::uint64_t)) {
  Setting& setting = TheSetting();
  if (!setting.ready()) {
    state.SkipWithError("the stand-in core could not be loaded");
    return;
  }
  const auto n = static_cast<std::uint64_t>(state.range(0));
  const fs::path& path = setting.Fixture(family, n, generate);
  const std::u16string fileName = platform::Utf8ToUtf16(path.string());
  const auto bytes = static_cast<std::int64_t>(fs::file_size(path));
  PdPlug_SetCoreDLL(setting.coreName().c_str());
  double peakMb = 0;
  double growthMb = 0;
  std::int32_t result = -1;
  for (auto _ : state) {
    state.PauseTiming();
    void* drawing = setting.NewDrawing();
    ResetPeak();
    const double before = hostile::StatusKb("VmRSS");
    state.ResumeTiming();
    result = PdPlug_Import(0, drawing, fileName.c_str(), 0, 0);
    state.PauseTiming();
    const double peak = hostile::StatusKb("VmHWM");
    peakMb = std::max(peakMb, peak / 1024);
    growthMb = std::max(growthMb, (peak - before) / 1024);
    setting.DeleteDrawing(drawing);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  state.SetComplexityN(bytes);
  state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["peak_MB"] = peakMb;
  state.counters["growth_MB"] = growthMb;
  state.counters["result"] = result;
}

void Fixed(hostile::Sink& sink, std::uint64_t index) { hostile::Cases()[index].generate(sink); }

// The cases of the table, by name: one figure each (no fit).
void ImportCase(benchmark::State& state, const char* name) {
  const hostile::Case* c = hostile::FindCase(name);
  const auto index = static_cast<std::int64_t>(c - hostile::Cases().data());
  if (state.range(0) != index) {
    state.SkipWithError("wrong case index");
    return;
  }
  ImportFixture(state, name, Fixed);
}

#define PDGPX_SIZES(first, last) RangeMultiplier(10)->Range(first, last)

BENCHMARK_CAPTURE(ImportFixture, nested_unclosed, "nested-unclosed", hostile::NestedUnclosedOf)
    ->PDGPX_SIZES(10000, 1000000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ImportFixture, nested_closed, "nested-closed", hostile::NestedClosedOf)
    ->PDGPX_SIZES(10000, 1000000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ImportFixture, long_text, "long-text", hostile::LongTextOf)
    ->PDGPX_SIZES(1000000, 100000000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ImportFixture, segment, "segment", hostile::Segment)
    ->PDGPX_SIZES(10000, 1000000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ImportFixture, one_point_segments, "one-point-segments",
                  hostile::OnePointSegmentsOf)
    ->PDGPX_SIZES(1000, 100000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// Every case of the table at its own size, by name.
void RegisterCases() {
  for (const hostile::Case& c : hostile::Cases()) {
    benchmark::RegisterBenchmark((std::string("ImportCase/") + c.name).c_str(), ImportCase, c.name)
        ->Arg(static_cast<std::int64_t>(&c - hostile::Cases().data()))
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  RegisterCases();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
