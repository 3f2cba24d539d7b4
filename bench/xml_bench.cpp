// The XML reader against libexpat on one large GPX file, in one run:
//   ParseFile          builds the whole tree (parser set-up and teardown not timed)
//   ParseFileAndFree   the same with the parser's construction and destruction
//   ExpatTokenize      libexpat with empty handlers: tokenising only
//   TreeMemory         heap bytes the tree holds, per byte of the file
// and at the end the ratio of the two throughputs (ParseFile / expat).
//
// The file is $PDGPX_BENCH_GPX, or generated once by scripts/gen_gpx.py
// (1 million track points with elevation and time, about 130 MB) into the
// build tree.
#include <benchmark/benchmark.h>
#include <expat.h>
#include <malloc.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/text16.h"
#include "xml/node_heap.h"
#include "xml/xml_element.h"
#include "xml/xml_parser.h"

namespace {

bool Exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

const std::string& InputPath() {
  static const std::string path = [] {
    if (const char* given = std::getenv("PDGPX_BENCH_GPX")) return std::string(given);
    const std::string generated = PDGPX_BENCH_GPX_DEFAULT;
    if (!Exists(generated)) {
      std::fprintf(stderr, "generating %s ...\n", generated.c_str());
      const std::string command = "python3 '" PDGPX_GEN_GPX "' --points 1000000 --output '" +
                                  generated + ".part' && mv '" + generated + ".part' '" +
                                  generated + "'";
      if (std::system(command.c_str()) != 0 || !Exists(generated)) {
        std::fprintf(stderr, "cannot generate %s\n", generated.c_str());
        std::exit(1);
      }
    }
    return generated;
  }();
  return path;
}

double FileBytes() {
  struct stat info {};
  stat(InputPath().c_str(), &info);
  return static_cast<double>(info.st_size);
}

void SetThroughput(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FileBytes()));
  state.counters["MB/s"] =
      benchmark::Counter(FileBytes() / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ParseFile(benchmark::State& state) {
  const std::u16string path = platform::Utf8ToUtf16(InputPath());
  for (auto _ : state) {
    state.PauseTiming();
    auto* parser = new CXmlParser();
    state.ResumeTiming();
    if (!parser->ParseFile(path.c_str())) state.SkipWithError("ParseFile failed");
    state.PauseTiming();
    delete parser;
    state.ResumeTiming();
  }
  SetThroughput(state);
}

void BM_ParseFileAndFree(benchmark::State& state) {
  const std::u16string path = platform::Utf8ToUtf16(InputPath());
  for (auto _ : state) {
    CXmlParser parser;
    if (!parser.ParseFile(path.c_str())) state.SkipWithError("ParseFile failed");
  }
  SetThroughput(state);
}

void XMLCALL ExpatStart(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL ExpatEnd(void*, const XML_Char*) {}
void XMLCALL ExpatText(void*, const XML_Char*, int) {}

bool ExpatRead(const std::string& path) {
  XML_Parser parser = XML_ParserCreate(nullptr);
  XML_SetElementHandler(parser, ExpatStart, ExpatEnd);
  XML_SetCharacterDataHandler(parser, ExpatText);
  std::FILE* file = std::fopen(path.c_str(), "rb");
  bool ok = file != nullptr;
  constexpr int kBlock = 1 << 16;
  while (ok) {
    void* buffer = XML_GetBuffer(parser, kBlock);
    const auto got = static_cast<int>(std::fread(buffer, 1, kBlock, file));
    ok = XML_ParseBuffer(parser, got, got == 0) == XML_STATUS_OK;
    if (got == 0) break;
  }
  if (file != nullptr) std::fclose(file);
  XML_ParserFree(parser);
  return ok;
}

void BM_ExpatTokenize(benchmark::State& state) {
  const std::string path = InputPath();
  for (auto _ : state) {
    if (!ExpatRead(path)) state.SkipWithError("expat failed");
  }
  SetThroughput(state);
}

// Heap blocks, blocks malloc mapped itself, and the node pool's chunks,
// which it maps directly.
std::size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd + xml::heap::PoolBytes();
}

void BM_TreeMemory(benchmark::State& state) {
  const std::u16string path = platform::Utf8ToUtf16(InputPath());
  double perByte = 0;
  double treeBytes = 0;
  for (auto _ : state) {
    auto* parser = new CXmlParser();
    const std::size_t before = HeapInUse();
    parser->ParseFile(path.c_str());
    treeBytes = static_cast<double>(HeapInUse() - before);
    perByte = treeBytes / FileBytes();
    delete parser;
  }
  state.counters["tree_MB"] = treeBytes / 1e6;
  state.counters["bytes_per_file_byte"] = perByte;
}

BENCHMARK(BM_ParseFile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_ParseFileAndFree)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_ExpatTokenize)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_TreeMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

// The console output, plus the throughputs kept for the closing ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const auto found = run.counters.find("MB/s");
      if (found != run.counters.end()) rates_[run.run_name.function_name] = found->second.value;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const auto ours = rates_.find("BM_ParseFile");
    const auto expat = rates_.find("BM_ExpatTokenize");
    if (ours != rates_.end() && expat != rates_.end() && expat->second > 0) {
      std::printf("ParseFile %.1f MB/s, expat %.1f MB/s, ratio %.2f\n", ours->second, expat->second,
                  ours->second / expat->second);
    }
  }

 private:
  std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  InputPath();  // generate before anything is timed
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
