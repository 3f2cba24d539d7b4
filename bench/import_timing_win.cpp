// Windows timing host for the import (run under Wine by bench/import_wine.sh).
//
//   import_timing.exe <gpx file> [repetitions]
//                     [--fake | --read | --walk | --linked | --project
//                      | --project-lanes=N]
//                     [--vertices=N]
//   import_timing.exe --vertex-path=N [repetitions]
//
// By default it loads pdgpx.dll and the stand-in core Pandrel.dll from its own
// folder, creates a drawing in the core, and times PdPlug_Import on the file
// (the plug-in loads, binds and frees the core library in each import, as in
// the host). With --fake it times the import driver linked in, with counting
// functions in the core entry-point slots (no library at all); with --read
// it times only the reading of the file into the element tree, with --walk
// only the walk of a tree read beforehand (fake core functions); with
// --linked it calls the PdPlug_Import linked into this program, not the
// DLL's, with the stand-in core (to tell the DLL's cost apart); with
// --project only the projection of the file's track points, read
// beforehand (the counterpart of import_bench's BM_ProjectOnly), one by one
// with LatLonToUtm; with --project-lanes=N the same through the walk's
// LatLonToUtmManyIn in N lanes (1, 2, 4, 8; 0: the width it chooses), in
// runs of 256 (BM_ProjectOnlyInLanes). Prints the
// best of the repetitions as seconds, MB/s (2^20 bytes) and points/s. With
// --vertices=N it also fails unless the import made N polyline vertices (a
// check that the timed import is a real one).
//
// With --vertex-path=N it times only the stand-in core's vertex path, as
// standin_core_bench does natively: through Pandrel.dll's exports, rounds of
// polylines of N vertices (200000 vertices a round), each vertex added and
// then given its elevation, the round's pdDrwNew not timed. Prints the best
// round as nanoseconds per vertex.

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/track_positions.h"
#include "core/core_binding.h"
#include "gpx/number_text.h"
#include "gpx/utm.h"
#include "gpx/utm_lanes.h"
#include "plugin/import_driver.h"
#include "plugin/pdplug.h"
#include "tests/support/fake_core.h"
#include "tests/support/reference_import.h"
#include "xml/xml_element.h"
#include "xml/xml_parser.h"

namespace {

using ImportFn = std::int32_t(__stdcall*)(std::int32_t, void*, const wchar_t*, std::uintptr_t,
                                          std::uintptr_t);
using CreateDrawingFn = void*(__stdcall*)();
using CountFn = std::int32_t(__stdcall*)(void*);
using CountAtFn = std::int32_t(__stdcall*)(void*, std::int32_t);

// An entry point of a loaded library as its own function type.
template <typename F>
F Lookup(HMODULE module, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

std::wstring OwnFolder() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length);
  const std::size_t slash = folder.find_last_of(L"\\/");
  return slash == std::wstring::npos ? L"." : folder.substr(0, slash);
}

double Seconds(LARGE_INTEGER from, LARGE_INTEGER to) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// The sum of every projected coordinate, so that no projection is left out.
double ProjectAll(const std::vector<double>& positions) {
  double sum = 0.0;
  for (std::size_t i = 0; i + 1 < positions.size(); i += 2) {
    double easting = 0.0;
    double northing = 0.0;
    LatLonToUtm(positions[i], positions[i + 1], easting, northing);
    sum += easting + northing;
  }
  return sum;
}

std::uint64_t FileSize(const wchar_t* path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data)) return 0;
  return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// The stand-in core's exports the vertex path takes, from its library.
struct VertexPathCore {
  using DrwNewFn = std::int32_t(__stdcall*)(void*, const char16_t*, std::int32_t);
  using GetFirstObjectFn = void*(__stdcall*)(void*, std::int32_t);
  using AddPolylineFn = void*(__stdcall*)(void*, std::int32_t, std::int32_t, std::int32_t);
  using AddVertexFn = void*(__stdcall*)(void*, std::int32_t, double, double);
  using EndFn = std::int32_t(__stdcall*)(void*);
  using PutFloatFn = std::int32_t(__stdcall*)(void*, std::int32_t, double);
  using MisuseFn = std::int32_t(__stdcall*)();

  CreateDrawingFn createDrawing = nullptr;
  DrwNewFn drwNew = nullptr;
  GetFirstObjectFn getFirstObject = nullptr;
  AddPolylineFn addPolyline = nullptr;
  AddVertexFn addVertex = nullptr;
  EndFn end = nullptr;
  PutFloatFn putFloat = nullptr;
  MisuseFn misuses = nullptr;

  bool Bind(HMODULE core) {
    createDrawing = Lookup<CreateDrawingFn>(core, "pdCreateDrawing");
    drwNew = Lookup<DrwNewFn>(core, "pdDrwNew");
    getFirstObject = Lookup<GetFirstObjectFn>(core, "pdDrwGetFirstObject");
    addPolyline = Lookup<AddPolylineFn>(core, "pdBlockAddPolyline");
    addVertex = Lookup<AddVertexFn>(core, "pdPlineAddVer");
    end = Lookup<EndFn>(core, "pdPlineEnd");
    putFloat = Lookup<PutFloatFn>(core, "pdPropPutFloat");
    misuses = Lookup<MisuseFn>(core, "pdsiMisuseCount");
    return createDrawing && drwNew && getFirstObject && addPolyline && addVertex && end &&
           putFloat && misuses;
  }
};

int TimeVertexPath(long long perPolyline, int repetitions) {
  constexpr long long kVerticesPerRound = 200000;
  constexpr std::int32_t kModelBlock = 10;
  constexpr std::int32_t kVertexElevation = 10003;
  if (perPolyline < 1 || perPolyline > kVerticesPerRound) {
    std::fprintf(stderr, "--vertex-path takes 1 to %lld vertices a polyline\n", kVerticesPerRound);
    return 2;
  }
  HMODULE module = LoadLibraryW((OwnFolder() + L"\\Pandrel.dll").c_str());
  VertexPathCore core;
  if (module == nullptr || !core.Bind(module)) {
    std::fprintf(stderr, "cannot load Pandrel.dll and its exports beside the program\n");
    return 2;
  }
  const long long polylines = kVerticesPerRound / perPolyline;
  void* drawing = core.createDrawing();
  bool failed = drawing == nullptr;
  double best = 1e300;
  for (int round = 0; round < repetitions && !failed; ++round) {
    core.drwNew(drawing, u"bench", 0);
    void* block = core.getFirstObject(drawing, kModelBlock);
    LARGE_INTEGER start, stop;
    QueryPerformanceCounter(&start);
    for (long long p = 0; p < polylines; ++p) {
      void* polyline = core.addPolyline(block, 0, 0, 0);
      for (long long v = 0; v < perPolyline; ++v) {
        const auto x = static_cast<double>(v);
        void* vertex = core.addVertex(polyline, 0, x, 2.0 * x);
        failed |= vertex == nullptr || core.putFloat(vertex, kVertexElevation, 0.5 * x) != 1;
      }
      failed |= core.end(polyline) != 1;
    }
    QueryPerformanceCounter(&stop);
    const double seconds = Seconds(start, stop);
    if (seconds < best) best = seconds;
  }
  if (failed || core.misuses() != 0) {
    std::fprintf(stderr, "a call of the vertex path failed\n");
    return 1;
  }
  std::printf("vertex path, polylines of %lld: %.2f ns a vertex (best of %d rounds of %lld)\n",
              perPolyline, best * 1e9 / static_cast<double>(polylines * perPolyline), repetitions,
              polylines * perPolyline);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: import_timing.exe <gpx file> [repetitions] [--fake]\n");
    return 2;
  }
  if (std::wcsncmp(argv[1], L"--vertex-path=", 14) == 0) {
    const int rounds = argc > 2 ? static_cast<int>(std::wcstol(argv[2], nullptr, 10)) : 3;
    return TimeVertexPath(std::wcstoll(argv[1] + 14, nullptr, 10), rounds < 1 ? 1 : rounds);
  }
  const wchar_t* file = argv[1];
  int repetitions = 3;
  bool fake = false;
  bool readOnly = false;
  bool walkOnly = false;
  bool linked = false;
  bool projectOnly = false;
  int projectLanes = -1;  // -1: one by one with LatLonToUtm
  long long expectedVertices = -1;
  for (int i = 2; i < argc; ++i) {
    if (std::wcscmp(argv[i], L"--fake") == 0) {
      fake = true;
    } else if (std::wcscmp(argv[i], L"--read") == 0) {
      readOnly = true;
    } else if (std::wcscmp(argv[i], L"--walk") == 0) {
      walkOnly = true;
    } else if (std::wcscmp(argv[i], L"--linked") == 0) {
      linked = true;
    } else if (std::wcscmp(argv[i], L"--project") == 0) {
      projectOnly = true;
    } else if (std::wcsncmp(argv[i], L"--project-lanes=", 16) == 0) {
      projectOnly = true;
      projectLanes = static_cast<int>(std::wcstol(argv[i] + 16, nullptr, 10));
    } else if (std::wcsncmp(argv[i], L"--vertices=", 11) == 0) {
      expectedVertices = std::wcstoll(argv[i] + 11, nullptr, 10);
    } else {
      repetitions = static_cast<int>(std::wcstol(argv[i], nullptr, 10));
    }
  }
  if (repetitions < 1) repetitions = 1;
  const std::uint64_t bytes = FileSize(file);
  if (bytes == 0) {
    std::fprintf(stderr, "cannot read the size of the file\n");
    return 2;
  }

  ImportFn import = nullptr;
  void* drawing = test_support::kDrawing;
  CountFn polylineCount = nullptr;
  CountAtFn vertexCount = nullptr;
  // Only --walk keeps a tree: a parser alive across the repetitions keeps the
  // tree's pool (which is given back when its last block goes) and so would
  // let every later read reuse memory that a real import must map afresh.
  std::unique_ptr<CXmlParser> tree;
  if (walkOnly) tree = std::make_unique<CXmlParser>();
  if (walkOnly && !tree->ParseFile(reinterpret_cast<const char16_t*>(file))) {
    std::fprintf(stderr, "the file was not read\n");
    return 1;
  }
  const gpx::UtmLanes lanes =
      projectLanes <= 0 ? gpx::ChosenUtmLanes() : static_cast<gpx::UtmLanes>(projectLanes);
  if (projectLanes >= 0 && !gpx::UtmLanesAvailable(lanes)) {
    std::fprintf(stderr, "%d lanes are not available on this processor\n", projectLanes);
    return 2;
  }
  std::vector<double> positions;
  if (projectOnly) {
    CXmlParser parser;
    if (!parser.ParseFile(reinterpret_cast<const char16_t*>(file))) {
      std::fprintf(stderr, "the file was not read\n");
      return 1;
    }
    positions = bench::TrackPositions(parser);
  }
  std::optional<test_support::CountingCore> countingCore;
  if (fake || readOnly || walkOnly || projectOnly) {
    countingCore.emplace();
  } else {
    const std::wstring folder = OwnFolder();
    HMODULE plugin = LoadLibraryW((folder + L"\\pdgpx.dll").c_str());
    // Our own reference to the core keeps its drawing between imports.
    HMODULE core = LoadLibraryW((folder + L"\\Pandrel.dll").c_str());
    if (plugin == nullptr || core == nullptr) {
      std::fprintf(stderr, "cannot load pdgpx.dll and Pandrel.dll beside the program\n");
      return 2;
    }
    import = Lookup<ImportFn>(plugin, "PdPlug_Import");
    if (linked) {
      // This program's own copy has no process-attach notification to set
      // the core library's name.
      PdPlug_SetCoreDLL(u"Pandrel.dll");
      import = reinterpret_cast<ImportFn>(&PdPlug_Import);
    }
    auto create = Lookup<CreateDrawingFn>(core, "pdCreateDrawing");
    polylineCount = Lookup<CountFn>(core, "pdsiPolylineCount");
    vertexCount = Lookup<CountAtFn>(core, "pdsiVertexCount");
    if (import == nullptr || create == nullptr) {
      std::fprintf(stderr, "an entry point is missing\n");
      return 2;
    }
    // The plug-in loads the default "Pandrel.dll": the module loaded above.
    drawing = create();
  }

  double best = 1e300;
  for (int round = 0; round < repetitions; ++round) {
    test_support::tally = test_support::Tally{};
    LARGE_INTEGER start, stop;
    QueryPerformanceCounter(&start);
    const auto* path = reinterpret_cast<const char16_t*>(file);
    std::int32_t result = 0;
    if (projectOnly) {
      // A sum that is no number would mean a projection went wrong.
      const double sum =
          projectLanes < 0 ? ProjectAll(positions) : bench::ProjectInLanes(positions, lanes);
      result = sum == sum ? 1 : 0;
      test_support::tally.vertices = positions.size() / 2;
    } else if (walkOnly) {
      DrawGpxTree(*tree->rootList, path, drawing);
      result = 1;
    } else if (readOnly) {
      CXmlParser parser;
      result = parser.ParseFile(path) ? 1 : 0;
    } else if (fake) {
      result = ImportGpxFile(path, drawing);
    } else {
      result = import(0, drawing, file, 0, 0);
    }
    QueryPerformanceCounter(&stop);
    if (result != 1) {
      std::fprintf(stderr, "the import failed\n");
      return 1;
    }
    const double seconds = Seconds(start, stop);
    if (seconds < best) best = seconds;
  }
  std::uint64_t vertices = test_support::tally.vertices;
  if (import != nullptr && polylineCount != nullptr && vertexCount != nullptr) {
    const std::int32_t lines = polylineCount(drawing);
    for (std::int32_t i = 0; i < lines; ++i)
      vertices += static_cast<std::uint64_t>(vertexCount(drawing, i));
  }
  const double megabytes = static_cast<double>(bytes) / (1024.0 * 1024.0);
  std::printf("%s: %.4f s, %.1f MB/s, %.0f points/s (%llu vertices, best of %d)\n",
              projectOnly && projectLanes >= 0 ? "projection alone, in lanes"
              : projectOnly                    ? "projection alone"
              : walkOnly                       ? "walk alone, fake core"
              : readOnly                       ? "ParseFile alone"
              : fake                           ? "ImportGpxFile, fake core"
              : linked                         ? "PdPlug_Import linked in, stand-in core"
                                               : "PdPlug_Import, stand-in core",
              best, megabytes / best, static_cast<double>(vertices) / best,
              static_cast<unsigned long long>(vertices), repetitions);
  if (expectedVertices >= 0 && !readOnly &&
      vertices != static_cast<unsigned long long>(expectedVertices)) {
    std::printf("FAILED: expected %lld vertices\n", expectedVertices);
    return 1;
  }
  return 0;
}
