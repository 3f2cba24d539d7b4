// The stand-in core's vertex path as the plug-in drives it: one polyline,
// then vertex after vertex, each followed by its elevation on the vertex just
// added, then the polyline's end. Through the library's exported functions,
// loaded as the plug-in loads it (recording off). The figure is the time per
// vertex (its two calls); pdDrwNew between rounds is not timed.
//
// Usage: standin_core_bench [--core LIB] [benchmark options]

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

using CreateDrawingFn = void* (*)();
using DeleteDrawingFn = std::int32_t (*)(void*);
using DrwNewFn = std::int32_t (*)(void*, const char16_t*, std::int32_t);
using GetFirstObjectFn = void* (*)(void*, std::int32_t);
using AddPolylineFn = void* (*)(void*, std::int32_t, std::int32_t, std::int32_t);
using AddVertexFn = void* (*)(void*, std::int32_t, double, double);
using EndFn = std::int32_t (*)(void*);
using PutFloatFn = std::int32_t (*)(void*, std::int32_t, double);
using MisuseFn = std::int32_t (*)();

constexpr std::int32_t kModelBlock = 10;
constexpr std::int32_t kVertexElevation = 10003;

std::string corePath = PDGPX_STANDIN_CORE;

struct Core {
  void* module = nullptr;
  CreateDrawingFn createDrawing = nullptr;
  DeleteDrawingFn deleteDrawing = nullptr;
  DrwNewFn drwNew = nullptr;
  GetFirstObjectFn getFirstObject = nullptr;
  AddPolylineFn addPolyline = nullptr;
  AddVertexFn addVertex = nullptr;
  EndFn end = nullptr;
  PutFloatFn putFloat = nullptr;
  MisuseFn misuses = nullptr;

  template <typename Fn>
  void Bind(Fn& fn, const char* name) {
    fn = reinterpret_cast<Fn>(dlsym(module, name));
  }
  bool Load() {
    module = dlopen(corePath.c_str(), RTLD_NOW);
    if (module == nullptr) return false;
    Bind(createDrawing, "pdCreateDrawing");
    Bind(deleteDrawing, "pdDeleteDrawing");
    Bind(drwNew, "pdDrwNew");
    Bind(getFirstObject, "pdDrwGetFirstObject");
    Bind(addPolyline, "pdBlockAddPolyline");
    Bind(addVertex, "pdPlineAddVer");
    Bind(end, "pdPlineEnd");
    Bind(putFloat, "pdPropPutFloat");
    Bind(misuses, "pdsiMisuseCount");
    return createDrawing && deleteDrawing && drwNew && getFirstObject && addPolyline && addVertex &&
           end && putFloat && misuses;
  }
  ~Core() {
    if (module != nullptr) dlclose(module);
  }
};

// Polylines of `range(0)` vertices, as many as fit one round of 200000.
void BM_VertexPath(benchmark::State& state) {
  Core core;
  if (!core.Load()) {
    state.SkipWithError("cannot load the stand-in core");
    return;
  }
  const auto perPolyline = static_cast<std::int64_t>(state.range(0));
  const std::int64_t polylines = 200000 / perPolyline;
  void* drawing = core.createDrawing();
  std::int64_t vertices = 0;
  bool failed = false;
  for (auto _ : state) {
    state.PauseTiming();
    core.drwNew(drawing, u"bench", 0);
    void* block = core.getFirstObject(drawing, kModelBlock);
    state.ResumeTiming();
    for (std::int64_t p = 0; p < polylines; ++p) {
      void* polyline = core.addPolyline(block, 0, 0, 0);
      for (std::int64_t v = 0; v < perPolyline; ++v) {
        const auto x = static_cast<double>(v);
        void* vertex = core.addVertex(polyline, 0, x, 2.0 * x);
        failed |= vertex == nullptr || core.putFloat(vertex, kVertexElevation, 0.5 * x) != 1;
      }
      failed |= core.end(polyline) != 1;
    }
    vertices += polylines * perPolyline;
  }
  if (failed || core.misuses() != 0) state.SkipWithError("a call failed");
  core.deleteDrawing(drawing);
  state.SetItemsProcessed(vertices);
  state.counters["ns_per_vertex"] =
      benchmark::Counter(static_cast<double>(vertices) * 1e-9,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_VertexPath)->Arg(2)->Arg(1000)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--core") == 0 && i + 1 < argc) {
      corePath = argv[++i];
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
